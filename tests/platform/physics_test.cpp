// Physics world: contact and trigger events to the step, layers, queries, picking, the ground mover
// and the trigger sensor, built as tiny scenes in code.
#include "platform/physics/Physics.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/io/Project.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Mover.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerSensor.h"
#include "platform/physics/internal/BulletPool.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshData.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

constexpr float kStep = 0.02f;

int FixedStepIndex() { return static_cast<int>(std::lround(Time::fixedTime() / kStep)); }

// Writes down every physics event its object hears, with the fixed step it came in.
class Recorder : public Behaviour {
  ENGINE_COMPONENT(Recorder)
 public:
  struct Event {
    std::string type;
    std::string other;
    int step;
    glm::vec3 normal{0.0f};
    glm::vec3 relativeVelocity{0.0f};
    Rigidbody* otherBody = nullptr;
  };
  std::vector<Event> events;

  void OnCollisionEnter(const Collision& c) override {
    Event e{"CollisionEnter", c.gameObject->name(), FixedStepIndex()};
    if (!c.contacts.empty()) e.normal = c.contacts[0].normal;
    e.relativeVelocity = c.relativeVelocity;
    e.otherBody = c.rigidbody;
    events.push_back(e);
  }
  void OnCollisionExit(const Collision& c) override {
    events.push_back({"CollisionExit", c.gameObject->name(), FixedStepIndex()});
  }
  void OnTriggerEnter(Collider& other) override {
    events.push_back({"TriggerEnter", other.gameObject()->name(), FixedStepIndex()});
  }
  void OnTriggerExit(Collider& other) override {
    events.push_back({"TriggerExit", other.gameObject()->name(), FixedStepIndex()});
  }
  void OnMouseDown() override { events.push_back({"MouseDown", "", FixedStepIndex()}); }

  int Count(const std::string& type, const std::string& other = "") const {
    int n = 0;
    for (const auto& e : events) n += e.type == type && (other.empty() || e.other == other);
    return n;
  }
  const Event* First(const std::string& type) const {
    for (const auto& e : events)
      if (e.type == type) return &e;
    return nullptr;
  }
};

// Moves its object 0.1 along z every physics step, as game code would.
class Pusher : public Behaviour {
  ENGINE_COMPONENT(Pusher)
 public:
  void FixedUpdate() override { transform()->Translate({0, 0, 0.1f}); }
};

// Turns its object 0.7 radians about a tilted axis every physics step.
class Spinner : public Behaviour {
  ENGINE_COMPONENT(Spinner)
 public:
  void FixedUpdate() override {
    transform()->SetRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))) * transform()->rotation());
  }
};

// Drives a racer-like body with a velocity and clamps its x by code every frame.
class Drive : public Behaviour {
  ENGINE_COMPONENT(Drive)
 public:
  Rigidbody* rb = nullptr;
  std::vector<float> heights;
  void FixedUpdate() override { rb->SetVelocity({6, rb->velocity().y, 5}); }
  void Update() override {
    glm::vec3 p = transform()->position();
    if (p.x > 5) p.x = 5;
    transform()->SetPosition(p);
    heights.push_back(p.y);
  }
};

// Leaves inside its own contact callback: destroyed, or switched off while destroying the other.
class SelfDestruct : public Behaviour {
  ENGINE_COMPONENT(SelfDestruct)
 public:
  bool deactivate = false;
  void OnCollisionEnter(const Collision& c) override {
    if (deactivate) {
      gameObject()->SetActive(false);
      Destroy(c.gameObject);
    } else {
      Destroy(gameObject());
    }
  }
};

// On the engine tests' own project (tests/data): layers 8 "Floor" and 9 "Zone".
class PhysicsTest : public testing_support::EngineFixture {
 protected:
  PhysicsTest() : EngineFixture(ENGINE_TEST_DATA) {}
  GameObject* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0) {
    GameObject* o = Make(name);
    o->SetLayer(layer);
    o->transform()->SetPosition(pos);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
  }
  GameObject* Ball(const std::string& name, glm::vec3 pos, float radius, int layer = 0) {
    GameObject* o = Make(name);
    o->SetLayer(layer);
    o->transform()->SetPosition(pos);
    o->AddComponent<SphereCollider>()->SetRadius(radius);
    return o;
  }
  Rigidbody* Body(GameObject* o, bool gravity = true, bool kinematic = false) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(gravity);
    rb->SetIsKinematic(kinematic);
    return rb;
  }
  // One fixed step per frame, so frame and step counts agree.
  void Steps(int n) { Step(n, kStep); }
};

TEST_F(PhysicsTest, BallFallingOntoBoxRestsWithOneEnterAndNoExit) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  auto* groundLog = ground->AddComponent<Recorder>();
  GameObject* ball = Ball("Ball", {0, 2, 0}, 0.5f);
  Body(ball);
  auto* ballLog = ball->AddComponent<Recorder>();

  Steps(200);  // four seconds: the fall and a long rest

  EXPECT_EQ(ballLog->Count("CollisionEnter", "Ground"), 1);
  EXPECT_EQ(ballLog->Count("CollisionExit"), 0);
  EXPECT_EQ(groundLog->Count("CollisionEnter", "Ball"), 1);
  EXPECT_EQ(groundLog->Count("CollisionExit"), 0);
  EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.02f);

  // Normals point out of the other party; the relative velocity is the other's motion seen from here.
  const auto* hit = ballLog->First("CollisionEnter");
  ASSERT_NE(hit, nullptr);
  EXPECT_GT(hit->normal.y, 0.99f);
  EXPECT_GT(hit->relativeVelocity.y, 4.0f);  // fell about 1.5 m: ~5.4 m/s
  EXPECT_EQ(hit->otherBody, nullptr);
  const auto* seen = groundLog->First("CollisionEnter");
  ASSERT_NE(seen, nullptr);
  EXPECT_LT(seen->normal.y, -0.99f);
  EXPECT_EQ(seen->otherBody, ball->GetComponent<Rigidbody>());
}

// A body crossing a trigger box hears Enter in the step the shapes first overlap and Exit in the
// step they part, whether physics or code moves it.
TEST_F(PhysicsTest, TriggerEnterAndExitComeInTheExactSteps) {
  struct Mode {
    const char* name;
    bool byCode;
    bool spinning;
  };
  for (const Mode mode : {Mode{"dynamic with a velocity", false, false}, Mode{"kinematic moved by code", true, false},
                          Mode{"kinematic moved and spun by code", true, true}}) {
    SCOPED_TRACE(mode.name);
    const bool byCode = mode.byCode;
    engine().NewEmptyScene();
    GameObject* gate = Box("Gate", {0, 0, 3}, {2, 2, 1});  // z from 2.5 to 3.5
    gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* gateLog = gate->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {0, 0, 0.05f}, 0.5f);
    auto* rb = Body(ball, false, byCode);
    if (mode.spinning) ball->AddComponent<Spinner>();
    if (byCode)
      ball->AddComponent<Pusher>();
    else
      rb->SetVelocity({0, 0, 5});  // 0.1 per step
    auto* ballLog = ball->AddComponent<Recorder>();
    const int start = FixedStepIndex();

    Steps(60);

    // After step n the ball's centre is at 0.05 + 0.1 n: its front reaches 2.5 at n = 20 (2.55),
    // its back leaves 3.5 at n = 40 (3.55).
    ASSERT_EQ(gateLog->Count("TriggerEnter", "Ball"), 1);
    ASSERT_EQ(gateLog->Count("TriggerExit", "Ball"), 1);
    EXPECT_EQ(gateLog->First("TriggerEnter")->step - start, 20);
    EXPECT_EQ(gateLog->First("TriggerExit")->step - start, 40);
    ASSERT_EQ(ballLog->Count("TriggerEnter", "Gate"), 1);
    EXPECT_EQ(ballLog->First("TriggerEnter")->step - start, 20);
    EXPECT_EQ(ballLog->First("TriggerExit")->step - start, 40);
    EXPECT_EQ(ballLog->Count("CollisionEnter"), 0);
  }
}

// A trigger whose shape is rebuilt (resized here) is tested anew, though nothing moved.
TEST_F(PhysicsTest, ResizedTriggerIsTestedAnew) {
  GameObject* zone = Box("Zone", {0, 0, 0}, {1, 1, 1});
  auto* box = zone->GetComponent<BoxCollider>();
  box->SetIsTrigger(true);
  auto* zoneLog = zone->AddComponent<Recorder>();
  // Off the zone's corner, inside its bounds, 0.045 from its shape: the pair is tested every step.
  Body(Ball("Ball", {0.85f, 0.85f, 0}, 0.45f), false, true);
  Steps(5);
  EXPECT_EQ(zoneLog->Count("TriggerEnter"), 0);

  for (int i = 0; i < 4; ++i) {  // grown, shrunk, grown, shrunk
    const bool grown = i % 2 == 0;
    box->SetSize(grown ? glm::vec3(1.4f, 1, 1) : glm::vec3(1));
    Steps(1);
    EXPECT_EQ(zoneLog->Count("TriggerEnter", "Ball"), (i + 2) / 2) << i;
    EXPECT_EQ(zoneLog->Count("TriggerExit", "Ball"), (i + 1) / 2) << i;
  }
}

// A raft sweeping over rows of gates meets about a hundred of them at a time, pairs coming and
// going every step (their ids on either side of the raft's, past one byte): each gate hears it
// enter once and leave once.
TEST_F(PhysicsTest, CrowdsOfTriggerPairsEnterAndLeaveOnce) {
  std::vector<Recorder*> logs;
  auto gates = [&](int n, float z) {
    for (int i = 0; i < n; ++i) {
      GameObject* gate = Box("Gate", {0.125f * static_cast<float>(i), 0, z}, {0.1f, 0.1f, 0.1f});
      gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
      logs.push_back(gate->AddComponent<Recorder>());
    }
  };
  gates(150, -2);
  GameObject* raft = Box("Raft", {-4, 0, 0}, {6, 1, 6});
  Body(raft, false)->SetVelocity({10, 0, 0});
  gates(150, 2);
  Steps(150);
  for (const Recorder* log : logs) {
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[0].type, "TriggerEnter");
    EXPECT_EQ(log->events[1].type, "TriggerExit");
    EXPECT_LT(log->events[0].step, log->events[1].step);
  }
}

TEST_F(PhysicsTest, StaticGeometryDoesNotTriggerStaticGeometry) {
  GameObject* gate = Box("Gate", {0, 0, 0}, {2, 2, 2});
  gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto* log = gate->AddComponent<Recorder>();
  Box("Rock", {0, 0, 0.5f}, {1, 1, 1});
  Steps(5);
  EXPECT_TRUE(log->events.empty());
}

TEST_F(PhysicsTest, LayerTwoPassesThroughLayerTwoButStillMeetsLayerZero) {
  for (const bool ignore : {true, false}) {
    SCOPED_TRACE(ignore ? "2-2 ignored" : "2-2 collides");
    Restart();  // a fresh project matrix
    if (ignore) Physics::IgnoreLayerCollision(2, 2);
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 0);
    GameObject* gate = Box("Gate", {0, 0.5f, 0}, {0.5f, 2, 4}, 2);
    gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* gateLog = gate->AddComponent<Recorder>();
    GameObject* a = Ball("A", {-2, 0.5f, 0}, 0.5f, 2);
    GameObject* b = Ball("B", {2, 0.5f, 0}, 0.5f, 2);
    Body(a)->SetVelocity({4, 0, 0});
    Body(b)->SetVelocity({-4, 0, 0});
    auto* aLog = a->AddComponent<Recorder>();

    Steps(50);

    EXPECT_EQ(aLog->Count("CollisionEnter", "Ground"), 1);
    if (ignore) {
      EXPECT_EQ(aLog->Count("CollisionEnter", "B"), 0);
      EXPECT_GT(a->transform()->position().x, b->transform()->position().x);  // passed through
      EXPECT_EQ(gateLog->Count("TriggerEnter"), 0);                           // the matrix rules triggers too
    } else {
      EXPECT_EQ(aLog->Count("CollisionEnter", "B"), 1);
      EXPECT_LT(a->transform()->position().x, b->transform()->position().x);
      EXPECT_EQ(gateLog->Count("TriggerEnter", "A"), 1);
    }
  }
}

TEST_F(PhysicsTest, QueriesSeeOnlyMaskedLayersAndTriggers) {
  const int ground = NameToLayer("Floor");
  const int ground1 = NameToLayer("Zone");
  ASSERT_GE(ground, 0);
  ASSERT_GE(ground1, 0);
  Box("Roof", {0, 3, 0}, {4, 0.2f, 4}, 0);
  Box("Floor", {0, 0, 0}, {4, 0.2f, 4}, ground);
  GameObject* zone = Box("Zone", {0, -3, 0}, {4, 0.2f, 4}, ground1);
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);

  struct Case {
    uint32_t mask;
    const char* expected;  // nullptr: no hit
    float distance;
  };
  const Case cases[] = {
      {Physics::kAllLayers, "Roof", 5 - 3.1f},
      {1u << ground, "Floor", 5 - 0.1f},
      {1u << ground1, "Zone", 5 + 2.9f},  // triggers are seen
      {1u << 5, nullptr, 0},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    const bool found = Physics::Raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 20, c.mask, hit);
    ASSERT_EQ(found, c.expected != nullptr) << c.mask;
    if (!found) continue;
    EXPECT_EQ(hit.gameObject->name(), c.expected);
    EXPECT_EQ(hit.transform, hit.gameObject->transform());
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.y, 5 - c.distance, 1e-3f);
    EXPECT_GT(hit.normal.y, 0.999f);
  }
  RaycastHit none;
  EXPECT_FALSE(Physics::Raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 1.5f, Physics::kAllLayers, none));  // too short

  // A radius-2 sphere at the floor: the floor and the roof's AABB-near corner piece are candidates;
  // only shapes that really overlap count, and the buffer bounds the answer.
  Box("Corner", {1.8f, 1.8f, 0}, {0.2f, 0.2f, 0.2f}, ground);  // AABB inside, shape 2.4 away
  Box("Near", {0, 1.5f, 0}, {0.5f, 0.5f, 0.5f}, ground);
  std::vector<Collider*> one(1);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 2, LayerMask{1u << ground1}, one), 0);
  std::vector<Collider*> all = Physics::OverlapSphereAll({0, 0, 0}, 2, 1u << ground);
  std::vector<std::string> names;
  for (Collider* c : all) names.push_back(c->gameObject()->name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Floor", "Near"}));
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 2, 1u << ground, one), 1);
  EXPECT_EQ(Physics::OverlapSphere({0, -3, 0}, 2, 1u << ground1, one), 1);  // the trigger
}

// Whatever code changes reaches physics by the next query, with no step between, though a query
// earlier in the frame already brought physics up to date.
TEST_F(PhysicsTest, CodeChangesReachTheNextQuery) {
  const int ground = NameToLayer("Floor");
  ASSERT_GE(ground, 0);
  auto unitBox = [this](const char* name, float x) { return Box(name, {x, 0, 0}, {1, 1, 1}); };
  struct Case {
    const char* what;
    std::function<GameObject*()> build;  // returns what the change acts on
    std::function<void(GameObject*)> change;
    float probeX;
    uint32_t mask;
    const char* expected;
  };
  const Case cases[] = {
      {"static collider moved", [&] { return unitBox("Box", 0); },
       [](GameObject* o) { o->transform()->SetPosition({5, 0, 0}); }, 5, Physics::kAllLayers, "Box"},
      {"parent moved",
       [&] {
         GameObject* parent = Make("Parent");
         unitBox("Box", 0)->transform()->SetParent(parent->transform());
         return parent;
       },
       [](GameObject* o) { o->transform()->SetPosition({5, 0, 0}); }, 5, Physics::kAllLayers, "Box"},
      {"moved under another parent",
       [&] {
         Make("Holder")->transform()->SetPosition({5, 0, 0});
         return unitBox("Box", 0);
       },
       [this](GameObject* o) { o->transform()->SetParent(scene().Find("Holder")->transform(), false); }, 5,
       Physics::kAllLayers, "Box"},
      {"layer changed", [&] { return unitBox("Box", 5); }, [&](GameObject* o) { o->SetLayer(ground); }, 5,
       1u << ground, "Box"},
      {"shape resized", [&] { return unitBox("Box", 3); },
       [](GameObject* o) { o->GetComponent<BoxCollider>()->SetSize({4, 1, 1}); }, 4.5f, Physics::kAllLayers, "Box"},
      {"kinematic body moved",
       [&] {
         GameObject* ball = Ball("Ball", {0, 0, 0}, 0.5f);
         Body(ball, false, true);
         return ball;
       },
       [](GameObject* o) { o->transform()->SetPosition({5, 0, 0}); }, 5, Physics::kAllLayers, "Ball"},
      {"simulated body placed",
       [&] {
         GameObject* ball = Ball("Ball", {0, 0, 0}, 0.5f);
         Body(ball, false);
         return ball;
       },
       [](GameObject* o) { o->transform()->SetPosition({5, 0, 0}); }, 5, Physics::kAllLayers, "Ball"},
      {"part moved on its body",
       [&] {
         GameObject* boat = Make("Boat");
         Body(boat, false);
         GameObject* hull = unitBox("Hull", 0);
         hull->transform()->SetParent(boat->transform());
         return hull;
       },
       [](GameObject* o) { o->transform()->SetLocalPosition({5, 0, 0}); }, 5, Physics::kAllLayers, "Hull"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine().NewEmptyScene();
    GameObject* target = c.build();
    RaycastHit hit;
    ASSERT_FALSE(Physics::Raycast({c.probeX, 10, 0}, {0, -1, 0}, 20, c.mask, hit));  // also brings physics up to date
    c.change(target);
    ASSERT_TRUE(Physics::Raycast({c.probeX, 10, 0}, {0, -1, 0}, 20, c.mask, hit));
    EXPECT_EQ(hit.gameObject->name(), c.expected);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  }
}

// A query brings up to date only what its layers can see; the rest waits and still reaches the
// next query that sees it. A part moved onto the asked layer brings its body along.
TEST_F(PhysicsTest, AQuerySeesEveryMoveOnItsLayers) {
  const int ground = NameToLayer("Floor");
  ASSERT_GE(ground, 0);
  RaycastHit hit;
  auto probe = [&](uint32_t mask) { return Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, mask, hit); };

  GameObject* other = Box("Other", {0, 0, 0}, {1, 1, 1});
  ASSERT_FALSE(probe(Physics::kAllLayers));
  other->transform()->SetPosition({5, 0, 0});
  EXPECT_FALSE(probe(1u << ground));
  ASSERT_TRUE(probe(1u << 0));
  EXPECT_EQ(hit.gameObject->name(), "Other");

  engine().NewEmptyScene();
  GameObject* boat = Make("Boat");
  Body(boat, false);
  GameObject* hull = Box("Hull", {0, 0, 0}, {1, 1, 1});
  hull->transform()->SetParent(boat->transform());
  ASSERT_FALSE(probe(Physics::kAllLayers));
  boat->transform()->SetPosition({5, 0, 0});
  hull->SetLayer(ground);
  ASSERT_TRUE(probe(1u << ground));
  EXPECT_EQ(hit.gameObject->name(), "Hull");
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  hull->SetLayer(0);
  EXPECT_FALSE(probe(1u << ground));  // moved off the asked layer: no longer seen
}

// Queries tell what they may see from the broad phase's leaves alone: triggers left out when asked,
// layers as they are now, a body by its solid parts' layers.
TEST_F(PhysicsTest, QueriesSeeTheLayersAndKindsTheyAskFor) {
  Box("Floor", {0, 0, 0}, {4, 1, 4});
  GameObject* gate = Box("Gate", {0, 3, 0}, {4, 1, 4});
  gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
  GameObject* crate = Box("Crate", {10, 0, 0}, {1, 1, 1});
  Body(crate, false);
  PhysicsWorld& world = *PhysicsWorld::Active();
  RaycastHit hit;
  auto ray = [&](float x, uint32_t mask, bool triggers) {
    return world.Raycast({x, 10, 0}, {0, -1, 0}, 20, mask, hit, triggers) ? hit.gameObject->name() : "";
  };
  auto sweep = [&](uint32_t mask, bool triggers) {
    return world.SphereCast({0, 10, 0}, 0.5f, {0, -1, 0}, 20, mask, hit, triggers) ? hit.gameObject->name() : "";
  };
  auto overlapping = [&](uint32_t mask, bool triggers) {
    Collider* out[4];
    return world.OverlapSphere({0, 3, 0}, 0.5f, mask, out, triggers);
  };
  EXPECT_EQ(ray(0, Physics::kAllLayers, true), "Gate");
  EXPECT_EQ(ray(0, Physics::kAllLayers, false), "Floor");
  EXPECT_EQ(sweep(Physics::kAllLayers, true), "Gate");
  EXPECT_EQ(sweep(Physics::kAllLayers, false), "Floor");
  EXPECT_EQ(overlapping(Physics::kAllLayers, true), 1);
  EXPECT_EQ(overlapping(Physics::kAllLayers, false), 0);

  gate->SetLayer(3);
  EXPECT_EQ(ray(0, 1u << 3, true), "Gate");
  EXPECT_EQ(ray(0, 1u << 0, true), "Floor");
  EXPECT_EQ(overlapping(1u << 0, true), 0);
  EXPECT_EQ(ray(10, 1u << 4, true), "");
  crate->SetLayer(4);
  EXPECT_EQ(ray(10, 1u << 4, true), "Crate");
  EXPECT_EQ(ray(10, 1u << 0, true), "");
}

// The broad phase passes by a tree of moving or of resting leaves when none of them is on a query's
// layers. A leaf is found on its layer as it is now however it came to that tree: resting since it
// was made, moved by code, gone back to rest after a move, relayered in either tree.
TEST_F(PhysicsTest, QueriesFindLeavesOnTheirLayersInEitherTree) {
  struct Case {
    const char* what;
    std::function<void(GameObject*)> change;
    int layer;
  };
  const Case cases[] = {
      {"resting", [](GameObject*) {}, 5},
      {"relayered while resting", [](GameObject* o) { o->SetLayer(6); }, 6},
      {"moved", [](GameObject* o) { o->transform()->SetPosition({5, 0, 0.25f}); }, 5},
      {"relayered after a move",
       [](GameObject* o) {
         o->transform()->SetPosition({5, 0, 0.25f});
         PhysicsWorld::Active()->SyncFromTransforms();
         o->SetLayer(6);
       },
       6},
      {"resting again after a move",
       [this](GameObject* o) {
         o->transform()->SetPosition({5, 0, 0.25f});
         Steps(4);
       },
       5},
      {"relayered after resting again",
       [this](GameObject* o) {
         o->transform()->SetPosition({5, 0, 0.25f});
         Steps(4);
         o->SetLayer(6);
       },
       6},
  };
  RaycastHit hit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine().NewEmptyScene();
    Box("Floor", {0, -5, 0}, {40, 1, 40});  // on layer 0 from the start, resting
    GameObject* box = Box("Box", {5, 0, 0}, {1, 1, 1}, 5);
    Steps(4);
    c.change(box);
    const uint32_t other = c.layer == 5 ? 1u << 6 : 1u << 5;
    EXPECT_FALSE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, other, hit));
    ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, 1u << c.layer, hit));
    EXPECT_EQ(hit.gameObject->name(), "Box");
    Collider* found[2];
    ASSERT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.25f, 1u << c.layer, found), 1);
    EXPECT_EQ(found[0]->gameObject()->name(), "Box");
  }
}

// What a query passes over (on none of its layers) is looked at again only by a query that may
// see it; every move still reaches it: after other queries, a layer change, and with a passed-over
// collider switched off meanwhile.
TEST_F(PhysicsTest, MovesPassedOverReachTheQueriesThatSeeThem) {
  RaycastHit hit;
  auto probe = [&](float x, int layer) {
    return Physics::Raycast({x, 10, 0}, {0, -1, 0}, 20, 1u << layer, hit) ? hit.gameObject->name() : "";
  };
  GameObject* a = Box("A", {0, 0, 100}, {1, 1, 1}, 5);
  GameObject* b = Box("B", {0, 0, 100}, {1, 1, 1}, 6);
  GameObject* c = Box("C", {0, 0, 100}, {1, 1, 1}, 7);
  ASSERT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::kAllLayers, hit));

  a->transform()->SetPosition({5, 0, 0});
  b->transform()->SetPosition({10, 0, 0});
  c->transform()->SetPosition({15, 0, 0});
  EXPECT_EQ(probe(5, 5), "A");  // B and C passed over
  a->transform()->SetPosition({20, 0, 0});
  EXPECT_EQ(probe(20, 5), "A");
  EXPECT_EQ(probe(10, 6), "B");
  EXPECT_EQ(probe(15, 7), "C");

  b->transform()->SetPosition({25, 0, 0});
  EXPECT_EQ(probe(25, 5), "");
  b->SetLayer(5);
  EXPECT_EQ(probe(25, 5), "B");

  a->transform()->SetPosition({35, 0, 0});
  c->transform()->SetPosition({30, 0, 0});
  EXPECT_EQ(probe(25, 6), "");  // A and C passed over
  c->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(probe(35, 5), "A");
  EXPECT_EQ(probe(30, 7), "");
  EXPECT_EQ(probe(15, 7), "");
}

// Triggers live apart from solids in the broad phase, a tree per layer, and a pair with one is found
// however the two come together: one made around the other, either moved onto the other by code, a
// trigger onto a riding trigger, the ball put on a layer the trigger meets. A trigger on a layer that
// ignores the ball's stays silent. A query sees a trigger moved since the step, and only when it asks
// for triggers.
TEST_F(PhysicsTest, TriggerPairsAriseHoweverTheTwoComeTogether) {
  enum class How { BallMadeInside, ZoneMadeAround, BallMovedIn, ZoneMovedOn, ZoneMovedOnARidingTrigger, BallRelayered };
  struct Case {
    const char* name;
    How how;
    const char* solidBelow;  // what a ray that skips triggers hits above the meeting point
  };
  const Case cases[] = {
      {"ball made inside", How::BallMadeInside, "Ball"},
      {"zone made around", How::ZoneMadeAround, "Ball"},
      {"ball moved in", How::BallMovedIn, "Ball"},
      {"zone moved on", How::ZoneMovedOn, "Ball"},
      {"zone moved onto a riding trigger", How::ZoneMovedOnARidingTrigger, ""},
      {"ball put on a layer the zone meets", How::BallRelayered, "Ball"},
  };
  constexpr int kBallLayer = 4, kUnmetLayer = 5, kDecoyLayer = 3;
  const glm::vec3 meet{0, 0, 0}, away{20, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();  // a fresh project matrix
    Physics::IgnoreLayerCollision(kDecoyLayer, kBallLayer);
    Physics::IgnoreLayerCollision(kDecoyLayer, kUnmetLayer);
    Physics::IgnoreLayerCollision(0, kUnmetLayer);
    GameObject* decoy = Box("Decoy", meet, {3, 3, 3}, kDecoyLayer);
    decoy->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* decoyLog = decoy->AddComponent<Recorder>();
    GameObject* zone = nullptr;
    Recorder* zoneLog = nullptr;
    auto makeZone = [&](glm::vec3 at) {
      zone = Box("Zone", at, {2, 2, 2});
      zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
      zoneLog = zone->AddComponent<Recorder>();
    };
    GameObject* ball = nullptr;
    auto makeBall = [&](glm::vec3 at) {
      ball = Ball("Ball", at, 0.5f, c.how == How::BallRelayered ? kUnmetLayer : kBallLayer);
      Body(ball, false, true);
      if (c.how == How::ZoneMovedOnARidingTrigger) ball->GetComponent<SphereCollider>()->SetIsTrigger(true);
    };
    const bool zoneMoves = c.how == How::ZoneMovedOn || c.how == How::ZoneMovedOnARidingTrigger;
    if (c.how != How::ZoneMadeAround) makeZone(zoneMoves ? away : meet);
    if (c.how != How::BallMadeInside) makeBall(c.how == How::BallMovedIn ? away : meet);
    Steps(2);
    if (zoneLog) {
      EXPECT_EQ(zoneLog->Count("TriggerEnter"), 0);
    }

    switch (c.how) {
      case How::BallMadeInside:
        makeBall(meet);
        break;
      case How::ZoneMadeAround:
        makeZone(meet);
        break;
      case How::BallMovedIn:
        ball->transform()->SetPosition(meet);
        break;
      case How::ZoneMovedOn:
      case How::ZoneMovedOnARidingTrigger:
        zone->transform()->SetPosition(meet);
        break;
      case How::BallRelayered:
        ball->SetLayer(kBallLayer);
        break;
    }
    Steps(1);
    ASSERT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 1);
    EXPECT_EQ(zoneLog->First("TriggerEnter")->step, FixedStepIndex());

    zone->transform()->SetPosition(-away);
    PhysicsWorld& world = *PhysicsWorld::Active();
    RaycastHit hit;
    auto ray = [&](glm::vec3 at, bool triggers) {
      return world.Raycast(at + glm::vec3(0, 10, 0), {0, -1, 0}, 20, Physics::kAllLayers, hit, triggers)
                 ? hit.gameObject->name()
                 : "";
    };
    EXPECT_EQ(ray(-away, true), "Zone");
    EXPECT_EQ(ray(-away, false), "");
    EXPECT_EQ(ray(meet, false), c.solidBelow);
    Collider* found[2];
    EXPECT_EQ(world.OverlapSphere(-away, 0.5f, Physics::kAllLayers, found, true), 1);
    EXPECT_EQ(world.OverlapSphere(-away, 0.5f, Physics::kAllLayers, found, false), 0);
    Steps(1);
    EXPECT_EQ(zoneLog->Count("TriggerExit", "Ball"), 1);
    EXPECT_TRUE(decoyLog->events.empty());
  }
}

// Colliders riding a moving body meet what they pass in the exact steps, however far ahead the
// broad phase was told they are heading: a trigger on the boat, and a seated passenger. The boat
// moves further each step than the broad phase's margins, so bounds that lag a step show.
TEST_F(PhysicsTest, RidersMeetWhatTheyPassInTheExactSteps) {
  for (const bool passenger : {false, true}) {
    SCOPED_TRACE(passenger ? "passenger passes a trigger" : "boat's trigger passes a marker");
    engine().NewEmptyScene();
    GameObject* boat = Box("Boat", {0, 0, 0.05f}, {1, 0.2f, 1});
    auto* rb = Body(boat, false);
    rb->SetFreezeRotation(true);
    GameObject* rider = Ball("Rider", {0, 1, 0.05f}, 0.25f);
    rider->transform()->SetParent(boat->transform());
    GameObject* marker = Ball("Marker", {0, 1, 10}, 0.25f);
    (passenger ? marker : rider)->GetComponent<SphereCollider>()->SetIsTrigger(true);
    if (passenger) Body(rider, false, true);
    auto* markerLog = marker->AddComponent<Recorder>();
    rb->SetVelocity({0, 0, 25});  // 0.5 per step
    const int start = FixedStepIndex();

    Steps(30);

    // After step n the rider's centre is at 0.05 + 0.5 n: its front reaches 9.75 at n = 19 (9.80),
    // its back leaves 10.25 at n = 21 (10.30).
    ASSERT_EQ(markerLog->Count("TriggerEnter", "Rider"), 1);
    ASSERT_EQ(markerLog->Count("TriggerExit", "Rider"), 1);
    EXPECT_EQ(markerLog->First("TriggerEnter")->step - start, 19);
    EXPECT_EQ(markerLog->First("TriggerExit")->step - start, 21);
    EXPECT_NEAR(rider->transform()->position().z, 15.05f, 1e-3f);
  }
}

// Mesh shapes are shared by every world on the same mesh: one outlives the scene that built it,
// whether the next scene took it up before or after that scene ended.
TEST_F(PhysicsTest, SharedMeshShapeOutlivesTheSceneThatBuiltIt) {
  auto floor = std::make_shared<MeshData>();
  floor->positions = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
  floor->indices = {0, 2, 1, 0, 3, 2};
  auto piece = [&](Scene& s) {
    s.CreateObject("Piece")->AddComponent<MeshCollider>()->SetMesh(floor);
    return &s.Module<PhysicsWorld>();
  };
  for (const bool overlapping : {true, false}) {
    SCOPED_TRACE(overlapping ? "next scene built before the first ended" : "built after");
    auto first = std::make_unique<Scene>("First", -1);
    piece(*first);
    std::unique_ptr<Scene> next;
    if (overlapping) next = std::make_unique<Scene>("Next", -1);
    if (overlapping) piece(*next);
    first.reset();
    if (!overlapping) next = std::make_unique<Scene>("Next", -1);
    PhysicsWorld* world = overlapping ? &next->Module<PhysicsWorld>() : piece(*next);
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast({1, 5, 1}, {0, -1, 0}, 10, Physics::kAllLayers, hit));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_FALSE(world->Raycast({3, 5, 1}, {0, -1, 0}, 10, Physics::kAllLayers, hit));
  }
}

// Sphere queries over a mesh try first the triangle found last near the same spot; walking a
// bumpy floor, on it, off it and over its edge, every answer is the one a search from scratch gives.
TEST_F(PhysicsTest, SphereQueriesOverAMeshAgreeWithAFullSearch) {
  auto floor = std::make_shared<MeshData>();
  constexpr int kN = 8;
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i) floor->positions.push_back({i * 0.5f, 0.15f * ((i * 7 + j * 3) % 4), j * 0.5f});
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      const uint32_t a = j * (kN + 1) + i, b = a + 1, c = a + kN + 1, d = c + 1;
      floor->indices.insert(floor->indices.end(), {a, c, b, b, c, d});
    }
  Make("Floor")->AddComponent<MeshCollider>()->SetMesh(floor);
  btTriangleIndexVertexArray arrays(static_cast<int>(floor->indices.size() / 3),
                                    reinterpret_cast<int*>(floor->indices.data()), 3 * sizeof(uint32_t),
                                    static_cast<int>(floor->positions.size()), &floor->positions[0].x,
                                    sizeof(glm::vec3));
  btBvhTriangleMeshShape reference(&arrays, true, true);

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> across(-0.5f, 4.5f), height(-0.2f, 0.9f);
  int touching = 0;
  for (int k = 0; k < 400; ++k) {
    const glm::vec3 centre(across(rng), height(rng), across(rng));
    btSphereShape sphere(0.3f);
    const bool expected = ShapesOverlap(&sphere, btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)),
                                        &reference, btTransform::getIdentity());
    Collider* found[2];
    ASSERT_EQ(Physics::OverlapSphere(centre, 0.3f, Physics::kAllLayers, found), expected ? 1 : 0) << "query " << k;
    touching += expected;
  }
  EXPECT_GT(touching, 80);
  EXPECT_LT(touching, 320);
}

// A two-part body driven by code back and forth through a row of blocks: each pass makes and ends
// its pairs, their manifolds and the compound's per-child caches.
struct Shuttle {
  GameObject* boat = nullptr;
  Recorder* log = nullptr;
  int step = 0;
  void Build(Scene& s) {
    for (int i = 0; i < 3; ++i) {
      GameObject* block = s.CreateObject("Block" + std::to_string(i));
      block->transform()->SetPosition({3.0f * i, 0, 0});
      block->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    }
    boat = s.CreateObject("Boat");
    boat->transform()->SetPosition({-3, 0.7f, 0});
    boat->AddComponent<Rigidbody>()->SetUseGravity(false);
    log = boat->AddComponent<Recorder>();
    for (float z : {-0.5f, 0.5f}) {
      GameObject* part = s.CreateObject("Part", boat->transform());
      part->transform()->SetLocalPosition({0, 0, z});
      part->AddComponent<BoxCollider>()->SetSize({0.6f, 0.6f, 0.8f});
    }
  }
  static constexpr int kEntersPerPass = 3 * 2 * 2;  // blocks, both ways, each part
  // One pass there and back: 120 steps.
  void Pass(PhysicsWorld& world) {
    for (int i = 0; i < 120; ++i, ++step) {
      const float t = static_cast<float>(step % 120) / 60.0f;
      boat->transform()->SetPosition({-3.0f + 12.0f * (t < 1 ? t : 2 - t), 0.7f, 0});
      world.FixedStep(kStep);
    }
  }
};

TEST_F(PhysicsTest, PairsComingAndGoingReuseBulletsMemory) {
  Shuttle shuttle;
  shuttle.Build(scene());
  PhysicsWorld& world = scene().Module<PhysicsWorld>();
  shuttle.Pass(world);  // every block met once: the pool holds what a pass needs
  const int entersBefore = shuttle.log->Count("CollisionEnter");
  const BulletPoolStats before = GetBulletPoolStats();
  for (int i = 0; i < 3; ++i) shuttle.Pass(world);
  const BulletPoolStats after = GetBulletPoolStats();
  EXPECT_EQ(shuttle.log->Count("CollisionEnter") - entersBefore, 3 * Shuttle::kEntersPerPass);
  EXPECT_GT(after.served, before.served);                  // Bullet kept allocating...
  EXPECT_EQ(after.upstreamAllocs, before.upstreamAllocs);  // ...all of it reused
}

// A body switched off and on during play leaves and rejoins the world on the pool's blocks (its
// entry, its place in the body map, its list of parts, Bullet's body and compound): once the world
// has met it, no block comes from the heap, every block taken goes back, and it collides as before.
TEST_F(PhysicsTest, ABodyReenabledDuringPlayReusesThePoolsBlocks) {
  Shuttle shuttle;
  shuttle.Build(scene());
  PhysicsWorld& world = scene().Module<PhysicsWorld>();
  auto offAndOn = [&] {
    shuttle.boat->SetActive(false);
    world.FixedStep(kStep);
    shuttle.boat->SetActive(true);
    shuttle.Pass(world);
  };
  offAndOn();
  offAndOn();  // the first return grows a list or two of the world's for good
  const int entersBefore = shuttle.log->Count("CollisionEnter");
  const BulletPoolStats before = GetBulletPoolStats();
  for (int i = 0; i < 3; ++i) offAndOn();
  const BulletPoolStats after = GetBulletPoolStats();
  EXPECT_EQ(shuttle.log->Count("CollisionEnter") - entersBefore, 3 * Shuttle::kEntersPerPass);
  EXPECT_GT(after.served, before.served);
  EXPECT_EQ(after.upstreamAllocs, before.upstreamAllocs);
  EXPECT_EQ(after.cachedBlocks, before.cachedBlocks);  // every block taken went back
}

// Worlds close with live pairs while another is open, and a new one is built on the blocks they
// left; when the last closes, every block the pool took from the heap has gone back.
TEST_F(PhysicsTest, BulletPoolOutlivesWorldsAndEmptiesWithTheLast) {
  ASSERT_EQ(scene().FindModule<PhysicsWorld>(), nullptr);  // the fixture's scene keeps no world
  const BulletPoolStats start = GetBulletPoolStats();
  auto first = std::make_unique<Scene>("First", -1);
  auto second = std::make_unique<Scene>("Second", -1);
  Shuttle a, b;
  a.Build(*first);
  b.Build(*second);
  a.Pass(first->Module<PhysicsWorld>());
  a.Pass(first->Module<PhysicsWorld>());
  first.reset();  // mid-race: pairs, manifolds and contact points still live
  EXPECT_GT(GetBulletPoolStats().cachedBlocks, 0u);

  const uint64_t heapBefore = GetBulletPoolStats().upstreamAllocs;
  b.Pass(second->Module<PhysicsWorld>());
  EXPECT_EQ(GetBulletPoolStats().upstreamAllocs, heapBefore);  // the first world's blocks served
  EXPECT_EQ(b.log->Count("CollisionEnter"), Shuttle::kEntersPerPass);
  EXPECT_EQ(b.log->Count("CollisionExit"), Shuttle::kEntersPerPass);

  second.reset();
  const BulletPoolStats end = GetBulletPoolStats();
  EXPECT_EQ(end.cachedBlocks, start.cachedBlocks);  // a spare mesh shape kept from an earlier scene keeps its own
  EXPECT_EQ(end.upstreamAllocs - start.upstreamAllocs, end.upstreamFrees - start.upstreamFrees);

  auto third = std::make_unique<Scene>("Third", -1);
  Shuttle c;
  c.Build(*third);
  c.Pass(third->Module<PhysicsWorld>());
  EXPECT_EQ(c.log->Count("CollisionEnter"), Shuttle::kEntersPerPass);
}

// A heap that hands out memory 8 bytes past a 16-byte boundary, as wasm32's malloc may: the pool
// must align its blocks itself. Blocks it did not hand out (slabs from before it was set) go back
// to malloc's heap.
struct EightAlignedHeap {
  static std::set<void*>& Given() {
    static std::set<void*> given;
    return given;
  }
  static void* Alloc(size_t n) {
    auto* raw = static_cast<std::byte*>(std::malloc(n + 32));
    if (!raw) return nullptr;
    auto* block = reinterpret_cast<std::byte*>((reinterpret_cast<uintptr_t>(raw) + 16 + 15) & ~uintptr_t{15}) + 8;
    std::memcpy(block - sizeof raw, &raw, sizeof raw);
    Given().insert(block);
    return block;
  }
  static void Free(void* block) {
    if (Given().erase(block) == 0) return std::free(block);
    void* raw;
    std::memcpy(&raw, static_cast<std::byte*>(block) - sizeof raw, sizeof raw);
    std::free(raw);
  }
};

// An empty class is refilled with a slab: its blocks are 16-byte aligned (whatever the heap's own
// alignment), apart and reused; when the pool closes, a slab goes back to the heap only once all its
// blocks are free.
TEST(BulletPoolTest, SlabsServeAClassAndGoBackWhenAllTheirBlocksAre) {
  constexpr size_t kSize = 3000;  // a class few others use, a handful of blocks to a slab
  SetBulletPoolUpstream(&EightAlignedHeap::Alloc, &EightAlignedHeap::Free);
  const BulletPoolStats start = GetBulletPoolStats();
  std::vector<void*> blocks;
  void* kept = nullptr;
  {
    const BulletPoolUser user;
    blocks.push_back(btAlignedAlloc(kSize, 16));
    const uint64_t oneSlab = GetBulletPoolStats().upstreamAllocs;
    const size_t perSlab = GetBulletPoolStats().cachedBlocks - start.cachedBlocks + 1;
    ASSERT_GT(perSlab, 1u);
    while (GetBulletPoolStats().upstreamAllocs == oneSlab) blocks.push_back(btAlignedAlloc(kSize, 16));
    EXPECT_EQ(blocks.size(), perSlab + 1);  // the slab's blocks, then the first of the next slab
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
      std::memset(blocks[i], static_cast<int>(i), kSize);  // apart: the sanitizers see any overlap
    }
    for (size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[kSize - 1], static_cast<unsigned char>(i));
    btAlignedFree(blocks[1]);
    EXPECT_EQ(btAlignedAlloc(kSize, 16), blocks[1]);  // reused, not a new request
    EXPECT_EQ(GetBulletPoolStats().upstreamAllocs, oneSlab + 1);
    kept = blocks.back();  // holds the second slab over the close
    blocks.pop_back();
    for (void* p : blocks) btAlignedFree(p);
  }
  const BulletPoolStats closed = GetBulletPoolStats();
  EXPECT_EQ(closed.upstreamFrees - start.upstreamFrees, 1u);  // the first slab only
  EXPECT_GT(closed.cachedBlocks, start.cachedBlocks);         // the second's free blocks wait
  btAlignedFree(kept);
  { const BulletPoolUser reopened; }
  const BulletPoolStats end = GetBulletPoolStats();
  EXPECT_EQ(end.upstreamFrees - start.upstreamFrees, 2u);
  EXPECT_EQ(end.upstreamAllocs - start.upstreamAllocs, end.upstreamFrees - start.upstreamFrees);
  EXPECT_EQ(end.cachedBlocks, start.cachedBlocks);

  // Too large for a class: straight from the heap, aligned all the same.
  void* large = btAlignedAlloc(5 << 20, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
  btAlignedFree(large);
  ASSERT_TRUE(EightAlignedHeap::Given().empty());  // else malloc would be handed its blocks
  SetBulletPoolUpstream(nullptr, nullptr);
}

TEST_F(PhysicsTest, ChildCollidersBelongToTheBodyAndReportToBothObjects) {
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  Box("Wall", {0, 1, 6}, {20, 2, 0.5f});
  GameObject* boat = Make("Boat");
  boat->transform()->SetPosition({0, 1, 0});
  auto* rb = Body(boat);
  auto* boatLog = boat->AddComponent<Recorder>();
  GameObject* hull = Make("Hull", boat->transform());
  hull->transform()->SetLocalPosition({0, -0.25f, 0});
  hull->AddComponent<BoxCollider>()->SetSize({1, 0.5f, 2});
  auto* hullLog = hull->AddComponent<Recorder>();
  GameObject* sensor = Make("Sensor", boat->transform());
  sensor->transform()->SetLocalPosition({0, 0.5f, 3.5f});
  auto* trigger = sensor->AddComponent<BoxCollider>();
  trigger->SetIsTrigger(true);
  auto* sensorLog = sensor->AddComponent<Recorder>();

  EXPECT_EQ(hull->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
  EXPECT_EQ(trigger->attachedRigidbody(), rb);
  Steps(40);  // settles on the ground
  EXPECT_EQ(hullLog->Count("CollisionEnter", "Ground"), 1);
  EXPECT_EQ(boatLog->Count("CollisionEnter", "Ground"), 1);
  EXPECT_EQ(sensorLog->Count("CollisionEnter"), 0);
  EXPECT_NEAR(boat->transform()->position().y, 0.5f, 0.03f);  // hull bottom on the ground

  // The trigger rides ahead of the hull and meets the wall first; its events are its own.
  rb->SetVelocity({0, 0, 5});  // friction stops the hull before the wall; the trigger reaches it
  Steps(60);
  EXPECT_EQ(sensorLog->Count("TriggerEnter", "Wall"), 1);
  EXPECT_EQ(boatLog->Count("TriggerEnter"), 0);
  EXPECT_EQ(hullLog->Count("TriggerEnter"), 0);
  EXPECT_EQ(hullLog->Count("CollisionEnter", "Wall"), 0);
}

TEST_F(PhysicsTest, KinematicPassengersRideAndDropOff) {
  GameObject* boat = Box("Boat", {0, 5, 0}, {2, 0.5f, 3});
  auto* boatBody = Body(boat, false);
  GameObject* passenger = Ball("Passenger", {0, 6, 0}, 0.25f, 2);
  passenger->transform()->SetParent(boat->transform());
  auto* seat = Body(passenger, true, true);
  boatBody->SetVelocity({0, 0, 5});
  Steps(50);

  // Physics sees the passenger where its transform says: it rode a second at 5 m/s.
  const glm::vec3 p = passenger->transform()->position();
  EXPECT_NEAR(p.z, 5.0f, 0.05f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(p + glm::vec3(0, 2, 0), {0, -1, 0}, 5, 1u << 2, hit));
  EXPECT_EQ(hit.gameObject, passenger);
  EXPECT_NEAR(hit.point.y, p.y + 0.25f, 1e-3f);

  // Thrown overboard: detached, simulated, pushed sideways.
  passenger->transform()->SetParent(nullptr);
  seat->SetIsKinematic(false);
  seat->AddForce({1, 1, 0}, ForceMode::Impulse);
  EXPECT_NEAR(seat->velocity().x, 1.0f, 1e-4f);
  const float z = passenger->transform()->position().z;
  Steps(25);
  const glm::vec3 q = passenger->transform()->position();
  EXPECT_NEAR(q.x, 0.5f, 0.02f);
  EXPECT_NEAR(q.z, z, 0.02f);  // left behind: no speed from the boat
  EXPECT_LT(q.y, p.y - 0.5f);  // falling
}

// A racer-like body driven by velocity along a floor while code clamps its x every frame.
TEST_F(PhysicsTest, BodyClampedByCodeNeitherTunnelsNorJitters) {
  Box("Floor", {0, -0.5f, 0}, {40, 1, 400});
  GameObject* racer = Box("Racer", {0, 0.5f, 0}, {1, 1, 2});
  auto* rb = Body(racer);
  rb->SetFreezeRotation(true);
  auto* drive = racer->AddComponent<Drive>();
  drive->rb = rb;
  auto* log = racer->AddComponent<Recorder>();

  Step(240);  // four seconds at 60 frames a second

  const glm::vec3 p = racer->transform()->position();
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  EXPECT_NEAR(p.z, 20.0f, 0.5f);
  const auto last = std::vector<float>(drive->heights.end() - 120, drive->heights.end());
  for (float y : last) EXPECT_NEAR(y, 0.5f, 0.01f);
  EXPECT_EQ(log->Count("CollisionEnter", "Floor"), 1);
  EXPECT_EQ(log->Count("CollisionExit", "Floor"), 0);

  // A small fast body does not pass through a thin wall.
  Box("Wall", {30, 1, 0}, {0.1f, 4, 4});
  GameObject* bullet = Ball("Bullet", {20, 1, 0}, 0.2f);
  Body(bullet, false)->SetVelocity({100, 0, 0});  // two metres a step
  Steps(20);
  EXPECT_LT(bullet->transform()->position().x, 30.0f);
}

TEST_F(PhysicsTest, ObjectsCanLeaveInsideTheirOwnCallbacks) {
  for (const bool deactivate : {false, true}) {
    SCOPED_TRACE(deactivate ? "deactivated" : "destroyed");
    engine().NewEmptyScene();
    GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* groundLog = ground->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {0, 1, 0}, 0.5f);
    Body(ball);
    ball->AddComponent<SelfDestruct>()->deactivate = deactivate;
    GameObject* other = Ball("Other", {3, 1, 0}, 0.5f);
    Body(other);

    Steps(60);

    if (deactivate) {
      // The ball switched itself off and destroyed the ground from inside the callback.
      EXPECT_EQ(scene().Find("Ground"), nullptr);
      EXPECT_NE(scene().Find("Ball"), nullptr);
      EXPECT_FALSE(ball->activeSelf());
      EXPECT_LT(other->transform()->position().y, 0.0f);  // nothing left to land on
    } else {
      EXPECT_EQ(groundLog->Count("CollisionEnter", "Ball"), 1);
      EXPECT_EQ(scene().Find("Ball"), nullptr);
      EXPECT_EQ(groundLog->Count("CollisionEnter", "Other"), 1);
      EXPECT_EQ(groundLog->Count("CollisionExit"), 0);  // the destroyed ball ends its pair quietly
    }
  }
}

TEST_F(PhysicsTest, DeactivatingAnObjectEndsItsPairsForTheOthers) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  auto* groundLog = ground->AddComponent<Recorder>();
  GameObject* zone = Box("Zone", {0, 0.5f, 0}, {4, 1, 4});
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto* zoneLog = zone->AddComponent<Recorder>();
  GameObject* ball = Ball("Ball", {0, 0.6f, 0}, 0.5f);
  Body(ball);
  Steps(30);
  ASSERT_EQ(groundLog->Count("CollisionEnter", "Ball"), 1);
  ASSERT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 1);

  ball->SetActive(false);
  Steps(2);
  EXPECT_EQ(groundLog->Count("CollisionExit", "Ball"), 1);
  EXPECT_EQ(zoneLog->Count("TriggerExit", "Ball"), 1);

  ball->SetActive(true);
  Steps(5);
  EXPECT_EQ(groundLog->Count("CollisionEnter", "Ball"), 2);
  EXPECT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 2);
}

TEST_F(PhysicsTest, PointerPressPicksTheColliderUnderIt) {
  GameObject* cam = Make("Camera");
  cam->SetTag("MainCamera");
  cam->transform()->SetPosition({0, 0, -10});
  auto* camera = cam->AddComponent<Camera>();
  GameObject* other = Make("Other camera");  // untagged, enabled first in the other order
  other->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), camera);

  const glm::vec2 screen = Camera::ScreenSize();
  const Ray centre = camera->ScreenPointToRay(screen * 0.5f);
  EXPECT_NEAR(centre.direction.z, 1.0f, 1e-5f);
  const glm::vec3 onScreen = camera->WorldToScreenPoint({1, 2, 0});
  EXPECT_GT(onScreen.x, screen.x * 0.5f);  // right of centre
  EXPECT_LT(onScreen.y, screen.y * 0.5f);  // above centre (y grows downwards)
  EXPECT_NEAR(onScreen.z, 10.0f, 1e-4f);
  const Ray back = camera->ScreenPointToRay(glm::vec2(onScreen));
  EXPECT_NEAR(glm::length(glm::cross(back.direction, glm::normalize(glm::vec3(1, 2, 10)))), 0.0f, 1e-4f);

  GameObject* target = Box("Target", {1, 2, 0}, {1, 1, 1});
  auto* log = target->AddComponent<Recorder>();
  GameObject* hidden = Box("Behind", {1, 2, 3}, {3, 3, 1});
  auto* hiddenLog = hidden->AddComponent<Recorder>();

  auto press = [&](glm::vec2 at) {
    InputEvent e;
    e.position = at;
    e.type = InputEvent::Type::PointerDown;
    engine().input().Push(e);
    Step(1);
    e.type = InputEvent::Type::PointerUp;
    engine().input().Push(e);
    Step(1);
  };
  press(glm::vec2(onScreen));
  EXPECT_EQ(log->Count("MouseDown"), 1);
  EXPECT_EQ(hiddenLog->Count("MouseDown"), 0);
  press({5, 5});  // empty sky
  EXPECT_EQ(log->Count("MouseDown"), 1);
  target->SetLayer(Physics::kIgnoreRaycastLayer);  // picking skips it; the box behind gets the press
  press(glm::vec2(onScreen));
  EXPECT_EQ(log->Count("MouseDown"), 1);
  EXPECT_EQ(hiddenLog->Count("MouseDown"), 1);
}

// ---- The ground mover ------------------------------------------------------------------------------

class Walker : public Behaviour {
  ENGINE_COMPONENT(Walker)
 public:
  glm::vec3 velocity{0.0f};
  struct Probe {
    float x;
    bool grounded;
  };
  std::vector<Probe> probes;
  void FixedUpdate() override {
    auto* mover = GetComponent<Mover>();
    mover->CheckForGround();
    probes.push_back({transform()->position().x, mover->isGrounded()});
    mover->SetVelocity(velocity);
  }
};

class MoverTest : public PhysicsTest {
 protected:
  // A capsule walker of height 2 (centre to bottom 1) with the mover; hold height = 1 + stepHeight.
  GameObject* MakeWalker(glm::vec3 pos, Mover::ProbeShape shape, bool kinematic = false) {
    GameObject* w = Make("Walker");
    w->transform()->SetPosition(pos);
    auto* cap = w->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.4f);
    cap->SetHeight(2);
    auto* rb = Body(w, false, kinematic);
    rb->SetFreezeRotation(true);
    auto* mover = w->AddComponent<Mover>();
    mover->probeShape = shape;
    mover->stepHeight = 0.25f;
    mover->extendedRange = 0.5f;
    return w;
  }
};

TEST_F(MoverTest, HoldsItsStepHeightOverFlatGround) {
  for (const auto shape : {Mover::ProbeShape::Ray, Mover::ProbeShape::Sphere}) {
    SCOPED_TRACE(shape == Mover::ProbeShape::Ray ? "ray" : "sphere");
    engine().NewEmptyScene();
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* w = MakeWalker({0, 1.4f, 0}, shape);
    w->AddComponent<Walker>()->velocity = {0, 0, 1};
    Steps(30);
    auto* mover = w->GetComponent<Mover>();
    EXPECT_TRUE(mover->isGrounded());
    EXPECT_NEAR(mover->GetGroundNormal().y, 1.0f, 1e-4f);
    EXPECT_NEAR(w->transform()->position().y, 1.25f, 1e-3f);  // bottom a step height up
    EXPECT_NEAR(mover->GetGroundDistance(), 1.25f, 1e-3f);
    EXPECT_NEAR(w->transform()->position().z, 0.6f, 0.02f);
  }
}

TEST_F(MoverTest, ReportsTheNormalOfASteepFace) {
  // A slab tilted 85 degrees; the walker stands so its probe meets the face 1.25 below the centre.
  GameObject* slab = Box("Slab", {0, 0, 0}, {10, 0.2f, 10});
  slab->transform()->SetEulerAngles({0, 0, 85});
  const float a = glm::radians(85.0f);
  const float x = ((2.0f - 1.25f) * std::cos(a) - 0.1f) / std::sin(a);
  GameObject* w = MakeWalker({x, 2, 0}, Mover::ProbeShape::Ray, true);
  auto* mover = w->GetComponent<Mover>();
  mover->CheckForGround();
  ASSERT_TRUE(mover->isGrounded());
  const float angle = glm::degrees(std::acos(glm::dot(mover->GetGroundNormal(), glm::vec3(0, 1, 0))));
  EXPECT_NEAR(angle, 85.0f, 0.01f);
  EXPECT_NEAR(mover->GetGroundDistance(), 1.25f, 1e-3f);
  EXPECT_NEAR(glm::length(mover->GetAdjustmentVelocity()), 0.0f, 0.01f);
}

TEST_F(MoverTest, LosesGroundPastAnEdge) {
  Box("Ledge", {0, -0.5f, 0}, {4, 1, 4});  // x from -2 to 2
  GameObject* w = MakeWalker({0.013f, 1.25f, 0}, Mover::ProbeShape::Ray);
  auto* walker = w->AddComponent<Walker>();
  walker->velocity = {2, 0, 0};  // 0.04 a step: never within a millimetre of the edge
  Steps(80);
  ASSERT_FALSE(walker->probes.empty());
  int changes = 0;
  for (size_t i = 0; i < walker->probes.size(); ++i) {
    const auto& p = walker->probes[i];
    EXPECT_EQ(p.grounded, p.x <= 2.0f) << "at x " << p.x;
    if (i > 0) changes += p.grounded != walker->probes[i - 1].grounded;
  }
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(w->transform()->position().y, 1.25f, 1e-3f);  // no pull once off the ground
}

TEST_F(MoverTest, ExtendedProbeKeepsGroundOnAStepDown) {
  Box("Low", {0, -0.9f, 0}, {4, 1, 4});  // top 0.4 below where the walker is held
  for (const bool extended : {false, true}) {
    GameObject* w = MakeWalker({0, 1.25f, 0}, Mover::ProbeShape::Ray, true);
    auto* mover = w->GetComponent<Mover>();
    mover->SetExtendedSensorRange(extended);
    mover->CheckForGround();
    EXPECT_EQ(mover->isGrounded(), extended);
    if (extended) {
      EXPECT_NEAR(mover->GetAdjustmentVelocity().y, -0.4f / kStep, 1e-2f);
    }
    Destroy(w);
    Step(1);
  }
}

// ---- The trigger sensor ----------------------------------------------------------------------------

TEST_F(PhysicsTest, SensorListsLiveObjectsInEntryOrder) {
  GameObject* rival = Box("Rival", {0, 0, 0}, {6, 2, 6});
  rival->GetComponent<BoxCollider>()->SetIsTrigger(true);
  Body(rival, false, true);
  auto* sensor = rival->AddComponent<TriggerSensor>();
  sensor->tags = {"PickUp"};
  sensor->layers = LayerMask{~(1u << 4)};

  auto pickup = [&](const std::string& name, glm::vec3 at, const std::string& tag, int layer = 0) {
    GameObject* p = Ball(name, at, 0.3f, layer);
    p->SetTag(tag);
    return p;
  };
  GameObject* second = pickup("Second", {0, 0, 1}, "PickUp");
  pickup("Elsewhere", {0, 0, 10}, "PickUp");
  Steps(1);
  GameObject* first = pickup("First", {0, 0, -1}, "PickUp");  // later, so it came in second
  pickup("Lower", {1, 0, 0}, "pickup");                       // tag case differs: not listed
  pickup("Wet", {-1, 0, 0}, "PickUp", 4);                     // filtered layer
  Steps(1);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{second, first}));

  Destroy(second);  // gone from the list at once, not only after the frame
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{first}));
  Steps(2);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{first}));

  rival->transform()->SetPosition({0, 0, 20});  // moved away by code
  Steps(1);
  EXPECT_TRUE(sensor->DetectedObjects().empty());
}

// An object counts as inside while any of its colliders is: one of two leaving does not drop it.
TEST_F(PhysicsTest, SensorKeepsAnObjectWhileOneOfItsTwoCollidersIsInside) {
  GameObject* zone = Box("Zone", {0, 0, 0}, {4, 2, 4});
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
  Body(zone, false, true);
  auto* sensor = zone->AddComponent<TriggerSensor>();
  // Two shapes 3 apart on one object: a box at its left, a ball at its right.
  GameObject* crate = Box("Crate", {0, 0, 0}, {1, 1, 1});
  crate->GetComponent<BoxCollider>()->SetCenter({-1.5f, 0, 0});
  auto* ball = crate->AddComponent<SphereCollider>();
  ball->SetRadius(0.5f);
  ball->SetCenter({1.5f, 0, 0});
  Body(crate, false, true);
  GameObject* later = Ball("Later", {0, 0, 20}, 0.3f);
  Body(later, false, true);
  Steps(1);
  ASSERT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{crate}));
  later->transform()->SetPosition({0, 0, 1});
  Steps(1);
  ASSERT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{crate, later}));

  crate->transform()->SetPosition({2.5f, 0, 0});  // the ball is out, the box still in
  Steps(2);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{crate, later})) << "kept, in its place";
  crate->transform()->SetPosition({0, 0, 0});  // the ball comes back: still listed once
  Steps(1);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{crate, later}));
  ball->SetEnabled(false);  // a collider switched off leaves too
  Steps(1);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{crate, later}));
  crate->transform()->SetPosition({8, 0, 0});  // now the last one goes
  Steps(1);
  EXPECT_EQ(sensor->DetectedObjects(), (std::vector<GameObject*>{later}));
}

// The matrix rules each collider of a body by its own layer: a body whose children sit on a layer
// the trigger ignores and on one it meets enters the trigger with the second only.
TEST_F(PhysicsTest, TriggerPairsFollowEachChildCollidersLayer) {
  constexpr int kGate = 20, kIgnored = 21, kMet = 22;
  Physics::IgnoreLayerCollision(kGate, kIgnored);
  GameObject* gate = Box("Gate", {0, 0, 0}, {2, 2, 2}, kGate);
  gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto* gateLog = gate->AddComponent<Recorder>();
  GameObject* boat = Make("Boat");
  boat->transform()->SetPosition({0, 0, 10});
  Body(boat, false, true);
  auto child = [&](const std::string& name, glm::vec3 at, int layer) {
    GameObject* c = Make(name, boat->transform());
    c->SetLayer(layer);
    c->transform()->SetLocalPosition(at);
    c->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    return c->AddComponent<Recorder>();
  };
  auto* hullLog = child("Hull", {0, -0.25f, 0}, kIgnored);
  auto* mastLog = child("Mast", {0, 0.25f, 0}, kMet);
  Steps(1);
  boat->transform()->SetPosition({0, 0, 0});  // both children inside the gate
  Steps(3);
  EXPECT_EQ(gateLog->Count("TriggerEnter", "Mast"), 1);
  EXPECT_EQ(gateLog->Count("TriggerEnter", "Hull"), 0);
  EXPECT_EQ(mastLog->Count("TriggerEnter", "Gate"), 1);
  EXPECT_EQ(hullLog->Count("TriggerEnter"), 0);
  boat->transform()->SetPosition({0, 0, 10});
  Steps(1);
  EXPECT_EQ(gateLog->Count("TriggerExit", "Mast"), 1);
  EXPECT_EQ(gateLog->Count("TriggerExit", "Hull"), 0);
  EXPECT_EQ(hullLog->Count("TriggerExit"), 0);
}

}  // namespace
