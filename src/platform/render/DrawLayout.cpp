/*
 * Rebuilds a mesh's index buffer so that the triangles of one material slot, and in big meshes of
 * one ground patch, lie next to each other. Triangles are filtered first, because the number that
 * survives decides the patch grid. Each then gets one integer key that packs slot, row and column;
 * sorting by it and cutting wherever it changes yields the ranges, each with its bounding sphere.
 */
#include "platform/render/DrawLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr int kMaxPatchesPerSide = 16;

struct Triangle {
  uint32_t corner[3];
  int key;  // slot, then patch row, then patch column
};

bool NoArea(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 ab = b - a, ac = c - a;
  const float scale = glm::dot(ab, ab) + glm::dot(ac, ac);
  const glm::vec3 n = glm::cross(ab, ac);
  // Both sides grow with the fourth power of length, so the verdict does not depend on the mesh's
  // scale.
  return glm::dot(n, n) <= 1e-12f * scale * scale;
}

// A triangle without area in the base shape may gain some in the blend shape the renderer morphs.
bool Degenerate(const MeshData& d, const uint32_t (&v)[3]) {
  if (!NoArea(d.positions[v[0]], d.positions[v[1]], d.positions[v[2]])) return false;
  if (d.blendShapes.empty()) return true;
  const auto& delta = d.blendShapes[0];
  auto morphed = [&](uint32_t i) { return d.positions[i] + (i < delta.size() ? delta[i] : glm::vec3(0)); };
  return NoArea(morphed(v[0]), morphed(v[1]), morphed(v[2]));
}

// Patches per side of the square grid laid over the mesh's ground plane.
int PatchesPerSide(const MeshData& d, size_t triangles) {
  if (!d.blendShapes.empty() || triangles < static_cast<size_t>(kPatchedMeshTriangles)) return 1;
  // 10000 triangles make 9.8 patches' worth, whose root 3.1 rounds up to a 4 by 4 grid.
  const int n = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles) / kPatchTriangles)));
  return std::clamp(n, 1, kMaxPatchesPerSide);
}

void Bound(const MeshData& d, const std::vector<uint32_t>& indices, DrawRange& r, float margin) {
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (uint32_t i = r.first; i < r.first + r.count; ++i) {
    lo = glm::min(lo, d.positions[indices[i]]);
    hi = glm::max(hi, d.positions[indices[i]]);
  }
  r.centre = (lo + hi) * 0.5f;
  // Half the diagonal of the bounding box, which encloses the triangles but may exceed the
  // tightest sphere.
  r.radius = glm::length(hi - lo) * 0.5f + margin;
}

}  // namespace

DrawLayout LayOutForDrawing(const MeshData& d, int slots) {
  const size_t vertexCount = d.positions.size();
  std::vector<Triangle> tris;
  tris.reserve(d.indices.size() / 3);
  for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    Triangle tri{{d.indices[t], d.indices[t + 1], d.indices[t + 2]}, 0};
    // Later steps index the positions with these corners unchecked, so out-of-range triangles must
    // go here.
    if (tri.corner[0] >= vertexCount || tri.corner[1] >= vertexCount || tri.corner[2] >= vertexCount) continue;
    if (Degenerate(d, tri.corner)) continue;
    const uint32_t a = tri.corner[0];
    // The first corner alone decides the slot; a vertex without a submesh entry counts as slot 0.
    tri.key = a < d.submesh.size() ? d.submesh[a] : 0;
    if (tri.key < slots) tris.push_back(tri);
  }

  const int side = PatchesPerSide(d, tris.size());
  if (side > 1) {
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& p : d.positions) lo = glm::min(lo, glm::vec2(p.x, p.z)), hi = glm::max(hi, glm::vec2(p.x, p.z));
    // The lower limit avoids a division by zero when the mesh has no extent along x or z, as an
    // upright wall has.
    const glm::vec2 cell = glm::max((hi - lo) / static_cast<float>(side), glm::vec2(1e-6f));
    for (Triangle& tri : tris) {
      const glm::vec3 c = (d.positions[tri.corner[0]] + d.positions[tri.corner[1]] + d.positions[tri.corner[2]]) / 3.0f;
      const glm::ivec2 at = glm::clamp(glm::ivec2((glm::vec2(c.x, c.z) - lo) / cell), glm::ivec2(0), glm::ivec2(side - 1));
      // With side 4, slot 1, row 2 and column 3 pack to (1 * 4 + 2) * 4 + 3 = 27, and 27 / 16
      // gives slot 1 back below.
      tri.key = (tri.key * side + at.y) * side + at.x;
    }
  }
  // Stable, so triangles sharing a key keep the mesh's own order.
  std::stable_sort(tris.begin(), tris.end(), [](const Triangle& a, const Triangle& b) { return a.key < b.key; });

  DrawLayout out;
  out.patched = side > 1;
  out.indices.reserve(tris.size() * 3);
  for (size_t i = 0; i < tris.size();) {
    DrawRange r;
    r.first = static_cast<uint32_t>(out.indices.size());
    r.slot = tris[i].key / (side * side);
    const int key = tris[i].key;
    for (; i < tris.size() && tris[i].key == key; ++i)
      out.indices.insert(out.indices.end(), std::begin(tris[i].corner), std::end(tris[i].corner));
    r.count = static_cast<uint32_t>(out.indices.size()) - r.first;
    Bound(d, out.indices, r, out.patched ? kPatchMargin : 0.0f);
    out.ranges.push_back(r);
  }
  return out;
}

}  // namespace engine
