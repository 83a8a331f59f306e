#pragma once
// Procedural meshes: every model the game shows is built here from a few numbers, so no model
// files are needed. All meshes are in metres, +y up, +z forward; material slots (MeshData::submesh)
// are noted per shape.
#include <glm/glm.hpp>

#include "platform/render/MeshData.h"

namespace engine::meshes {

MeshData Box(const glm::vec3& size = glm::vec3(1.0f), const glm::vec3& center = glm::vec3(0.0f));
MeshData Sphere(float radius = 0.5f, int segments = 16, int rings = 12);
// Total height includes both caps; axis along y.
MeshData Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16);
MeshData Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
// In the xz plane facing +y, `subdivisions` quads per side.
MeshData Plane(const glm::vec2& size = glm::vec2(10.0f), int subdivisions = 1);

// The boat: bow towards +z, keel below y = 0, gunwale at y = 0. Slot 0 is the deck and the
// rim, slot 1 the hull's sides inside and out (its colour). Blend shape 0 grows the hull by `growth`
// (a fraction per axis) at full weight.
struct HullParams {
  float length = 2.4f;
  float width = 1.2f;
  float depth = 0.5f;
  glm::vec3 growth{1.0f, 0.6f, 1.0f};
};
MeshData Hull(const HullParams& p = {});

// Shaft from the grip at the origin down -y; slot 0 the shaft, slot 1 the blade.
MeshData Oar(float length = 1.6f, float bladeWidth = 0.22f);

// Standing figure with feet at the origin facing +z: slot 0 clothes (body, legs, arms), slot 1
// skin (head, hands).
MeshData Human(float height = 1.0f);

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

// Appends `src` transformed by `m` into `dst`; slot >= 0 overrides the source's slots.
void Append(MeshData& dst, const MeshData& src, const glm::mat4& m = glm::mat4(1.0f), int slot = -1);
// Axis-aligned bounds of the positions (with every blend shape at full weight included).
void Bounds(const MeshData& m, glm::vec3& lo, glm::vec3& hi);

}  // namespace engine::meshes
