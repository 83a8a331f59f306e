/*
 * Keeps one Bullet shape per MeshData address and counts its users. Acquire finds or builds the
 * entry and takes it off the spare list; Release puts it at the front of that list when its last
 * user leaves, then trims the tail. The map owns the entries and the spare list only points into
 * it, so each Acquire needs exactly one matching Release.
 */
#include "platform/physics/internal/MeshShapeCache.h"

#include <cstdint>
#include <glm/glm.hpp>

#include "platform/render/MeshData.h"

namespace engine {

MeshCacheEntry* MeshShapeCache::Acquire(const std::shared_ptr<const MeshData>& mesh) {
  std::unique_ptr<MeshCacheEntry>& slot = byData_[mesh.get()];
  if (!slot) slot = Build(mesh);
  if (slot->users++ == 0) std::erase(spare_, slot.get());
  return slot.get();
}

void MeshShapeCache::Release(MeshCacheEntry* m) {
  if (--m->users > 0) return;
  spare_.insert(spare_.begin(), m);
  // Keeps the longest run of newest spares within the budget: sizes 120000, 70000, 50000 sum to
  // 190000 after two and 240000 after three, so the third goes. A mesh over the budget by itself
  // is dropped at once, with every older spare.
  size_t triangles = 0, keep = 0;
  while (keep < spare_.size() && (triangles += Triangles(*spare_[keep])) <= kSpareTriangles) ++keep;
  for (size_t i = keep; i < spare_.size(); ++i) byData_.erase(spare_[i]->mesh.get());
  spare_.resize(keep);
}

size_t MeshShapeCache::Triangles(const MeshCacheEntry& m) { return m.mesh->indices.size() / 3; }

std::unique_ptr<MeshCacheEntry> MeshShapeCache::Build(const std::shared_ptr<const MeshData>& mesh) {
  auto m = std::make_unique<MeshCacheEntry>();
  m->mesh = mesh;
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(mesh->indices.size() / 3);
  // Bullet reads the indices and positions in place, so the entry's hold on the mesh must last as
  // long as its shape.
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
  part.m_triangleIndexStride = 3 * sizeof(uint32_t);
  part.m_numVertices = static_cast<int>(mesh->positions.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
  part.m_vertexStride = sizeof(glm::vec3);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  m->arrays = std::make_unique<btTriangleIndexVertexArray>();
  m->arrays->addIndexedMesh(part, PHY_INTEGER);
  m->shape = std::make_unique<btBvhTriangleMeshShape>(m->arrays.get(), true, true);
  return m;
}

MeshShapeCache& MeshShapes() {
  static MeshShapeCache cache;
  return cache;
}

}  // namespace engine
