#pragma once
// The boat and its crew as procedural meshes, by name in data: hull {length, width, depth,
// growth: [x, y, z]} · oar {length, bladeWidth} · human {height}.
#include <glm/glm.hpp>

#include "platform/render/MeshData.h"

namespace game::shapes {

using engine::MeshData;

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

// Adds hull, oar and human to the shapes mesh descriptions may name.
void RegisterBoatShapes();

}  // namespace game::shapes
