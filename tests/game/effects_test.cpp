// Effects: the spawners' placement and lifetimes, amount texts, heart anchors, coin flights and
// their count table, the coin pulse, flying items, haptics and the particle colour switch.
#include <gtest/gtest.h>

#include <memory>

#include "effects/AnimateItem.h"
#include "effects/ColorSwitcherProperties.h"
#include "effects/EffectManager.h"
#include "effects/HapticManager.h"
#include "platform/core/Random.h"
#include "platform/io/Prefs.h"
#include "platform/io/Template.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/services/Services.h"
#include "support/GameFixture.h"
#include "ui/UiManager.h"

using namespace engine;
using namespace game;

namespace {

// Checks the effect code by spawning objects from small JSON templates and reading the scene
// afterwards: child counts, positions, scales, texts and log lines. MakeTemplate and Record build
// a spawn record, which a test stores in an EffectManager field or passes to a spawner; the clock
// is then moved on to see the object vanish. Coin tests add a layer and two counters, flight tests
// foresee random draws by reseeding, and haptics tests swap in a recording backend. Fixtures hold
// plain pointers to scene objects, so a test that asks whether an object has died uses a Ref.
TemplateRef MakeTemplate(const std::string& name, nlohmann::json components = nlohmann::json::array(),
                         nlohmann::json children = nlohmann::json::array()) {
  nlohmann::json root{{"name", name}, {"components", components}, {"children", children}};
  TemplateRef ref;
  ref.path = "test/" + name;
  ref.tmpl = std::make_shared<Template>(ref.path, name + ".json", root);
  return ref;
}

// A null parent means the record brings none of its own; the spawner may still be handed one. The
// offset is added to the spawn position and the lifetime is in seconds.
Effectclass Record(TemplateRef tmpl, Transform* parent, glm::vec3 offset, float lifetime) {
  Effectclass ec;
  ec.EffectTemplate = std::move(tmpl);
  ec.EffectParent = parent;
  ec.EffectOffset = offset;
  ec.DestroyTime = lifetime;
  return ec;
}

// Each axis is compared by itself, so a failure tells which one is off. The tolerance of 1e-4
// absorbs rounding from parent transforms.
void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class EffectsTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    fx = Make("EffectManager")->AddComponent<EffectManager>();
  }
  EffectManager* fx = nullptr;
};

TEST_F(EffectsTest, NamedSpawnersPlaceScaleParentAndTimeTheirOwnRecords) {
  // The member pointer selects the record a spawner must read, and the lambda gives spawners with
  // different arguments one signature. A null log means that no line containing "Water" may
  // appear.
  struct Case {
    const char* name;
    Effectclass EffectManager::*record;
    void (*spawn)(EffectManager&, glm::vec3);
    glm::quat rotation;
    glm::vec3 scale;  // the template's own is 2
    const char* log;
  };
  const glm::quat turned = QuatFromEuler({0, 90, 0});
  const Case cases[] = {
      {"soft splash",
       &EffectManager::WaterSplashSoftEffect,
       [](EffectManager& e, glm::vec3 p) { e.ExecuteWaterSplashSoftEffect(p, 5.0f); },
       glm::quat(1, 0, 0, 0),
       {5, 5, 5},
       "Water Soft Effect"},
      {"sharp splash",
       &EffectManager::WaterSplashSharpEffect,
       [](EffectManager& e, glm::vec3 p) { e.ExecuteWaterSplashSharpEffect(p, 3.0f); },
       glm::quat(1, 0, 0, 0),
       {3, 3, 3},
       "Water Sharp Effect"},
      {"drip",
       &EffectManager::waterdripEffect,
       [](EffectManager& e, glm::vec3 p) { e.ExecutewaterdripEffect(p); },
       glm::quat(1, 0, 0, 0),
       {2, 2, 2},
       nullptr},
      {"caught",
       &EffectManager::CharacterCaughtEffect,
       [](EffectManager& e, glm::vec3 p) { e.ExecuteCharacterCaughtEffect(p); },
       glm::quat(1, 0, 0, 0),
       {2, 2, 2},
       nullptr},
      {"step",
       &EffectManager::CharacterStepsEffect,
       [](EffectManager& e, glm::vec3 p) {
         e.ExecuteCharacterStepEffect(p, QuatFromEuler({0, 90, 0}));
       },
       turned,
       {2, 2, 2},
       nullptr},
  };
  float t = 0.0f;
  for (const Case& c : cases) {
    Transform* parent = Make(std::string(c.name) + " parent")->transform();
    // The parent stands away from the origin to tell world from local placement. The object must
    // end at world (2, 4, 4), which is x = -98 relative to this parent.
    parent->SetPosition({100, 0, 0});
    TemplateRef tmpl;
    tmpl.path = std::string("test/") + c.name;
    tmpl.tmpl = std::make_shared<Template>(tmpl.path, "fx.json",
                                           nlohmann::json{{"name", c.name}, {"transform", {{"scale", {2, 2, 2}}}}});
    // Only this case's record is being set for the spawner under test, so one that reads another
    // record would miss this parent and fail the child count.
    fx->*c.record = Record(tmpl, parent, {0, 1, 0}, 0.5f);
    // Without clearing, the line logged by an earlier splash would still be found and the silent
    // spawners would fail.
    ClearLog();
    c.spawn(*fx, {2, 3, 4});
    ASSERT_EQ(parent->childCount(), 1) << c.name;
    Transform* made = parent->GetChild(0);
    // The two splashes replace the template's scale of 2 with the size they are given, 5 or 3. The
    // other spawners keep 2.
    ExpectVec(made->localScale(), c.scale, std::string(c.name) + " scale");
    ExpectVec(made->position(), {2, 4, 4}, std::string(c.name) + " position plus offset");
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and
    // its absolute value is tested.
    EXPECT_NEAR(std::abs(glm::dot(made->rotation(), c.rotation)), 1.0f, 1e-5f) << c.name;
    EXPECT_EQ(LogContains(c.log ? c.log : "Water"), c.log != nullptr) << c.name;
    (fx->*c.record).DestroyTime = 9.0f;  // read when spawned: a later change does not move it
    RunUntil(t + 0.45f);
    EXPECT_EQ(parent->childCount(), 1) << c.name;
    RunUntil(t + 0.55f);
    EXPECT_EQ(parent->childCount(), 0) << c.name << " destroyed after its record's lifetime";
    // RunUntil takes an absolute time, so the next case measures its 0.45 and 0.55 s from here.
    t = Time::time();
  }
}

TEST_F(EffectsTest, TextUpShowsTheTemplatesOwnTextUnderTheGivenParent) {
  Transform* boat = Make("Boat")->transform();
  // The record has no parent, so the boat can only come from the call. The text passed in is
  // dropped, while the record's offset still applies: (1, 0, 5) becomes (1, 2, 5).
  fx->TextUpEffect = Record(MakeTemplate("Plus", {{{"type", "TextMesh"}, {"text", "+1"}}}), nullptr, {0, 2, 0}, 1.0f);
  fx->TextUpFullEffect = Record(MakeTemplate("Full", {{{"type", "TextMesh"}, {"text", "FULL"}}}), nullptr, {}, 1.0f);
  fx->ExecuteTextUpEffect({1, 0, 5}, "ignored", boat);
  fx->ExecuteTextUpFullEffect({1, 0, 5}, "also ignored", boat);
  ASSERT_EQ(boat->childCount(), 2);
  EXPECT_EQ(boat->GetChild(0)->gameObject()->GetComponent<TextMesh>()->text, "+1");
  ExpectVec(boat->GetChild(0)->position(), {1, 2, 5});
  EXPECT_EQ(boat->GetChild(1)->gameObject()->GetComponent<TextMesh>()->text, "FULL");
}

TEST_F(EffectsTest, AmountFormWritesDollarTextAndSkipsUnsetTemplate) {
  auto label = MakeTemplate("Cost", nlohmann::json::array(),
                            {{{"name", "Label"}, {"components", {{{"type", "TextMesh"}, {"text", "?"}}}}}});
  // The prefix is fixed and the number keeps its own sign, so -3 reads "-$ -3" and zero is still
  // written. The label sits on a child of the template, which is why the text is looked up through
  // the children.
  for (const auto& [amount, text] : {std::pair{40, "-$ 40"}, std::pair{-3, "-$ -3"}, std::pair{0, "-$ 0"}}) {
    GameObject* made = fx->ExecuterEffect(Record(label, nullptr, {}, 1.0f), {0, 0, 0}, amount);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetComponentInChildren<TextMesh>()->text, text);
  }
  // Both overloads return null for a record without a template. The second call makes its parent
  // "P" as an argument, and that one root object accounts for the + 1.
  const size_t before = scene().RootObjects().size();
  EXPECT_EQ(fx->ExecuterEffect(Effectclass{}, {0, 0, 0}, 5), nullptr);
  EXPECT_EQ(fx->ExecuterEffect(Effectclass{}, {0, 0, 0}, Make("P")->transform()), nullptr);
  EXPECT_EQ(scene().RootObjects().size(), before + 1) << "only the parent made here exists";
}

TEST_F(EffectsTest, HeartBurstsUseTheGainRecordsAnchors) {
  Transform* slider = Make("Slider")->transform();
  slider->SetPosition({-3, 7, 0});
  Transform* heart = Make("Heart")->transform();
  heart->SetPosition({5, 7, 0});
  Transform* unused = Make("OwnParent")->transform();
  fx->HeartSliderEffect = Record(MakeTemplate("Gain"), slider, {}, 1.0f);
  fx->HeartHeartEffect = Record(MakeTemplate("Gain2"), heart, {}, 1.0f);
  // The loss records name a parent that must stay empty. A loss burst takes its template and
  // offset from its own record but its anchor from the matching gain record, so (-3, 7, 0) plus
  // (0, 1, 0) gives (-3, 8, 0).
  fx->HeartMinusSliderEffect = Record(MakeTemplate("Loss"), unused, {0, 1, 0}, 1.0f);
  fx->HeartMinusHeartEffect = Record(MakeTemplate("Loss2"), unused, {}, 1.0f);

  fx->ExecuteHeartMinusSliderEffect();
  ASSERT_EQ(slider->childCount(), 1);
  EXPECT_EQ(slider->GetChild(0)->gameObject()->name(), "Loss");
  ExpectVec(slider->GetChild(0)->position(), {-3, 8, 0}, "anchor position plus the loss record's offset");
  fx->ExecuteHeartMinusHeartEffect();
  ASSERT_EQ(heart->childCount(), 1);
  EXPECT_EQ(heart->GetChild(0)->gameObject()->name(), "Loss2");
  EXPECT_EQ(unused->childCount(), 0);
}

TEST_F(EffectsTest, ConfettiCreatesNothing) {
  // The record is filled in so that an unset template cannot be the reason nothing appears.
  fx->ConfettiBlast = Record(MakeTemplate("Confetti"), nullptr, {}, 1.0f);
  const size_t before = scene().RootObjects().size();
  fx->ExecuteConfettiBlastEffect({0, 0, 0});
  Step(1);
  EXPECT_EQ(scene().RootObjects().size(), before);
}

TEST_F(EffectsTest, WinFallParticlesAreSwitchedOnNotSpawned) {
  GameObject* particles = Make("WinFall");
  particles->SetActive(false);
  fx->TextUpEffect = Record(MakeTemplate("Plus"), nullptr, {}, 1.0f);
  const size_t before = scene().RootObjects().size();
  fx->ExecuteWinEffectFallParticle();  // none named yet: nothing to switch on
  fx->WinParticleEffect = particles;
  fx->ExecuteWinEffectFallParticle();
  EXPECT_TRUE(particles->activeSelf());
  EXPECT_EQ(scene().RootObjects().size(), before);
}

// Zero and negative amounts launch nothing, and 1 to 5 launch one coin each. Among the larger
// amounts listed, multiples of ten give 10 flights and the rest 11, so 7 gives more than 10 does.
TEST_F(EffectsTest, FlightCountTable) {
  struct Case {
    int n, flights;
  };
  for (const Case c :
       {Case{-4, 0}, Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 11}, Case{7, 11}, Case{10, 10},
        Case{15, 11}, Case{20, 10}, Case{25, 11}, Case{30, 10}, Case{31, 11}, Case{40, 10}})
    EXPECT_EQ(EffectManager::FlightCount(c.n), c.flights) << "N = " << c.n;
}

class CoinFlightTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    coins = Make("CoinLayer")->transform();
    // An offset of 9 and a lifetime of 0.1 s would both show at once if coins used them. The tests
    // below expect coins to ignore both.
    fx->currencyEffect = Record(MakeTemplate("Coin", {{{"type", "AnimateItem"}}}), coins, {9, 9, 9}, 0.1f);
    // This copies the record, so it has to follow the line that fills it.
    fx->currencyEffectSingle = fx->currencyEffect;
    for (int i = 0; i < 2; ++i) {
      GameObject* text = Make("CoinText" + std::to_string(i));
      fx->tottleCoinText.push_back(text->AddComponent<UiText>());
      fx->tottleCoinText.back()->text = "120";
    }
    host = Make("Host")->AddComponent<EffectManager>();
  }
  Transform* coins = nullptr;
  EffectManager* host = nullptr;  // any behaviour can host the launching sequence
};

TEST_F(CoinFlightTest, LaunchesTheTablesFlightsInOneFrameAndLogsTarget) {
  struct Case {
    int n, flights;
  };
  for (const Case c : {Case{3, 3}, Case{7, 11}, Case{20, 10}, Case{0, 0}}) {
    ClearLog();
    // The sequence runs up to its first wait inside this call, so the coins can be counted before
    // any frame has passed.
    StartSequence(*host, fx->DiamondAnimationWithDiamondCount(c.n, {1, 1, 0}, {1, 2.5f, -3}));
    EXPECT_EQ(coins->childCount(), c.flights) << "N = " << c.n;
    for (Transform* coin : coins->children()) ExpectVec(coin->position(), {1, 1, 0}, "no offset on coins");
    // The target is logged once for each launch, also for N = 0, where no coin flies. It goes to
    // the error channel although nothing failed.
    EXPECT_EQ(LogLines(Log::Channel::Error), std::vector<std::string>{"Position : (1.00, 2.50, -3.00)"});
    RunUntil(Time::time() + 0.3f);
    EXPECT_EQ(coins->childCount(), c.flights) << "the record's 0.1 s lifetime does not apply to coins";
    // Together with the 0.3 s above this makes 1.7 s. The slowest flight takes 0.5 / 0.4 = 1.25 s
    // and the fastest 0.5 / 0.6 = 0.83 s, so all coins are still there at the first check and gone
    // at the second.
    RunUntil(Time::time() + 1.4f);
    EXPECT_EQ(coins->childCount(), 0) << "every coin is gone on arrival, not by its record's lifetime";
  }
}

TEST_F(CoinFlightTest, ArrivalPulsesCoinTextsWithoutChangingThem) {
  fx->ExecuteSingleDiamondEffect({0, 0, 0}, {0.3f, 0.2f, 50});
  // The frame limit turns a coin that never arrives into a failed assertion instead of an endless
  // loop.
  int frames = 0;
  while (coins->childCount() > 0 && frames++ < 200) Step(1);
  ASSERT_EQ(coins->childCount(), 0);
  // The arrival frame set the pulse; it has at most 0.05 s to settle back.
  RunUntil(Time::time() + 0.1f);
  for (const auto& text : fx->tottleCoinText) {
    ExpectVec(text->transform()->localScale(), {1, 1, 1});
    EXPECT_EQ(text->text, "120");
  }
}

TEST_F(CoinFlightTest, PulseStartsAtOnePointTwoAndSettlesBack) {
  fx->DiamondCallback(3);
  for (const auto& text : fx->tottleCoinText) ExpectVec(text->transform()->localScale(), glm::vec3(1.2f));
  // One default step must be shorter than the pulse's 0.05 s, or the scale would already be back
  // at 1 here.
  Step(1);
  const float mid = fx->tottleCoinText[0]->transform()->localScale().x;
  EXPECT_LT(mid, 1.2f);
  EXPECT_GT(mid, 1.0f);
  RunUntil(Time::time() + 0.06f);
  ExpectVec(fx->tottleCoinText[1]->transform()->localScale(), {1, 1, 1});
}

// Flying items.
class AnimateItemTest : public testing_support::GameFixture {
 protected:
  struct Draws {
    float rx, ry, r3, speed;
  };
  // The draws a flight will make after Random::Seed(seed).
  static Draws Predict(uint64_t seed) {
    // The four ranges must be drawn in the same order as the flight draws them, r3 included even
    // though its value has no effect on the path. Seeding again at the end rewinds the generator,
    // so nothing else may draw between Predict and the start of the flight.
    Random::Seed(seed);
    Draws d{};
    d.rx = Random::Range(-0.1f, 0.1f);
    d.ry = Random::Range(-0.1f, 0.1f);
    d.r3 = Random::Range(-1.0f, 0.5f);
    d.speed = Random::Range(0.4f, 0.6f);
    Random::Seed(seed);
    return d;
  }
  GameObject* NewItem() {
    // Each item gets a new layer at the origin as its parent, since flights move the local
    // position.
    GameObject* item = Make("Item", Make("Layer")->transform());
    item->AddComponent<AnimateItem>();
    return item;
  }
};

TEST_F(AnimateItemTest, PathCurveHopsHoldsAndArrives) {
  // The keys lie at 0, 0.1, 0.2 and 0.4 with values 2, 2.1, 2.1 and 4, and times outside them
  // clamp to the end values. Segments ease in and out: t = 0.25 is a quarter of the last one, and
  // 3 * 0.25^2 - 2 * 0.25^3 = 0.15625 of the 1.9 rise.
  const AnimationCurve c = AnimateItem::MakeCurve(2.0f, 0.1f, 4.0f);
  struct Case {
    float t, value;
  };
  for (const Case k :
       {Case{-1.0f, 2.0f}, Case{0.0f, 2.0f}, Case{0.05f, 2.05f}, Case{0.1f, 2.1f}, Case{0.15f, 2.1f}, Case{0.2f, 2.1f},
        Case{0.25f, 2.1f + 1.9f * 0.15625f}, Case{0.3f, 3.05f}, Case{0.4f, 4.0f}, Case{0.5f, 4.0f}, Case{9.0f, 4.0f}})
    EXPECT_NEAR(c.Evaluate(k.t), k.value, 1e-5f) << "t = " << k.t;

  AnimationCurve y = AnimateItem::MakeCurve(0.0f, -0.05f, 1.0f);
  // MakeCurve already has a key at 0.2, so this one is refused and -0.9 is lost. Halfway to the
  // target at 0.3 the value is therefore -0.05 + 1.05 / 2 = 0.475.
  y.AddKey(0.2f, -0.9f);
  EXPECT_EQ(y.length(), 4) << "a key at an existing time is not added";
  EXPECT_NEAR(y.Evaluate(0.2f), -0.05f, 1e-6f);
  EXPECT_NEAR(y.Evaluate(0.3f), 0.475f, 1e-5f);
}

TEST_F(AnimateItemTest, FlightLengthFollowsSpeedAndItemRestsOnTarget) {
  for (uint64_t seed : {3u, 11u, 29u}) {
    GameObject* item = NewItem();
    // The item is destroyed during the test and a plain pointer could not tell, so the Ref is what
    // gets asked.
    const Ref<GameObject> alive(item);
    const Draws d = Predict(seed);
    int arrivals = 0;
    const float t0 = Time::time();
    auto* flight = item->GetComponent<AnimateItem>();
    StartSequence(*flight, flight->StartAnimateIngredient(glm::vec2(0.5f, -0.25f), [&] { ++arrivals; }));
    // Curve time is elapsed time multiplied by the drawn speed. At speed 0.5 the item is on target
    // after 0.8 s and destroyed after 1 s, resting in between. The margins of 0.03 and 0.05 s are
    // wider than one 0.02 s frame.
    RunUntil(t0 + 0.4f / d.speed + 0.03f, 0.02f);
    ExpectVec(item->transform()->localPosition(), {0.5f, -0.25f, 0}, "on target from curve time 0.4");
    EXPECT_EQ(arrivals, 0);
    RunUntil(t0 + 0.5f / d.speed - 0.03f, 0.02f);
    EXPECT_TRUE(alive) << "speed " << d.speed;
    RunUntil(t0 + 0.5f / d.speed + 0.05f, 0.02f);
    EXPECT_FALSE(alive) << "speed " << d.speed;
    EXPECT_EQ(arrivals, 1);
    EXPECT_GE(d.speed, 0.4f);
    EXPECT_LE(d.speed, 0.6f);
  }
}

TEST_F(AnimateItemTest, SameTargetHopsAtMostPointOneAndReturns) {
  GameObject* item = NewItem();
  item->transform()->SetLocalPosition({1, 1, 0});
  const Draws d = Predict(5);
  auto* flight = item->GetComponent<AnimateItem>();
  StartSequence(*flight, flight->StartAnimateIngredient(glm::vec2(1, 1), nullptr));
  const float t0 = Time::time();
  // Curve time 0.15 lies in the hold between 0.1 and 0.2, where the item stands exactly at its
  // start plus the rx and ry draws. By 0.45 it has passed the last key and is back.
  RunUntil(t0 + 0.15f / d.speed, 0.02f);
  const glm::vec3 p = item->transform()->localPosition();
  EXPECT_NEAR(p.x, 1 + d.rx, 1e-4f);
  EXPECT_NEAR(p.y, 1 + d.ry, 1e-4f) << "the r3 draw does not move the hold point";
  EXPECT_LE(std::abs(p.x - 1), 0.1f);
  RunUntil(t0 + 0.45f / d.speed, 0.02f);
  ExpectVec(item->transform()->localPosition(), {1, 1, 0});
}

TEST_F(AnimateItemTest, LocalZForcedToZeroAndScaleShrinksEveryStep) {
  GameObject* item = NewItem();
  item->transform()->SetLocalPosition({0, 0, 7});
  item->transform()->SetLocalScale({2, 2, 2});
  auto* flight = item->GetComponent<AnimateItem>();
  // The first shrink happens as the sequence starts and uses the current frame's delta time, so a
  // 0.02 s frame has to come before it.
  Step(1, 0.02f);
  const float dt = Time::deltaTime();
  StartSequence(*flight, flight->StartAnimateIngredient(glm::vec2(3, 3), nullptr));
  EXPECT_FLOAT_EQ(item->transform()->localPosition().z, 0.0f);
  // Each step takes off half the delta time as a share: 2 * (1 - 0.5 * 0.02) = 1.98, then 1.9602,
  // and so on by 0.99. The shrinking compounds rather than being linear.
  float expected = 2.0f * (1.0f - 0.5f * dt);
  EXPECT_NEAR(item->transform()->localScale().x, expected, 1e-5f) << "first step at once";
  for (int i = 0; i < 5; ++i) {
    Step(1, 0.02f);
    expected *= 0.99f;
    EXPECT_NEAR(item->transform()->localScale().x, expected, 1e-4f) << "step " << i;
    EXPECT_FLOAT_EQ(item->transform()->localPosition().z, 0.0f);
  }
}

TEST_F(AnimateItemTest, NoCallbackStillDestroys) {
  GameObject* item = NewItem();
  const Ref<GameObject> alive(item);
  auto* flight = item->GetComponent<AnimateItem>();
  StartSequence(*flight, flight->StartAnimateIngredient(glm::vec2(0, 0), nullptr));
  // The slowest possible flight lasts 1.25 s, so 1.4 s is enough whatever speed is drawn.
  RunUntil(Time::time() + 1.4f);
  EXPECT_FALSE(alive);
}

TEST_F(AnimateItemTest, InitAnimationMakesAScreenSpriteOnTheObject) {
  GameObject* anchor = Make("CoinIcon");
  anchor->transform()->SetPosition({4, 5, 0});
  GameObject* item = NewItem();
  auto* flight = item->GetComponent<AnimateItem>();
  int arrivals = 0;
  auto sprite = Sprite::Badge({1, 0.8f, 0, 1}, Sprite::Shape::Circle);
  // InitAnimation starts the flight itself, without StartSequence. The renderer must be read
  // before the clock moves on, because the item and its components are destroyed on arrival.
  flight->InitAnimation(
      anchor, glm::vec2(0, 0), glm::vec2(0.5f, 0.5f), [&] { ++arrivals; }, sprite);
  auto* renderer = item->GetComponent<SpriteRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->sprite, sprite);
  EXPECT_EQ(renderer->sortingLayerName, "UI");
  EXPECT_EQ(renderer->sortingOrder, 10);
  EXPECT_FLOAT_EQ(item->transform()->localScale().z, 0.0f);
  RunUntil(Time::time() + 1.4f);
  EXPECT_EQ(arrivals, 1);
}

// Haptics.
class HapticsTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto rec = std::make_unique<RecordingHaptics>();
    // These addresses are taken before the recorder is handed over. Moving the unique_ptr passes
    // on ownership without moving the object, so they stay valid as long as the services keep this
    // backend.
    played = &rec->played;
    requests = &rec->requests;
    engine().services().SetHaptics(std::move(rec));
    haptics = Make("Haptics")->AddComponent<HapticManager>();
  }
  std::vector<Haptics::Pattern>* played = nullptr;
  std::vector<Haptics::Request>* requests = nullptr;
  HapticManager* haptics = nullptr;
};

TEST_F(HapticsTest, EachOperationPlaysItsPatternEveryCall) {
  using P = Haptics::Pattern;
  haptics->SoftHapticCalled();
  // The repeated call must be recorded as well: equal patterns in a row are neither merged nor
  // held back.
  haptics->SoftHapticCalled();
  haptics->MediumHapticCalled();
  haptics->HeavyHapticCalled();
  haptics->NotificationSucessHaptic();
  EXPECT_EQ(*played, (std::vector<P>{P::SoftImpact, P::SoftImpact, P::MediumImpact, P::HeavyImpact, P::Success}));
  EXPECT_EQ(HapticManager::Instance(), haptics);
  for (const auto& r : *requests) {  // the same fixed settings on every call
    EXPECT_FALSE(r.fallBackToVibrate);
    EXPECT_TRUE(r.rumbleControllers);
    EXPECT_EQ(r.controller, -1);
    EXPECT_EQ(r.host, haptics);
  }
}

TEST_F(HapticsTest, SilentWhileSwitchedOff) {
  // The setting is looked up on each call, so changing it takes effect on the same manager without
  // making it again.
  Prefs::SetInt("isHapticOn", 0);
  haptics->SoftHapticCalled();
  haptics->MediumHapticCalled();
  haptics->HeavyHapticCalled();
  haptics->NotificationSucessHaptic();
  EXPECT_TRUE(played->empty());
  Prefs::SetInt("isHapticOn", 1);
  haptics->SoftHapticCalled();
  EXPECT_EQ(played->size(), 1u);
}

class ColorSwitcherTest : public testing_support::GameFixture {};

TEST_F(ColorSwitcherTest, KnownChoicesWhitenUnknownLeavesAlone) {
  struct Case {
    int choice;
    glm::vec4 expected;
  };
  const glm::vec4 red{1, 0, 0, 1};
  // Starting from red makes both outcomes visible: choices 0, 1 and 2 turn the particles white,
  // while 7, which is none of the known ones, leaves them red.
  for (const Case c : {Case{0, glm::vec4(1)}, Case{1, glm::vec4(1)}, Case{2, glm::vec4(1)}, Case{7, red}}) {
    GameObject* obj = Make("Fx");
    auto* particles = obj->AddComponent<ParticleSystem>();
    particles->startColor = red;
    auto* sw = obj->AddComponent<ColorSwitcherProperties>();
    sw->myColor = static_cast<ObjectColor>(c.choice);
    sw->myParticle = particles;
    Step(1);
    EXPECT_EQ(particles->startColor, c.expected) << "choice " << c.choice;
  }
}

}  // namespace
