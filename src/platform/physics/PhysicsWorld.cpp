#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/io/Project.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/physics/internal/World.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshData.h"

namespace engine {
namespace {

// A solid pair counts as touching while a manifold point lies within this distance. Bullet keeps
// resting points hovering around zero, so this never flickers for a body at rest.
constexpr float kContactOffset = 0.02f;
constexpr float kMaxQueryLength = 1e5f;

bool LayersCollide(int a, int b) { return CurrentProject().LayersCollide(a & 31, b & 31); }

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

bool IsDynamic(const ObjectEntry& o) { return o.kind == ObjectEntry::Kind::Body && !o.body->rb->isKinematic(); }

// Which collision objects may form a pair at all (contacts and triggers alike).
bool PairAllowed(const ObjectEntry& a, const ObjectEntry& b) {
  if (&a == &b || a.noCollide || b.noCollide) return false;
  if (!a.body && !b.body) return false;          // static geometry never meets static geometry
  if (a.body && a.body == b.body) return false;  // parts of one body
  const bool trigger = a.kind == ObjectEntry::Kind::Trigger || b.kind == ObjectEntry::Kind::Trigger;
  if (!trigger && !IsDynamic(a) && !IsDynamic(b)) return false;  // kinematic and static do not push
  return (a.collideMask & b.layerBits) != 0;
}

uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

bool SamePose(const btTransform& x, const btTransform& y) {
  constexpr float kEps = 1e-6f;  // a micrometre, or a micro-radian
  if ((x.getOrigin() - y.getOrigin()).length2() > kEps * kEps) return false;
  for (int r = 0; r < 3; ++r)
    if ((x.getBasis()[r] - y.getBasis()[r]).length2() > kEps * kEps) return false;
  return true;
}

// Our overlap filter decides every pair, so the broad phase's own filter fields are free: they
// carry what a query asks first (see StampProxy), and the leaves it turns away are never followed
// to their objects.
constexpr int kTriggerProxy = SplitBroadphase::kTriggerMask;

// A query passes by the broad phase's trees that hold nothing on its layers, and by the trees of
// the triggers it cannot meet.
class QueryView {
 public:
  QueryView(SplitBroadphase& broadphase, uint32_t layers, bool includeTriggers)
      : broadphase_(broadphase),
        layersBefore_(std::exchange(broadphase.seenLayers, layers)),
        triggersBefore_(std::exchange(broadphase.seenTriggerLayers, includeTriggers ? layers : 0)) {}
  ~QueryView() {
    broadphase_.seenLayers = layersBefore_;
    broadphase_.seenTriggerLayers = triggersBefore_;
  }
  QueryView(const QueryView&) = delete;
  QueryView& operator=(const QueryView&) = delete;

 private:
  SplitBroadphase& broadphase_;
  uint32_t layersBefore_, triggersBefore_;
};

bool ProxySeen(const btBroadphaseProxy* proxy, uint32_t mask, bool includeTriggers) {
  return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0 &&
         (includeTriggers || proxy->m_collisionFilterMask != kTriggerProxy);
}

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

  bool Accepts(const btBroadphaseProxy* proxy) const {
    if (!ProxySeen(proxy, mask, includeTriggers)) return false;
    const ObjectEntry* o = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return o && !(ignore && o->body && o->body->rb == ignore);
  }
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
  hit.rigidbody = c.body ? c.body->rb : nullptr;
  hit.point = point;
  const float len = glm::length(normal);
  hit.normal = len > 1e-12f ? normal / len : glm::vec3(0.0f);
  hit.distance = distance;
}

// Sorts by key, a byte at a time from the lowest (stable, and without a comparison to mispredict):
// a crowded race has hundreds of trigger pairs in the broad phase's order every step. The bytes all
// keys share are skipped.
template <class T>
void SortByKey(std::vector<T>& v, std::vector<T>& scratch) {
  const size_t n = v.size();
  if (n < 64) {
    std::sort(v.begin(), v.end(), [](const T& x, const T& y) { return x.key < y.key; });
    return;
  }
  std::array<std::array<uint32_t, 256>, 8> starts{};
  for (const T& e : v)
    for (int d = 0; d < 8; ++d) ++starts[d][(e.key >> (8 * d)) & 255];
  scratch.resize(n);
  for (int d = 0; d < 8; ++d) {
    auto& at = starts[d];
    if (at[(v[0].key >> (8 * d)) & 255] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : at) sum += std::exchange(c, sum);
    for (const T& e : v) scratch[at[(e.key >> (8 * d)) & 255]++] = e;
    v.swap(scratch);
  }
}

template <class T>
void SwapRemove(std::vector<T>& v, size_t i) {
  if (i + 1 != v.size()) v[i] = std::move(v.back());
  v.pop_back();
}

}  // namespace

bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const ObjectEntry* a = EntryOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
  const ObjectEntry* b = EntryOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  return a && b && PairAllowed(*a, *b);
}

// ---- Set-up ---------------------------------------------------------------------------------------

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
  ReserveForARace();
}

// Room for what a race holds at its busiest (a few hundred colliders, pairs and contact points), so
// the lists reach their size at load rather than growing a step at a time in the first race.
void PhysicsWorld::Impl::ReserveForARace() {
  constexpr size_t kObjects = 512, kPairs = 512, kEvents = 256, kPointsPerEvent = 64;
  colliders.reserve(kObjects);
  bodies.reserve(kObjects);
  triggers.reserve(kObjects);
  dynamicOrder.reserve(kObjects);
  movedBodies.reserve(kObjects);
  movedColliders.reserve(kObjects);
  candidates.reserve(kObjects);
  bodyByTransform.reserve(kObjects);
  for (auto* pairs : {&contacts, &prevContacts, &revived, &merged, &triggerPairs, &prevTriggerPairs})
    pairs->reserve(kPairs);
  rawPoints.reserve(kPairs);
  points.reserve(kPairs);
  events.reserve(kEvents);
  pendingExits.reserve(kEvents);
  pendingScratch.reserve(kEvents);
  graveyard.reserve(kEvents);
  collision.contacts.reserve(kPointsPerEvent);
}

PhysicsWorld::Impl::~Impl() {
  // Components may outlive the world (scene teardown order): cut them loose first.
  for (auto& c : colliders) {
    PhysicsAccess::World(*c->collider) = nullptr;
    PhysicsAccess::Entry(*c->collider) = nullptr;
    c->transform->RemoveChangeListener(*c);
    if (c->own) RemoveFromWorld(*c->own);
    ReleaseShape(*c);
  }
  for (auto& b : bodies) {
    PhysicsAccess::World(*b->rb) = nullptr;
    PhysicsAccess::Entry(*b->rb) = nullptr;
    b->transform->RemoveChangeListener(*b);
    RemoveFromWorld(b->obj);
  }
  for (auto& c : graveyard)
    if (c->own) RemoveFromWorld(*c->own);
}

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Active() {
  Scene* s = Current<Scene>::Get();
  return s ? &s->Module<PhysicsWorld>() : nullptr;
}

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->world.getGravity()); }
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::touchingContactPairs() const { return static_cast<int>(impl_->prevContacts.size()); }
int PhysicsWorld::touchingTriggerPairs() const { return static_cast<int>(impl_->prevTriggerPairs.size()); }

// ---- The fixed step -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(float dt) {
  SyncFromTransforms();
  Simulate(dt);
  CollectEvents(dt);
  DispatchEvents();
}

void PhysicsWorld::SyncFromTransforms() { impl_->PushMovedTransforms(); }
void PhysicsWorld::Simulate(float dt) { impl_->Step(dt); }
void PhysicsWorld::CollectEvents(float) {
  FollowSimulation();
  FindTouching();
  DiffEvents();
}
void PhysicsWorld::FollowSimulation() {
  impl_->WriteBack();
  impl_->MoveRiders();
}
void PhysicsWorld::FindTouching() {
  impl_->FindContacts();
  impl_->FindTriggers();
}
void PhysicsWorld::DiffEvents() { impl_->Diff(); }
void PhysicsWorld::DispatchEvents() { impl_->Dispatch(); }

void PhysicsWorld::OnObjectDestroyed(GameObject&) {
  // Colliders and bodies leave in their OnDisable, which destruction calls first.
}

void PhysicsWorld::OnWorldPointerPressed(glm::vec2 screen) {
  Camera* cam = Camera::main();
  if (!cam || cam->scene() != &scene_) return;
  const Ray ray = cam->ScreenPointToRay(screen);
  RaycastHit hit;
  if (!impl_->Raycast(ray.origin, ray.direction, cam->farClip, Physics::kDefaultRaycastLayers, hit, true, nullptr))
    return;
  auto* entry = static_cast<ColliderEntry*>(PhysicsAccess::Entry(*hit.collider));
  GameObject* targets[2] = {hit.gameObject, nullptr};
  if (entry && entry->body && entry->body->transform->gameObject() != hit.gameObject)
    targets[1] = entry->body->transform->gameObject();
  for (GameObject* obj : targets) {
    if (!obj || !obj->activeInHierarchy()) continue;
    const auto& comps = obj->components();
    const size_t n = comps.size();
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
      Component* c = comps[i].get();
      Guarded("OnMouseDown", c, [c] { c->OnMouseDown(); });
    }
  }
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                           RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  return impl_->Raycast(origin, direction, maxDistance, layerMask, hit, includeTriggers, ignore);
}
bool PhysicsWorld::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                              uint32_t layerMask, RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  return impl_->SphereCast(origin, radius, direction, maxDistance, layerMask, hit, includeTriggers, ignore);
}
int PhysicsWorld::OverlapSphere(const glm::vec3& centre, float radius, uint32_t layerMask, std::span<Collider*> results,
                                bool includeTriggers) {
  return impl_->OverlapSphere(centre, radius, layerMask, results, includeTriggers);
}

// ---- Registration ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::AddCollider(Collider& c) {
  auto owned = std::make_unique<ColliderEntry>();
  ColliderEntry& e = *owned;
  e.world = this;
  e.collider = &c;
  e.transform = c.transform();
  e.transform->AddChangeListener(e);
  e.id = nextId++;
  e.trigger = c.isTrigger();
  e.mesh = c.kind() == Collider::Kind::Mesh;
  e.layer = c.gameObject()->layer() & 31;
  e.stamp = e.transform->changeStamp();
  e.parent = e.transform->parent();
  e.index = colliders.size();
  colliders.push_back(std::move(owned));
  if (e.trigger) {
    e.triggerIndex = triggers.size();
    triggers.push_back(&e);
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
  if (e->queued) Unqueue(movedColliders, passedColliders, e);
  EndPairsOf(*e, !c.gameObject()->IsDestroying());
  Detach(*e);
  ReleaseShape(*e);
  e->alive = false;
  if (e->triggerIndex != SIZE_MAX) {
    SwapRemove(triggers, e->triggerIndex);
    if (e->triggerIndex < triggers.size()) triggers[e->triggerIndex]->triggerIndex = e->triggerIndex;
  }
  const size_t i = e->index;
  std::unique_ptr<ColliderEntry> owned = std::move(colliders[i]);
  SwapRemove(colliders, i);
  if (i < colliders.size()) colliders[i]->index = i;
  // Events of this step may still name it: keep the memory until they are through.
  if (dispatching) graveyard.push_back(std::move(owned));
}

void PhysicsWorld::Impl::AddBody(Rigidbody& rb) {
  auto owned = std::make_unique<BodyEntry>(&entryMemory);
  BodyEntry& b = *owned;
  b.world = this;
  b.rb = &rb;
  b.transform = rb.transform();
  b.transform->AddChangeListener(b);
  b.stamp = b.transform->changeStamp();
  b.parent = b.transform->parent();
  b.index = bodies.size();
  b.compound = std::make_unique<btCompoundShape>(true, 4);
  b.compound->addChildShape(btTransform::getIdentity(), &placeholderShape);
  b.placeholder = true;
  btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass(), 1e-4f), nullptr, b.compound.get());
  auto* body = new btRigidBody(info);
  const btTransform pose(ToBt(glm::normalize(b.transform->rotation())), ToBt(b.transform->position()));
  body->setWorldTransform(pose);
  body->setInterpolationWorldTransform(pose);
  body->setSleepingThresholds(0.05f, 0.05f);
  // A body that may not turn is steered by code that sets its velocity every step (walkers):
  // friction would pin it against whatever it leans on, so it slides along walls and rocks.
  if (rb.freezeRotation()) body->setFriction(0.0f);
  b.obj.kind = ObjectEntry::Kind::Body;
  b.obj.body = &b;
  b.obj.object.reset(body);
  body->setUserPointer(&b.obj);
  bodies.push_back(std::move(owned));
  bodyByTransform[b.transform] = &b;
  PhysicsAccess::World(rb) = &owner;
  PhysicsAccess::Entry(rb) = &b;

  // Colliders already registered at or under this object may now belong to it.
  for (size_t i = 0; i < colliders.size(); ++i) {
    ColliderEntry& c = *colliders[i];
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
  dynamicOrderDirty = true;
  carriersDirty = true;
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody& rb) {
  auto* b = static_cast<BodyEntry*>(PhysicsAccess::Entry(rb));
  PhysicsAccess::World(rb) = nullptr;
  PhysicsAccess::Entry(rb) = nullptr;
  if (!b) return;
  b->transform->RemoveChangeListener(*b);
  if (b->queued) Unqueue(movedBodies, passedBodies, b);
  if (!rb.isKinematic()) {
    PhysicsAccess::StoredVelocity(rb) = ToGlm(b->body()->getLinearVelocity());
    PhysicsAccess::StoredAngularVelocity(rb) = ToGlm(b->body()->getAngularVelocity());
  }
  bodyByTransform.erase(b->transform);
  RemoveFromWorld(b->obj);
  // Its colliders go to the next body up, or become static; those about to go inactive just wait.
  for (size_t i = 0; i < colliders.size(); ++i) {
    ColliderEntry& c = *colliders[i];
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
  for (auto& other : bodies)
    if (other->carrier == b) other->carrier = nullptr;
  for (auto& c : colliders)
    if (c->carrier == b) c->carrier = nullptr;
  const size_t i = b->index;
  SwapRemove(bodies, i);
  if (i < bodies.size()) bodies[i]->index = i;
  dynamicOrderDirty = true;
  carriersDirty = true;
}

BodyEntry* PhysicsWorld::Impl::FindBodyFor(const Transform* t, const BodyEntry* skip) const {
  for (; t; t = t->parent()) {
    auto it = bodyByTransform.find(t);
    if (it != bodyByTransform.end() && it->second != skip) return it->second;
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
  if (e.carrier) ridersDirty = true;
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
  anyMassDirty = true;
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
  anyMassDirty = true;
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
  anyMassDirty = true;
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

namespace {

// How many steps of the carrier's motion a rider's broad-phase box reaches ahead. Longer boxes are
// refitted less often but meet more neighbours: 20 did best in a race (10 refitted twice as often;
// 40 raised Bullet's own pair work).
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
  // Only ahead: a box wider all round would meet neighbours it never touches (a seat and its hull).
  const btDbvtVolume ahead = Stretched(o, motion, kLeadSteps);
  broadphase.setAabb(proxy, ahead.Mins(), ahead.Maxs(), &dispatcher);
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
  if (bits != o.layerBits) passedStale = true;
  o.layerBits = bits;
  o.collideMask = mask;
  o.noCollide = noCollide;
  StampProxy(o);
  if (o.inWorld) {
    o.needsReinsert = true;  // pairs made under the old masks must be re-filtered
    anyReinsert = true;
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
      anyReinsert = true;
    }
    dynamicOrderDirty = true;
    carriersDirty = true;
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

// ---- Shapes ---------------------------------------------------------------------------------------

namespace {

// The process's mesh shapes by their mesh data. Building one (its BVH) is the costly part of a
// course piece, so repeated pieces share one, and the shapes no collider uses any more are kept a
// while, newest first: a reload ends the old scene before the new one wakes, and finds them built.
class MeshShapeCache {
 public:
  MeshCacheEntry* Acquire(const std::shared_ptr<const MeshData>& mesh) {
    std::unique_ptr<MeshCacheEntry>& slot = byData_[mesh.get()];
    if (!slot) slot = Build(mesh);
    if (slot->users++ == 0) std::erase(spare_, slot.get());
    return slot.get();
  }
  void Release(MeshCacheEntry* m) {
    if (--m->users > 0) return;
    spare_.insert(spare_.begin(), m);
    size_t triangles = 0, keep = 0;
    while (keep < spare_.size() && (triangles += Triangles(*spare_[keep])) <= kSpareTriangles) ++keep;
    for (size_t i = keep; i < spare_.size(); ++i) byData_.erase(spare_[i]->mesh.get());
    spare_.resize(keep);
  }

 private:
  static constexpr size_t kSpareTriangles = 200000;  // a few levels' worth of course pieces
  static size_t Triangles(const MeshCacheEntry& m) { return m.mesh->indices.size() / 3; }
  static std::unique_ptr<MeshCacheEntry> Build(const std::shared_ptr<const MeshData>& mesh) {
    auto m = std::make_unique<MeshCacheEntry>();
    m->mesh = mesh;
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = static_cast<int>(mesh->positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
    part.m_vertexStride = sizeof(glm::vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    m->arrays = std::make_unique<btTriangleIndexVertexArray>();
    m->arrays->addIndexedMesh(part, PHY_INTEGER);
    m->shape = std::make_unique<btBvhTriangleMeshShape>(m->arrays.get(), true, true);
    return m;
  }

  std::unordered_map<const MeshData*, std::unique_ptr<MeshCacheEntry>> byData_;
  std::vector<MeshCacheEntry*> spare_;  // unused, most recently released first
};

MeshShapeCache& MeshShapes() {
  static MeshShapeCache cache;
  return cache;
}

}  // namespace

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
  e.shapeStamp = ++shapeCounter;
  btVector3 lo, hi;
  e.shape->getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 corner = lo.absolute();
  corner.setMax(hi.absolute());
  e.radius = corner.length();
  return true;
}

void PhysicsWorld::Impl::ReleaseShape(ColliderEntry& e) {
  e.shape.reset();
  if (e.meshData) MeshShapes().Release(e.meshData);
  e.meshData = nullptr;
}

btTransform PhysicsWorld::Impl::ColliderWorldPose(const ColliderEntry& e) const {
  const Transform* t = e.transform;
  const glm::quat q = glm::normalize(t->rotation());
  glm::vec3 p = t->position();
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
  return kids.size() == 1 ? kids[0] : nullptr;
}

// ---- Keeping physics in step with the transforms ---------------------------------------------------

void PhysicsWorld::Impl::CheckMatrix() {
  const auto& now = CurrentProject().collides;
  if (now == matrix) return;
  matrix = now;
  broadphase.reach = matrix;
  for (auto& c : colliders)
    if (c->own) RefreshMasks(*c->own);
  for (auto& b : bodies) RefreshMasks(b->obj);
}

void PhysicsWorld::Impl::SortDynamic() {
  dynamicOrder.clear();
  for (auto& b : bodies) {
    if (b->rb->isKinematic()) continue;
    b->depth = 0;
    for (const Transform* t = b->transform->parent(); t; t = t->parent()) ++b->depth;
    dynamicOrder.push_back(b.get());
  }
  // Parents first, so a body's write-back never reads as its child having been moved by code;
  // ties keep the bodies' own order (std::sort with that as the second key: stable_sort takes a
  // scratch buffer from the heap, and this runs whenever a body comes or goes).
  std::sort(dynamicOrder.begin(), dynamicOrder.end(), [](const BodyEntry* x, const BodyEntry* y) {
    return x->depth != y->depth ? x->depth < y->depth : x->index < y->index;
  });
  dynamicOrderDirty = false;
}

BodyEntry* PhysicsWorld::Impl::CarrierOf(const Transform* t, const BodyEntry* self) const {
  for (; t; t = t->parent()) {
    auto it = bodyByTransform.find(t);
    if (it != bodyByTransform.end() && it->second != self && !it->second->rb->isKinematic()) return it->second;
  }
  return nullptr;
}

namespace {

btTransform TransformPose(const Transform* t) {
  return btTransform(ToBt(glm::normalize(t->rotation())), ToBt(t->position()));
}

}  // namespace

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
  if (c != e.carrier) ridersDirty = true;
  e.carrier = c;
  Placed(e);
  if (c) e.relToCarrier = TransformPose(c->transform).inverseTimes(ColliderWorldPose(e));
}

void PhysicsWorld::Impl::SetCarrier(BodyEntry& b) {
  BodyEntry* c = b.rb->isKinematic() ? CarrierOf(b.transform->parent(), &b) : nullptr;
  if (c != b.carrier) ridersDirty = true;
  b.carrier = c;
  Placed(b);
  if (c) b.relToCarrier = TransformPose(c->transform).inverseTimes(TransformPose(b.transform));
}

void PhysicsWorld::Impl::PushMovedTransforms(uint32_t layers) {
  CheckMatrix();
  if (carriersDirty) {
    carriersDirty = false;
    for (auto& b : bodies) SetCarrier(*b);
    for (auto& c : colliders) SetCarrier(*c);
  }
  if (const uint64_t other = Transform::OtherChangeCount(); other != syncedOther) {
    syncedOther = other;
    QueueLayerChanges();
  }
  SyncMovedOn(layers);

  if (anyMassDirty) {
    anyMassDirty = false;
    for (auto& b : bodies)
      if (b->massDirty) UpdateMass(*b);
  }
  if (anyReinsert) {
    anyReinsert = false;
    for (auto& b : bodies)
      if (b->obj.needsReinsert) Reinsert(b->obj);
    for (auto& c : colliders)
      if (c->own && c->own->needsReinsert) Reinsert(*c->own);
  }
  if (dynamicOrderDirty) SortDynamic();
}

namespace {

// The layers a collider is on, or was on at the last sync: a query on either must see it as it is
// now. A body is on those of its solid parts.
uint32_t LayersOf(const ColliderEntry& e) { return (1u << e.layer) | (1u << (e.collider->gameObject()->layer() & 31)); }
uint32_t LayersOf(const BodyEntry& b) { return b.obj.layerBits; }
bool OnLayers(const ColliderEntry& e, uint32_t layers) { return (LayersOf(e) & layers) != 0; }

}  // namespace

void PhysicsWorld::Impl::ForgetPassed() {
  for (size_t i = 0; i < passedBodies; ++i) movedBodies[i]->passed = false;
  for (size_t i = 0; i < passedColliders; ++i) movedColliders[i]->passed = false;
  passedBodies = passedColliders = 0;
  passedLayers = 0;
  passedStale = false;
}

template <class Entry>
void PhysicsWorld::Impl::Unqueue(std::vector<Entry*>& list, size_t& passed, Entry* e) {
  const auto at = std::find(list.begin(), list.end(), e);
  if (at == list.end()) return;
  if (static_cast<size_t>(at - list.begin()) < passed) --passed;
  list.erase(at);
}

namespace {

// Syncs the entries of `list` from `from` on that `take` accepts, keeping the order of the rest;
// those kept become passed ones.
template <class Entry, class Take, class Sync>
void SyncListFrom(std::vector<Entry*>& list, size_t from, size_t& passed, uint32_t& passedLayers, Take&& take,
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
    passedLayers |= LayersOf(*e);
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
  if (all || passedStale || (passedLayers & layers) != 0) ForgetPassed();
  bool wantsPassed = false;  // a collider on these layers rides a body passed over before
  if (!all)
    for (size_t i = passedColliders; i < movedColliders.size(); ++i) {
      ColliderEntry* e = movedColliders[i];
      if (e->body && e->body->queued && OnLayers(*e, layers)) {
        e->body->wanted = true;
        wantsPassed |= e->body->passed;
      }
    }
  SyncListFrom(
      movedBodies, wantsPassed ? 0 : passedBodies, passedBodies, passedLayers,
      [&](const BodyEntry& b) { return all || b.wanted || (b.obj.layerBits & layers) != 0; },
      [&](BodyEntry& b) {
        b.wanted = false;
        SyncBody(b);
      });
  SyncListFrom(
      movedColliders, passedColliders, passedColliders, passedLayers,
      [&](const ColliderEntry& e) { return all || OnLayers(e, layers); },
      [&](ColliderEntry& e) { SyncCollider(e); });
}

void ColliderEntry::TransformChanged() { world->Queue(*this); }
void BodyEntry::TransformChanged() { world->Queue(*this); }

void PhysicsWorld::Impl::QueueLayerChanges() {
  passedStale = true;  // a passed collider may be on another layer now
  for (auto& c : colliders)
    if ((c->collider->gameObject()->layer() & 31) != c->layer) Queue(*c);
}

// A stamp still equal to the one physics last saw means the change was physics' own write-back.
void PhysicsWorld::Impl::SyncBody(BodyEntry& b) {
  const uint64_t stamp = b.transform->changeStamp();
  if (stamp == b.stamp) return;
  b.stamp = stamp;
  if (b.transform->parent() != b.parent) {
    b.parent = b.transform->parent();
    dynamicOrderDirty = true;
    carriersDirty = true;
  }
  btRigidBody* body = b.body();
  const btTransform pose = TransformPose(b.transform);
  body->setWorldTransform(pose);
  if (!b.rb->isKinematic()) {
    body->setInterpolationWorldTransform(pose);  // a teleport: keep the velocity, skip the sweep
    body->activate(true);
  }
  // A rider counts as placed only when its seat on the carrier changed (not when both moved).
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
  const Collider& c = *e.collider;

  bool rebuild = e.dirty;
  e.dirty = false;
  if (stamp != e.stamp) {
    e.stamp = stamp;
    if (e.transform->parent() != e.parent) {
      e.parent = e.transform->parent();
      rebuild |= FindBodyFor(e.transform) != e.body;
      carriersDirty = true;
    }
    const glm::vec3 scale = glm::abs(e.transform->lossyScale());
    rebuild |= glm::any(glm::greaterThan(glm::abs(scale - e.scale), glm::vec3(1e-6f)));
  }
  if (layer != e.layer) {
    e.layer = layer;
    if (e.own)
      RefreshMasks(*e.own);
    else if (e.childIndex >= 0)
      RefreshMasks(e.body->obj);
  }
  if (rebuild) {
    Detach(e);
    if (c.isTrigger() != e.trigger) {
      e.trigger = c.isTrigger();
      if (e.trigger) {
        e.triggerIndex = triggers.size();
        triggers.push_back(&e);
      } else {
        SwapRemove(triggers, e.triggerIndex);
        if (e.triggerIndex < triggers.size()) triggers[e.triggerIndex]->triggerIndex = e.triggerIndex;
        e.triggerIndex = SIZE_MAX;
      }
    }
    if (BuildShape(e)) Attach(e);
    return;
  }
  if (e.childIndex >= 0) {
    // A collider on the body's own object keeps its offset unless a shape field changes.
    BodyEntry& b = *e.body;
    if (e.transform == b.transform) return;
    const btTransform local = TransformPose(b.transform).inverseTimes(ColliderWorldPose(e));
    const btTransform& old = b.compound->getChildTransform(e.childIndex);
    if ((local.getOrigin() - old.getOrigin()).length2() > 1e-10f ||
        std::abs(std::abs(local.getRotation().dot(old.getRotation())) - 1.0f) > 1e-7f) {
      b.compound->updateChildTransform(e.childIndex, local, true);
      b.massDirty = true;
      anyMassDirty = true;
      ChooseBodyShape(b);
      UpdateBounds(b.obj);
    }
  } else if (e.own) {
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
}

// After the write-back everything that changed moved with a simulated body: riders keep their
// offsets to their carriers and parts keep theirs to their bodies, so no transform is read here.
void PhysicsWorld::Impl::MoveRiders() {
  if (ridersDirty) {
    ridersDirty = false;
    riders.clear();
    ridingColliders.clear();
    for (auto& b : bodies)
      if (b->carrier) riders.push_back(b.get());
    for (auto& c : colliders)
      if (c->carrier) ridingColliders.push_back(c.get());
  }
  auto absorbParts = [](BodyEntry& b) {
    for (ColliderEntry* c : b.children) c->stamp = c->transform->changeStamp();
  };
  for (BodyEntry* b : riders) {
    if (!b->carrier->body()->isActive()) continue;
    const btTransform& carrierPose = b->carrier->body()->getWorldTransform();
    b->body()->setWorldTransform(carrierPose * b->relToCarrier);
    RiderBounds(b->obj, carrierPose.getOrigin() - b->carrier->preStepOrigin);
    b->stamp = b->transform->changeStamp();
    absorbParts(*b);
  }
  for (ColliderEntry* c : ridingColliders) {
    if (!c->carrier->body()->isActive() || !c->own) continue;
    const btTransform& carrierPose = c->carrier->body()->getWorldTransform();
    c->own->object->setWorldTransform(carrierPose * c->relToCarrier);
    RiderBounds(*c->own, carrierPose.getOrigin() - c->carrier->preStepOrigin);
    c->stamp = c->transform->changeStamp();
  }
  for (BodyEntry* b : dynamicOrder)
    if (b->body()->isActive()) absorbParts(*b);
  DropAbsorbed();
}

// The write-back put everything under a moved body on the moved lists; what the step itself
// placed (and so absorbed above) need not be looked at again. No code ran since the last sync, so
// nothing else is on the lists, and no layer changed.
void PhysicsWorld::Impl::DropAbsorbed() {
  ForgetPassed();  // none after the step's own sync; the lists are compacted below
  std::erase_if(movedBodies, [](BodyEntry* b) {
    const bool absorbed = b->transform->changeStamp() == b->stamp;
    if (absorbed) b->queued = false;
    return absorbed;
  });
  std::erase_if(movedColliders, [](ColliderEntry* e) {
    const bool absorbed = e->transform->changeStamp() == e->stamp && !e->dirty;
    if (absorbed) e->queued = false;
    return absorbed;
  });
}

void PhysicsWorld::Impl::Step(float dt) {
  for (auto& b : bodies) {
    b->preStepVelocity = ToGlm(b->body()->getLinearVelocity());
    b->preStepOrigin = b->body()->getWorldTransform().getOrigin();
  }
  {
    const Probed running(bulletStepProbe);
    world.stepSimulation(dt, 0, dt);
  }
  // Kinematic velocities come from this step's motion, which Bullet measured as it began.
  for (auto& b : bodies)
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
  for (BodyEntry* b : dynamicOrder) {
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

void PhysicsWorld::Impl::WriteBack() {
  if (dynamicOrderDirty) SortDynamic();
  for (BodyEntry* b : dynamicOrder) {
    btRigidBody* body = b->body();
    if (!body->isActive()) continue;  // asleep: nothing moved
    const btTransform& t = body->getWorldTransform();
    b->transform->SetWorldPoseFromPhysics(ToGlm(t.getOrigin()), ToGlm(t.getRotation()), b->stamp);
    SimulatedBounds(b->obj);
  }
}

// ---- Finding this step's touching pairs -----------------------------------------------------------

void PhysicsWorld::Impl::FindContacts() {
  rawPoints.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    const ObjectEntry* o0 = EntryOf(m->getBody0());
    const ObjectEntry* o1 = EntryOf(m->getBody1());
    if (!o0 || !o1) continue;
    for (int j = 0; j < n; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() >= kContactOffset) continue;
      ColliderEntry* c0 = ColliderOf(*o0, pt.m_index0);
      ColliderEntry* c1 = ColliderOf(*o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || !LayersCollide(c0->layer, c1->layer)) continue;
      const bool swap = c0->id > c1->id;
      RawPoint rp;
      rp.a = swap ? c1 : c0;
      rp.b = swap ? c0 : c1;
      rp.key = PairKey(rp.a->id, rp.b->id);
      // Bullet's normal points from body 1 to body 0; ours from b to a.
      const btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
      rp.point.point = ToGlm((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
      rp.point.normal = ToGlm(normal);
      rp.point.separation = pt.getDistance();
      rawPoints.push_back(rp);
    }
  }
  std::sort(rawPoints.begin(), rawPoints.end(), [](const RawPoint& x, const RawPoint& y) { return x.key < y.key; });
  contacts.clear();
  points.clear();
  for (size_t i = 0; i < rawPoints.size();) {
    const RawPoint& first = rawPoints[i];
    Pair p{first.key, first.a, first.b, static_cast<uint32_t>(points.size()), 0};
    for (; i < rawPoints.size() && rawPoints[i].key == first.key; ++i) {
      points.push_back(rawPoints[i].point);
      ++p.pointsCount;
    }
    contacts.push_back(p);
  }
}

// Every pair whose bounds overlap is in Bullet's pair cache: the broad phase adds pairs at once when
// a moved object's bounds leave their fattened volume, and we refreshed the bounds of all that
// moved. Each trigger pair is then decided by an exact test, reused while the pair keeps its pose.
void PhysicsWorld::Impl::FindTriggers() {
  triggerPairs.clear();
  ++triggerStep;
  Drift();
  auto test = [&](ColliderEntry* x, ColliderEntry* y) {
    if (!((matrix[static_cast<size_t>(x->layer)] >> y->layer) & 1u)) return;
    ColliderEntry* a = x->id < y->id ? x : y;
    ColliderEntry* b = x->id < y->id ? y : x;
    const uint64_t key = PairKey(a->id, b->id);
    size_t at = testIndex.Find(key, tests);
    const bool fresh = at == SIZE_MAX;
    if (fresh) {
      tests.push_back({key, 0, btTransform::getIdentity(), 0.0f, 0.0f, 0.0, 0.0, 0, 0, nullptr, nullptr, 0, 0, -1, false});
      testIndex.Added(tests);
      at = tests.size() - 1;
    } else if (tests[at].step == triggerStep) {
      return;  // met twice this step
    }
    TriggerTest& t = tests[at];
    const bool known = !fresh && t.shapeA == a->shapeStamp && t.shapeB == b->shapeStamp;
    const BodyEntry* frameA = Frame(*a);
    const BodyEntry* frameB = Frame(*b);
    const uint64_t placedA = PlacedOnFrame(*a), placedB = PlacedOnFrame(*b);
    // Both riding the same body, unmoved on it since: nothing between them changed.
    const bool still = known && frameA && frameA == frameB && t.frameA == frameA && t.frameB == frameB &&
                       t.placedA == placedA && t.placedB == placedB;
    // The answer stands while they moved against each other by less than its slack. What each side
    // travelled since the last measure bounds how much more of it went, with no relative pose to
    // work out: boats side by side measure it only every few steps.
    const double odometerA = still ? 0.0 : Odometer(*a), odometerB = still ? 0.0 : Odometer(*b);
    if (!still && !(known && t.spent + (odometerA - t.odometerA) + (odometerB - t.odometerB) < t.slack)) {
      const btTransform rel = TestPose(*a).inverseTimes(TestPose(*b));
      if (!known) t.triangle = -1;
      t.spent = known ? RelativeMotion(t.rel, rel, a->radius, b->radius) : 0.0f;
      const bool stands = known && (t.spent < t.slack || SamePose(t.rel, rel));
      if (!stands) {
        t.overlap = ShapesOverlap(a->shape.get(), btTransform::getIdentity(), b->shape.get(), rel, 0.0f, &t.triangle,
                                  &t.slack);
        t.rel = rel;
        t.spent = 0.0f;
      }
      t.odometerA = odometerA;
      t.odometerB = odometerB;
    }
    t.step = triggerStep;
    t.shapeA = a->shapeStamp;
    t.shapeB = b->shapeStamp;
    t.frameA = frameA;
    t.frameB = frameB;
    t.placedA = placedA;
    t.placedB = placedB;
    if (t.overlap) triggerPairs.push_back({key, a, b, 0, 0});
  };
  auto each = [&](const ObjectEntry& o, auto&& f) {
    if (o.kind == ObjectEntry::Kind::Body)
      for (ColliderEntry* c : o.body->children) f(c);
    else
      f(o.single);
  };

  const btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& pair = pairs[i];
    const ObjectEntry* o0 = EntryOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const ObjectEntry* o1 = EntryOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    if (!o0 || !o1) continue;
    if (o0->kind != ObjectEntry::Kind::Trigger && o1->kind != ObjectEntry::Kind::Trigger) continue;
    if (!PairAllowed(*o0, *o1)) continue;
    if (!TestAabbAgainstAabb2(o0->aabbMin, o0->aabbMax, o1->aabbMin, o1->aabbMax)) continue;
    each(*o0, [&](ColliderEntry* c0) { each(*o1, [&](ColliderEntry* c1) { test(c0, c1); }); });
  }
  SortByKey(triggerPairs, merged);
  // The tests of pairs not met this step go.
  const size_t before = tests.size();
  std::erase_if(tests, [this](const TriggerTest& t) { return t.step != triggerStep; });
  if (tests.size() != before) testIndex.Rebuild(tests);
}

const BodyEntry* PhysicsWorld::Impl::Frame(const ColliderEntry& e) const {
  if (e.own) return e.carrier;
  if (!e.body) return nullptr;
  return e.body->rb->isKinematic() ? e.body->carrier : e.body;
}

double PhysicsWorld::Impl::Odometer(ColliderEntry& e) {
  if (e.odometerStep != triggerStep) {
    const btTransform pose = TestPose(e);
    const glm::dvec3 origin = glm::dvec3(ToGlm(pose.getOrigin())) - drift;
    e.odometer += glm::length(origin - e.odometerOrigin) + Turn(e.odometerBasis, pose.getBasis()) * e.radius;
    e.odometerOrigin = origin;
    e.odometerBasis = pose.getBasis();
    e.odometerStep = triggerStep;
  }
  return e.odometer;
}

void PhysicsWorld::Impl::Drift() {
  glm::dvec3 sum{0.0};
  int moving = 0;
  for (const BodyEntry* b : dynamicOrder) {
    if (!b->body()->isActive()) continue;
    sum += glm::dvec3(ToGlm(b->body()->getWorldTransform().getOrigin() - b->preStepOrigin));
    ++moving;
  }
  if (moving > 0) drift += sum / static_cast<double>(moving);
}

uint64_t PhysicsWorld::Impl::PlacedOnFrame(const ColliderEntry& e) const {
  // Counters only grow, so the larger of the two changes whenever either does.
  if (!e.own && e.body && e.body->rb->isKinematic()) return std::max(e.placed, e.body->placed);
  return e.placed;
}

btTransform PhysicsWorld::Impl::PoseOf(const ColliderEntry& e) const {
  return e.own ? e.own->object->getWorldTransform() : ChildPose(e);
}

// A sphere's turning changes no answer: left out, a spinning ball does not seem to move its pairs.
btTransform PhysicsWorld::Impl::TestPose(const ColliderEntry& e) const {
  btTransform t = PoseOf(e);
  if (e.shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) t.setBasis(btMatrix3x3::getIdentity());
  return t;
}

// Bullet's manifolds can skip a step for a resting contact; a pair whose shapes are still within
// the contact offset has not parted.
bool PhysicsWorld::Impl::StillTouching(const Pair& p) const {
  const ColliderEntry& a = *p.a;
  const ColliderEntry& b = *p.b;
  if (!a.shape || !b.shape || (!a.own && a.childIndex < 0) || (!b.own && b.childIndex < 0)) return false;
  const ObjectEntry& oa = a.own ? *a.own : a.body->obj;
  const ObjectEntry& ob = b.own ? *b.own : b.body->obj;
  if (!oa.inWorld || !ob.inWorld || !PairAllowed(oa, ob) || !LayersCollide(a.layer, b.layer)) return false;
  return ShapesOverlap(a.shape.get(), PoseOf(a), b.shape.get(), PoseOf(b), kContactOffset);
}

void PhysicsWorld::Impl::Diff() {
  // Confirm the contacts that seem to have ended with an exact distance test.
  revived.clear();
  for (const Pair& p : prevContacts) {
    const auto it = std::lower_bound(contacts.begin(), contacts.end(), p.key,
                                     [](const Pair& x, uint64_t key) { return x.key < key; });
    if (it != contacts.end() && it->key == p.key) continue;
    if (StillTouching(p)) revived.push_back({p.key, p.a, p.b, 0, 0});
  }
  if (!revived.empty()) {
    merged.clear();
    std::merge(contacts.begin(), contacts.end(), revived.begin(), revived.end(), std::back_inserter(merged),
               [](const Pair& x, const Pair& y) { return x.key < y.key; });
    contacts.swap(merged);
  }
  events.clear();
  auto diff = [this](const std::vector<Pair>& before, const std::vector<Pair>& now, EventType enter, EventType exit) {
    size_t i = 0, j = 0;
    while (i < before.size() || j < now.size()) {
      if (j == now.size() || (i < before.size() && before[i].key < now[j].key)) {
        events.push_back({exit, before[i].a, before[i].b, 0, 0});
        ++i;
      } else if (i == before.size() || now[j].key < before[i].key) {
        events.push_back({enter, now[j].a, now[j].b, now[j].pointsBegin, now[j].pointsCount});
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
  };
  diff(prevContacts, contacts, EventType::ContactEnter, EventType::ContactExit);
  diff(prevTriggerPairs, triggerPairs, EventType::TriggerEnter, EventType::TriggerExit);
  prevContacts.swap(contacts);
  prevTriggerPairs.swap(triggerPairs);
}

void PhysicsWorld::Impl::EndPairsOf(ColliderEntry& e, bool tellSurvivors) {
  auto prune = [&](std::vector<Pair>& pairs, EventType exitType) {
    std::erase_if(pairs, [&](const Pair& p) {
      if (p.a != &e && p.b != &e) return false;
      ColliderEntry* survivor = p.a == &e ? p.b : p.a;
      if (tellSurvivors && survivor->alive) pendingExits.push_back({exitType, survivor, Ref<Collider>(e.collider)});
      return true;
    });
  };
  prune(prevContacts, EventType::ContactExit);
  prune(prevTriggerPairs, EventType::TriggerExit);
  std::erase_if(pendingExits, [&](const PendingExit& x) { return x.survivor == &e; });
}

// ---- Delivering events ----------------------------------------------------------------------------

namespace {

// The objects whose behaviours hear about a collider's events: its own, and for a solid part of a
// body, the body's object too.
int Receivers(const ColliderEntry& e, GameObject* out[2]) {
  out[0] = e.collider->gameObject();
  out[1] = nullptr;
  if (!e.trigger && e.body) {
    GameObject* bodyObject = e.body->transform->gameObject();
    if (bodyObject != out[0]) out[1] = bodyObject;
  }
  return out[1] ? 2 : 1;
}

template <class F>
void CallAll(GameObject* obj, const char* hook, F&& call) {
  if (!obj || !obj->activeInHierarchy()) return;
  const auto& comps = obj->components();
  const size_t n = comps.size();  // components added by a handler wait for the next event
  for (size_t i = 0; i < n && i < comps.size(); ++i) {
    Component* c = comps[i].get();
    Guarded(hook, c, [&] { call(*c); });
  }
}

}  // namespace

void PhysicsWorld::Impl::Dispatch() {
  dispatching = true;
  auto fillOther = [this](Collider* other, const ColliderEntry* otherEntry) {
    collision.collider = other;
    collision.gameObject = other->gameObject();
    collision.transform = collision.gameObject->transform();
    collision.rigidbody = otherEntry ? (otherEntry->body ? otherEntry->body->rb : nullptr)
                                     : collision.gameObject->GetComponentInParent<Rigidbody>();
    collision.contacts.clear();
    collision.relativeVelocity = glm::vec3(0.0f);
  };
  auto deliver = [this](ColliderEntry& receiver, Collider& other, EventType type) {
    const Probed running(eventHooksProbe);
    GameObject* targets[2];
    Receivers(receiver, targets);
    for (GameObject* obj : targets) {
      switch (type) {
        case EventType::ContactEnter:
          CallAll(obj, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(collision); });
          break;
        case EventType::ContactExit:
          CallAll(obj, "OnCollisionExit", [&](Component& c) { c.OnCollisionExit(collision); });
          break;
        case EventType::TriggerEnter:
          CallAll(obj, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(other); });
          break;
        case EventType::TriggerExit:
          CallAll(obj, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(other); });
          break;
      }
      if (!receiver.alive) return;
    }
  };

  pendingScratch.swap(pendingExits);
  for (PendingExit& x : pendingScratch) {
    Collider* gone = x.gone.get();
    if (!gone || !x.survivor->alive) continue;
    fillOther(gone, nullptr);
    deliver(*x.survivor, *gone, x.type);
  }
  pendingScratch.clear();

  for (const Event& ev : events) {
    for (int side = 0; side < 2; ++side) {
      ColliderEntry& me = side == 0 ? *ev.a : *ev.b;
      ColliderEntry& other = side == 0 ? *ev.b : *ev.a;
      if (!me.alive || !other.alive) break;
      fillOther(other.collider, &other);
      if (ev.type == EventType::ContactEnter) {
        const float sign = side == 0 ? 1.0f : -1.0f;  // stored normals point from b to a
        for (uint32_t k = 0; k < ev.pointsCount; ++k) {
          ContactPoint cp = points[ev.pointsBegin + k];
          cp.normal *= sign;
          cp.thisCollider = me.collider;
          cp.otherCollider = other.collider;
          collision.contacts.push_back(cp);
        }
        const glm::vec3 vMe = me.body ? me.body->preStepVelocity : glm::vec3(0.0f);
        const glm::vec3 vOther = other.body ? other.body->preStepVelocity : glm::vec3(0.0f);
        collision.relativeVelocity = vOther - vMe;
      }
      deliver(me, *other.collider, ev.type);
    }
  }
  dispatching = false;
  graveyard.clear();
}

// ---- Queries --------------------------------------------------------------------------------------

bool PhysicsWorld::Impl::Raycast(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, uint32_t mask,
                                 RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  const float dirLen = glm::length(dir);
  if (!(dirLen > 1e-12f) || !(maxDistance > 0.0f)) return false;
  PushMovedTransforms(mask);
  const float length = std::min(maxDistance, kMaxQueryLength);
  const glm::vec3 unit = dir / dirLen;
  const btVector3 from = ToBt(origin), to = ToBt(origin + unit * length);
  const Probed running(queryProbe);
  RayCallback cb(*this, {mask, includeTriggers, ignore});
  const QueryView view(broadphase, mask, includeTriggers);
  world.rayTest(from, to, cb);
  if (!cb.hit) return false;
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
  FillHit(*cb.hit, ToGlm(cb.point), ToGlm(cb.normal), cb.m_closestHitFraction * length, hit);
  return true;
}

int& PhysicsWorld::Impl::SphereHintFor(const ColliderEntry& c, const glm::vec3& centre) {
  constexpr float kCell = 2.0f;
  auto axis = [&](float v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(v / kCell))));
  };
  const uint64_t cell = (axis(centre.x) * 73856093u) ^ (axis(centre.y) * 19349663u) ^ (axis(centre.z) * 83492791u);
  const size_t at = (std::hash<const void*>{}(&c) ^ cell) % sphereHints.size();
  SphereHint& h = sphereHints[at];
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
  candidates.clear();
  AabbCollector collect(candidates, mask, includeTriggers);
  const QueryView view(broadphase, mask, includeTriggers);
  broadphase.aabbTest(ToBt(centre - glm::vec3(radius)), ToBt(centre + glm::vec3(radius)), collect);
  size_t n = 0;
  auto test = [&](ColliderEntry* c, const btTransform& cpose) {
    if (n >= out.size() || !((mask >> c->layer) & 1u)) return;
    int* hint = c->mesh ? &SphereHintFor(*c, centre) : nullptr;
    if (ShapesOverlap(&sphere, pose, c->shape.get(), cpose, 0.0f, hint)) out[n++] = c->collider;
  };
  for (btBroadphaseProxy* p : candidates) {
    const ObjectEntry* o = EntryOf(static_cast<const btCollisionObject*>(p->m_clientObject));
    if (!o) continue;
    if (o->kind == ObjectEntry::Kind::Body) {
      for (ColliderEntry* c : o->body->children) test(c, ChildPose(*c));
    } else {
      test(o->single, o->object->getWorldTransform());
    }
    if (n == out.size()) break;
  }
  return static_cast<int>(n);
}

}  // namespace engine
