#pragma once
// Collision shapes of triangle meshes, shared by every mesh collider of the process on the same
// mesh data.
#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

struct MeshData;

// A triangle mesh built for collision: Bullet's view of the mesh data, and its BVH.
struct MeshCacheEntry {
  std::shared_ptr<const MeshData> mesh;
  std::unique_ptr<btTriangleIndexVertexArray> arrays;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  int users = 0;
};

// The process's mesh shapes by their mesh data. Building one (its BVH) is the costly part of a mesh
// collider, so colliders on the same data share one, and the shapes no collider uses any more are
// kept a while, newest first: a scene reload ends the old scene before the new one wakes, and finds
// them built.
class MeshShapeCache {
 public:
  MeshCacheEntry* Acquire(const std::shared_ptr<const MeshData>& mesh);
  void Release(MeshCacheEntry* m);

 private:
  static constexpr size_t kSpareTriangles = 200000;  // what a few scenes' static meshes hold
  static size_t Triangles(const MeshCacheEntry& m);
  static std::unique_ptr<MeshCacheEntry> Build(const std::shared_ptr<const MeshData>& mesh);

  std::unordered_map<const MeshData*, std::unique_ptr<MeshCacheEntry>> byData_;
  std::vector<MeshCacheEntry*> spare_;  // unused, most recently released first
};

// The one cache of the process.
MeshShapeCache& MeshShapes();

}  // namespace engine
