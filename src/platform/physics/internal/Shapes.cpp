// Shapes: a collider's Bullet shape, built at its transform's world scale, and where it sits.
#include <algorithm>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/internal/MeshShapeCache.h"
#include "platform/physics/internal/World.h"
#include "platform/render/MeshData.h"

namespace engine {

namespace {

// A mesh Bullet can take: whole triangles, every index inside the vertex list.
bool UsableMesh(const MeshData& mesh, const GameObject& owner) {
  if (mesh.indices.size() < 3 || mesh.positions.empty()) return false;
  for (uint32_t i : mesh.indices)
    if (i >= mesh.positions.size()) {
      Log::Diagnostic("MeshCollider on \"" + owner.name() + "\": mesh index " + std::to_string(i) + " is outside its " +
                      std::to_string(mesh.positions.size()) + " vertices; no collision");
      return false;
    }
  return true;
}

}  // namespace

// Drops the old shape first, then records the scale and version it builds for. False means a mesh
// collider had no usable mesh: e.shape is then null, though scale and shapeVersion are already
// updated.
bool PhysicsWorld::Impl::BuildShape(ColliderEntry& e) {
  ReleaseShape(e);
  const Collider& c = *e.collider;
  const glm::vec3 s = glm::abs(e.transform->lossyScale());
  e.scale = s;
  e.shapeVersion = PhysicsAccess::ShapeVersion(c);
  constexpr float kTiny = 1e-4f;
  switch (c.kind()) {
    case Collider::Kind::Box: {
      const glm::vec3 half = glm::max(static_cast<const BoxCollider&>(c).size() * s * 0.5f, glm::vec3(kTiny));
      auto* box = new btBoxShape(ToBt(half));
      // The margin is a fifth of the thinnest half extent, at most 0.04: half extents of 1, 1 and
      // 0.1 give 0.02. Bullet takes it from inside the box, so the outer size stays.
      box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
      e.shape.reset(box);
      break;
    }
    case Collider::Kind::Sphere: {
      const float r = static_cast<const SphereCollider&>(c).radius() * std::max({s.x, s.y, s.z});
      e.shape.reset(new btSphereShape(std::max(r, kTiny)));
      break;
    }
    case Collider::Kind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      const int axis = std::clamp(cap.direction(), 0, 2);
      const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float r = std::max(cap.radius() * radial, kTiny);
      // The collider's height includes both caps, Bullet's does not: height 2 and radius 0.5 at
      // scale 1 leave a cylinder of 1. A height under two radii leaves 0, which makes a sphere.
      const float cylinder = std::max(cap.height() * s[axis] - 2.0f * r, 0.0f);
      if (axis == 0)
        e.shape.reset(new btCapsuleShapeX(r, cylinder));
      else if (axis == 1)
        e.shape.reset(new btCapsuleShape(r, cylinder));
      else
        e.shape.reset(new btCapsuleShapeZ(r, cylinder));
      break;
    }
    case Collider::Kind::Mesh: {
      const std::shared_ptr<const MeshData> mesh = static_cast<const MeshCollider&>(c).ResolveMesh();
      if (!mesh || !UsableMesh(*mesh, *c.gameObject())) return false;
      e.meshData = MeshShapes().Acquire(mesh);
      e.shape.reset(new btScaledBvhTriangleMeshShape(e.meshData->shape.get(), ToBt(s)));
      break;
    }
  }
  e.shape->setUserPointer(&e);
  e.shapeStamp = ++triggerCache.shapeCounter;
  btVector3 lo, hi;
  e.shape->getAabb(btTransform::getIdentity(), lo, hi);
  // The larger distance from the origin on each axis, so that radius bounds the shape at any
  // rotation: bounds of (-1, -2, -1) to (1, 1, 2) give the corner (1, 2, 2) and a radius of 3.
  btVector3 corner = lo.absolute();
  corner.setMax(hi.absolute());
  e.radius = corner.length();
  return true;
}

void PhysicsWorld::Impl::ReleaseShape(ColliderEntry& e) {
  // The scaled mesh shape refers to the cached one, so it goes before that is released.
  e.shape.reset();
  if (e.meshData) MeshShapes().Release(e.meshData);
  e.meshData = nullptr;
}

btTransform PhysicsWorld::Impl::ColliderWorldPose(const ColliderEntry& e) const {
  const Transform* t = e.transform;
  const glm::quat q = glm::normalize(t->rotation());
  glm::vec3 p = t->position();
  // The scale keeps its sign here, unlike in BuildShape, so mirroring an object moves its
  // collider's centre to the other side.
  if (!e.mesh) p += q * (e.collider->center() * t->lossyScale());
  return btTransform(ToBt(q), ToBt(p));
}

btTransform PhysicsWorld::Impl::ChildPose(const ColliderEntry& e) const {
  return e.body->body()->getWorldTransform() * e.body->compound->getChildTransform(e.childIndex);
}

ColliderEntry* PhysicsWorld::Impl::ColliderOf(const ObjectEntry& o, int childIndex) const {
  if (o.kind != ObjectEntry::Kind::Body) return o.single;
  const auto& kids = o.body->children;
  if (childIndex >= 0 && static_cast<size_t>(childIndex) < kids.size()) return kids[static_cast<size_t>(childIndex)];
  // An index outside the list still finds the collider when the body has just one; with several,
  // or none, the answer is null.
  return kids.size() == 1 ? kids[0] : nullptr;
}

}  // namespace engine
