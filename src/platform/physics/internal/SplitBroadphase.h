#pragma once
// Bullet's tree broad phase with the triggers in a tree of their own.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <array>
#include <cstdint>

namespace engine {

// Moving bodies may carry large look-ahead triggers that overlap their neighbours, and in the
// shared trees every ray and sphere query walked into their boxes, though most queries look past
// triggers. Here triggers
// live in a tree per layer (a trigger's proxy is created with its layer's bit as its group), which a
// query walks only when told it may see triggers on that layer. Pairs are found as in the shared
// trees: a moved trigger is met against the solids, and a moved leaf against the triggers of every
// layer that may pair with it (see reach).
class SplitBroadphase : public btDbvtBroadphase {
 public:
  // The collision filter mask a trigger's proxy is created with (and keeps).
  static constexpr int kTriggerMask = 1;

  // The layers the queries that follow look for, and those whose triggers they walk. Each of the
  // base's two trees is walked only when it may hold a leaf on the layers looked for.
  uint32_t seenLayers = ~0u;
  uint32_t seenTriggerLayers = ~0u;
  // For each layer, the layers a trigger on it may pair with: a moved leaf whose group (its layers)
  // has none of them is not met against that layer's triggers. Our filter must turn such pairs away.
  std::array<uint32_t, 32> reach;

  SplitBroadphase() { reach.fill(~0u); }

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;

  // To be told when a proxy's group (its layers) changed after it was made.
  void Restamped(const btBroadphaseProxy* proxy);

 private:
  static constexpr int kTriggerStage = STAGECOUNT + 1;  // plus the layer; on no stage list: the base never moves it
  static bool IsTrigger(const btBroadphaseProxy* p) {
    return static_cast<const btDbvtProxy*>(p)->stage >= kTriggerStage;
  }
  btDbvt& TreeOf(const btDbvtProxy& p) { return triggers_[p.stage - kTriggerStage]; }
  void MoveTrigger(btDbvtProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax);
  // Adds the pairs of a proxy whose leaf changed: against the triggers that may pair with `layers`,
  // and for a trigger against the solids' trees as well.
  void FindPairs(btDbvtProxy& proxy, uint32_t layers);
  // Calls f on each layer's tree that holds triggers and whose layer is in `layers`.
  template <class F>
  void EachTree(uint32_t layers, F&& f);
  // Calls f on each tree the query that follows walks, in the base's order, then the triggers'.
  template <class F>
  void EachQueriedTree(F&& f);

  // Each of the base's trees (moving, fixed): the layers its leaves may be on. It gains layers as
  // leaves move into it or are restamped, and is measured again after each pass that finds pairs.
  static constexpr int kSetOfStage[STAGECOUNT + 1] = {0, 0, 1};
  uint32_t setLayers_[2] = {~0u, ~0u};
  void MeasureSetLayers();
  bool Walks(int set) const { return seenLayers == ~0u || (setLayers_[set] & seenLayers) != 0; }

  // The fixed tree is built again from the top whenever its leaves changed: leaves inserted one by
  // one along a long stretch of static geometry make a deep tree, which every query walks.
  static constexpr int kBottomUpBelow = 16;
  int fixedLeaves_ = -1;

  std::array<btDbvt, 32> triggers_;
  uint32_t filled_ = 0;  // layers whose tree holds triggers
  btAlignedObjectArray<const btDbvtNode*> stack_;
};

}  // namespace engine
