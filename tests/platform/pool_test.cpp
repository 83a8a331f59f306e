// The object pool: an instance handed out again is what a fresh Instantiate gives (poses,
// activity, data fields, animator, particles, physics), whatever its last life did to it; going
// back ends what would end with a destruction; an instance that changed is destroyed instead.
#include <gtest/gtest.h>

#include <functional>

#include "platform/anim/Animator.h"
#include "platform/core/Methods.h"
#include "platform/io/Instantiate.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TextMesh.h"
#include "platform/tween/Tween.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

std::vector<std::string>* g_calls = nullptr;

// Notes its hooks, and counts its frames.
class Lifecycle : public Behaviour {
  ENGINE_COMPONENT(Lifecycle)
 public:
  int updates = 0;
  void Reflect(Reflector& r) override { r.Field("updates", updates); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Spin() { Note("Spin"); }

 private:
  static void Note(const char* what) {
    if (g_calls) g_calls->push_back(what);
  }
};

void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The saved form of an object's subtree with object ids left out (they differ between two
// instances): names, tags, layers, activity, local poses and every component's data fields.
nlohmann::json WithoutIds(nlohmann::json j) {
  if (j.is_object()) {
    j.erase("id");
    j.erase("_id");
    for (auto& [key, value] : j.items()) value = WithoutIds(value);
  } else if (j.is_array()) {
    for (auto& value : j) value = WithoutIds(value);
  }
  return j;
}

class PoolTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ComponentRegistry::Get().Add<Lifecycle>();
    MethodRegistry::Get().Register<Lifecycle>("Lifecycle", "Spin", &Lifecycle::Spin);
    g_calls = &calls;
  }
  void TearDown() override {
    g_calls = nullptr;
    EngineFixture::TearDown();
  }
  const Template& Asset(const std::string& path) { return *engine().resources().RequireTemplate(path); }
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }
  // Hands an instance out, lets `play` do what a race does to it, and sends it back.
  GameObject* UsedAndReturned(const Template& tmpl, const std::function<void(GameObject&)>& play) {
    GameObject* obj = pool().Take(tmpl, Make("Seat")->transform());
    Step();
    play(*obj);
    Step(20);
    scene().Destroy(obj);
    Step();
    return obj;
  }
  ObjectPool& pool() { return scene().Module<ObjectPool>(); }

  std::vector<std::string> calls;
};

TEST_F(PoolTest, AnInstanceHandedOutAgainIsWhatAFreshInstantiateGives) {
  struct Case {
    const char* tmpl;
    std::function<void(GameObject&)> play;
  };
  const Case cases[] = {
      {"templates/Human",  // seated, animated, then thrown overboard
       [](GameObject& o) {
         o.GetComponent<Animator>()->SetBool("Start", true);
         o.transform()->Find("Body/DummyOar")->gameObject()->SetActive(false);
         o.transform()->SetParent(nullptr, true);
         o.GetComponent<Rigidbody>()->SetIsKinematic(false);
         o.GetComponent<Rigidbody>()->AddForce({1, 1, 0}, ForceMode::Impulse);
         o.GetComponent<Animator>()->SetBool("Fall", true);
       }},
      {"templates/fx/TextSpeedUp",  // its label rewritten, moved and scaled
       [](GameObject& o) {
         o.GetComponentInChildren<TextMesh>()->SetText("-$ 12345678901234567890");
         o.transform()->SetLocalScale(glm::vec3(5.0f));
         o.transform()->SetPosition({3, 4, 5});
       }},
      {"templates/fx/SplashSoft",  // scaled, its emitter switched off
       [](GameObject& o) {
         o.transform()->SetLocalScale(glm::vec3(5.0f));
         o.GetComponent<ParticleSystem>()->SetEmission(false);
         o.GetComponent<ParticleSystem>()->rate = 99.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    const Template& tmpl = Asset(c.tmpl);
    GameObject* used = UsedAndReturned(tmpl, c.play);
    ASSERT_EQ(pool().IdleCount(tmpl), 1u);
    Transform* seat = Make("NewSeat")->transform();
    seat->SetPosition({10, 0, 0});
    GameObject* again = pool().Take(tmpl, {12, 1, 0}, glm::quat(1, 0, 0, 0), seat);
    GameObject* fresh = Instantiate(scene(), tmpl, {12, 1, 0}, glm::quat(1, 0, 0, 0), seat);
    EXPECT_EQ(again, used) << "the same object comes back";
    EXPECT_EQ(pool().IdleCount(tmpl), 0u);
    EXPECT_TRUE(again->activeInHierarchy());
    EXPECT_EQ(again->transform()->parent(), seat);
    ExpectVec(again->transform()->position(), fresh->transform()->position(), "position");
    EXPECT_EQ(WithoutIds(SaveObject(*again)), WithoutIds(SaveObject(*fresh)));
    if (auto* anim = again->GetComponent<Animator>()) {
      auto* freshAnim = fresh->GetComponent<Animator>();
      EXPECT_EQ(anim->currentStateName(), freshAnim->currentStateName());
      EXPECT_FALSE(anim->GetBool("Start"));
      EXPECT_FALSE(anim->GetBool("Fall"));
    }
    if (auto* ps = again->GetComponent<ParticleSystem>()) {
      EXPECT_TRUE(ps->isEmitting());
      EXPECT_EQ(ps->particleCount(), fresh->GetComponent<ParticleSystem>()->particleCount()) << "burst again";
    }
    Step(30);
    ExpectVec(again->transform()->position(), fresh->transform()->position(), "after a while");
    scene().Destroy(again);
    scene().Destroy(fresh);
    Step();
  }
}

TEST_F(PoolTest, AThrownFigureReturnedIsSeatedAndKinematicAgain) {
  const Template& human = Asset("templates/Human");
  pool().Reserve(human, 1);
  Transform* boat = Make("Boat")->transform();
  boat->SetPosition({0, 5, 0});
  GameObject* figure = pool().Take(human, boat);
  Step();
  // Overboard: detached, dynamic, flung, and left to fall for a while.
  figure->transform()->SetParent(nullptr, true);
  auto* body = figure->GetComponent<Rigidbody>();
  body->SetIsKinematic(false);
  body->AddForce({2, 0, 0}, ForceMode::Impulse);
  Step(60);
  ASSERT_LT(figure->transform()->position().y, 4.0f) << "it fell";
  scene().Destroy(figure);
  Step();

  GameObject* seated = pool().Take(human, boat);
  ASSERT_EQ(seated, figure);
  EXPECT_TRUE(body->isKinematic());
  ExpectVec(body->velocity(), glm::vec3(0.0f), "at rest");
  ExpectVec(body->angularVelocity(), glm::vec3(0.0f), "not turning");
  Step(60);
  EXPECT_EQ(seated->transform()->parent(), boat);
  ExpectVec(seated->transform()->position(), {0, 5, 0}, "seated, not falling");
  ExpectVec(body->position(), {0, 5, 0}, "its body went back to the world with it");
}

TEST_F(PoolTest, GoingBackEndsItsLifeAndComingOutStartsAnother) {
  Template tmpl("test/Spinner", "Spinner.json",
                {{"name", "Spinner"}, {"components", {{{"type", "Lifecycle"}}}}, {"children", {{{"name", "Wheel"}}}}});
  pool().Reserve(tmpl, 1);
  Step(3);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "OnDisable"})) << "built, then idle: no Start";
  GameObject* obj = pool().Take(tmpl);
  auto* life = obj->GetComponent<Lifecycle>();
  Step(5);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "Start"}));
  EXPECT_EQ(life->updates, 5);
  tween::LocalMove(obj->transform()->Find("Wheel"), {9, 9, 9}, 1.0f);
  tween::LocalMove(obj->transform(), {9, 9, 9}, 1.0f);
  life->Invoke("Spin", 0.5f);
  scene().Destroy(obj, 2.0f);
  scene().Destroy(obj);
  Step();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnDisable"})) << "no OnDestroy: it lives on, idle";
  EXPECT_TRUE(obj->IsAlive());
  EXPECT_FALSE(obj->IsDestroying());
  const int updates = life->updates;
  Step(10);
  EXPECT_EQ(life->updates, updates) << "idle instances get no frames";

  EXPECT_EQ(pool().Take(tmpl), obj);
  Step();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnEnable", "Start"}));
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    GameObject* obj = pool().Take(tmpl);
    Step();
    c.apply(*obj);
    Step();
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
  scene().Destroy(carrier);
  Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(pool().BuiltCount(tmpl), 3u);
  EXPECT_EQ(pool().IdleCount(tmpl), 3u);
}

}  // namespace
