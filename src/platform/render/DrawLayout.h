#pragma once
// How a mesh's triangles are ordered in its index buffer for drawing: grouped by material slot
// and, for big meshes, by patch, so that a camera seeing one corner of the sea sends only that
// corner's triangles through the vertex stage (the software rasterisers do that work on the
// application's thread). Triangles with no area are left out: they draw nothing.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/render/MeshData.h"

namespace engine {

struct DrawRange {
  uint32_t first = 0;  // first index
  uint32_t count = 0;  // indices (three per triangle)
  int slot = 0;
  glm::vec3 centre{0};  // bounding sphere of its triangles, mesh space
  float radius = 0;
};

struct DrawLayout {
  std::vector<uint32_t> indices;
  // By slot, then by patch row by row, so patches next to each other in a row are next to each
  // other in the index buffer too and a run of visible ones draws as one range.
  std::vector<DrawRange> ranges;
  bool patched = false;  // more than one range per slot: worth culling range by range
};

// Meshes with at least this many triangles (and no blend shapes, whose bounds move) are split
// into patches of about kPatchTriangles each.
inline constexpr int kPatchTriangles = 1024;
inline constexpr int kPatchedMeshTriangles = 4 * kPatchTriangles;
// Patch spheres are this much larger than their triangles: the water stage lifts vertices.
inline constexpr float kPatchMargin = 0.5f;

DrawLayout LayOutForDrawing(const MeshData& mesh, int slots);

}  // namespace engine
