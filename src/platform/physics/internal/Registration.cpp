// Registration: colliders and bodies join and leave the world, find the body they belong to, and
// become Bullet objects (a body's compound child, or an object of their own).
#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/internal/PairRules.h"
#include "platform/physics/internal/QueryView.h"
#include "platform/physics/internal/World.h"

namespace engine {

void PhysicsWorld::Impl::AddCollider(Collider& c) {
  auto owned = std::make_unique<ColliderEntry>();
  ColliderEntry& e = *owned;
  e.world = this;
  e.collider = &c;
  e.transform = c.transform();
  e.transform->AddChangeListener(e);
  e.id = registry.nextId++;
  e.trigger = c.isTrigger();
  e.mesh = c.kind() == Collider::Kind::Mesh;
  e.layer = c.gameObject()->layer() & 31;
  e.stamp = e.transform->changeStamp();
  e.parent = e.transform->parent();
  e.index = registry.colliders.size();
  registry.colliders.push_back(std::move(owned));
  if (e.trigger) {
    e.triggerIndex = registry.triggers.size();
    registry.triggers.push_back(&e);
  }
  PhysicsAccess::World(c) = &owner;
  PhysicsAccess::Entry(c) = &e;
  if (BuildShape(e)) Attach(e);
}

void PhysicsWorld::Impl::RemoveCollider(Collider& c) {
  auto* e = static_cast<ColliderEntry*>(PhysicsAccess::Entry(c));
  PhysicsAccess::World(c) = nullptr;
  PhysicsAccess::Entry(c) = nullptr;
  if (!e) return;
  e->transform->RemoveChangeListener(*e);
  if (e->queued) Unqueue(sync.movedColliders, sync.passedColliders, e);
  EndPairsOf(*e, !c.gameObject()->IsDestroying());
  Detach(*e);
  ReleaseShape(*e);
  e->alive = false;
  if (e->triggerIndex != SIZE_MAX) {
    SwapRemove(registry.triggers, e->triggerIndex);
    if (e->triggerIndex < registry.triggers.size()) registry.triggers[e->triggerIndex]->triggerIndex = e->triggerIndex;
  }
  const size_t i = e->index;
  std::unique_ptr<ColliderEntry> owned = std::move(registry.colliders[i]);
  SwapRemove(registry.colliders, i);
  if (i < registry.colliders.size()) registry.colliders[i]->index = i;
  // Events of this step may still name it: keep the memory until they are through.
  if (events.dispatching) events.graveyard.push_back(std::move(owned));
}

void PhysicsWorld::Impl::AddBody(Rigidbody& rb) {
  auto owned = std::make_unique<BodyEntry>();
  BodyEntry& b = *owned;
  b.world = this;
  b.rb = &rb;
  b.transform = rb.transform();
  b.transform->AddChangeListener(b);
  b.stamp = b.transform->changeStamp();
  b.parent = b.transform->parent();
  b.index = registry.bodies.size();
  b.compound = std::make_unique<btCompoundShape>(true, 4);
  b.compound->addChildShape(btTransform::getIdentity(), &placeholderShape);
  b.placeholder = true;
  btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass(), 1e-4f), nullptr, b.compound.get());
  auto* body = new btRigidBody(info);
  const btTransform pose(ToBt(glm::normalize(b.transform->rotation())), ToBt(b.transform->position()));
  body->setWorldTransform(pose);
  body->setInterpolationWorldTransform(pose);
  body->setSleepingThresholds(0.05f, 0.05f);
  // A body that may not turn is steered by code that sets its velocity every step (walking
  // characters): friction would pin it against whatever it leans on, so it slides along walls.
  if (rb.freezeRotation()) body->setFriction(0.0f);
  b.obj.kind = ObjectEntry::Kind::Body;
  b.obj.body = &b;
  b.obj.object.reset(body);
  body->setUserPointer(&b.obj);
  registry.bodies.push_back(std::move(owned));
  registry.bodyByTransform[b.transform] = &b;
  PhysicsAccess::World(rb) = &owner;
  PhysicsAccess::Entry(rb) = &b;

  // Colliders already registered at or under this object may now belong to it.
  for (size_t i = 0; i < registry.colliders.size(); ++i) {
    ColliderEntry& c = *registry.colliders[i];
    if (c.transform->IsChildOf(b.transform) && FindBodyFor(c.transform) != c.body) {
      Detach(c);
      Attach(c);
    }
  }
  RefreshMasks(b.obj);
  BodySettingsChanged(b);
  if (!rb.isKinematic()) {
    body->setLinearVelocity(ToBt(PhysicsAccess::StoredVelocity(rb)));
    body->setAngularVelocity(ToBt(PhysicsAccess::StoredAngularVelocity(rb)));
  }
  AddToWorld(b.obj);
  motion.dynamicOrderDirty = true;
  sync.carriersDirty = true;
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody& rb) {
  auto* b = static_cast<BodyEntry*>(PhysicsAccess::Entry(rb));
  PhysicsAccess::World(rb) = nullptr;
  PhysicsAccess::Entry(rb) = nullptr;
  if (!b) return;
  b->transform->RemoveChangeListener(*b);
  if (b->queued) Unqueue(sync.movedBodies, sync.passedBodies, b);
  if (!rb.isKinematic()) {
    PhysicsAccess::StoredVelocity(rb) = ToGlm(b->body()->getLinearVelocity());
    PhysicsAccess::StoredAngularVelocity(rb) = ToGlm(b->body()->getAngularVelocity());
  }
  registry.bodyByTransform.erase(b->transform);
  RemoveFromWorld(b->obj);
  // Its colliders go to the next body up, or become static; those about to go inactive just wait.
  for (size_t i = 0; i < registry.colliders.size(); ++i) {
    ColliderEntry& c = *registry.colliders[i];
    if (c.body != b) continue;
    if (c.childIndex >= 0) {
      c.childIndex = -1;
    } else if (c.own) {
      RemoveFromWorld(*c.own);
      c.own.reset();
    }
    c.body = nullptr;
    const GameObject* go = c.collider->gameObject();
    if (go->activeInHierarchy() && !go->IsDestroying()) Attach(c);
  }
  b->children.clear();
  for (auto& other : registry.bodies)
    if (other->carrier == b) other->carrier = nullptr;
  for (auto& c : registry.colliders)
    if (c->carrier == b) c->carrier = nullptr;
  const size_t i = b->index;
  SwapRemove(registry.bodies, i);
  if (i < registry.bodies.size()) registry.bodies[i]->index = i;
  motion.dynamicOrderDirty = true;
  sync.carriersDirty = true;
}

BodyEntry* PhysicsWorld::Impl::FindBodyFor(const Transform* t, const BodyEntry* skip) const {
  for (; t; t = t->parent()) {
    auto it = registry.bodyByTransform.find(t);
    if (it != registry.bodyByTransform.end() && it->second != skip) return it->second;
  }
  return nullptr;
}

void PhysicsWorld::Impl::Attach(ColliderEntry& e) {
  BodyEntry* b = FindBodyFor(e.transform);
  e.body = b;
  if (!e.shape) return;  // a mesh collider still waiting for its mesh
  if (b && !e.trigger && !e.mesh) {
    AddChild(*b, e);
    return;
  }
  e.own = std::make_unique<ObjectEntry>();
  ObjectEntry& o = *e.own;
  o.kind = e.trigger ? ObjectEntry::Kind::Trigger : ObjectEntry::Kind::Static;
  o.single = &e;
  o.body = e.trigger ? b : nullptr;  // carried geometry stays static to everyone else
  o.object = std::make_unique<btCollisionObject>();
  o.object->setCollisionShape(e.shape.get());
  o.object->setUserPointer(&o);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.object->setCollisionFlags(flags);
  o.object->forceActivationState(ISLAND_SLEEPING);
  o.object->setWorldTransform(ColliderWorldPose(e));
  RefreshMasks(o);
  AddToWorld(o);
  SetCarrier(e);
}

void PhysicsWorld::Impl::Detach(ColliderEntry& e) {
  if (e.carrier) motion.ridersDirty = true;
  e.carrier = nullptr;
  if (e.childIndex >= 0 && e.body) RemoveChild(*e.body, e);
  if (e.own) {
    RemoveFromWorld(*e.own);
    e.own.reset();
  }
  e.body = nullptr;
}

void PhysicsWorld::Impl::AddChild(BodyEntry& b, ColliderEntry& e) {
  if (b.placeholder) {
    b.compound->removeChildShapeByIndex(0);
    b.placeholder = false;
  }
  const btTransform bodyPose(ToBt(glm::normalize(b.transform->rotation())), ToBt(b.transform->position()));
  b.compound->addChildShape(bodyPose.inverseTimes(ColliderWorldPose(e)), e.shape.get());
  e.childIndex = static_cast<int>(b.children.size());
  b.children.push_back(&e);
  Placed(e);
  b.massDirty = true;
  sync.anyMassDirty = true;
  RefreshMasks(b.obj);
  ChooseBodyShape(b);
  UpdateBounds(b.obj);
}

void PhysicsWorld::Impl::RemoveChild(BodyEntry& b, ColliderEntry& e) {
  const int i = e.childIndex;
  // Bullet moves the last child into the freed slot; mirror that.
  b.compound->removeChildShapeByIndex(i);
  b.children[static_cast<size_t>(i)] = b.children.back();
  b.children[static_cast<size_t>(i)]->childIndex = i;
  Placed(*b.children[static_cast<size_t>(i)]);
  b.children.pop_back();
  e.childIndex = -1;
  if (b.children.empty()) {
    b.compound->addChildShape(btTransform::getIdentity(), &placeholderShape);
    b.placeholder = true;
  }
  b.compound->recalculateLocalAabb();
  b.massDirty = true;
  sync.anyMassDirty = true;
  RefreshMasks(b.obj);
  ChooseBodyShape(b);
  UpdateBounds(b.obj);
}

// A body of one centred collider uses that shape itself: Bullet tests compound parts bounds
// first, which drops a contact resting at zero distance whenever rounding lifts the bounds apart,
// and it sweeps only plain convex shapes.
void PhysicsWorld::Impl::ChooseBodyShape(BodyEntry& b) {
  btCollisionShape* want = b.compound.get();
  if (!b.placeholder && b.children.size() == 1) {
    const btTransform& t = b.compound->getChildTransform(0);
    if (t.getOrigin().length2() < 1e-12f && std::abs(std::abs(t.getRotation().getW()) - 1.0f) < 1e-7f)
      want = b.children[0]->shape.get();
  }
  btRigidBody* body = b.body();
  if (body->getCollisionShape() == want) return;
  // Pair algorithms are made for a shape type: the body re-enters the world with its new shape.
  const bool inWorld = b.obj.inWorld;
  if (inWorld) RemoveFromWorld(b.obj);
  body->setCollisionShape(want);
  b.massDirty = true;
  sync.anyMassDirty = true;
  if (inWorld) AddToWorld(b.obj);
}

void PhysicsWorld::Impl::AddToWorld(ObjectEntry& o) {
  if (o.inWorld) return;
  if (o.kind == ObjectEntry::Kind::Body) {
    btRigidBody* body = o.body->body();
    world.addRigidBody(body);
    if (o.body->rb->isKinematic()) body->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // The broad phase puts a trigger in its layer's tree by the group and mask it is created with.
    const bool trigger = o.kind == ObjectEntry::Kind::Trigger;
    world.addCollisionObject(o.object.get(), trigger ? static_cast<int>(o.layerBits) : btBroadphaseProxy::DefaultFilter,
                             trigger ? kTriggerProxy : btBroadphaseProxy::AllFilter);
  }
  o.inWorld = true;
  o.needsReinsert = false;
  StampProxy(o);
  UpdateBounds(o);
}

// What a query sees of an object without looking at it: its layers (none when it touches nothing)
// and whether it is a trigger.
void PhysicsWorld::Impl::StampProxy(ObjectEntry& o) {
  btBroadphaseProxy* proxy = o.inWorld ? o.object->getBroadphaseHandle() : nullptr;
  if (!proxy) return;
  proxy->m_collisionFilterGroup = static_cast<int>(o.noCollide ? 0u : o.layerBits);
  proxy->m_collisionFilterMask = o.kind == ObjectEntry::Kind::Trigger ? kTriggerProxy : 0;
  broadphase.Restamped(proxy);
}

// Our copy of the bounds and the broad phase's: exact after a move by code.
void PhysicsWorld::Impl::UpdateBounds(ObjectEntry& o) {
  ComputeBounds(o);
  if (!o.inWorld) return;
  if (IsDynamic(o))
    world.updateSingleAabb(o.object.get());  // its volume also covers where the step began: Bullet's rule
  else
    broadphase.setAabb(o.object->getBroadphaseHandle(), o.aabbMin, o.aabbMax, &dispatcher);
}

void PhysicsWorld::Impl::ComputeBounds(ObjectEntry& o) {
  const btCollisionObject* co = o.object.get();
  co->getCollisionShape()->getAabb(co->getWorldTransform(), o.aabbMin, o.aabbMax);
  const btVector3 pad(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  o.aabbMin -= pad;
  o.aabbMax += pad;
}

void PhysicsWorld::Impl::RemoveFromWorld(ObjectEntry& o) {
  if (!o.inWorld) return;
  world.removeCollisionObject(o.object.get());
  o.inWorld = false;
}

void PhysicsWorld::Impl::Reinsert(ObjectEntry& o) {
  if (!o.inWorld) return;
  RemoveFromWorld(o);
  AddToWorld(o);
}

void PhysicsWorld::Impl::RefreshMasks(ObjectEntry& o) {
  uint32_t bits = 0, mask = 0;
  auto add = [&](int layer) {
    bits |= 1u << (layer & 31);
    mask |= matrix[static_cast<size_t>(layer & 31)];
  };
  bool noCollide = false;
  if (o.kind == ObjectEntry::Kind::Body) {
    for (const ColliderEntry* c : o.body->children) add(c->layer);
    noCollide = o.body->children.empty();
  } else {
    add(o.single->layer);
  }
  if (bits == o.layerBits && mask == o.collideMask && noCollide == o.noCollide) return;
  if (bits != o.layerBits) sync.passedStale = true;
  o.layerBits = bits;
  o.collideMask = mask;
  o.noCollide = noCollide;
  StampProxy(o);
  if (o.inWorld) {
    o.needsReinsert = true;  // pairs made under the old masks must be re-filtered
    sync.anyReinsert = true;
  }
}

void PhysicsWorld::Impl::BodySettingsChanged(BodyEntry& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody* body = b.body();
  const bool kinematic = rb.isKinematic();
  const bool wasKinematic = (body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
  if (kinematic != wasKinematic) {
    int flags = body->getCollisionFlags();
    if (kinematic) {
      PhysicsAccess::StoredVelocity(rb) = ToGlm(body->getLinearVelocity());
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      body->setLinearVelocity(btVector3(0, 0, 0));
      body->setAngularVelocity(btVector3(0, 0, 0));
      body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
      flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
      body->forceActivationState(ACTIVE_TAG);
      body->setDeactivationTime(0);
    }
    body->setCollisionFlags(flags);
    body->setInterpolationWorldTransform(body->getWorldTransform());
    if (b.obj.inWorld) {
      b.obj.needsReinsert = true;  // the pair filter depends on the switch
      sync.anyReinsert = true;
    }
    motion.dynamicOrderDirty = true;
    sync.carriersDirty = true;
  }
  UpdateMass(b);
  if (!kinematic && kinematic != wasKinematic) {
    body->setLinearVelocity(ToBt(PhysicsAccess::StoredVelocity(rb)));
    body->setAngularVelocity(ToBt(PhysicsAccess::StoredAngularVelocity(rb)));
  }
  if (rb.useGravity() && !kinematic) {
    body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(world.getGravity());
  } else {
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
  }
  body->setDamping(1.0f - std::exp(-std::max(rb.drag(), 0.0f)), 1.0f - std::exp(-std::max(rb.angularDrag(), 0.0f)));
  const int k = rb.constraints();
  using namespace RigidbodyConstraints;
  body->setLinearFactor(
      btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
  body->setAngularFactor(
      btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
  if (!kinematic) body->activate(true);
}

void PhysicsWorld::Impl::UpdateMass(BodyEntry& b) {
  btRigidBody* body = b.body();
  if (b.rb->isKinematic()) {
    body->setMassProps(0, btVector3(0, 0, 0));
    // Zero mass marks a body static; a kinematic one must stay in the moving list.
    body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
  } else {
    const float mass = std::max(b.rb->mass(), 1e-4f);
    btVector3 inertia(0, 0, 0);
    body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    body->setMassProps(mass, inertia);
    b.ccdRadius = 0.0f;
    if (!b.placeholder) {
      // Fast small bodies get swept (see SweepFastBodies): a sphere a little smaller than their
      // thinnest side, once a step moves them more than half of it.
      btVector3 lo, hi;
      b.compound->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 ext = hi - lo;
      b.ccdRadius = std::max(std::min({ext.x(), ext.y(), ext.z()}), 1e-3f) * 0.4f;
    }
  }
  body->updateInertiaTensor();
  b.massDirty = false;
}
}  // namespace engine
