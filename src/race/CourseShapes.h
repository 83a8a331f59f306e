#pragma once
// The course's pieces as procedural meshes, by name in data: slide {length, width, wallHeight,
// wallThickness, turn, drop, segments} · ramp {length, width, height} · water {size: [x, z],
// subdivisions}.
#include <glm/glm.hpp>

#include "platform/render/MeshData.h"

namespace game::shapes {

using engine::MeshData;

// A course piece along +z from the origin: a channel floor (slot 0) with side walls (slot 1).
// `turn` degrees bend it to the right (negative: left) over its length; `drop` lowers its end.
struct SlideParams {
  float length = 20.0f;
  float width = 6.0f;
  float wallHeight = 1.0f;
  float wallThickness = 0.3f;
  float turn = 0.0f;
  float drop = 0.0f;
  int segments = 16;
};
MeshData Slide(const SlideParams& p = {});
// Where a slide's centre line ends and which way it then heads (for chaining pieces).
glm::vec3 SlideEnd(const SlideParams& p);
glm::vec3 SlideEndDirection(const SlideParams& p);

// A wedge rising along +z from the ground to `height`: top (slot 0), sides and back (slot 1).
MeshData Ramp(float length = 4.0f, float width = 4.0f, float height = 1.5f);
// Flat open water in the xz plane, finely divided so the water shader can make waves.
MeshData Water(const glm::vec2& size = glm::vec2(40.0f), int subdivisions = 32);

// Adds slide, ramp and water to the shapes mesh descriptions may name.
void RegisterCourseShapes();

}  // namespace game::shapes
