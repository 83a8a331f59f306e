#pragma once
// A shared, immutable mesh: CPU data (for drawing and for mesh colliders) plus the description it came
// from. Equal descriptions give the same Mesh, so repeated objects share it and draw instanced.
//
// In data: {"shape": "box", "size": [1, 1, 1]}; the engine's shapes and their fields (all optional):
//   box {size, center} · sphere {radius, segments, rings} · capsule {radius, height, segments}
//   cylinder {radius, height, segments} · plane {size: [x, z], subdivisions}
// and those a game adds (ShapeRegistry.h),
// or a resource path "meshes/Rock" naming a JSON file that holds such an object.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/render/MeshData.h"

namespace engine {

class Reflector;

class Mesh {
 public:
  static std::shared_ptr<const Mesh> FromJson(const nlohmann::json& j, Reflector& r, const std::string& at);
  nlohmann::json ToJson() const { return desc_; }

  // A mesh from a description made in code; throws DataError on a bad one.
  static std::shared_ptr<const Mesh> FromDescription(const nlohmann::json& desc);
  // A mesh built by code; `name` must be unique for distinct data (clones find it again by name).
  static std::shared_ptr<const Mesh> FromData(MeshData data, const std::string& name);

  const MeshData& data() const { return data_; }
  // What a collider on this mesh meets: the mesh itself, except for a flat grid subdivided only to
  // be drawn (water's waves are the shader's), which collides as the same plane in cells of at
  // most kCollisionCell: the same surface, with far fewer triangles for physics to index and search.
  const MeshData& collisionData() const { return collision_ ? *collision_ : data_; }
  static constexpr float kCollisionCell = 12.5f;
  int subMeshCount() const { return subMeshCount_; }
  int blendShapeCount() const { return static_cast<int>(data_.blendShapes.size()); }
  glm::vec3 boundsMin() const { return lo_; }
  glm::vec3 boundsMax() const { return hi_; }
  uint64_t id() const { return id_; }  // unique per process, for GPU buffer caches

 private:
  void Finish();
  MeshData data_;
  std::optional<MeshData> collision_;
  nlohmann::json desc_;
  glm::vec3 lo_{0}, hi_{0};
  int subMeshCount_ = 1;
  uint64_t id_ = 0;
};

}  // namespace engine
