// Triggers: Bullet gives triggers no narrow phase; after each step every trigger pair the broad
// phase holds is decided by an exact overlap test, and a test's answer is kept while the pair has
// not moved enough against itself to change it.
#include <algorithm>
#include <array>
#include <utility>

#include "platform/physics/internal/PairRules.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/physics/internal/World.h"

namespace engine {
namespace {

// Sorts by key, a byte at a time from the lowest (stable, and without a comparison to mispredict):
// a crowded scene has hundreds of trigger pairs in the broad phase's order every step. The bytes all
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

// Calls f for every collider an object stands for: a body's solid parts, or the object's one.
template <class F>
void EachCollider(const ObjectEntry& o, F&& f) {
  if (o.kind == ObjectEntry::Kind::Body)
    for (ColliderEntry* c : o.body->children) f(c);
  else
    f(o.single);
}

// A broad-phase pair that may hold a trigger pair: one side a trigger, the pair allowed, and our
// exact bounds (the broad phase's may be stretched ahead) overlapping.
bool MayHoldTriggerPair(const ObjectEntry& o0, const ObjectEntry& o1) {
  if (o0.kind != ObjectEntry::Kind::Trigger && o1.kind != ObjectEntry::Kind::Trigger) return false;
  if (!PairAllowed(o0, o1)) return false;
  return TestAabbAgainstAabb2(o0.aabbMin, o0.aabbMax, o1.aabbMin, o1.aabbMax);
}

}  // namespace

// Every pair whose bounds overlap is in Bullet's pair cache: the broad phase adds pairs at once when
// a moved object's bounds leave their fattened volume, and we refreshed the bounds of all that
// moved. Each trigger pair is then decided by an exact test, reused while the pair keeps its pose.
void PhysicsWorld::Impl::FindTriggers() {
  events.triggerPairs.clear();
  ++triggerCache.step;
  Drift();
  const btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& pair = pairs[i];
    const ObjectEntry* o0 = EntryOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const ObjectEntry* o1 = EntryOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    if (!o0 || !o1 || !MayHoldTriggerPair(*o0, *o1)) continue;
    EachCollider(*o0,
                 [&](ColliderEntry* c0) { EachCollider(*o1, [&](ColliderEntry* c1) { TestTriggerPair(c0, c1); }); });
  }
  SortByKey(events.triggerPairs, events.merged);
  DropUnmetTests();
}

// The test of the pair this step met, made fresh the first time; null when it was met already.
PhysicsWorld::Impl::TriggerTest* PhysicsWorld::Impl::TestOfPair(uint64_t key, bool& fresh) {
  size_t at = triggerCache.index.Find(key, triggerCache.tests);
  fresh = at == SIZE_MAX;
  if (fresh) {
    triggerCache.tests.push_back(
        {key, 0, btTransform::getIdentity(), 0.0f, 0.0f, 0.0, 0.0, 0, 0, nullptr, nullptr, 0, 0, -1, false});
    triggerCache.index.Added(triggerCache.tests);
    at = triggerCache.tests.size() - 1;
  } else if (triggerCache.tests[at].step == triggerCache.step) {
    return nullptr;  // met twice this step
  }
  return &triggerCache.tests[at];
}

// Decides one trigger pair of colliders: from the kept answer while it must still stand, by the
// exact test otherwise. A pair found overlapping joins this step's trigger pairs.
void PhysicsWorld::Impl::TestTriggerPair(ColliderEntry* x, ColliderEntry* y) {
  if (!((matrix[static_cast<size_t>(x->layer)] >> y->layer) & 1u)) return;
  ColliderEntry* a = x->id < y->id ? x : y;
  ColliderEntry* b = x->id < y->id ? y : x;
  const uint64_t key = PairKey(a->id, b->id);
  bool fresh = false;
  TriggerTest* found = TestOfPair(key, fresh);
  if (!found) return;
  TriggerTest& t = *found;
  const bool known = !fresh && t.shapeA == a->shapeStamp && t.shapeB == b->shapeStamp;
  const BodyEntry* frameA = Frame(*a);
  const BodyEntry* frameB = Frame(*b);
  const uint64_t placedA = PlacedOnFrame(*a), placedB = PlacedOnFrame(*b);
  // Both riding the same body, unmoved on it since: nothing between them changed.
  const bool still = known && frameA && frameA == frameB && t.frameA == frameA && t.frameB == frameB &&
                     t.placedA == placedA && t.placedB == placedB;
  if (!still) Remeasure(t, *a, *b, known);
  t.step = triggerCache.step;
  t.shapeA = a->shapeStamp;
  t.shapeB = b->shapeStamp;
  t.frameA = frameA;
  t.frameB = frameB;
  t.placedA = placedA;
  t.placedB = placedB;
  if (t.overlap) events.triggerPairs.push_back({key, a, b, 0, 0});
}

// The answer stands while they moved against each other by less than its slack. What each side
// travelled since the last measure bounds how much more of it went, with no relative pose to work
// out: objects moving side by side measure it only every few steps. Past that bound the relative
// motion is measured, and only past the slack itself (or with no answer known) the shapes are
// tested again.
void PhysicsWorld::Impl::Remeasure(TriggerTest& t, ColliderEntry& a, ColliderEntry& b, bool known) {
  const double odometerA = Odometer(a), odometerB = Odometer(b);
  if (known && t.spent + (odometerA - t.odometerA) + (odometerB - t.odometerB) < t.slack) return;
  const btTransform rel = TestPose(a).inverseTimes(TestPose(b));
  if (!known) t.triangle = -1;
  t.spent = known ? RelativeMotion(t.rel, rel, a.radius, b.radius) : 0.0f;
  const bool stands = known && (t.spent < t.slack || SamePose(t.rel, rel));
  if (!stands) {
    t.overlap =
        ShapesOverlap(a.shape.get(), btTransform::getIdentity(), b.shape.get(), rel, 0.0f, &t.triangle, &t.slack);
    t.rel = rel;
    t.spent = 0.0f;
  }
  t.odometerA = odometerA;
  t.odometerB = odometerB;
}

// The tests of pairs not met this step go.
void PhysicsWorld::Impl::DropUnmetTests() {
  const size_t before = triggerCache.tests.size();
  std::erase_if(triggerCache.tests, [this](const TriggerTest& t) { return t.step != triggerCache.step; });
  if (triggerCache.tests.size() != before) triggerCache.index.Rebuild(triggerCache.tests);
}

const BodyEntry* PhysicsWorld::Impl::Frame(const ColliderEntry& e) const {
  if (e.own) return e.carrier;
  if (!e.body) return nullptr;
  return e.body->rb->isKinematic() ? e.body->carrier : e.body;
}

// Adds what the collider travelled since the pose the last trigger pass saw, relative to the drift.
double PhysicsWorld::Impl::Odometer(ColliderEntry& e) {
  if (e.odometerStep != triggerCache.step) {
    const btTransform pose = TestPose(e);
    const glm::dvec3 origin = glm::dvec3(ToGlm(pose.getOrigin())) - triggerCache.drift;
    e.odometer += glm::length(origin - e.odometerOrigin) + Turn(e.odometerBasis, pose.getBasis()) * e.radius;
    e.odometerOrigin = origin;
    e.odometerBasis = pose.getBasis();
    e.odometerStep = triggerCache.step;
  }
  return e.odometer;
}

// Moves the drift on by this step's mean motion of the simulated bodies that moved.
void PhysicsWorld::Impl::Drift() {
  glm::dvec3 sum{0.0};
  int moving = 0;
  for (const BodyEntry* b : motion.dynamicOrder) {
    if (!b->body()->isActive()) continue;
    sum += glm::dvec3(ToGlm(b->body()->getWorldTransform().getOrigin() - b->preStepOrigin));
    ++moving;
  }
  if (moving > 0) triggerCache.drift += sum / static_cast<double>(moving);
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

}  // namespace engine
