#include "platform/physics/internal/SplitBroadphase.h"

#include <new>

namespace engine {
namespace {

// Adds each pair the walk meets (a leaf never pairs with itself).
class PairAdder : public btDbvt::ICollide {
 public:
  PairAdder(btOverlappingPairCache& cache, int& newPairs) : cache_(cache), newPairs_(newPairs) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    if (a == b) return;
    cache_.addOverlappingPair(static_cast<btDbvtProxy*>(a->data), static_cast<btDbvtProxy*>(b->data));
    ++newPairs_;
  }

 private:
  btOverlappingPairCache& cache_;
  int& newPairs_;
};

template <class Callback>
class LeafReporter : public btDbvt::ICollide {
 public:
  explicit LeafReporter(Callback& callback) : callback_(callback) {}
  void Process(const btDbvtNode* leaf) override { callback_.process(static_cast<btBroadphaseProxy*>(leaf->data)); }

 private:
  Callback& callback_;
};

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b) { return a.Mins() == b.Mins() && a.Maxs() == b.Maxs(); }

}  // namespace

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                btDispatcher* dispatcher) {
  btDbvtProxy* proxy;
  if (collisionFilterMask != kTriggerMask) {
    proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(
        aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher));
  } else {
    proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = kTriggerStage;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = triggers_.insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
  }
  FindPairs(*proxy);
  return proxy;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* absProxy, btDispatcher* dispatcher) {
  if (!IsTrigger(absProxy)) {
    btDbvtBroadphase::destroyProxy(absProxy, dispatcher);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(absProxy);
  triggers_.remove(proxy->leaf);
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  btAlignedFree(proxy);
  m_needcleanup = true;
}

void SplitBroadphase::setAabb(btBroadphaseProxy* absProxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* dispatcher) {
  auto& proxy = *static_cast<btDbvtProxy*>(absProxy);
  if (IsTrigger(&proxy)) {
    MoveTrigger(proxy, aabbMin, aabbMax);
    return;
  }
  // The base meets a leaf that changed against its own trees; the triggers' tree is ours to add.
  const btDbvtNode* leaf = proxy.leaf;
  const btDbvtVolume before = leaf->volume;
  btDbvtBroadphase::setAabb(absProxy, aabbMin, aabbMax, dispatcher);
  if (proxy.leaf != leaf || !SameVolume(before, proxy.leaf->volume)) FindPairs(proxy);
}

// As the base moves a leaf of its moving objects' tree: a fattened volume that still holds the new
// bounds stands.
void SplitBroadphase::MoveTrigger(btDbvtProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax) {
  btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool changed = true;
  if (Intersect(proxy.leaf->volume, aabb)) {
    const btVector3 delta = aabbMin - proxy.m_aabbMin;
    btVector3 velocity((proxy.m_aabbMax - proxy.m_aabbMin) / 2 * m_prediction);
    for (int i = 0; i < 3; ++i)
      if (delta[i] < 0) velocity[i] = -velocity[i];
    changed = triggers_.update(proxy.leaf, aabb, velocity, gDbvtMargin);
  } else {
    triggers_.update(proxy.leaf, aabb);
  }
  proxy.m_aabbMin = aabbMin;
  proxy.m_aabbMax = aabbMax;
  if (!changed) return;
  m_needcleanup = true;
  FindPairs(proxy);
}

void SplitBroadphase::FindPairs(btDbvtProxy& proxy) {
  PairAdder adder(*m_paircache, m_newpairs);
  if (IsTrigger(&proxy)) {
    m_sets[1].collideTTpersistentStack(m_sets[1].m_root, proxy.leaf, adder);
    m_sets[0].collideTTpersistentStack(m_sets[0].m_root, proxy.leaf, adder);
  }
  triggers_.collideTTpersistentStack(triggers_.m_root, proxy.leaf, adder);
}

void SplitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
  btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
  if (!seeTriggers || !triggers_.m_root) return;
  LeafReporter<btBroadphaseRayCallback> report(rayCallback);
  triggers_.rayTestInternal(triggers_.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                            rayCallback.m_lambda_max, aabbMin, aabbMax, stack_, report);
}

void SplitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
  if (!seeTriggers || !triggers_.m_root) return;
  LeafReporter<btBroadphaseAabbCallback> report(callback);
  triggers_.collideTVNoStackAlloc(triggers_.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), stack_, report);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  triggers_.optimizeIncremental(1 + (triggers_.m_leaves * m_dupdates) / 100);
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
  if (!triggers_.m_root) return;
  const btDbvtVolume& t = triggers_.m_root->volume;
  if (!m_sets[0].m_root && !m_sets[1].m_root) {
    aabbMin = t.Mins();
    aabbMax = t.Maxs();
    return;
  }
  aabbMin.setMin(t.Mins());
  aabbMax.setMax(t.Maxs());
}

}  // namespace engine
