#pragma once
// The physics world's inside: Bullet objects and our bookkeeping around them. Only physics sources
// include this. The world's work is split by the phases of a fixed step, one file each:
//   Registration.cpp, Shapes.cpp  colliders and bodies join and leave; their Bullet shapes
//   Sync.cpp                      what code moved since the last step is pushed into Bullet
//   Step.cpp                      Bullet's step, the fast-body sweep, the write-back, riders
//   Events.cpp, Triggers.cpp      this step's touching pairs, Enter/Exit against the last, dispatch
//   Queries.cpp                   rays, sweeps, overlaps
//   MeshShapeCache.cpp            triangle-mesh shapes shared by the whole process
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/BulletPool.h"
#include "platform/physics/internal/Probe.h"
#include "platform/physics/internal/SplitBroadphase.h"

namespace engine {

struct BodyEntry;
struct ObjectEntry;
struct MeshCacheEntry;

// Private state of colliders and bodies that the world reads and writes, and the world's inside
// for the benchmarks that time its phases apart.
struct PhysicsAccess {
  static PhysicsWorld*& World(Collider& c) { return c.world_; }
  static void*& Entry(Collider& c) { return c.entry_; }
  static uint32_t ShapeVersion(const Collider& c) { return c.shapeVersion_; }
  static PhysicsWorld*& World(Rigidbody& b) { return b.world_; }
  static void*& Entry(Rigidbody& b) { return b.entry_; }
  static glm::vec3& StoredVelocity(Rigidbody& b) { return b.velocity_; }
  static glm::vec3& StoredAngularVelocity(Rigidbody& b) { return b.angularVelocity_; }
  static PhysicsWorld::Impl& Of(PhysicsWorld& w) { return *w.impl_; }
};

// One collision object in the Bullet world: a static collider, a trigger, or a body's compound.
struct ObjectEntry {
  enum class Kind : uint8_t { Static, Trigger, Body };
  Kind kind = Kind::Static;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
  struct ColliderEntry* single = nullptr;     // Static and Trigger: the one collider
  BodyEntry* body = nullptr;                  // Body: its own; Trigger: the body it follows (or null)
  uint32_t layerBits = 0;                     // layers of its colliders
  uint32_t collideMask = 0;                   // layers any of them interacts with
  bool inWorld = false;
  bool needsReinsert = false;
  btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};  // bounds at the current pose (the broad phase may lag)
  bool noCollide = false;                        // a body with no solid collider: simulated, touches nothing
};

// Entries come and go with every object enabled or disabled during play: their memory is recycled
// through Bullet's block pool rather than the heap.
struct PooledEntry {
  static void* operator new(size_t n) { return btAlignedAlloc(n, 16); }
  static void operator delete(void* p) { btAlignedFree(p); }
};
template <class T>
using PooledVector = std::vector<T, BulletPoolAllocator<T>>;

// Colliders and bodies listen to their transform: a change puts the entry on the world's moved
// lists (see SyncState), so a sync looks at what moved rather than at everything.
struct ColliderEntry final : Transform::ChangeListener, PooledEntry {
  void TransformChanged() override;
  PhysicsWorld::Impl* world = nullptr;
  bool queued = false;  // on the world's moved list
  bool passed = false;  // queued, and among those a query passed over (see SyncState::passedColliders)
  Collider* collider = nullptr;
  Transform* transform = nullptr;
  uint32_t id = 0;  // never reused within a world: keys contact pairs
  bool alive = true;
  bool trigger = false;
  bool mesh = false;
  int layer = 0;
  // Where it lives: its own object (static, trigger, mesh), or a child slot of a body's compound.
  std::unique_ptr<ObjectEntry> own;
  BodyEntry* body = nullptr;  // the body it moves with (triggers and meshes follow it)
  int childIndex = -1;
  // Its shape, scaled by the transform's world scale.
  std::unique_ptr<btCollisionShape> shape;
  MeshCacheEntry* meshData = nullptr;
  uint32_t shapeVersion = 0;
  uint64_t shapeStamp = 0;  // new for every shape built: a cached test of the old one is not reused
  float radius = 0.0f;      // from its pose's origin to the farthest point of its shape
  // The odometer: an upper bound on how far the collider has travelled, summed over the poses the
  // trigger tests saw it at (a turn counts as radius times angle). Travel is measured relative to
  // TriggerCache::drift, not to the world. A trigger test compares the two sides' odometers with
  // the test's slack (see TriggerTest) to know its answer still stands without computing a pose.
  double odometer = 0.0;
  glm::dvec3 odometerOrigin{0.0};
  btMatrix3x3 odometerBasis = btMatrix3x3::getIdentity();
  uint64_t odometerStep = 0;
  glm::vec3 scale{1.0f};
  uint64_t stamp = 0;
  bool dirty = false;                 // a shape field changed
  const Transform* parent = nullptr;  // the parent at the last check: a change re-resolves the body
  // A standalone collider riding on a simulated body moves with it by this fixed offset.
  BodyEntry* carrier = nullptr;
  btTransform relToCarrier = btTransform::getIdentity();
  uint64_t placed = 0;             // bumped whenever code (not a carrier's motion) places it
  size_t index = 0;                // in Registry::colliders
  size_t triggerIndex = SIZE_MAX;  // in Registry::triggers
};

struct BodyEntry final : Transform::ChangeListener, PooledEntry {
  void TransformChanged() override;
  PhysicsWorld::Impl* world = nullptr;
  bool queued = false;
  bool wanted = false;  // queued, and carries a collider that a query now needs current
  bool passed = false;  // queued, and among those a query passed over (see SyncState::passedBodies)
  Rigidbody* rb = nullptr;
  Transform* transform = nullptr;
  ObjectEntry obj;
  btRigidBody* body() const { return static_cast<btRigidBody*>(obj.object.get()); }
  std::unique_ptr<btCompoundShape> compound;
  PooledVector<ColliderEntry*> children;  // solid colliders, in compound child order
  bool placeholder = false;               // the compound holds only a stand-in child
  bool massDirty = true;
  uint64_t stamp = 0;
  const Transform* parent = nullptr;
  int depth = 0;
  glm::vec3 preStepVelocity{0.0f};
  btVector3 preStepOrigin{0, 0, 0};
  // A kinematic body under a simulated one in the hierarchy (an object carried by another) moves
  // with it by this offset.
  BodyEntry* carrier = nullptr;
  btTransform relToCarrier = btTransform::getIdentity();
  uint64_t placed = 0;
  float ccdRadius = 0.0f;  // sweep radius for fast motion; 0 = never swept
  size_t index = 0;
};
static_assert(alignof(ColliderEntry) <= 16 && alignof(BodyEntry) <= 16, "the block pool aligns to 16 bytes");

class OverlapFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  // ---- Registration (Registration.cpp), called from the components' OnEnable/OnDisable.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodySettingsChanged(BodyEntry& b);
  BodyEntry* FindBodyFor(const Transform* t, const BodyEntry* skip = nullptr) const;
  void Attach(ColliderEntry& e);
  void Detach(ColliderEntry& e);
  void AddChild(BodyEntry& b, ColliderEntry& e);
  void RemoveChild(BodyEntry& b, ColliderEntry& e);
  void ChooseBodyShape(BodyEntry& b);
  void UpdateMass(BodyEntry& b);
  void AddToWorld(ObjectEntry& o);
  void RemoveFromWorld(ObjectEntry& o);
  void Reinsert(ObjectEntry& o);
  void RefreshMasks(ObjectEntry& o);
  void StampProxy(ObjectEntry& o);
  // Bounds after a move by code: ours and the broad phase's, exact.
  void UpdateBounds(ObjectEntry& o);
  void ComputeBounds(ObjectEntry& o);
  void ReserveForFullScene();

  // ---- Shapes (Shapes.cpp).
  bool BuildShape(ColliderEntry& e);
  void ReleaseShape(ColliderEntry& e);
  btTransform ColliderWorldPose(const ColliderEntry& e) const;  // from its transform
  btTransform ChildPose(const ColliderEntry& e) const;          // world pose of a compound child
  ColliderEntry* ColliderOf(const ObjectEntry& o, int childIndex) const;

  // ---- The fixed step's phases, in order (the benchmarks time them apart).
  // Brings physics up to date with what code moved (Sync.cpp). A query passes its layers: only what
  // it can see must be current, so the rest waits for the step (or a query that sees it).
  void PushMovedTransforms(uint32_t layers = Physics::kAllLayers);
  void Step(float dt);      // Bullet's own step, then the fast-body sweep (Step.cpp)
  void FollowSimulation();  // write poses back; move what rides on moved bodies (Step.cpp)
  void FindTouching();      // this step's touching contact and trigger pairs
  void Diff();              // against the last step's: Enter and Exit (Events.cpp)
  void Dispatch();          // call the hooks (Events.cpp)

  // ---- Syncing moved transforms (Sync.cpp).
  void SyncMovedOn(uint32_t layers);
  void QueueLayerChanges();
  void SyncBody(BodyEntry& b);
  void SyncCollider(ColliderEntry& e);
  bool TakeTransformChange(ColliderEntry& e, uint64_t stamp);
  void TakeLayerChange(ColliderEntry& e, int layer);
  void RebuildCollider(ColliderEntry& e);
  void MoveCompoundChild(ColliderEntry& e);
  void MoveOwnCollider(ColliderEntry& e);
  void CheckMatrix();
  BodyEntry* CarrierOf(const Transform* t, const BodyEntry* self) const;
  void SetCarrier(ColliderEntry& e);
  void SetCarrier(BodyEntry& b);
  btTransform CarrierPose(const BodyEntry& c) const;
  btVector3 CarrierMotion(const BodyEntry& c) const;
  void ForgetPassed();
  template <class Entry>
  void Unqueue(std::vector<Entry*>& list, size_t& passed, Entry* e);
  void Queue(BodyEntry& b);
  void Queue(ColliderEntry& e);
  void Placed(ColliderEntry& e) { e.placed = ++triggerCache.placeCounter; }
  void Placed(BodyEntry& b) { b.placed = ++triggerCache.placeCounter; }

  // ---- The step and the write-back (Step.cpp).
  void SweepFastBodies();
  void WriteBack();
  void MoveRiders();
  void DropAbsorbed();
  void SortDynamic();
  // Bounds after a step: of a simulated body, and of a rider moved along its carrier's `motion`.
  void SimulatedBounds(ObjectEntry& o);
  void RiderBounds(ObjectEntry& o, const btVector3& motion);

  // ---- Events (Events.cpp) and triggers (Triggers.cpp).
  struct Pair;
  struct TriggerTest;
  void FindContacts();
  void FindTriggers();
  TriggerTest* TestOfPair(uint64_t key, bool& fresh);
  void TestTriggerPair(ColliderEntry* x, ColliderEntry* y);
  void Remeasure(TriggerTest& t, ColliderEntry& a, ColliderEntry& b, bool known);
  void DropUnmetTests();
  bool StillTouching(const Pair& p) const;
  void EndPairsOf(ColliderEntry& e, bool tellSurvivors);
  btTransform PoseOf(const ColliderEntry& e) const;    // world pose of its shape
  btTransform TestPose(const ColliderEntry& e) const;  // the same as trigger tests see it
  // The simulated body whose motion alone carries a collider, and when code last placed it on it.
  const BodyEntry* Frame(const ColliderEntry& e) const;
  uint64_t PlacedOnFrame(const ColliderEntry& e) const;
  double Odometer(ColliderEntry& e);  // brought up to this step
  void Drift();

  // ---- Queries (Queries.cpp).
  bool Raycast(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, uint32_t mask, RaycastHit& hit,
               bool includeTriggers, const Rigidbody* ignore);
  bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir, float maxDistance, uint32_t mask,
                  RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore);
  int OverlapSphere(const glm::vec3& centre, float radius, uint32_t mask, std::span<Collider*> out,
                    bool includeTriggers);
  int& SphereHintFor(const ColliderEntry& c, const glm::vec3& centre);

  // ---- Bullet's world, and the layer matrix our filters read.
  BulletPoolUser poolUser;  // first in, last out: every Bullet block below is freed before it
  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  SplitBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  OverlapFilter filter;
  btSphereShape placeholderShape{0.05f};
  std::array<uint32_t, 32> matrix{};  // also the broad phase's reach of each layer's triggers

  // ---- Registration: every collider and body of the scene.
  struct Registry {
    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::vector<ColliderEntry*> triggers;
    // Its nodes and a body's list of colliders come from the pool, as the entries do: a body
    // enabled during play reuses the pieces of one that left.
    std::unordered_map<const Transform*, BodyEntry*, std::hash<const Transform*>, std::equal_to<const Transform*>,
                       BulletPoolAllocator<std::pair<const Transform* const, BodyEntry*>>>
        bodyByTransform;
    uint32_t nextId = 1;
  } registry;

  // ---- Syncing moved transforms.
  // The moved lists: every collider and body whose transform changed since the last sync (moved by
  // code, or by physics' own write-back: told apart by their change stamps), or whose shape fields
  // were edited. Each entry is on its list at most once (its `queued` flag), so a sync walks what
  // changed rather than the whole scene.
  struct SyncState {
    std::vector<BodyEntry*> movedBodies;
    std::vector<ColliderEntry*> movedColliders;
    // A query syncs only what is on its layers. The entries it passed over stay at the front of each
    // list; every layer they are on is in passedLayers. A later query on none of those layers starts
    // after them, so many queries between two steps do not each walk everything that moved.
    size_t passedBodies = 0, passedColliders = 0;
    uint32_t passedLayers = 0;
    bool passedStale = false;  // a layer of a passed entry may have changed: look at them all again
    // Transform::OtherChangeCount() at the last sync: layer changes are not heard, so a change of it
    // means looking at every collider's layer.
    uint64_t syncedOther = UINT64_MAX;
    bool anyMassDirty = false;
    bool anyReinsert = false;   // an object's pairs must be re-filtered (see ObjectEntry::needsReinsert)
    bool carriersDirty = true;  // the hierarchy changed: find every rider's carrier again
  } sync;

  // ---- The step and the write-back.
  struct MotionState {
    std::vector<BodyEntry*> dynamicOrder;  // dynamic bodies, parents before children
    bool dynamicOrderDirty = true;
    // Riders: what sits under a simulated body in the hierarchy without being simulated itself
    // (its carrier). They follow the carrier by a fixed offset after each step.
    std::vector<BodyEntry*> riders;               // kinematic bodies with a carrier
    std::vector<ColliderEntry*> ridingColliders;  // standalone colliders with a carrier
    bool ridersDirty = true;
  } motion;

  // ---- Events: touching pairs, sorted by key, one per collider pair, with the lower id as `a`.
  struct Pair {
    uint64_t key;
    ColliderEntry* a;
    ColliderEntry* b;
    uint32_t pointsBegin;
    uint32_t pointsCount;
  };
  struct RawPoint {
    uint64_t key;
    ColliderEntry* a;
    ColliderEntry* b;
    ContactPoint point;  // normal points from b towards a
  };
  enum class EventType : uint8_t { ContactEnter, ContactExit, TriggerEnter, TriggerExit };
  struct Event {
    EventType type;
    ColliderEntry* a;
    ColliderEntry* b;
    uint32_t pointsBegin;
    uint32_t pointsCount;
  };
  // Pairs ended by a collider switched off: the survivor hears the exit at the next dispatch.
  struct PendingExit {
    EventType type;
    ColliderEntry* survivor;
    Ref<Collider> gone;
  };
  struct EventState {
    std::vector<RawPoint> rawPoints;
    std::vector<ContactPoint> points;
    std::vector<Pair> contacts, prevContacts;
    std::vector<Pair> revived, merged;  // scratch of Diff, and of sorting the trigger pairs
    std::vector<Pair> triggerPairs, prevTriggerPairs;
    std::vector<Event> list;
    std::vector<PendingExit> pendingExits;
    std::vector<PendingExit> pendingScratch;
    std::vector<std::unique_ptr<ColliderEntry>> graveyard;  // removed while events were going out
    bool dispatching = false;
    Collision collision;  // reused for every callback
  } events;
  // Dispatch's steps (Events.cpp).
  void DescribeOther(Collider* other, const ColliderEntry* otherEntry);
  void DescribeContact(const Event& ev, const ColliderEntry& me, const ColliderEntry& other, float sign);
  void Deliver(ColliderEntry& receiver, Collider& other, EventType type);
  void DeliverPendingExits();
  void DeliverToBothSides(const Event& ev);

  // ---- Triggers: the exact test of each pair met in the last step, kept in place from step to
  // step.
  //
  // Slack: with its answer, the exact test says how far the two shapes may still move against each
  // other (no point of either moving further) with that answer sure to stand: about their gap when
  // apart, their depth when overlapping, 0 when it cannot say (meshes, close calls). Until they
  // have used that up, the test is not run again. How much is used up is bounded by the two sides'
  // odometers (see ColliderEntry), or measured from their relative pose when those say too much.
  struct TriggerTest {
    uint64_t key;
    uint64_t step;                // the last step that met the pair
    btTransform rel;              // b's pose in a's frame when the answer was found
    float slack;                  // how far they may move against each other from there, the answer standing
    float spent;                  // how far they had, when last measured
    double odometerA, odometerB;  // the sides' odometers then
    uint64_t shapeA, shapeB;      // the shapes tested (see ColliderEntry::shapeStamp)
    const BodyEntry* frameA;      // what moves each side (see Frame)
    const BodyEntry* frameB;
    uint64_t placedA, placedB;
    int triangle;  // of a mesh side: the one that overlapped last, tried first
    bool overlap;
  };
  // Finds a test by its pair key: open addressing over indexes into the tests, at most half full.
  class TestIndex {
   public:
    void Rebuild(const std::vector<TriggerTest>& tests) {
      size_t n = 16;
      while (n < tests.size() * 2 + 2) n *= 2;
      slots_.assign(n, 0);
      shift_ = 64 - std::countr_zero(n);
      for (size_t k = 0; k < tests.size(); ++k) Place(tests[k].key, k);
    }
    size_t Find(uint64_t key, const std::vector<TriggerTest>& in) const {
      if (slots_.empty()) return SIZE_MAX;
      for (size_t i = Slot(key);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == 0) return SIZE_MAX;
        if (in[slots_[i] - 1].key == key) return slots_[i] - 1;
      }
    }
    // After a test was appended.
    void Added(const std::vector<TriggerTest>& tests) {
      if (tests.size() * 2 + 2 > slots_.size())
        Rebuild(tests);
      else
        Place(tests.back().key, tests.size() - 1);
    }

   private:
    size_t Slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Place(uint64_t key, size_t index) {
      size_t i = Slot(key);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = static_cast<uint32_t>(index + 1);
    }
    std::vector<uint32_t> slots_;  // index + 1 into the tests; 0 = empty
    int shift_ = 60;
  };
  struct TriggerCache {
    std::vector<TriggerTest> tests;
    TestIndex index;
    uint64_t step = 0;          // trigger passes so far: a test met in this one is current
    uint64_t shapeCounter = 0;  // source of ColliderEntry::shapeStamp
    uint64_t placeCounter = 0;  // source of the entries' `placed` stamps
    // Drift: the running sum of the mean step motion of the simulated bodies that moved, i.e. where
    // the moving crowd has got to. Odometers measure travel in a frame moving with it (one frame for
    // both sides of a pair keeps their gaps), so objects moving along together hardly travel at all
    // and their tests keep their slack.
    glm::dvec3 drift{0.0};
  } triggerCache;

  // ---- Queries.
  // The mesh triangle a sphere query last found touching, by mesh collider and a coarse cell of the
  // query's centre: a body probes the same stretch of a mesh frame after frame. A hint only says
  // which triangle to try first, so a stale one costs a search and never changes an answer.
  struct SphereHint {
    const ColliderEntry* collider = nullptr;
    uint64_t cell = 0;
    int triangle = -1;
  };
  struct QueryState {
    std::vector<btBroadphaseProxy*> candidates;
    std::array<SphereHint, 64> sphereHints{};
  } queries;
};

inline void PhysicsWorld::Impl::Queue(BodyEntry& b) {
  if (b.queued) return;
  b.queued = true;
  sync.movedBodies.push_back(&b);
}

inline void PhysicsWorld::Impl::Queue(ColliderEntry& e) {
  if (e.queued) return;
  e.queued = true;
  sync.movedColliders.push_back(&e);
}

// Takes an entry off a moved list, keeping the passed ones in front.
template <class Entry>
void PhysicsWorld::Impl::Unqueue(std::vector<Entry*>& list, size_t& passed, Entry* e) {
  const auto at = std::find(list.begin(), list.end(), e);
  if (at == list.end()) return;
  if (static_cast<size_t>(at - list.begin()) < passed) --passed;
  list.erase(at);
}

inline ObjectEntry* EntryOf(const btCollisionObject* o) { return static_cast<ObjectEntry*>(o->getUserPointer()); }

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

inline btTransform TransformPose(const Transform* t) {
  return btTransform(ToBt(glm::normalize(t->rotation())), ToBt(t->position()));
}

inline bool SamePose(const btTransform& x, const btTransform& y) {
  constexpr float kEps = 1e-6f;  // a micrometre, or a micro-radian
  if ((x.getOrigin() - y.getOrigin()).length2() > kEps * kEps) return false;
  for (int r = 0; r < 3; ++r)
    if ((x.getBasis()[r] - y.getBasis()[r]).length2() > kEps * kEps) return false;
  return true;
}

template <class T>
void SwapRemove(std::vector<T>& v, size_t i) {
  if (i + 1 != v.size()) v[i] = std::move(v.back());
  v.pop_back();
}

}  // namespace engine
