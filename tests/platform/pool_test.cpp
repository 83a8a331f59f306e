// The object pool: going back ends what would end with a destruction, and coming out starts a new
// life; an instance that changed is destroyed instead; reserved instances wait out of the scene.
// (An instance handed out again is what a fresh Instantiate gives: the game's tests show it on
// its own templates, in game/pool_templates_test.cpp.)
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Methods.h"
#include "platform/io/Instantiate.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"
#include "platform/tween/Tween.h"
#include "support/EngineFixture.h"
#include "support/PoolFixture.h"

using namespace engine;

namespace {

using testing_support::ExpectVec;
using testing_support::Lifecycle;
using PoolTest = testing_support::PoolFixture<testing_support::EngineFixture>;

// One instance is reserved and taken twice, so both lives are seen on the same object. Work left
// pending in the first life must have no effect in the second.
TEST_F(PoolTest, GoingBackEndsItsLifeAndComingOutStartsAnother) {
  Template tmpl("test/Spinner", "Spinner.json",
                {{"name", "Spinner"}, {"components", {{{"type", "Lifecycle"}}}}, {"children", {{{"name", "Wheel"}}}}});
  pool().Reserve(tmpl, 1);
  // Three frames pass while it is idle, so a Start that was merely put off to a later frame would
  // show in the calls.
  Step(3);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "OnDisable"})) << "built, then idle: no Start";
  GameObject* obj = pool().Take(tmpl);
  auto* life = obj->GetComponent<Lifecycle>();
  Step(5);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "Start"}));
  EXPECT_EQ(life->updates, 5);
  // The two tweens, the delayed call and the delayed Destroy are all still pending when the object
  // goes back, and each would come due within the 2.5 seconds run at the end.
  tween::LocalMove(obj->transform()->Find("Wheel"), {9, 9, 9}, 1.0f);
  tween::LocalMove(obj->transform(), {9, 9, 9}, 1.0f);
  life->Invoke("Spin", 0.5f);
  scene().Destroy(obj, 2.0f);
  scene().Destroy(obj);
  Step();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnDisable"})) << "no OnDestroy: it lives on, idle";
  EXPECT_TRUE(obj->IsAlive());
  EXPECT_FALSE(obj->IsDestroying());
  // Read here rather than taken as 5, so the check holds whether or not the Step above ran one
  // more update.
  const int updates = life->updates;
  Step(10);
  EXPECT_EQ(life->updates, updates) << "idle instances get no frames";

  // The same pointer must come back; that is also why `life` can still be used below.
  EXPECT_EQ(pool().Take(tmpl), obj);
  Step();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "Start"}));
  // One Step since the second Take gives 1; a count carried over from the first life would be at
  // least 6.
  EXPECT_EQ(life->updates, 1) << "its data fields are as built";
  RunUntil(Time::time() + 2.5f);
  EXPECT_TRUE(obj->activeInHierarchy()) << "the delayed Destroy of its last life does not reach this one";
  ExpectVec(obj->transform()->localPosition(), glm::vec3(0.0f), "its old tweens ended");
  ExpectVec(obj->transform()->Find("Wheel")->localPosition(), glm::vec3(0.0f), "its child's too");
  EXPECT_TRUE(TakeCalls().empty()) << "its old delayed call was dropped";
}

TEST_F(PoolTest, AnInstanceThatChangedIsDestroyedInsteadOfReturned) {
  Template tmpl("test/Cart", "Cart.json",
                {{"name", "Cart"}, {"components", {{{"type", "Lifecycle"}}}}, {"children", {{{"name", "Wheel"}}}}});
  struct Case {
    const char* change;
    std::function<void(GameObject&)> apply;
  };
  const Case cases[] = {
      {"a child destroyed", [](GameObject& o) { Destroy(o.transform()->Find("Wheel")->gameObject()); }},
      {"a component added", [](GameObject& o) { o.AddComponent<Lifecycle>(); }},
      {"a component destroyed", [](GameObject& o) { Destroy(o.GetComponent<Lifecycle>()); }},
  };
  // Each case must leave the pool with nothing built, so the next Take starts from a fresh,
  // unchanged instance.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    GameObject* obj = pool().Take(tmpl);
    Step();
    c.apply(*obj);
    Step();
    // The object is expected to be gone after the next Step, so its end is checked through a Ref
    // and not through the raw pointer.
    const Ref<GameObject> ref(obj);
    scene().Destroy(obj);
    Step();
    EXPECT_FALSE(ref) << "destroyed for good";
    EXPECT_EQ(pool().IdleCount(tmpl), 0u);
    EXPECT_EQ(pool().BuiltCount(tmpl), 0u);
  }
}

TEST_F(PoolTest, ReservedInstancesWaitOutOfTheSceneAndAnEmptyPoolBuildsMore) {
  Template tmpl("test/Buoy", "Buoy.json", {{"name", "Buoy"}, {"components", {{{"type", "Lifecycle"}}}}});
  pool().Reserve(tmpl, 3);
  pool().Reserve(tmpl, 2);
  EXPECT_EQ(pool().IdleCount(tmpl), 3u) << "a reserve tops up, it does not add";
  EXPECT_EQ(scene().Find("Buoy"), nullptr) << "idle instances are not roots of the scene";
  std::vector<GameObject*> out;
  // Three Takes use up the reserve and the fourth has to build: 3 + 1 = 4 built, none idle.
  for (int i = 0; i < 4; ++i) out.push_back(pool().Take(tmpl));
  EXPECT_EQ(pool().BuiltCount(tmpl), 4u);
  EXPECT_EQ(pool().IdleCount(tmpl), 0u);
  EXPECT_NE(scene().Find("Buoy"), nullptr);
  for (GameObject* o : out) scene().Destroy(o);
  Step();
  EXPECT_EQ(pool().IdleCount(tmpl), 4u);
  // A parent that dies takes a handed-out instance with it: the pool lets go of it.
  GameObject* carrier = Make("Carrier");
  GameObject* riding = pool().Take(tmpl, carrier->transform());
  const Ref<GameObject> ref(riding);
  // Only the parent is destroyed. Before this, 4 are built and 3 idle; a rider that went back
  // would make 4 idle, while one that dies leaves 3 built and 3 idle.
  scene().Destroy(carrier);
  Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(pool().BuiltCount(tmpl), 3u);
  EXPECT_EQ(pool().IdleCount(tmpl), 3u);
}

}  // namespace
