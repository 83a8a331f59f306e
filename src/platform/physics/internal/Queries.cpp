// Queries: rays, sphere sweeps and sphere overlaps, each bringing the world up to date on its own
// layers first.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/GameObject.h"
#include "platform/physics/internal/QueryView.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/physics/internal/World.h"

namespace engine {
namespace {

// Keeps the far end of a query finite: an infinite maxDistance would otherwise give an infinite
// end point and a meaningless hit distance.
constexpr float kMaxQueryLength = 1e5f;

// The leaves a query on `mask` may see.
class AabbCollector : public btBroadphaseAabbCallback {
 public:
  AabbCollector(std::vector<btBroadphaseProxy*>& out, uint32_t mask, bool includeTriggers)
      : out_(out), mask_(mask), includeTriggers_(includeTriggers) {}
  bool process(const btBroadphaseProxy* proxy) override {
    if (ProxySeen(proxy, mask_, includeTriggers_)) out_.push_back(const_cast<btBroadphaseProxy*>(proxy));
    return true;
  }

 private:
  std::vector<btBroadphaseProxy*>& out_;
  uint32_t mask_;
  bool includeTriggers_;
};

// Shared filtering of the ray and sweep queries.
struct QueryFilter {
  uint32_t mask;
  bool includeTriggers;
  const Rigidbody* ignore;

  // Runs before Bullet tests the object's shape, and reads the leaf's stamped fields before
  // following its pointer. An ignored body's triggers are skipped with it, but its mesh colliders
  // are static objects without a body here and can still be hit.
  bool Accepts(const btBroadphaseProxy* proxy) const {
    if (!ProxySeen(proxy, mask, includeTriggers)) return false;
    const ObjectEntry* o = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return o && !(ignore && o->body && o->body->rb == ignore);
  }
  // A body's leaf carries the layers of all its children, so the collider actually hit must be
  // checked again. With children on layers 3 and 5 the leaf has bits 0x28: a query on mask 0x08
  // lets the body through, yet a hit on the layer 5 child gives null here.
  ColliderEntry* Resolve(const PhysicsWorld::Impl& w, const btCollisionObject* obj,
                         const btCollisionWorld::LocalShapeInfo* info) const {
    const ObjectEntry* o = EntryOf(obj);
    ColliderEntry* c = w.ColliderOf(*o, info ? info->m_triangleIndex : -1);
    return c && ((mask >> c->layer) & 1u) ? c : nullptr;
  }
};

class RayCallback : public btCollisionWorld::RayResultCallback {
 public:
  RayCallback(const PhysicsWorld::Impl& w, QueryFilter f) : world_(w), filter_(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter_.Accepts(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    ColliderEntry* c = filter_.Resolve(world_, r.m_collisionObject, r.m_localShapeInfo);
    // Returning the unchanged fraction for a refused collider leaves the ray at its current reach,
    // so something behind that collider can still be found.
    if (!c || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hit = c;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return m_closestHitFraction;
  }
  ColliderEntry* hit = nullptr;
  btVector3 normal{0, 0, 0};

 private:
  const PhysicsWorld::Impl& world_;
  QueryFilter filter_;
};

class SweepCallback : public btCollisionWorld::ConvexResultCallback {
 public:
  SweepCallback(const PhysicsWorld::Impl& w, QueryFilter f) : world_(w), filter_(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter_.Accepts(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    ColliderEntry* c = filter_.Resolve(world_, r.m_hitCollisionObject, r.m_localShapeInfo);
    if (!c || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit = c;
    // Despite its name this point is in world space, which is how Bullet's own closest-hit
    // callback takes it; only the normal may need turning.
    point = r.m_hitPointLocal;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return m_closestHitFraction;
  }
  ColliderEntry* hit = nullptr;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};

 private:
  const PhysicsWorld::Impl& world_;
  QueryFilter filter_;
};

void FillHit(const ColliderEntry& c, const glm::vec3& point, const glm::vec3& normal, float distance, RaycastHit& hit) {
  hit.collider = c.collider;
  hit.gameObject = c.collider->gameObject();
  hit.transform = hit.gameObject->transform();
  // Taken from the collider, not from its Bullet object, so a mesh collider under a body still
  // reports that body.
  hit.rigidbody = c.body ? c.body->rb : nullptr;
  hit.point = point;
  const float len = glm::length(normal);
  hit.normal = len > 1e-12f ? normal / len : glm::vec3(0.0f);
  hit.distance = distance;
}

}  // namespace

bool PhysicsWorld::Impl::Raycast(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, uint32_t mask,
                                 RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  const float dirLen = glm::length(dir);
  // Written as negated comparisons so that NaN is turned away along with zero and negative values.
  if (!(dirLen > 1e-12f) || !(maxDistance > 0.0f)) return false;
  // Must come before the tree walk, which would otherwise meet old poses, and before the probe,
  // which times only the query's own work.
  PushMovedTransforms(mask);
  const float length = std::min(maxDistance, kMaxQueryLength);
  const glm::vec3 unit = dir / dirLen;
  const btVector3 from = ToBt(origin), to = ToBt(origin + unit * length);
  const Probed running(queryProbe);
  RayCallback cb(*this, {mask, includeTriggers, ignore});
  const QueryView view(broadphase, mask, includeTriggers);
  world.rayTest(from, to, cb);
  if (!cb.hit) return false;
  // The fraction is of the capped length, and the direction was normalised, so the distance is in
  // world units however long dir was: 0.25 of a 40 unit ray gives 10.
  const float distance = cb.m_closestHitFraction * length;
  FillHit(*cb.hit, origin + unit * distance, ToGlm(cb.normal), distance, hit);
  return true;
}

bool PhysicsWorld::Impl::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir, float maxDistance,
                                    uint32_t mask, RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  const float dirLen = glm::length(dir);
  if (!(dirLen > 1e-12f) || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
  PushMovedTransforms(mask);
  const float length = std::min(maxDistance, kMaxQueryLength);
  const glm::vec3 unit = dir / dirLen;
  btSphereShape sphere(radius);
  const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  const btTransform to(btQuaternion::getIdentity(), ToBt(origin + unit * length));
  const Probed running(queryProbe);
  SweepCallback cb(*this, {mask, includeTriggers, ignore});
  const QueryView view(broadphase, mask, includeTriggers);
  world.convexSweepTest(&sphere, from, to, cb);
  if (!cb.hit) return false;
  // The distance is how far the sphere's centre travels, not how far away the contact point is: a
  // sphere of radius 0.5 cast straight at a wall 10 units off reports about 9.5.
  FillHit(*cb.hit, ToGlm(cb.point), ToGlm(cb.normal), cb.m_closestHitFraction * length, hit);
  return true;
}

// Finds the remembered triangle for this collider near this centre, in a fixed table indexed by a
// hash of both. A slot held by another collider or cell is taken over and reset to -1, so a
// collision only loses a hint. The reference lets the overlap test write its answer back, and the
// table must not be empty.
int& PhysicsWorld::Impl::SphereHintFor(const ColliderEntry& c, const glm::vec3& centre) {
  constexpr float kCell = 2.0f;
  auto axis = [&](float v) {
    // Floor keeps cells equally wide across zero: 2.1 and 3.9 fall in cell 1, -0.5 in cell -1. The
    // step through uint32_t stops a negative cell from filling the upper 32 bits.
    return static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(v / kCell))));
  };
  const uint64_t cell = (axis(centre.x) * 73856093u) ^ (axis(centre.y) * 19349663u) ^ (axis(centre.z) * 83492791u);
  const size_t at = (std::hash<const void*>{}(&c) ^ cell) % queries.sphereHints.size();
  SphereHint& h = queries.sphereHints[at];
  if (h.collider != &c || h.cell != cell) h = {&c, cell, -1};
  return h.triangle;
}

int PhysicsWorld::Impl::OverlapSphere(const glm::vec3& centre, float radius, uint32_t mask, std::span<Collider*> out,
                                      bool includeTriggers) {
  if (out.empty() || !(radius > 0.0f)) return 0;
  PushMovedTransforms(mask);
  const Probed running(queryProbe);
  btSphereShape sphere(radius);
  const btTransform pose(btQuaternion::getIdentity(), ToBt(centre));
  // The list is shared by all overlap queries of this world to reuse its memory, so its contents
  // last only until the next one.
  queries.candidates.clear();
  AabbCollector collect(queries.candidates, mask, includeTriggers);
  const QueryView view(broadphase, mask, includeTriggers);
  // Compares boxes only, so a collider near a corner of the sphere's box becomes a candidate and
  // is turned away by the exact test below.
  broadphase.aabbTest(ToBt(centre - glm::vec3(radius)), ToBt(centre + glm::vec3(radius)), collect);
  size_t n = 0;
  auto test = [&](ColliderEntry* c, const btTransform& cpose) {
    // The room check is needed here too, because one body can have more touching children than
    // there are places left, and the outer loop stops only between objects.
    if (n >= out.size() || !((mask >> c->layer) & 1u)) return;
    int* hint = c->mesh ? &SphereHintFor(*c, centre) : nullptr;
    if (ShapesOverlap(&sphere, pose, c->shape.get(), cpose, 0.0f, hint)) out[n++] = c->collider;
  };
  for (btBroadphaseProxy* p : queries.candidates) {
    const ObjectEntry* o = EntryOf(static_cast<const btCollisionObject*>(p->m_clientObject));
    if (!o) continue;
    if (o->kind == ObjectEntry::Kind::Body) {
      // Children are tested one by one with their own shapes and poses, so a sphere touching two
      // parts of a body returns both colliders.
      for (ColliderEntry* c : o->body->children) test(c, ChildPose(*c));
    } else {
      test(o->single, o->object->getWorldTransform());
    }
    if (n == out.size()) break;
  }
  // A count equal to the size of out may mean that further colliders were left out; which ones
  // depends on the order of the tree walk, not on distance.
  return static_cast<int>(n);
}

}  // namespace engine
