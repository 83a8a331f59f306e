// Events: this step's touching contact pairs, their diff against the last step's into Enter and
// Exit, and their dispatch to the behaviours of the objects involved.
#include <algorithm>
#include <iterator>

#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/physics/internal/PairRules.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/physics/internal/World.h"

namespace engine {

void PhysicsWorld::Impl::FindTouching() {
  FindContacts();
  FindTriggers();
}

void PhysicsWorld::Impl::FindContacts() {
  events.rawPoints.clear();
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
      events.rawPoints.push_back(rp);
    }
  }
  std::sort(events.rawPoints.begin(), events.rawPoints.end(),
            [](const RawPoint& x, const RawPoint& y) { return x.key < y.key; });
  events.contacts.clear();
  events.points.clear();
  for (size_t i = 0; i < events.rawPoints.size();) {
    const RawPoint& first = events.rawPoints[i];
    Pair p{first.key, first.a, first.b, static_cast<uint32_t>(events.points.size()), 0};
    for (; i < events.rawPoints.size() && events.rawPoints[i].key == first.key; ++i) {
      events.points.push_back(events.rawPoints[i].point);
      ++p.pointsCount;
    }
    events.contacts.push_back(p);
  }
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
  events.revived.clear();
  for (const Pair& p : events.prevContacts) {
    const auto it = std::lower_bound(events.contacts.begin(), events.contacts.end(), p.key,
                                     [](const Pair& x, uint64_t key) { return x.key < key; });
    if (it != events.contacts.end() && it->key == p.key) continue;
    if (StillTouching(p)) events.revived.push_back({p.key, p.a, p.b, 0, 0});
  }
  if (!events.revived.empty()) {
    events.merged.clear();
    std::merge(events.contacts.begin(), events.contacts.end(), events.revived.begin(), events.revived.end(),
               std::back_inserter(events.merged), [](const Pair& x, const Pair& y) { return x.key < y.key; });
    events.contacts.swap(events.merged);
  }
  events.list.clear();
  auto diff = [this](const std::vector<Pair>& before, const std::vector<Pair>& now, EventType enter, EventType exit) {
    size_t i = 0, j = 0;
    while (i < before.size() || j < now.size()) {
      if (j == now.size() || (i < before.size() && before[i].key < now[j].key)) {
        events.list.push_back({exit, before[i].a, before[i].b, 0, 0});
        ++i;
      } else if (i == before.size() || now[j].key < before[i].key) {
        events.list.push_back({enter, now[j].a, now[j].b, now[j].pointsBegin, now[j].pointsCount});
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
  };
  diff(events.prevContacts, events.contacts, EventType::ContactEnter, EventType::ContactExit);
  diff(events.prevTriggerPairs, events.triggerPairs, EventType::TriggerEnter, EventType::TriggerExit);
  events.prevContacts.swap(events.contacts);
  events.prevTriggerPairs.swap(events.triggerPairs);
}

void PhysicsWorld::Impl::EndPairsOf(ColliderEntry& e, bool tellSurvivors) {
  auto prune = [&](std::vector<Pair>& pairs, EventType exitType) {
    std::erase_if(pairs, [&](const Pair& p) {
      if (p.a != &e && p.b != &e) return false;
      ColliderEntry* survivor = p.a == &e ? p.b : p.a;
      if (tellSurvivors && survivor->alive)
        events.pendingExits.push_back({exitType, survivor, Ref<Collider>(e.collider)});
      return true;
    });
  };
  prune(events.prevContacts, EventType::ContactExit);
  prune(events.prevTriggerPairs, EventType::TriggerExit);
  std::erase_if(events.pendingExits, [&](const PendingExit& x) { return x.survivor == &e; });
}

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

// The other side of the pair the next hooks hear of; its contacts are filled in by the caller.
void PhysicsWorld::Impl::DescribeOther(Collider* other, const ColliderEntry* otherEntry) {
  events.collision.collider = other;
  events.collision.gameObject = other->gameObject();
  events.collision.transform = events.collision.gameObject->transform();
  events.collision.rigidbody = otherEntry ? (otherEntry->body ? otherEntry->body->rb : nullptr)
                                          : events.collision.gameObject->GetComponentInParent<Rigidbody>();
  events.collision.contacts.clear();
  events.collision.relativeVelocity = glm::vec3(0.0f);
}

// A contact's points as `me` sees them (stored normals point from b to a), and how fast the two
// closed in before the step.
void PhysicsWorld::Impl::DescribeContact(const Event& ev, const ColliderEntry& me, const ColliderEntry& other,
                                         float sign) {
  for (uint32_t k = 0; k < ev.pointsCount; ++k) {
    ContactPoint cp = events.points[ev.pointsBegin + k];
    cp.normal *= sign;
    cp.thisCollider = me.collider;
    cp.otherCollider = other.collider;
    events.collision.contacts.push_back(cp);
  }
  const glm::vec3 vMe = me.body ? me.body->preStepVelocity : glm::vec3(0.0f);
  const glm::vec3 vOther = other.body ? other.body->preStepVelocity : glm::vec3(0.0f);
  events.collision.relativeVelocity = vOther - vMe;
}

// Calls the hook of `type` on the receiver's objects, stopping once a hook has removed it.
void PhysicsWorld::Impl::Deliver(ColliderEntry& receiver, Collider& other, EventType type) {
  const Probed running(eventHooksProbe);
  GameObject* targets[2];
  Receivers(receiver, targets);
  for (GameObject* obj : targets) {
    switch (type) {
      case EventType::ContactEnter:
        CallAll(obj, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(events.collision); });
        break;
      case EventType::ContactExit:
        CallAll(obj, "OnCollisionExit", [&](Component& c) { c.OnCollisionExit(events.collision); });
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
}

// Exits of pairs a switched-off collider ended, to the side still there.
void PhysicsWorld::Impl::DeliverPendingExits() {
  events.pendingScratch.swap(events.pendingExits);
  for (PendingExit& x : events.pendingScratch) {
    Collider* gone = x.gone.get();
    if (!gone || !x.survivor->alive) continue;
    DescribeOther(gone, nullptr);
    Deliver(*x.survivor, *gone, x.type);
  }
  events.pendingScratch.clear();
}

// Both sides hear an event, a first, b second, unless a hook removed either.
void PhysicsWorld::Impl::DeliverToBothSides(const Event& ev) {
  for (int side = 0; side < 2; ++side) {
    ColliderEntry& me = side == 0 ? *ev.a : *ev.b;
    ColliderEntry& other = side == 0 ? *ev.b : *ev.a;
    if (!me.alive || !other.alive) break;
    DescribeOther(other.collider, &other);
    if (ev.type == EventType::ContactEnter) DescribeContact(ev, me, other, side == 0 ? 1.0f : -1.0f);
    Deliver(me, *other.collider, ev.type);
  }
}

void PhysicsWorld::Impl::Dispatch() {
  events.dispatching = true;
  DeliverPendingExits();
  for (const Event& ev : events.list) DeliverToBothSides(ev);
  events.dispatching = false;
  events.graveyard.clear();
}

}  // namespace engine
