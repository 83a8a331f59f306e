// Syncing moved transforms: what code moved, re-parented, re-layered or re-shaped since the last
// sync is pushed into Bullet before a step, or before a query that must see it.
#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/io/Project.h"
#include "platform/physics/internal/World.h"

namespace engine {

void PhysicsWorld::Impl::CheckMatrix() {
  const auto& now = CurrentProject().collides;
  if (now == matrix) return;
  matrix = now;
  broadphase.reach = matrix;
  for (auto& c : registry.colliders)
    if (c->own) RefreshMasks(*c->own);
  for (auto& b : registry.bodies) RefreshMasks(b->obj);
}

// A rider's carrier: the nearest simulated body above it in the hierarchy, other than itself.
BodyEntry* PhysicsWorld::Impl::CarrierOf(const Transform* t, const BodyEntry* self) const {
  for (; t; t = t->parent()) {
    auto it = registry.bodyByTransform.find(t);
    if (it != registry.bodyByTransform.end() && it->second != self && !it->second->rb->isKinematic()) return it->second;
  }
  return nullptr;
}

// Where a carrier is: its body's pose, unless code moved it and it still waits to be synced.
btTransform PhysicsWorld::Impl::CarrierPose(const BodyEntry& c) const {
  return c.queued ? TransformPose(c.transform) : c.body()->getWorldTransform();
}

// How far the carrier's last step took it.
btVector3 PhysicsWorld::Impl::CarrierMotion(const BodyEntry& c) const {
  return c.body()->getWorldTransform().getOrigin() - c.preStepOrigin;
}

void PhysicsWorld::Impl::SetCarrier(ColliderEntry& e) {
  BodyEntry* c = e.own ? CarrierOf(e.transform, nullptr) : nullptr;
  if (c != e.carrier) motion.ridersDirty = true;
  e.carrier = c;
  Placed(e);
  if (c) e.relToCarrier = TransformPose(c->transform).inverseTimes(ColliderWorldPose(e));
}

void PhysicsWorld::Impl::SetCarrier(BodyEntry& b) {
  BodyEntry* c = b.rb->isKinematic() ? CarrierOf(b.transform->parent(), &b) : nullptr;
  if (c != b.carrier) motion.ridersDirty = true;
  b.carrier = c;
  Placed(b);
  if (c) b.relToCarrier = TransformPose(c->transform).inverseTimes(TransformPose(b.transform));
}

void PhysicsWorld::Impl::PushMovedTransforms(uint32_t layers) {
  CheckMatrix();
  if (sync.carriersDirty) {
    sync.carriersDirty = false;
    for (auto& b : registry.bodies) SetCarrier(*b);
    for (auto& c : registry.colliders) SetCarrier(*c);
  }
  if (const uint64_t other = Transform::OtherChangeCount(); other != sync.syncedOther) {
    sync.syncedOther = other;
    QueueLayerChanges();
  }
  SyncMovedOn(layers);

  if (sync.anyMassDirty) {
    sync.anyMassDirty = false;
    for (auto& b : registry.bodies)
      if (b->massDirty) UpdateMass(*b);
  }
  if (sync.anyReinsert) {
    sync.anyReinsert = false;
    for (auto& b : registry.bodies)
      if (b->obj.needsReinsert) Reinsert(b->obj);
    for (auto& c : registry.colliders)
      if (c->own && c->own->needsReinsert) Reinsert(*c->own);
  }
  if (motion.dynamicOrderDirty) SortDynamic();
}

namespace {

// The layers a collider is on, or was on at the last sync: a query on either must see it as it is
// now. A body is on those of its solid parts.
uint32_t LayersOf(const ColliderEntry& e) { return (1u << e.layer) | (1u << (e.collider->gameObject()->layer() & 31)); }
uint32_t LayersOf(const BodyEntry& b) { return b.obj.layerBits; }
bool OnLayers(const ColliderEntry& e, uint32_t layers) { return (LayersOf(e) & layers) != 0; }

}  // namespace

void PhysicsWorld::Impl::ForgetPassed() {
  for (size_t i = 0; i < sync.passedBodies; ++i) sync.movedBodies[i]->passed = false;
  for (size_t i = 0; i < sync.passedColliders; ++i) sync.movedColliders[i]->passed = false;
  sync.passedBodies = sync.passedColliders = 0;
  sync.passedLayers = 0;
  sync.passedStale = false;
}

namespace {

// Syncs the entries of `list` from `from` on that `take` accepts, keeping the order of the rest;
// those kept become passed ones.
template <class Entry, class Take, class Sync>
void SyncListFrom(std::vector<Entry*>& list, size_t from, size_t& passed, uint32_t& layersPassed, Take&& take,
                  Sync&& sync) {
  size_t out = from;
  for (size_t i = from; i < list.size(); ++i) {
    Entry* e = list[i];
    if (take(*e)) {
      e->queued = false;
      e->passed = false;
      sync(*e);
      continue;
    }
    e->passed = true;
    layersPassed |= LayersOf(*e);
    list[out++] = e;
  }
  list.resize(out);
  passed = out;
}

}  // namespace

// Bodies first: a collider's place on its body is measured from the body's transform. What a
// query with these layers cannot see stays on the lists.
void PhysicsWorld::Impl::SyncMovedOn(uint32_t layers) {
  const bool all = layers == Physics::kAllLayers;
  if (all || sync.passedStale || (sync.passedLayers & layers) != 0) ForgetPassed();
  bool wantsPassed = false;  // a collider on these layers rides a body passed over before
  if (!all)
    for (size_t i = sync.passedColliders; i < sync.movedColliders.size(); ++i) {
      ColliderEntry* e = sync.movedColliders[i];
      if (e->body && e->body->queued && OnLayers(*e, layers)) {
        e->body->wanted = true;
        wantsPassed |= e->body->passed;
      }
    }
  SyncListFrom(
      sync.movedBodies, wantsPassed ? 0 : sync.passedBodies, sync.passedBodies, sync.passedLayers,
      [&](const BodyEntry& b) { return all || b.wanted || (b.obj.layerBits & layers) != 0; },
      [&](BodyEntry& b) {
        b.wanted = false;
        SyncBody(b);
      });
  SyncListFrom(
      sync.movedColliders, sync.passedColliders, sync.passedColliders, sync.passedLayers,
      [&](const ColliderEntry& e) { return all || OnLayers(e, layers); }, [&](ColliderEntry& e) { SyncCollider(e); });
}

void ColliderEntry::TransformChanged() { world->Queue(*this); }
void BodyEntry::TransformChanged() { world->Queue(*this); }

void PhysicsWorld::Impl::QueueLayerChanges() {
  sync.passedStale = true;  // a passed collider may be on another layer now
  for (auto& c : registry.colliders)
    if ((c->collider->gameObject()->layer() & 31) != c->layer) Queue(*c);
}

// A stamp still equal to the one physics last saw means the change was physics' own write-back.
void PhysicsWorld::Impl::SyncBody(BodyEntry& b) {
  const uint64_t stamp = b.transform->changeStamp();
  if (stamp == b.stamp) return;
  b.stamp = stamp;
  if (b.transform->parent() != b.parent) {
    b.parent = b.transform->parent();
    motion.dynamicOrderDirty = true;
    sync.carriersDirty = true;
  }
  btRigidBody* body = b.body();
  const btTransform pose = TransformPose(b.transform);
  body->setWorldTransform(pose);
  if (!b.rb->isKinematic()) {
    body->setInterpolationWorldTransform(pose);  // a teleport: keep the velocity, skip the sweep
    body->activate(true);
  }
  // A rider counts as placed only when its place on the carrier changed (not when both moved).
  if (b.carrier) {
    RiderBounds(b.obj, CarrierMotion(*b.carrier));
    const btTransform rel = CarrierPose(*b.carrier).inverseTimes(pose);
    if (!SamePose(rel, b.relToCarrier)) Placed(b);
    b.relToCarrier = rel;
  } else {
    UpdateBounds(b.obj);
    Placed(b);
  }
}

void PhysicsWorld::Impl::SyncCollider(ColliderEntry& e) {
  const uint64_t stamp = e.transform->changeStamp();
  const int layer = e.collider->gameObject()->layer() & 31;
  if (stamp == e.stamp && layer == e.layer && !e.dirty) return;
  bool rebuild = e.dirty;
  e.dirty = false;
  if (stamp != e.stamp) rebuild |= TakeTransformChange(e, stamp);
  if (layer != e.layer) TakeLayerChange(e, layer);
  if (rebuild)
    RebuildCollider(e);
  else if (e.childIndex >= 0)
    MoveCompoundChild(e);
  else if (e.own)
    MoveOwnCollider(e);
}

// Notes a moved transform; true when the shape must be built anew (another body, another scale).
bool PhysicsWorld::Impl::TakeTransformChange(ColliderEntry& e, uint64_t stamp) {
  bool rebuild = false;
  e.stamp = stamp;
  if (e.transform->parent() != e.parent) {
    e.parent = e.transform->parent();
    rebuild |= FindBodyFor(e.transform) != e.body;
    sync.carriersDirty = true;
  }
  const glm::vec3 scale = glm::abs(e.transform->lossyScale());
  rebuild |= glm::any(glm::greaterThan(glm::abs(scale - e.scale), glm::vec3(1e-6f)));
  return rebuild;
}

void PhysicsWorld::Impl::TakeLayerChange(ColliderEntry& e, int layer) {
  e.layer = layer;
  if (e.own)
    RefreshMasks(*e.own);
  else if (e.childIndex >= 0)
    RefreshMasks(e.body->obj);
}

// Detached, into or out of the trigger list as the collider now is, and attached with its new shape.
void PhysicsWorld::Impl::RebuildCollider(ColliderEntry& e) {
  Detach(e);
  if (e.collider->isTrigger() != e.trigger) {
    e.trigger = e.collider->isTrigger();
    if (e.trigger) {
      e.triggerIndex = registry.triggers.size();
      registry.triggers.push_back(&e);
    } else {
      SwapRemove(registry.triggers, e.triggerIndex);
      if (e.triggerIndex < registry.triggers.size()) registry.triggers[e.triggerIndex]->triggerIndex = e.triggerIndex;
      e.triggerIndex = SIZE_MAX;
    }
  }
  if (BuildShape(e)) Attach(e);
}

// A collider that is a child shape of its body's compound: its offset follows its transform.
void PhysicsWorld::Impl::MoveCompoundChild(ColliderEntry& e) {
  // A collider on the body's own object keeps its offset unless a shape field changes.
  BodyEntry& b = *e.body;
  if (e.transform == b.transform) return;
  const btTransform local = TransformPose(b.transform).inverseTimes(ColliderWorldPose(e));
  const btTransform& old = b.compound->getChildTransform(e.childIndex);
  const bool moved = (local.getOrigin() - old.getOrigin()).length2() > 1e-10f ||
                     std::abs(std::abs(local.getRotation().dot(old.getRotation())) - 1.0f) > 1e-7f;
  if (!moved) return;
  b.compound->updateChildTransform(e.childIndex, local, true);
  b.massDirty = true;
  sync.anyMassDirty = true;
  ChooseBodyShape(b);
  UpdateBounds(b.obj);
}

// A collider with no body: its object goes where the transform is; on a carrier, it counts as
// placed only when it moved against the carrier.
void PhysicsWorld::Impl::MoveOwnCollider(ColliderEntry& e) {
  const btTransform pose = ColliderWorldPose(e);
  e.own->object->setWorldTransform(pose);
  if (e.carrier) {
    RiderBounds(*e.own, CarrierMotion(*e.carrier));
    const btTransform rel = CarrierPose(*e.carrier).inverseTimes(pose);
    if (!SamePose(rel, e.relToCarrier)) Placed(e);
    e.relToCarrier = rel;
  } else {
    UpdateBounds(*e.own);
    Placed(e);
  }
}

}  // namespace engine
