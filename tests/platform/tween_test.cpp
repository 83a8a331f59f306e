// Tweens: values along the curve, callbacks, shakes that return home, lifetime with the target.
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

#include "platform/tween/Ease.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Runs tweens on objects in a live scene, advancing the engine with RunUntil and then comparing
// the values they wrote with the curve worked out by hand. The callbacks hold references to test
// locals, so those locals must outlive each run.
class TweenTest : public testing_support::EngineFixture {};

TEST_F(TweenTest, EasingCurvesAtChosenPoints) {
  struct Case {
    Ease ease;
    float t, expected;
  };
  // Unset must evaluate as OutQuad: at 0.5 both give 1 - 0.5 * 0.5 = 0.75.
  for (const Case c :
       {Case{Ease::Linear, 0.25f, 0.25f}, Case{Ease::OutQuad, 0.5f, 0.75f}, Case{Ease::Unset, 0.5f, 0.75f},
        Case{Ease::InQuad, 0.5f, 0.25f}, Case{Ease::InOutQuad, 0.25f, 0.125f}, Case{Ease::OutCubic, 0.5f, 0.875f},
        Case{Ease::OutBounce, 1.0f, 1.0f}, Case{Ease::OutBack, 0.0f, 0.0f}}) {
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-4) << static_cast<int>(c.ease) << " at " << c.t;
  }
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f) << "out-back overshoots";
}

TEST_F(TweenTest, FloatTweenFromCurrentValueWithCallbacks) {
  GameObject* obj = Make("t");
  float value = 2.0f;
  int updates = 0;
  bool done = false;
  tween::To(
      obj, [&] { return value; }, [&](float v) { value = v; }, 12.0f, 1.0f)
      .SetEase(Ease::Linear)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] { done = true; });
  RunUntil(0.5f);
  // Halfway from the getter's 2 to 12 is 7; at 10 units a second, the 0.2 allows about 0.02 s of
  // frame overshoot.
  EXPECT_NEAR(value, 7.0f, 0.2f);
  RunUntil(1.1f);
  EXPECT_FLOAT_EQ(value, 12.0f);
  EXPECT_TRUE(done);
  EXPECT_GE(updates, 60);
}

TEST_F(TweenTest, LocalMoveDefaultsToOutQuad) {
  GameObject* obj = Make("m");
  tween::LocalMove(obj->transform(), {0, 0, 10}, 1.0f);
  RunUntil(0.5f);
  // With no ease set, half the time covers 0.75 of the 10 units; a linear move would be at 5.
  EXPECT_NEAR(obj->transform()->localPosition().z, 7.5f, 0.2f);
}

TEST_F(TweenTest, ShakeEndsWhereItBegan) {
  GameObject* obj = Make("s");
  obj->transform()->SetLocalPosition({1, 2, 3});
  bool moved = false;
  tween::ShakePosition(obj->transform(), ShakeParams{1.0f, {0, 2, 0}, 5, 1.0f, false, true}).OnUpdate([&] {
    // Sampled during the run, since the end position alone cannot tell a shake from no movement.
    if (glm::length(obj->transform()->localPosition() - glm::vec3(1, 2, 3)) > 0.3f) moved = true;
  });
  RunUntil(1.2f);
  EXPECT_TRUE(moved);
  const glm::vec3 p = obj->transform()->localPosition();
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 3);
}

TEST_F(TweenTest, ATweenDiesWithItsTargetAndNothingElseCancelsIt) {
  GameObject* obj = Make("a");
  float a = 0, b = 0;
  tween::To(
      obj, [&] { return a; }, [&](float v) { a = v; }, 10.0f, 1.0f);
  tween::To(
      obj, [&] { return b; }, [&](float v) { b = v; }, 10.0f, 1.0f);  // a second tween on the same object
  RunUntil(0.3f);
  const float seen = a;
  Destroy(obj);
  // Runs past the tweens' one-second length, so a survivor would have carried a to 10.
  RunUntil(1.2f);
  EXPECT_NEAR(a, seen, 0.5f) << "no update after the target died";
  EXPECT_LT(a, 10.0f);
  EXPECT_EQ(scene().Module<TweenManager>().active(), 0u);
}

}  // namespace
