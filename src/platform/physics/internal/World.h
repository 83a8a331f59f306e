#pragma once
// The physics world's inside: Bullet objects and our bookkeeping around them. Only physics sources
// include this.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <bit>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <memory_resource>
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

// Private state of colliders and bodies that the world reads and writes.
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

// Colliders and bodies hear their transform change and put themselves on the world's moved list,
// so a sync looks at what moved rather than at everything.
// Entries come and go with every passenger taken on or parked: their memory is recycled through
// Bullet's block pool rather than the heap.
struct PooledEntry {
  static void* operator new(size_t n) { return btAlignedAlloc(n, 16); }
  static void operator delete(void* p) { btAlignedFree(p); }
};

struct ColliderEntry final : Transform::ChangeListener, PooledEntry {
  void TransformChanged() override;
  PhysicsWorld::Impl* world = nullptr;
  bool queued = false;  // on the world's moved list
  bool passed = false;  // queued, and among those a query passed over (see Impl::passedColliders)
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
  // How far it travelled (a bound, summed between the poses trigger tests saw it at, measured
  // against Impl::drift): a pair's answer stands while the two travelled less since than the slack
  // the pair had left.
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
  size_t index = 0;                // in Impl::colliders
  size_t triggerIndex = SIZE_MAX;  // in Impl::triggers
};

struct BodyEntry final : Transform::ChangeListener, PooledEntry {
  explicit BodyEntry(std::pmr::memory_resource* memory) : children(memory) {}
  void TransformChanged() override;
  PhysicsWorld::Impl* world = nullptr;
  bool queued = false;
  bool wanted = false;  // queued, and carries a collider that a query now needs current
  bool passed = false;  // queued, and among those a query passed over (see Impl::passedBodies)
  Rigidbody* rb = nullptr;
  Transform* transform = nullptr;
  ObjectEntry obj;
  btRigidBody* body() const { return static_cast<btRigidBody*>(obj.object.get()); }
  std::unique_ptr<btCompoundShape> compound;
  std::pmr::vector<ColliderEntry*> children;  // solid colliders, in compound child order
  bool placeholder = false;              // the compound holds only a stand-in child
  bool massDirty = true;
  uint64_t stamp = 0;
  const Transform* parent = nullptr;
  int depth = 0;
  glm::vec3 preStepVelocity{0.0f};
  btVector3 preStepOrigin{0, 0, 0};
  // A kinematic body riding on a simulated one (a seated passenger) moves with it by this offset.
  BodyEntry* carrier = nullptr;
  btTransform relToCarrier = btTransform::getIdentity();
  uint64_t placed = 0;
  float ccdRadius = 0.0f;  // sweep radius for fast motion; 0 = never swept
  size_t index = 0;
};
static_assert(alignof(ColliderEntry) <= 16 && alignof(BodyEntry) <= 16, "the block pool aligns to 16 bytes");

// A triangle mesh built for collision, shared by every collider of the process on the same data.
struct MeshCacheEntry {
  std::shared_ptr<const MeshData> mesh;
  std::unique_ptr<btTriangleIndexVertexArray> arrays;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  int users = 0;
};

class OverlapFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  // Registration, called from the components' OnEnable/OnDisable.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodySettingsChanged(BodyEntry& b);

  // Phases.
  // Brings physics up to date with what code moved. A query passes its layers: only what it can
  // see must be current, so the rest waits for the step (or a query that sees it).
  void PushMovedTransforms(uint32_t layers = Physics::kAllLayers);
  void SyncMovedOn(uint32_t layers);
  void QueueLayerChanges();
  void SyncBody(BodyEntry& b);
  void SyncCollider(ColliderEntry& e);
  void Step(float dt);
  void SweepFastBodies();
  void WriteBack();
  void MoveRiders();
  void DropAbsorbed();
  BodyEntry* CarrierOf(const Transform* t, const BodyEntry* self) const;
  void SetCarrier(ColliderEntry& e);
  void SetCarrier(BodyEntry& b);
  void FindContacts();
  void FindTriggers();
  void Diff();
  void Dispatch();

  // Queries.
  bool Raycast(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, uint32_t mask, RaycastHit& hit,
               bool includeTriggers, const Rigidbody* ignore);
  bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir, float maxDistance, uint32_t mask,
                  RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore);
  int OverlapSphere(const glm::vec3& centre, float radius, uint32_t mask, std::span<Collider*> out,
                    bool includeTriggers);

  // Structure.
  BodyEntry* FindBodyFor(const Transform* t, const BodyEntry* skip = nullptr) const;
  void Attach(ColliderEntry& e);
  void Detach(ColliderEntry& e);
  bool BuildShape(ColliderEntry& e);
  void ReleaseShape(ColliderEntry& e);
  void AddChild(BodyEntry& b, ColliderEntry& e);
  void RemoveChild(BodyEntry& b, ColliderEntry& e);
  void AddToWorld(ObjectEntry& o);
  void RemoveFromWorld(ObjectEntry& o);
  void Reinsert(ObjectEntry& o);
  void RefreshMasks(ObjectEntry& o);
  void StampProxy(ObjectEntry& o);
  void UpdateMass(BodyEntry& b);
  void ChooseBodyShape(BodyEntry& b);
  btTransform PoseOf(const ColliderEntry& e) const;    // world pose of its shape
  btTransform TestPose(const ColliderEntry& e) const;  // the same as trigger tests see it
  struct Pair;
  bool StillTouching(const Pair& p) const;
  void ApplyKinematic(BodyEntry& b);
  btTransform ColliderWorldPose(const ColliderEntry& e) const;
  btTransform ChildPose(const ColliderEntry& e) const;  // world pose of a compound child
  btTransform CarrierPose(const BodyEntry& c) const;
  btVector3 CarrierMotion(const BodyEntry& c) const;
  void EndPairsOf(ColliderEntry& e, bool tellSurvivors);
  void CheckMatrix();
  void SortDynamic();
  void ReserveForARace();
  ColliderEntry* ColliderOf(const ObjectEntry& o, int childIndex) const;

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

  // The small pieces a body brings (its map node, its list of colliders) come from here: a
  // passenger taken on mid-race reuses those of one that left, or a chunk made earlier.
  std::pmr::unsynchronized_pool_resource entryMemory;
  std::vector<std::unique_ptr<ColliderEntry>> colliders;
  std::vector<std::unique_ptr<BodyEntry>> bodies;
  std::vector<ColliderEntry*> triggers;
  std::vector<BodyEntry*> dynamicOrder;  // dynamic bodies, parents before children
  bool dynamicOrderDirty = true;
  std::pmr::unordered_map<const Transform*, BodyEntry*> bodyByTransform{&entryMemory};
  uint32_t nextId = 1;

  // Pairs: sorted by key, one per touching collider pair, with the lower id as `a`.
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
  std::vector<RawPoint> rawPoints;
  std::vector<ContactPoint> points;
  std::vector<Pair> contacts, prevContacts;
  std::vector<Pair> revived, merged;  // scratch of Diff, and of sorting the trigger pairs
  std::vector<Pair> triggerPairs, prevTriggerPairs;

  enum class EventType : uint8_t { ContactEnter, ContactExit, TriggerEnter, TriggerExit };
  struct Event {
    EventType type;
    ColliderEntry* a;
    ColliderEntry* b;
    uint32_t pointsBegin;
    uint32_t pointsCount;
  };
  std::vector<Event> events;
  // Pairs ended by a collider switched off: the survivor hears the exit at the next dispatch.
  struct PendingExit {
    EventType type;
    ColliderEntry* survivor;
    Ref<Collider> gone;
  };
  std::vector<PendingExit> pendingExits;
  std::vector<std::unique_ptr<ColliderEntry>> graveyard;  // removed while events were going out
  bool dispatching = false;
  bool anyReinsert = false;
  std::vector<PendingExit> pendingScratch;

  std::vector<btBroadphaseProxy*> candidates;
  // The mesh triangle a sphere query last found touching, by mesh collider and a coarse cell of
  // the query's centre: a boat probes the same stretch of slide frame after frame. A hint only
  // says which triangle to try first, so a stale one costs a search and never changes an answer.
  struct SphereHint {
    const ColliderEntry* collider = nullptr;
    uint64_t cell = 0;
    int triangle = -1;
  };
  std::array<SphereHint, 64> sphereHints{};
  int& SphereHintFor(const ColliderEntry& c, const glm::vec3& centre);
  // The exact trigger test of each pair met in the last step, kept in place from step to step: its
  // answer holds while the pair's relative pose stands still.
  struct TriggerTest {
    uint64_t key;
    uint64_t step;       // the last step that met the pair
    btTransform rel;     // b's pose in a's frame when the answer was found
    float slack;         // how far they may move against each other from there, the answer standing
    float spent;         // how far they had, when last measured
    double odometerA, odometerB;  // the sides' odometers then
    uint64_t shapeA, shapeB;  // the shapes tested (see ColliderEntry::shapeStamp)
    const BodyEntry* frameA;  // what moves each side (see Frame)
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
  std::vector<TriggerTest> tests;
  TestIndex testIndex;
  uint64_t triggerStep = 0;
  uint64_t shapeCounter = 0;
  uint64_t placeCounter = 0;
  void Placed(ColliderEntry& e) { e.placed = ++placeCounter; }
  void Placed(BodyEntry& b) { b.placed = ++placeCounter; }
  // The simulated body whose motion alone carries a collider, and when code last placed it on it.
  const BodyEntry* Frame(const ColliderEntry& e) const;
  double Odometer(ColliderEntry& e);  // brought up to this step
  // Where the racing pack has got to: the summed mean motion of the simulated bodies. Travel is
  // measured in a frame moving with it (one frame for both sides of a pair keeps their gaps), so
  // racers side by side hardly travel at all.
  glm::dvec3 drift{0.0};
  void Drift();
  uint64_t PlacedOnFrame(const ColliderEntry& e) const;
  // Bounds after a move by code: ours and the broad phase's, exact.
  void UpdateBounds(ObjectEntry& o);
  // Bounds after a step: of a simulated body, and of a rider moved along its carrier's `motion`.
  void SimulatedBounds(ObjectEntry& o);
  void RiderBounds(ObjectEntry& o, const btVector3& motion);
  void ComputeBounds(ObjectEntry& o);
  std::vector<BodyEntry*> riders;               // kinematic bodies with a carrier
  std::vector<ColliderEntry*> ridingColliders;  // standalone colliders with a carrier
  bool ridersDirty = true;
  bool carriersDirty = true;
  // What changed since the last sync: transforms moved (by code or by a write-back, told apart by
  // their stamps), shape fields edited. Each entry is on its list at most once.
  std::vector<BodyEntry*> movedBodies;
  std::vector<ColliderEntry*> movedColliders;
  void Queue(BodyEntry& b) {
    if (b.queued) return;
    b.queued = true;
    movedBodies.push_back(&b);
  }
  void Queue(ColliderEntry& e) {
    if (e.queued) return;
    e.queued = true;
    movedColliders.push_back(&e);
  }
  // Each list begins with the entries a query passed over, being on none of its layers; every layer
  // they are on is in passedLayers. A query on none of those looks only at what came after them, so
  // many queries between two steps do not each walk all the passengers the boats carried.
  size_t passedBodies = 0, passedColliders = 0;
  uint32_t passedLayers = 0;
  bool passedStale = false;  // a layer of a passed entry may have changed: look at them all again
  void ForgetPassed();
  template <class Entry>
  void Unqueue(std::vector<Entry*>& list, size_t& passed, Entry* e);
  // Transform::OtherChangeCount() at the last sync: layer changes are not heard, so a change of it
  // means looking at every collider's layer.
  uint64_t syncedOther = UINT64_MAX;
  bool anyMassDirty = false;
  Collision collision;  // reused for every callback
  std::vector<GameObject*> receivers;
};

inline ObjectEntry* EntryOf(const btCollisionObject* o) { return static_cast<ObjectEntry*>(o->getUserPointer()); }

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

}  // namespace engine
