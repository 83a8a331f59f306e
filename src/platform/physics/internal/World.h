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
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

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

struct ColliderEntry {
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

struct BodyEntry {
  Rigidbody* rb = nullptr;
  Transform* transform = nullptr;
  ObjectEntry obj;
  btRigidBody* body() const { return static_cast<btRigidBody*>(obj.object.get()); }
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderEntry*> children;  // solid colliders, in compound child order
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
  bool hasStaleRiders = false;  // bounds of its riders that the broad phase has not caught up with
  btVector3 staleMin{0, 0, 0}, staleMax{0, 0, 0};
  float ccdRadius = 0.0f;  // sweep radius for fast motion; 0 = never swept
  size_t index = 0;
};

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
  void PushMovedTransforms();
  void ScanMoved();
  void Step(float dt);
  void SweepFastBodies();
  void WriteBack();
  void MoveRiders();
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
  void UpdateMass(BodyEntry& b);
  void ChooseBodyShape(BodyEntry& b);
  btTransform PoseOf(const ColliderEntry& e) const;  // world pose of its shape
  struct Pair;
  bool StillTouching(const Pair& p) const;
  void ApplyKinematic(BodyEntry& b);
  btTransform ColliderWorldPose(const ColliderEntry& e) const;
  btTransform ChildPose(const ColliderEntry& e) const;  // world pose of a compound child
  void PlaceStandalone(ColliderEntry& e);
  void EndPairsOf(ColliderEntry& e, bool tellSurvivors);
  void CheckMatrix();
  void SortDynamic();
  MeshCacheEntry* AcquireMesh(const std::shared_ptr<const MeshData>& mesh);
  void ReleaseMesh(MeshCacheEntry* m);
  ColliderEntry* ColliderOf(const ObjectEntry& o, int childIndex) const;

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  OverlapFilter filter;
  btSphereShape placeholderShape{0.05f};
  std::array<uint32_t, 32> matrix{};

  std::vector<std::unique_ptr<ColliderEntry>> colliders;
  std::vector<std::unique_ptr<BodyEntry>> bodies;
  std::vector<ColliderEntry*> triggers;
  std::vector<BodyEntry*> dynamicOrder;  // dynamic bodies, parents before children
  bool dynamicOrderDirty = true;
  std::unordered_map<const Transform*, BodyEntry*> bodyByTransform;
  std::unordered_map<const MeshData*, std::unique_ptr<MeshCacheEntry>> meshes;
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
  // Exact trigger tests of the last step, reused while a pair's relative pose stands still.
  struct TriggerTest {
    uint64_t key;
    btTransform rel;
    const btCollisionShape* a;
    const btCollisionShape* b;
    const BodyEntry* frameA;  // what moves each side (see Frame)
    const BodyEntry* frameB;
    uint64_t placedA, placedB;
    int triangle;  // of a mesh side: the one that overlapped last, tried first
    bool overlap;
  };
  // Finds a step's tests by pair key (they stay in the order the broad phase lists its pairs).
  class TestIndex {
   public:
    void Reset(size_t expected) {
      size_t n = 16;
      while (n < expected * 2) n *= 2;
      slots_.assign(n, 0);
      shift_ = 64 - std::countr_zero(n);
    }
    size_t Find(uint64_t key, const std::vector<TriggerTest>& in) const {
      if (slots_.empty()) return SIZE_MAX;
      for (size_t i = Slot(key);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == 0) return SIZE_MAX;
        if (in[slots_[i] - 1].key == key) return slots_[i] - 1;
      }
    }
    void Insert(uint64_t key, size_t index) {
      if ((index + 1) * 2 > slots_.size()) Grow(index + 1);
      size_t i = Slot(key);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = static_cast<uint32_t>(index + 1);
      keys_.resize(std::max(keys_.size(), index + 1));
      keys_[index] = key;
    }

   private:
    size_t Slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Grow(size_t count) {
      Reset(count * 2);
      for (size_t k = 0; k + 1 < count; ++k) {
        size_t i = Slot(keys_[k]);
        while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = static_cast<uint32_t>(k + 1);
      }
    }
    std::vector<uint32_t> slots_;  // index + 1 into the tests; 0 = empty
    std::vector<uint64_t> keys_;   // the keys inserted so far, to rebuild on growth
    int shift_ = 60;
  };
  TestIndex testsNow, testsPrev;
  uint64_t placeCounter = 0;
  void Placed(ColliderEntry& e) { e.placed = ++placeCounter; }
  void Placed(BodyEntry& b) { b.placed = ++placeCounter; }
  // The simulated body whose motion alone carries a collider, and when code last placed it on it.
  const BodyEntry* Frame(const ColliderEntry& e) const;
  uint64_t PlacedOnFrame(const ColliderEntry& e) const;
  // Returns true when the broad phase was left behind (deferTree) for Bullet's next step.
  bool UpdateBounds(ObjectEntry& o, bool movedBySimulation, bool deferTree = false);
  void RefreshStale(uint32_t mask);
  std::vector<ObjectEntry*> staleRiders;
  std::vector<BodyEntry*> staleCarriers;
  uint32_t staleLayers = 0;
  std::vector<TriggerTest> tests, prevTests;
  std::vector<BodyEntry*> riders;               // kinematic bodies with a carrier
  std::vector<ColliderEntry*> ridingColliders;  // standalone colliders with a carrier
  bool ridersDirty = true;
  bool carriersDirty = true;
  // Transform::GlobalChangeCount() when physics last matched every transform: equal means no scan.
  uint64_t syncedEpoch = UINT64_MAX;
  bool syncedAtStep = false;
  bool shapesDirty = false;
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
