#pragma once
// Collision shapes. A collider without a Rigidbody above it is static geometry; one on an object at or
// under a body belongs to the nearest such body. Triggers report overlaps instead of pushing.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

#include "platform/core/Component.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
struct MeshData;
struct PhysicsAccess;

class Collider : public Behaviour {
 public:
  enum class Kind { Box, Sphere, Capsule, Mesh };
  virtual Kind kind() const = 0;

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool on);
  // Offset of the shape in the object's local space (meshes ignore it).
  glm::vec3 center() const { return center_; }
  void SetCenter(const glm::vec3& c);

  // The body this collider moves with, or null for static geometry.
  Rigidbody* attachedRigidbody() const;
  // Axis-aligned world bounds as physics last saw them (zero box while not in a world).
  void GetWorldBounds(glm::vec3& min, glm::vec3& max) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Subclasses call this when a shape field changes, so the world rebuilds the shape.
  void ShapeChanged();

 private:
  friend struct PhysicsAccess;
  bool isTrigger_ = false;
  glm::vec3 center_{0.0f};
  uint32_t shapeVersion_ = 1;
  PhysicsWorld* world_ = nullptr;
  void* entry_ = nullptr;
};

class BoxCollider : public Collider {
  ENGINE_COMPONENT(BoxCollider)
 public:
  Kind kind() const override { return Kind::Box; }
  glm::vec3 size() const { return size_; }
  void SetSize(const glm::vec3& s);
  void Reflect(Reflector& r) override;

 private:
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
  ENGINE_COMPONENT(SphereCollider)
 public:
  Kind kind() const override { return Kind::Sphere; }
  float radius() const { return radius_; }
  void SetRadius(float r);
  void Reflect(Reflector& r) override;

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
  ENGINE_COMPONENT(CapsuleCollider)
 public:
  Kind kind() const override { return Kind::Capsule; }
  float radius() const { return radius_; }
  // Whole length, caps included, along `direction` (0 = x, 1 = y, 2 = z).
  float height() const { return height_; }
  int direction() const { return direction_; }
  void SetRadius(float r);
  void SetHeight(float h);
  void SetDirection(int axis);
  void Reflect(Reflector& r) override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// Static triangle geometry (a scene's fixed meshes). It never joins a body's shape: under a moving parent it
// is carried along as geometry, without a body's response.
class MeshCollider : public Collider {
  ENGINE_COMPONENT(MeshCollider)
 public:
  using MeshProvider = std::shared_ptr<const MeshData> (*)(const GameObject&);

  Kind kind() const override { return Kind::Mesh; }
  const std::shared_ptr<const MeshData>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<const MeshData> mesh);
  // Where a collider without a mesh of its own takes one (the object's rendered mesh, say).
  static void SetMeshProvider(MeshProvider provider);
  // The mesh in use: its own, else the provider's.
  std::shared_ptr<const MeshData> ResolveMesh() const;

 private:
  std::shared_ptr<const MeshData> mesh_;
};

}  // namespace engine
