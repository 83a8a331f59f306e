// Set-up and teardown of the world's inside, and Bullet's hooks into our pair rules.
#include "platform/physics/internal/World.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/io/Project.h"
#include "platform/physics/internal/PairRules.h"

namespace engine {
namespace {

// Compound children on layers that ignore each other must not touch either.
bool ChildShapesMayCollide(const btCollisionShape* s0, const btCollisionShape* s1) {
  const auto* a = static_cast<const ColliderEntry*>(s0->getUserPointer());
  const auto* b = static_cast<const ColliderEntry*>(s1->getUserPointer());
  return !a || !b || LayersCollide(a->layer, b->layer);
}

// Triggers get no narrow phase from Bullet: their overlaps are tested exactly after each step.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const ObjectEntry* a = EntryOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
  const ObjectEntry* b = EntryOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  return a && b && PairAllowed(*a, *b);
}

PhysicsWorld::Impl::Impl(PhysicsWorld& o)
    : owner(o), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
  gCompoundChildShapePairCallback = ChildShapesMayCollide;
  gCompoundCompoundChildShapePairCallback = ChildShapesMayCollide;
  dispatcher.setNearCallback(NearCallback);
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(ToBt(CurrentProject().gravity));
  world.setForceUpdateAllAabbs(false);  // we refresh what we move; Bullet refreshes what it moves
  matrix = CurrentProject().collides;
  broadphase.reach = matrix;
  ReserveForFullScene();
}

// Room for what a full scene holds at its busiest (a few hundred colliders, pairs and contact
// points), so the lists reach their size at load rather than growing a step at a time in play.
void PhysicsWorld::Impl::ReserveForFullScene() {
  constexpr size_t kObjects = 512, kPairs = 512, kEvents = 256, kPointsPerEvent = 64;
  registry.colliders.reserve(kObjects);
  registry.bodies.reserve(kObjects);
  registry.triggers.reserve(kObjects);
  motion.dynamicOrder.reserve(kObjects);
  sync.movedBodies.reserve(kObjects);
  sync.movedColliders.reserve(kObjects);
  queries.candidates.reserve(kObjects);
  registry.bodyByTransform.reserve(kObjects);
  for (auto* pairs : {&events.contacts, &events.prevContacts, &events.revived, &events.merged, &events.triggerPairs,
                      &events.prevTriggerPairs})
    pairs->reserve(kPairs);
  events.rawPoints.reserve(kPairs);
  events.points.reserve(kPairs);
  events.list.reserve(kEvents);
  events.pendingExits.reserve(kEvents);
  events.pendingScratch.reserve(kEvents);
  events.graveyard.reserve(kEvents);
  events.collision.contacts.reserve(kPointsPerEvent);
}

PhysicsWorld::Impl::~Impl() {
  // Components may outlive the world (scene teardown order): cut them loose first.
  for (auto& c : registry.colliders) {
    PhysicsAccess::World(*c->collider) = nullptr;
    PhysicsAccess::Entry(*c->collider) = nullptr;
    c->transform->RemoveChangeListener(*c);
    if (c->own) RemoveFromWorld(*c->own);
    ReleaseShape(*c);
  }
  for (auto& b : registry.bodies) {
    PhysicsAccess::World(*b->rb) = nullptr;
    PhysicsAccess::Entry(*b->rb) = nullptr;
    b->transform->RemoveChangeListener(*b);
    RemoveFromWorld(b->obj);
  }
  for (auto& c : events.graveyard)
    if (c->own) RemoveFromWorld(*c->own);
}
}  // namespace engine
