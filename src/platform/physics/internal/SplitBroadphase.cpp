/*
 * Extends Bullet's two-tree broadphase with a separate tree of triggers for each layer, so that
 * pair finding and queries can pass by trees on layers that don't matter. A proxy made with
 * kTriggerMask goes into its layer's tree; the base keeps the others. New and changed leaves go
 * through FindPairs into the base's pair cache, while rays and boxes go through EachQueriedTree.
 * The masks filled_ and setLayers_ decide which trees are walked, so they must cover what the
 * trees hold.
 */
#include "platform/physics/internal/SplitBroadphase.h"

#include <bit>
#include <new>

#include "platform/physics/internal/Probe.h"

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

template <class F>
void SplitBroadphase::EachTree(uint32_t layers, F&& f) {
  // Visits the set bits from the lowest up, clearing one each round: filled_ 0b1010 with layers
  // 0b0110 visits tree 1 alone.
  for (uint32_t left = filled_ & layers; left != 0; left &= left - 1) f(triggers_[std::countr_zero(left)]);
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                btDispatcher* dispatcher) {
  btDbvtProxy* proxy;
  if (collisionFilterMask != kTriggerMask) {
    proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(
        aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher));
  } else {
    // The lowest bit of the group picks the tree: group 8 gives layer 3. A group of 0 counts 32
    // zeros, which the mask turns into layer 0.
    const int layer = std::countr_zero(static_cast<uint32_t>(collisionFilterGroup)) & 31;
    proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    // The stage also records the layer, which destroyProxy reads back to clear the right bit of
    // filled_. Triggers join none of the base's stage lists, so its ageing into the fixed tree
    // passes them by.
    proxy->stage = kTriggerStage + layer;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = triggers_[layer].insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    filled_ |= 1u << layer;
  }
  // A solid's group is stamped after it is made: a new proxy meets the triggers of every layer.
  Restamped(proxy);
  FindPairs(*proxy, ~0u);
  return proxy;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* absProxy, btDispatcher* dispatcher) {
  if (!IsTrigger(absProxy)) {
    btDbvtBroadphase::destroyProxy(absProxy, dispatcher);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(absProxy);
  btDbvt& tree = TreeOf(*proxy);
  tree.remove(proxy->leaf);
  if (!tree.m_root) filled_ &= ~(1u << (proxy->stage - kTriggerStage));
  // The pairs point to the proxy, so they must go before its memory does.
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  btAlignedFree(proxy);
  m_needcleanup = true;
}

void SplitBroadphase::setAabb(btBroadphaseProxy* absProxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* dispatcher) {
  const Probed probed(broadphaseUpdateProbe);
  auto& proxy = *static_cast<btDbvtProxy*>(absProxy);
  if (IsTrigger(&proxy)) {
    MoveTrigger(proxy, aabbMin, aabbMax);
    return;
  }
  // The base meets a leaf that changed against its own trees; the triggers' trees are ours to add.
  const btDbvtNode* leaf = proxy.leaf;
  // A copy, because the base may refit the same leaf in place. If it instead moves the proxy from
  // the fixed tree to the moving one, the leaf itself is another; either change calls for new
  // pairs.
  const btDbvtVolume before = leaf->volume;
  btDbvtBroadphase::setAabb(absProxy, aabbMin, aabbMax, dispatcher);
  setLayers_[0] |= static_cast<uint32_t>(proxy.m_collisionFilterGroup);  // a moved leaf is in the moving tree
  if (proxy.leaf != leaf || !SameVolume(before, proxy.leaf->volume))
    FindPairs(proxy, static_cast<uint32_t>(proxy.m_collisionFilterGroup));
}

// As the base moves a leaf of its moving objects' tree: a fattened volume that still holds the new
// bounds stands.
void SplitBroadphase::MoveTrigger(btDbvtProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax) {
  btDbvt& tree = TreeOf(proxy);
  btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool changed = true;
  if (Intersect(proxy.leaf->volume, aabb)) {
    const btVector3 delta = aabbMin - proxy.m_aabbMin;
    // Half the old size times m_prediction, turned towards the movement, stretches the volume
    // ahead: a width of 2 and a prediction of 0.1 give 0.1, or -0.1 when moving down the axis. It
    // needs the old bounds, so they are overwritten only afterwards.
    btVector3 velocity((proxy.m_aabbMax - proxy.m_aabbMin) / 2 * m_prediction);
    for (int i = 0; i < 3; ++i)
      if (delta[i] < 0) velocity[i] = -velocity[i];
    changed = tree.update(proxy.leaf, aabb, velocity, gDbvtMargin);
  } else {
    // A jump clear of the old volume gets the exact bounds, with no margin, and counts as changed.
    tree.update(proxy.leaf, aabb);
  }
  proxy.m_aabbMin = aabbMin;
  proxy.m_aabbMax = aabbMax;
  if (!changed) return;
  m_needcleanup = true;
  FindPairs(proxy, static_cast<uint32_t>(proxy.m_collisionFilterGroup));
}

void SplitBroadphase::FindPairs(btDbvtProxy& proxy, uint32_t layers) {
  PairAdder adder(*m_paircache, m_newpairs);
  if (IsTrigger(&proxy)) {
    m_sets[1].collideTTpersistentStack(m_sets[1].m_root, proxy.leaf, adder);
    m_sets[0].collideTTpersistentStack(m_sets[0].m_root, proxy.leaf, adder);
  }
  // Keeps the filled trees whose reach includes one of the given layers. With trees 0 and 2
  // filled, reach[0] = 0b10, reach[2] = 0b01 and layers 0b01, only bit 2 is set.
  uint32_t reaching = 0;
  for (uint32_t left = filled_; left != 0; left &= left - 1)
    if (reach[static_cast<size_t>(std::countr_zero(left))] & layers) reaching |= left & -left;
  EachTree(reaching, [&](btDbvt& tree) { tree.collideTTpersistentStack(tree.m_root, proxy.leaf, adder); });
}

// Must follow a change of a solid's group, or queries for the new layer may skip its tree. It only
// adds bits; a layer no longer used stays until MeasureSetLayers counts afresh, which costs a
// needless walk but loses no hit.
void SplitBroadphase::Restamped(const btBroadphaseProxy* absProxy) {
  const auto* proxy = static_cast<const btDbvtProxy*>(absProxy);
  if (!IsTrigger(proxy)) setLayers_[kSetOfStage[proxy->stage]] |= static_cast<uint32_t>(proxy->m_collisionFilterGroup);
}

void SplitBroadphase::MeasureSetLayers() {
  setLayers_[0] = setLayers_[1] = 0;
  for (int stage = 0; stage <= STAGECOUNT; ++stage)
    for (const btDbvtProxy* p = m_stageRoots[stage]; p; p = p->links[1])
      setLayers_[kSetOfStage[stage]] |= static_cast<uint32_t>(p->m_collisionFilterGroup);
}

// The base's walk, in its order, passing by a tree with nothing on the layers looked for.
template <class F>
void SplitBroadphase::EachQueriedTree(F&& f) {
  for (int set = 0; set < 2; ++set)
    if (Walks(set)) f(m_sets[set]);
  EachTree(seenTriggerLayers, f);
}

void SplitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
  LeafReporter<btBroadphaseRayCallback> report(rayCallback);
  EachQueriedTree([&](const btDbvt& tree) {
    // The ray's length limit is read again for each tree, so a callback that shortens it on a hit
    // also shortens the walks of the trees after.
    tree.rayTestInternal(tree.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                         rayCallback.m_lambda_max, aabbMin, aabbMax, stack_, report);
  });
}

void SplitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  LeafReporter<btBroadphaseAabbCallback> report(callback);
  const btDbvtVolume bounds = btDbvtVolume::FromMM(aabbMin, aabbMax);
  EachQueriedTree([&](const btDbvt& tree) { tree.collideTVNoStackAlloc(tree.m_root, bounds, stack_, report); });
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  EachTree(~0u, [&](btDbvt& tree) { tree.optimizeIncremental(1 + (tree.m_leaves * m_dupdates) / 100); });
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  MeasureSetLayers();  // leaves that stood still long enough went over to the fixed tree
  // A full rebuild is costly, so it runs only when the number of fixed leaves differs from the
  // last one seen. It keeps the leaf nodes, so the proxies' leaf pointers stay valid.
  if (m_sets[1].m_leaves != fixedLeaves_) {
    fixedLeaves_ = m_sets[1].m_leaves;
    m_sets[1].optimizeTopDown(kBottomUpBelow);
  }
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
  // With both its trees empty the base reports a box at the origin. The first trigger tree then
  // replaces that box instead of growing it, or the origin would be wrongly included.
  bool any = m_sets[0].m_root || m_sets[1].m_root;
  for (const btDbvt& tree : triggers_) {
    if (!tree.m_root) continue;
    const btDbvtVolume& t = tree.m_root->volume;
    if (!any) {
      aabbMin = t.Mins();
      aabbMax = t.Maxs();
      any = true;
    }
    aabbMin.setMin(t.Mins());
    aabbMax.setMax(t.Maxs());
  }
}

}  // namespace engine
