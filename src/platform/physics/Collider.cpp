/*
 * Keeps each collider's shape settings and tells the physics world when they change. A setter
 * drops a value equal to the current one, stores a new one and calls ShapeChanged, which marks the
 * collider's world entry dirty and queues it; SetMesh skips the comparison. The entry links this
 * component to the Bullet side: bounds and the attached body are read through it, and both come
 * back empty while it is null. OnEnable hands the collider to the scene's world and OnDisable
 * takes it out.
 */
#include "platform/physics/Collider.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/Reflect.h"
#include "platform/physics/internal/World.h"
#include "platform/render/MeshData.h"

namespace engine {
namespace {
// Shared by every MeshCollider. Null means no fallback, and replacing it queues no rebuild of
// existing colliders.
MeshCollider::MeshProvider g_meshProvider = nullptr;
}  // namespace

void Collider::ShapeChanged() {
  ++shapeVersion_;
  auto* e = static_cast<ColliderEntry*>(entry_);
  // Outside a world there is nothing to queue; the new value just stays in its field.
  if (!e || !world_) return;
  e->dirty = true;
  PhysicsAccess::Of(*world_).Queue(*e);
}

void Collider::SetIsTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& c) {
  if (c == center_) return;
  center_ = c;
  ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
  const auto* e = static_cast<const ColliderEntry*>(entry_);
  return e && e->body ? e->body->rb : nullptr;
}

void Collider::GetWorldBounds(glm::vec3& min, glm::vec3& max) const {
  // Set before the early returns, so a caller gets a zero box rather than its own old values.
  min = max = glm::vec3(0.0f);
  const auto* e = static_cast<const ColliderEntry*>(entry_);
  if (!e || !e->shape || !world_) return;
  btTransform pose;
  // A collider with its own collision object is posed by that object; one that is a child of a
  // body's shape needs its pose worked out from the body. With neither, the box stays zero.
  if (e->own)
    pose = e->own->object->getWorldTransform();
  else if (e->childIndex >= 0)
    pose = PhysicsAccess::Of(*world_).ChildPose(*e);
  else
    return;
  btVector3 lo, hi;
  e->shape->getAabb(pose, lo, hi);
  min = ToGlm(lo);
  max = ToGlm(hi);
}

void Collider::Reflect(Reflector& r) {
  r.Field("isTrigger", isTrigger_);
  if (kind() != Kind::Mesh) r.Field("center", center_, kPlaceRange);
}

void Collider::OnEnable() {
  PhysicsWorld& w = scene()->Module<PhysicsWorld>();
  PhysicsAccess::Of(w).AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_) PhysicsAccess::Of(*world_).RemoveCollider(*this);
}

void BoxCollider::SetSize(const glm::vec3& s) {
  if (s == size_) return;
  size_ = s;
  ShapeChanged();
}
void BoxCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("size", size_, kShapeSizeRange);
}

void SphereCollider::SetRadius(float radius) {
  if (radius == radius_) return;
  radius_ = radius;
  ShapeChanged();
}
void SphereCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("radius", radius_, kShapeSizeRange);
}

void CapsuleCollider::SetRadius(float radius) {
  if (radius == radius_) return;
  radius_ = radius;
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
  if (h == height_) return;
  height_ = h;
  ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
  // Clamped before the comparison, so asking for 5 when the axis is already 2 rebuilds nothing.
  axis = std::clamp(axis, 0, 2);
  if (axis == direction_) return;
  direction_ = axis;
  ShapeChanged();
}
void CapsuleCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  // The height includes both caps; one shorter than the diameter is a sphere.
  r.Field("radius", radius_, kShapeSizeRange)
      .Field("height", height_, Range{0, kShapeSizeRange.max})
      .Field("direction", direction_, Range{0, 2});  // x, y or z
}

void MeshCollider::SetMesh(std::shared_ptr<const MeshData> mesh) {
  mesh_ = std::move(mesh);
  ShapeChanged();
}

void MeshCollider::SetMeshProvider(MeshProvider provider) { g_meshProvider = provider; }

std::shared_ptr<const MeshData> MeshCollider::ResolveMesh() const {
  if (mesh_) return mesh_;
  // Asked again on each call, not stored in mesh_. The result is null when there is neither an own
  // mesh nor a provider.
  return g_meshProvider ? g_meshProvider(*gameObject()) : nullptr;
}

}  // namespace engine
