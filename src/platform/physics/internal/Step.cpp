// The step and the write-back: Bullet steps, fast small bodies are swept, simulated poses go back to
// the transforms, and what rides on a simulated body is moved along with it.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>

#include "platform/physics/internal/PairRules.h"
#include "platform/physics/internal/QueryView.h"
#include "platform/physics/internal/World.h"

namespace engine {

void PhysicsWorld::Impl::SortDynamic() {
  motion.dynamicOrder.clear();
  for (auto& b : registry.bodies) {
    if (b->rb->isKinematic()) continue;
    b->depth = 0;
    for (const Transform* t = b->transform->parent(); t; t = t->parent()) ++b->depth;
    motion.dynamicOrder.push_back(b.get());
  }
  // Parents first, so a body's write-back never reads as its child having been moved by code;
  // ties keep the bodies' own order (std::sort with that as the second key: stable_sort takes a
  // scratch buffer from the heap, and this runs whenever a body comes or goes).
  std::sort(motion.dynamicOrder.begin(), motion.dynamicOrder.end(), [](const BodyEntry* x, const BodyEntry* y) {
    return x->depth != y->depth ? x->depth < y->depth : x->index < y->index;
  });
  motion.dynamicOrderDirty = false;
}

namespace {

// How many steps of the carrier's motion a rider's broad-phase box reaches ahead. Longer boxes are
// refitted less often but meet more neighbours: 20 did best in the physics benchmark's busy scene
// (10 refitted twice as often; 40 raised Bullet's own pair work).
constexpr float kLeadSteps = 20.0f;

// Our bounds of an object, stretched along `motion` times `steps`.
btDbvtVolume Stretched(const ObjectEntry& o, const btVector3& motion, float steps) {
  btVector3 lo = o.aabbMin, hi = o.aabbMax;
  for (int i = 0; i < 3; ++i) (motion[i] > 0 ? hi[i] : lo[i]) += motion[i] * steps;
  return btDbvtVolume::FromMM(lo, hi);
}

const btDbvtVolume& LeafOf(const ObjectEntry& o) {
  return static_cast<const btDbvtProxy*>(o.object->getBroadphaseHandle())->leaf->volume;
}

}  // namespace

// After the write-back: ours exact. Bullet's volume for a body already covers where the step was
// heading and Bullet refreshes it as the next step begins, so the tree is told only when it fell
// behind (a sweep clamped the body, say): every pair is in the cache by the time triggers are found.
void PhysicsWorld::Impl::SimulatedBounds(ObjectEntry& o) {
  ComputeBounds(o);
  if (o.inWorld && !LeafOf(o).Contain(btDbvtVolume::FromMM(o.aabbMin, o.aabbMax)))
    world.updateSingleAabb(o.object.get());
}

// Riders move every step, and each update of the broad-phase tree (a leaf refitted, then tested
// against both trees for new pairs) costs as much as a dozen exact tests. So the tree gets a box
// stretched ahead along the carrier's motion and is left alone while that box holds the bounds
// over the coming step; a steady ride updates it every few steps. Exact tests use the true bounds.
void PhysicsWorld::Impl::RiderBounds(ObjectEntry& o, const btVector3& motion) {
  ComputeBounds(o);
  if (!o.inWorld) return;
  btBroadphaseProxy* proxy = o.object->getBroadphaseHandle();
  if (LeafOf(o).Contain(Stretched(o, motion, 1.0f))) {
    // Bullet refreshes bodies itself (keeping a leaf that still holds them); a lone collider is told
    // it still moves, or the broad phase would move its leaf to the tree of resting objects and
    // back, allocating each time.
    if (o.kind != ObjectEntry::Kind::Body) broadphase.setAabb(proxy, o.aabbMin, o.aabbMax, &dispatcher);
    return;
  }
  // Only ahead: a box wider all round would meet neighbours it never touches (a carried object and the body under it).
  const btDbvtVolume ahead = Stretched(o, motion, kLeadSteps);
  broadphase.setAabb(proxy, ahead.Mins(), ahead.Maxs(), &dispatcher);
}

void PhysicsWorld::Impl::Step(float dt) {
  for (auto& b : registry.bodies) {
    b->preStepVelocity = ToGlm(b->body()->getLinearVelocity());
    b->preStepOrigin = b->body()->getWorldTransform().getOrigin();
  }
  {
    const Probed running(bulletStepProbe);
    world.stepSimulation(dt, 0, dt);
  }
  // Kinematic velocities come from this step's motion, which Bullet measured as it began.
  for (auto& b : registry.bodies)
    if (b->rb->isKinematic()) b->preStepVelocity = ToGlm(b->body()->getLinearVelocity());
  SweepFastBodies();
}

namespace {

// What a fast body's sweep may stop at: solid things it could touch, met head-on.
class FastBodySweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  FastBodySweep(const ObjectEntry& self, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), self_(self), motion_(to - from) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectEntry* o = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return o && o->kind != ObjectEntry::Kind::Trigger && PairAllowed(self_, *o);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btVector3 n = normalInWorldSpace
                            ? r.m_hitNormalLocal
                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(motion_) >= 0) return m_closestHitFraction;  // sliding along or leaving: not a hit
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }

 private:
  const ObjectEntry& self_;
  btVector3 motion_;
};

}  // namespace

// Bullet sweeps only convex bodies and ours are compounds, so a small body fast enough to jump a
// thin wall in one step is stopped where a sphere inside it would first have touched; the contact
// itself is solved in the next step.
void PhysicsWorld::Impl::SweepFastBodies() {
  for (BodyEntry* b : motion.dynamicOrder) {
    btRigidBody* body = b->body();
    if (b->ccdRadius <= 0.0f || !body->isActive() || !b->obj.inWorld) continue;
    const btVector3 to = body->getWorldTransform().getOrigin();
    const btVector3 motion = to - b->preStepOrigin;
    const float threshold = b->ccdRadius * 1.25f;
    if (motion.length2() <= threshold * threshold) continue;
    btSphereShape sphere(b->ccdRadius);
    const btMatrix3x3& basis = body->getWorldTransform().getBasis();
    FastBodySweep cb(b->obj, b->preStepOrigin, to);
    const QueryView view(broadphase, Physics::kAllLayers, false);
    world.convexSweepTest(&sphere, btTransform(basis, b->preStepOrigin), btTransform(basis, to), cb);
    if (!cb.hasHit() || cb.m_closestHitFraction >= 1.0f) continue;
    btTransform clamped = body->getWorldTransform();
    clamped.setOrigin(b->preStepOrigin + motion * cb.m_closestHitFraction);
    body->setWorldTransform(clamped);
    body->setInterpolationWorldTransform(clamped);
  }
}

void PhysicsWorld::Impl::FollowSimulation() {
  WriteBack();
  MoveRiders();
}

void PhysicsWorld::Impl::WriteBack() {
  if (motion.dynamicOrderDirty) SortDynamic();
  for (BodyEntry* b : motion.dynamicOrder) {
    btRigidBody* body = b->body();
    if (!body->isActive()) continue;  // asleep: nothing moved
    const btTransform& t = body->getWorldTransform();
    b->transform->SetWorldPoseFromPhysics(ToGlm(t.getOrigin()), ToGlm(t.getRotation()), b->stamp);
    SimulatedBounds(b->obj);
  }
}

// After the write-back everything that changed moved with a simulated body: riders keep their
// offsets to their carriers and parts keep theirs to their bodies, so no transform is read here.
void PhysicsWorld::Impl::MoveRiders() {
  if (motion.ridersDirty) {
    motion.ridersDirty = false;
    motion.riders.clear();
    motion.ridingColliders.clear();
    for (auto& b : registry.bodies)
      if (b->carrier) motion.riders.push_back(b.get());
    for (auto& c : registry.colliders)
      if (c->carrier) motion.ridingColliders.push_back(c.get());
  }
  auto absorbParts = [](BodyEntry& b) {
    for (ColliderEntry* c : b.children) c->stamp = c->transform->changeStamp();
  };
  for (BodyEntry* b : motion.riders) {
    if (!b->carrier->body()->isActive()) continue;
    const btTransform& carrierPose = b->carrier->body()->getWorldTransform();
    b->body()->setWorldTransform(carrierPose * b->relToCarrier);
    RiderBounds(b->obj, carrierPose.getOrigin() - b->carrier->preStepOrigin);
    b->stamp = b->transform->changeStamp();
    absorbParts(*b);
  }
  for (ColliderEntry* c : motion.ridingColliders) {
    if (!c->carrier->body()->isActive() || !c->own) continue;
    const btTransform& carrierPose = c->carrier->body()->getWorldTransform();
    c->own->object->setWorldTransform(carrierPose * c->relToCarrier);
    RiderBounds(*c->own, carrierPose.getOrigin() - c->carrier->preStepOrigin);
    c->stamp = c->transform->changeStamp();
  }
  for (BodyEntry* b : motion.dynamicOrder)
    if (b->body()->isActive()) absorbParts(*b);
  DropAbsorbed();
}

// The write-back put everything under a moved body on the moved lists; what the step itself
// placed (and so absorbed above) need not be looked at again. No code ran since the last sync, so
// nothing else is on the lists, and no layer changed.
void PhysicsWorld::Impl::DropAbsorbed() {
  ForgetPassed();  // none after the step's own sync; the lists are compacted below
  std::erase_if(sync.movedBodies, [](BodyEntry* b) {
    const bool absorbed = b->transform->changeStamp() == b->stamp;
    if (absorbed) b->queued = false;
    return absorbed;
  });
  std::erase_if(sync.movedColliders, [](ColliderEntry* e) {
    const bool absorbed = e->transform->changeStamp() == e->stamp && !e->dirty;
    if (absorbed) e->queued = false;
    return absorbed;
  });
}

}  // namespace engine
