#pragma once
// Bullet's tree broad phase with the triggers in a tree of their own.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace engine {

// Rivals carry large look-ahead triggers that overlap the pack, and in the shared trees every ray
// and sphere query walked into their boxes, though most queries look past triggers. Here a query
// walks the triggers' tree only when told it may see them. Pairs are found as in the shared trees:
// a moved trigger is met against every tree, a moved solid against the triggers too.
class SplitBroadphase : public btDbvtBroadphase {
 public:
  // The collision filter mask a trigger's proxy is created with (and keeps).
  static constexpr int kTriggerMask = 1;

  // Whether the queries that follow walk the triggers' tree.
  bool seeTriggers = true;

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

  int triggerCount() const { return triggers_.m_leaves; }

 private:
  static constexpr int kTriggerStage = STAGECOUNT + 1;  // on no stage list: the base never moves it
  static bool IsTrigger(const btBroadphaseProxy* p) { return static_cast<const btDbvtProxy*>(p)->stage == kTriggerStage; }
  void MoveTrigger(btDbvtProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax);
  // Adds the pairs of a proxy whose leaf changed: against the triggers, and for a trigger against
  // the solids' trees as well.
  void FindPairs(btDbvtProxy& proxy);

  btDbvt triggers_;
  btAlignedObjectArray<const btDbvtNode*> stack_;
};

}  // namespace engine
