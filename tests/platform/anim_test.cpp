// Keyframed curves, clips, animation state machines and the camera director.
#include "platform/anim/Anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <glm/gtx/string_cast.hpp>
#include <string>

#include "platform/anim/AnimModule.h"
#include "platform/io/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/ui/CanvasGroup.h"
#include "support/EngineFixture.h"

namespace {

using engine::AnimationCurve;
using engine::Animator;
using engine::AnimModule;
using engine::CameraDirector;
using engine::Keyframe;
using engine::LoopTime;
using testing_support::EngineFixture;
using testing_support::TempDir;

// ---- Curves ----------------------------------------------------------------------------------

TEST(AnimationCurveTest, EvaluatesSmoothstepBetweenKeysAndHoldsTheEnds) {
  const AnimationCurve curve{{3.0f, -2.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}};  // given out of order
  struct Case {
    float t, expected;
  } cases[] = {
      {-1.0f, 0.0f},   {0.0f, 0.0f},  {0.25f, 1.5625f},  // u = 0.25: 3u² − 2u³ = 0.15625
      {0.5f, 5.0f},    {1.0f, 10.0f}, {2.0f, 4.0f},      // halfway from 10 to −2
      {2.5f, -0.125f}, {3.0f, -2.0f}, {9.0f, -2.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5f) << "t = " << c.t;
  EXPECT_EQ(curve.length(), 3);
  EXPECT_FLOAT_EQ(curve.keys().front().time, 0.0f);
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
  EXPECT_FLOAT_EQ((AnimationCurve{{2.0f, 7.0f}}.Evaluate(-5.0f)), 7.0f);
}

// A looping clip's time is exactly the remainder std::fmod gives, at cycle ends and far into a run.
TEST(AnimationCurveTest, LoopTimeIsTheExactRemainder) {
  const float lengths[] = {1.0f, 0.1f, 1.0f / 3.0f, 0.8333333f, 2.5f, 7.0f};
  for (const float length : lengths) {
    for (int cycle : {0, 1, 2, 3, 10, 999, 123456}) {
      const float end = static_cast<float>(cycle) * length;
      for (const float time : {end, std::nextafter(end, 0.0f), std::nextafter(end, 1e9f), end + length * 0.37f})
        EXPECT_EQ(LoopTime(time, length), std::fmod(time, length)) << time << " in " << length;
    }
    for (float time = 0.0f; time < 600.0f; time += 0.0166667f)
      ASSERT_EQ(LoopTime(time, length), std::fmod(time, length)) << time << " in " << length;
  }
  EXPECT_EQ(LoopTime(-1.5f, 1.0f), std::fmod(-1.5f, 1.0f)) << "outside a clip's times it is std::fmod itself";
}

TEST(AnimationCurveTest, AddKeyAtAnExistingTimeLeavesTheCurveUnchanged) {
  // The flying-item path: four keys, then a key at 0.2 that must not replace the hold.
  const float y0 = 1.0f, ry = 0.05f, target = 4.0f;
  AnimationCurve y{{0.0f, y0}, {0.1f, y0 + ry}, {0.2f, y0 + ry}, {0.4f, target}};
  const float before = y.Evaluate(0.3f);
  EXPECT_EQ(y.AddKey(0.2f, y0 - 0.7f), -1);
  EXPECT_EQ(y.length(), 4);
  EXPECT_FLOAT_EQ(y.Evaluate(0.2f), y0 + ry);
  EXPECT_FLOAT_EQ(y.Evaluate(0.3f), before);

  EXPECT_EQ(y.AddKey(0.3f, 9.0f), 3);  // a new time is inserted in order
  EXPECT_EQ(y.length(), 5);
  EXPECT_FLOAT_EQ(y.Evaluate(0.3f), 9.0f);
  EXPECT_FLOAT_EQ(y.keys()[4].time, 0.4f);
}

TEST(AnimationCurveTest, TangentsShapeTheSegment) {
  // Slopes of 1 at both ends of a 0→1 segment over one second give a straight line.
  const AnimationCurve line{Keyframe{0.0f, 0.0f, 0.0f, 1.0f}, Keyframe{1.0f, 1.0f, 1.0f, 0.0f}};
  for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) EXPECT_NEAR(line.Evaluate(t), t, 1e-5f);
}

// ---- State machines --------------------------------------------------------------------------

// An assets folder shared by this file's tests.
const std::filesystem::path& Assets() {
  static TempDir dir;
  static bool written = false;
  if (!written) {
    written = true;
    dir.Write("anim/Runner.json", R"({
      "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Fall", "type": "bool"}],
      "defaultState": "Idle",
      "states": [
        {"name": "Idle", "clip": {"length": 1, "loop": true,
                                  "curves": [{"property": "position.x", "keys": [[0, 0], [1, 0]]}]}},
        {"name": "Run", "clip": "anim/clips/Run"},
        {"name": "Fallen", "clip": {"length": 1, "curves": [{"property": "position.y", "keys": [[0, -5]]}]}}
      ],
      "transitions": [
        {"from": "Idle", "to": "Run", "conditions": [{"param": "Go"}], "duration": 0.25},
        {"from": "Any", "to": "Fallen", "conditions": [{"param": "Fall", "value": true}], "duration": 0.5},
        {"from": "Fallen", "to": "Idle", "conditions": [{"param": "Fall", "value": false}]}
      ]})");
    dir.Write("anim/clips/Run.json",
              R"({"length": 2, "curves": [{"property": "position.x", "keys": [[0, 10], [2, 30]]}]})");
    dir.Write("anim/Screen.json", R"({
      "states": [{"name": "Hidden", "length": 0},
                 {"name": "Show", "clip": {"curves": [
                    {"property": "scale", "keys": [[0, [0.5, 0.5, 1]], [0.5, [1, 1, 1]]]},
                    {"path": "Panel", "property": "alpha", "keys": [[0, 0], [0.5, 1]]},
                    {"path": "Panel/Badge", "property": "active", "keys": [[0, false], [0.25, true]]},
                    {"path": "Panel", "property": "rotation.z", "keys": [[0, 90], [0.5, 0]]}]}}]})");
    dir.Write("anim/Bob.json", R"({
      "defaultState": "Bob",
      "states": [
        {"name": "Bob", "clip": {"length": 1, "loop": true, "curves": [
           {"property": "position.y", "keys": [[0, 0], [0.5, 1], [1, 0]]},
           {"property": "rotation.z", "keys": [[0, -10], [0.5, 10], [1, -10]]},
           {"path": "Arm", "property": "rotation.y", "keys": [[0, 0], [1, 360]]}]}},
        {"name": "Tilt", "clip": {"length": 1, "curves": [{"property": "rotation.x", "keys": [[0, 0], [1, 40]]}]}}
      ]})");
    dir.Write("anim/Director.json", R"({
      "parameters": [{"name": "Home", "type": "trigger"}, {"name": "Finish", "type": "trigger"},
                     {"name": "Fall", "type": "bool"}],
      "defaultState": "Walk",
      "states": [
        {"name": "Walk", "length": 2, "shot": {"offset": [0, 5, -10], "lookAt": [0, 0, 0], "fieldOfView": 60}},
        {"name": "Play", "length": 2, "shot": {"offset": [0, 10, -20], "lookAt": [0, 0, 10], "fieldOfView": 40}},
        {"name": "CountDown", "length": 1, "shot": {"offset": [5, 5, 0], "fieldOfView": 50}},
        {"name": "Win", "length": 1, "shot": {"offset": [0, 2, 6], "fieldOfView": 35}}
      ],
      "transitions": [{"from": "Any", "to": "Play", "conditions": [{"param": "Home"}], "duration": 0.5}]})");
  }
  return dir.path();
}

class AnimTest : public EngineFixture {
 protected:
  AnimTest() : EngineFixture(Assets()) {}
  void SetUp() override {
    EngineFixture::SetUp();
    engine::RegisterAnimComponents();
  }
  Animator* MakeAnimator(const std::string& controller, engine::GameObject* obj = nullptr) {
    if (!obj) obj = Make("Animated");
    auto* a = obj->AddComponent<Animator>();
    a->controller = engine::AnimatorController::Load(controller);
    return a;
  }
  static float X(const Animator* a) { return a->transform()->localPosition().x; }
};

TEST_F(AnimTest, TriggerStartsATimedCrossFadeAndIsUsedUp) {
  Animator* a = MakeAnimator("anim/Runner");
  Step(1, 0.1f);
  EXPECT_EQ(a->currentStateName(), "Idle");

  a->SetTrigger("Go");
  Step(1, 0.1f);
  EXPECT_EQ(a->currentStateName(), "Run");
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_EQ(a->previousStateName(), "Idle");
  EXPECT_NEAR(X(a), 0.0f, 1e-4f);  // the fade starts from the outgoing pose

  // 0.25 of Run's 2 s = a 0.5 s fade. Halfway: half of Idle (0) and half of Run at 0.25 s.
  Step(5, 0.05f);
  EXPECT_NEAR(X(a), 0.5f * (10.0f + 20.0f * 0.04296875f), 1e-3f);
  Step(6, 0.05f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_NEAR(a->normalizedTime(), 0.275f, 1e-4f);

  // The trigger went with the transition: back in Idle, nothing moves on by itself.
  a->Play("Idle");
  Step(3, 0.1f);
  EXPECT_EQ(a->currentStateName(), "Idle");
}

TEST_F(AnimTest, BoolFadesFromAnyStateOnceAndBack) {
  Animator* a = MakeAnimator("anim/Runner");
  a->SetBool("Fall", true);
  EXPECT_TRUE(a->GetBool("Fall"));
  Step(1, 0.1f);
  EXPECT_EQ(a->currentStateName(), "Fallen");
  EXPECT_TRUE(a->IsInTransition());
  Step(4, 0.1f);  // 0.5 × 1 s fade: 0.4 s in
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_NEAR(a->transform()->localPosition().y, -5.0f * 0.8f, 1e-3f);  // from the pre-fade y of 0
  Step(2, 0.1f);
  EXPECT_FALSE(a->IsInTransition());

  // Still true: the any-state transition must not restart the state it already plays.
  Step(10, 0.1f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_NEAR(a->normalizedTime(), 1.6f, 1e-3f);
  EXPECT_FLOAT_EQ(a->transform()->localPosition().y, -5.0f);

  a->SetBool("Fall", false);
  Step(1, 0.1f);
  EXPECT_EQ(a->currentStateName(), "Idle");
  EXPECT_FALSE(a->IsInTransition());  // duration 0: a cut
}

TEST_F(AnimTest, PlayStartsFromANormalisedTime) {
  Animator* a = MakeAnimator("anim/Runner");
  a->Play("Run", 0, 0.5f);
  EXPECT_EQ(a->currentStateName(), "Run");
  Step(1, 0.1f);
  EXPECT_NEAR(a->normalizedTime(), 0.55f, 1e-4f);
  EXPECT_NEAR(X(a), 10.0f + 20.0f * 0.57475f, 1e-3f);

  a->Play("Run", 0, -1.0f);  // negative: from the start
  Step(1, 0.1f);
  EXPECT_NEAR(a->normalizedTime(), 0.05f, 1e-4f);

  // A clip that does not loop holds its last frame.
  Step(30, 0.1f);
  EXPECT_FLOAT_EQ(X(a), 30.0f);

  // Unknown states and layers change nothing and say so once.
  a->Play("Nope");
  a->Play("Run", 2, 0.0f);
  EXPECT_EQ(a->currentStateName(), "Run");
  EXPECT_TRUE(LogContains("no state \"Nope\""));
  EXPECT_TRUE(LogContains("no layer 2"));
}

TEST_F(AnimTest, StopPlaybackAndDisablingFreezeTheMachine) {
  Animator* a = MakeAnimator("anim/Runner");
  a->Play("Run");
  Step(5, 0.1f);
  const float t = a->normalizedTime();

  a->StopPlayback();
  a->transform()->SetLocalPosition({-1.0f, 0.0f, 0.0f});  // nothing writes over code while stopped
  a->SetBool("Fall", true);
  Step(5, 0.1f);
  EXPECT_TRUE(a->stopped());
  EXPECT_EQ(a->currentStateName(), "Run");
  EXPECT_FLOAT_EQ(a->normalizedTime(), t);
  EXPECT_FLOAT_EQ(X(a), -1.0f);
  a->SetBool("Fall", false);

  a->Play("Run", 0, 0.0f);
  Step(2, 0.1f);
  EXPECT_NEAR(a->normalizedTime(), 0.1f, 1e-4f);
  EXPECT_GT(X(a), 10.0f);

  // Disabled: time stands still; enabled again it goes on from there (no reset).
  a->SetEnabled(false);
  Step(5, 0.1f);
  EXPECT_NEAR(a->normalizedTime(), 0.1f, 1e-4f);
  a->SetEnabled(true);
  Step(1, 0.1f);
  EXPECT_NEAR(a->normalizedTime(), 0.15f, 1e-4f);

  // Switched off with its object it leaves the list looked at every frame, and comes back to it
  // when switched on, going on from where it stood.
  const AnimModule& module = scene().Module<AnimModule>();
  const size_t listed = module.count();
  a->gameObject()->SetActive(false);
  Step(3, 0.1f);
  EXPECT_EQ(module.count(), listed - 1);
  a->gameObject()->SetActive(true);
  Step(1, 0.1f);
  EXPECT_EQ(module.count(), listed);
  EXPECT_NEAR(a->normalizedTime(), 0.2f, 1e-4f);
}

TEST_F(AnimTest, ClipWritesScaleAlphaRotationAndActivation) {
  auto* root = Make("Screen");
  auto* panel = Make("Panel", root->transform());
  auto* group = panel->AddComponent<engine::CanvasGroup>();
  auto* badge = Make("Badge", panel->transform());
  badge->SetActive(false);
  Animator* a = MakeAnimator("anim/Screen", root);
  EXPECT_EQ(a->currentStateName(), "Hidden");

  a->Play("Show");
  Step(1, 0.125f);  // u = 0.25 → 0.15625
  EXPECT_NEAR(root->transform()->localScale().x, 0.5f + 0.5f * 0.15625f, 1e-4f);
  EXPECT_FLOAT_EQ(root->transform()->localScale().z, 1.0f);
  EXPECT_NEAR(group->alpha, 0.15625f, 1e-4f);
  EXPECT_FALSE(badge->activeSelf());
  Step(1, 0.125f);  // 0.25 s: the badge's key
  EXPECT_TRUE(badge->activeSelf());
  EXPECT_NEAR(group->alpha, 0.5f, 1e-4f);
  EXPECT_NEAR(panel->transform()->localEulerAngles().z, 45.0f, 1e-2f);
  Step(4, 0.125f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
  EXPECT_FLOAT_EQ(root->transform()->localScale().y, 1.0f);

  // Back to the first key: the badge steps off again.
  a->Play("Show");
  Step(1, 0.1f);
  EXPECT_FALSE(badge->activeSelf());
}

// The animator remembers the rotation it last wrote; turns made by code in between must still
// be seen: the axes the clip leaves alone keep them, the animated axis is taken back, and a
// finished clip goes on holding its last pose.
TEST_F(AnimTest, RotationClipKeepsOtherAxesAsCodeSetsThemAndHoldsItsOwn) {
  auto* root = Make("Screen");
  auto* panel = Make("Panel", root->transform());
  panel->AddComponent<engine::CanvasGroup>();
  Make("Badge", panel->transform());
  Animator* a = MakeAnimator("anim/Screen", root);
  engine::Transform* t = panel->transform();
  auto near = [](glm::vec3 got, glm::vec3 want) {
    return glm::all(glm::lessThan(glm::abs(got - want), glm::vec3(1e-2f)));
  };

  a->Play("Show");
  Step(2, 0.125f);  // halfway through the turn: z 45
  EXPECT_TRUE(near(t->localEulerAngles(), {0, 0, 45})) << glm::to_string(t->localEulerAngles());

  t->SetLocalEulerAngles({30, 0, 45});  // code tilts the panel mid-clip
  Step(1, 0.125f);                      // u = 0.75 → 0.84375 of the way to 0
  EXPECT_TRUE(near(t->localEulerAngles(), {30, 0, 90 * 0.15625f})) << glm::to_string(t->localEulerAngles());

  Step(4, 0.125f);  // the clip is over: z rests at 0
  EXPECT_TRUE(near(t->localEulerAngles(), {30, 0, 0})) << glm::to_string(t->localEulerAngles());
  t->SetLocalEulerAngles({30, 20, 0});  // after the end, code turns an axis the clip leaves alone
  Step(1, 0.125f);
  EXPECT_TRUE(near(t->localEulerAngles(), {30, 20, 0})) << glm::to_string(t->localEulerAngles());
  t->SetLocalEulerAngles({30, 20, 60});  // and then the clip's own axis, which it takes back
  Step(1, 0.125f);
  EXPECT_TRUE(near(t->localEulerAngles(), {30, 20, 0})) << glm::to_string(t->localEulerAngles());
}

TEST_F(AnimTest, BrokenControllersAreRefusedNamingFileAndField) {
  struct Case {
    const char* name;
    const char* text;
    const char* pointer;
  } cases[] = {
      {"BadTarget", R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "hasExitTime": true}]})",
       "/transitions/0/to"},
      {"BadParam", R"({"states": [{"name": "A"}, {"name": "B"}],
                     "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "Go"}]}]})",
       "/transitions/0/conditions/0/param"},
      {"NoCondition", R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
       "/transitions/0"},
      {"BoolNoValue", R"({"parameters": [{"name": "F", "type": "bool"}], "states": [{"name": "A"}],
                        "transitions": [{"from": "Any", "to": "A", "conditions": [{"param": "F"}]}]})",
       "/transitions/0/conditions/0/value"},
      {"BadProperty", R"({"states": [{"name": "A", "clip": {"curves": [{"property": "colour", "keys": []}]}}]})",
       "/states/0/clip/curves/0/property"},
      {"TwoKeys",
       R"({"states": [{"name": "A", "clip": {"curves": [{"property": "alpha", "keys": [[0, 1], [0, 2]]}]}}]})",
       "/states/0/clip/curves/0/keys/1/0"},
      {"Typo", R"({"states": [{"name": "A", "sped": 2}]})", "/states/0/sped"},
      {"NoStates", R"({"states": []})", "/states"},
  };
  std::filesystem::create_directories(Assets() / "anim/broken");
  for (const Case& c : cases) {
    const std::string path = std::string("anim/broken/") + c.name;
    std::ofstream(Assets() / (path + ".json"), std::ios::trunc) << c.text;
    try {
      engine::AnimatorController::Load(path);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const engine::DataError& e) {
      EXPECT_EQ(e.file(), "assets/" + path + ".json") << c.name;
      EXPECT_EQ(e.pointer(), c.pointer) << c.name << ": " << e.what();
    }
  }
}

TEST_F(AnimTest, SceneDataNamingAMissingControllerIsRefused) {
  const engine::json object = engine::json::parse(R"({"name": "Cart", "components": [
      {"type": "Animator", "controller": "anim/DoesNotExist"}]})");
  try {
    engine::CheckObjectData(object, "scenes/Test.json");
    ADD_FAILURE() << "accepted";
  } catch (const engine::DataError& e) {
    const std::string what = e.what();
    EXPECT_EQ(e.file(), "scenes/Test.json");
    EXPECT_EQ(e.pointer(), "/components/0/controller");
    EXPECT_NE(what.find("assets/anim/DoesNotExist.json"), std::string::npos) << what;
  }
}

// ---- Owed poses ------------------------------------------------------------------------------

// Hears every change of a transform (or of one above it), as physics does.
struct ChangeCounter : engine::Transform::ChangeListener {
  int heard = 0;
  void TransformChanged() override { ++heard; }
};

// A cart bobbing with an arm below it and a hand below that, driven by anim/Bob.
struct Rig {
  engine::GameObject* cart;
  engine::Transform* arm;
  engine::Transform* hand;
  Animator* animator;
};

// Bones nothing physical hangs from are posed only when read or written; whatever code does in
// between, they must read exactly as the twin whose bones physics hears (posed at every step).
TEST_F(AnimTest, AnOwedPoseReadsAsTheWrittenOne) {
  auto makeRig = [this](const char* name) {
    auto* cart = Make(name);
    auto* arm = Make("Arm", cart->transform());
    auto* hand = Make("Hand", arm->transform());
    hand->transform()->SetLocalPosition({0.0f, 0.0f, 2.0f});
    return Rig{cart, arm->transform(), hand->transform(), MakeAnimator("anim/Bob", cart)};
  };
  const Rig owed = makeRig("Owed"), posed = makeRig("Posed");
  ChangeCounter physics;
  posed.hand->AddChangeListener(physics);
  auto same = [](glm::vec3 a, glm::vec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-5f))); };
  auto expectSame = [&](const char* after) {
    // The hand's world pose first: the walk up meets the owed bones.
    EXPECT_TRUE(same(owed.hand->position(), posed.hand->position())) << after;
    EXPECT_TRUE(same(owed.hand->eulerAngles(), posed.hand->eulerAngles())) << after;
    EXPECT_TRUE(same(owed.cart->transform()->localPosition(), posed.cart->transform()->localPosition())) << after;
    EXPECT_TRUE(same(owed.cart->transform()->localEulerAngles(), posed.cart->transform()->localEulerAngles())) << after;
    EXPECT_TRUE(same(owed.arm->localEulerAngles(), posed.arm->localEulerAngles())) << after;
  };
  struct Case {
    const char* what;
    std::function<void(const Rig&)> act;  // done to both rigs
    int steps;                            // then frames of 0.05 s
  } cases[] = {
      {"steps", nullptr, 7},
      {"code tilts the cart between steps",
       [](const Rig& r) {
         r.cart->transform()->SetLocalEulerAngles({30, 0, 0});
       },
       0},
      {"a step after the tilt", nullptr, 1},
      {"code moves the arm in world space",
       [](const Rig& r) { r.arm->SetPosition(r.arm->position() + glm::vec3(1, 0, 0)); }, 3},
      {"another state played before any step", [](const Rig& r) { r.animator->Play("Tilt"); }, 0},
      {"a step of the new state", nullptr, 2},
      {"back to bobbing, then steps", [](const Rig& r) { r.animator->Play("Bob", 0, 0.25f); }, 4},
      {"the hand moved to another parent", [](const Rig& r) { r.hand->SetParent(r.cart->transform()); }, 0},
      {"steps with the hand moved", nullptr, 4},
  };
  for (const Case& c : cases) {
    if (c.act) {
      c.act(owed);
      c.act(posed);
    }
    if (c.steps > 0) Step(c.steps, 0.05f);
    expectSame(c.what);
  }
  posed.hand->RemoveChangeListener(physics);
}

// A controller replaced while its pose is owed (its last holder gone): the bones read the pose it
// gave at the last step, as the twin posed at every step does.
TEST_F(AnimTest, AnOwedPoseOutlivesItsControllerBeingReplaced) {
  auto rig = [this](const char* name) {
    auto* cart = Make(name);
    Make("Arm", cart->transform());
    Animator* a = MakeAnimator("anim/Runner", cart);
    a->controller = std::make_shared<engine::AnimatorController>(*engine::AnimatorController::Load("anim/Bob"));
    return a;
  };
  Animator* owed = rig("Owed");
  Animator* posed = rig("Posed");
  ChangeCounter physics;
  posed->transform()->AddChangeListener(physics);
  Step(3, 0.1f);
  owed->controller = engine::AnimatorController::Load("anim/Runner");
  posed->controller = engine::AnimatorController::Load("anim/Runner");
  Step(1, 0.1f);  // each machine starts over with Runner, writing what Bob owed first
  EXPECT_EQ(owed->currentStateName(), "Idle");
  const glm::vec3 a = owed->transform()->localEulerAngles(), b = posed->transform()->localEulerAngles();
  EXPECT_LT(glm::length(a - b), 1e-4f) << glm::to_string(a) << " vs " << glm::to_string(b);
  EXPECT_GT(b.z, 0.0f) << "Bob's roll stays, as Runner does not turn the cart";
  posed->transform()->RemoveChangeListener(physics);
}

// Physics must hear a bone move at the step that moves it, never later as a read writes the pose.
TEST_F(AnimTest, BonesPhysicsHearsArePosedAtTheStepAndAListenerHearsOnlyLaterMoves) {
  auto* cart = Make("Cart");
  auto* arm = Make("Arm", cart->transform());
  MakeAnimator("anim/Bob", cart);
  ChangeCounter early;
  arm->transform()->AddChangeListener(early);
  Step(1, 0.1f);
  EXPECT_GT(early.heard, 0) << "a bone above a listener is written during the step";
  arm->transform()->RemoveChangeListener(early);

  auto* other = Make("Other");
  auto* otherArm = Make("Arm", other->transform());
  MakeAnimator("anim/Bob", other);
  Step(1, 0.1f);  // nothing listens: the pose is owed
  ChangeCounter late;
  otherArm->transform()->AddChangeListener(late);
  (void)otherArm->transform()->position();
  EXPECT_EQ(late.heard, 0) << "the pose owed from before the listener came is no change it hears";
  Step(1, 0.1f);
  EXPECT_GT(late.heard, 0);
  otherArm->transform()->RemoveChangeListener(late);
}

// ---- Camera director -------------------------------------------------------------------------

TEST_F(AnimTest, DirectorBlendsShotsWhileFollowingTheTarget) {
  auto* cart = Make("Cart");
  cart->transform()->SetPosition({0.0f, 0.0f, 100.0f});
  auto* cam = Make("Camera");
  auto* lens = cam->AddComponent<engine::Camera>();
  auto* d = cam->AddComponent<CameraDirector>();
  d->controller = engine::AnimatorController::Load("anim/Director");
  d->SetTarget(cart->transform());

  Step(1, 0.1f);
  EXPECT_EQ(d->currentStateName(), "Walk");
  EXPECT_NEAR(glm::distance(cam->transform()->position(), glm::vec3(0, 5, 90)), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(d->fieldOfView(), 60.0f);
  const glm::vec3 toCart = glm::normalize(glm::vec3(0, -5, 10));
  EXPECT_NEAR(glm::dot(cam->transform()->forward(), toCart), 1.0f, 1e-4f);

  // "Home": a 0.5 × 2 s blend to the play shot; the cart moves on meanwhile.
  d->SetTrigger("Home");
  Step(1, 0.1f);
  EXPECT_TRUE(d->IsInTransition());
  cart->transform()->SetPosition({0.0f, 0.0f, 110.0f});
  Step(4, 0.1f);  // 0.4 s of 1 s: eased weight 0.352
  const float w = 0.352f;
  const glm::vec3 offset = glm::mix(glm::vec3(0, 5, -10), glm::vec3(0, 10, -20), w);
  EXPECT_NEAR(glm::distance(cam->transform()->position(), glm::vec3(0, 0, 110) + offset), 0.0f, 1e-3f);
  EXPECT_NEAR(d->fieldOfView(), 60.0f - 20.0f * w, 1e-3f);
  EXPECT_NEAR(glm::distance(d->lookPoint(), glm::vec3(0, 0, 110 + 10 * w)), 0.0f, 1e-3f);

  Step(7, 0.1f);
  EXPECT_FALSE(d->IsInTransition());
  EXPECT_NEAR(glm::distance(cam->transform()->position(), glm::vec3(0, 10, 90)), 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(d->fieldOfView(), 40.0f);
  EXPECT_FLOAT_EQ(lens->fieldOfView, 40.0f);

  // The camera front's cross-fades: 0.1 of Win's 1 s.
  d->CrossFade("Win", 0.1f);
  Step(1, 0.05f);
  EXPECT_TRUE(d->IsInTransition());
  Step(2, 0.05f);
  EXPECT_FALSE(d->IsInTransition());
  EXPECT_NEAR(glm::distance(cam->transform()->position(), glm::vec3(0, 2, 116)), 0.0f, 1e-3f);
}

}  // namespace
