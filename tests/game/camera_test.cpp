// Camera: the follow step only while racing, the follow-rate dip after pickups, the speed-up
// target and the director's shot parameters.
#include <gtest/gtest.h>

#include "camera/CameraAnimator.h"
#include "camera/CameraFollower.h"
#include "race/GameManager.h"
#include "support/GameFixture.h"

using namespace engine;
using namespace game;

namespace {

// Runs a camera follower and a shot director against hand-built scenes and checks where the camera
// ends up, how the follow rate recovers and which director state is current. The first fixture
// joins a follower to a camera and a target and leaves the race state to the tests, since the
// follower moves only while PLAYING. The second builds a small state machine in code and gives the
// director two follow targets to switch between. Tests set values first, move the clock with Step
// or RunUntil, then read the result.
constexpr float kStep = 0.02f;  // one frame = one physics step

class CameraTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    gm = Make("GameManager")->AddComponent<GameManager>();
    Log::SetEnabled(true);
    camera = Make("CameraRig")->transform();
    target = Make("Boat")->transform();
    follower = Make("Follower")->AddComponent<CameraFollower>();
    follower->cameraTransform = camera;
    follower->targettransform = target;
  }
  GameManager* gm = nullptr;
  Transform* camera = nullptr;
  Transform* target = nullptr;
  CameraFollower* follower = nullptr;
};

TEST_F(CameraTest, FollowerHoldsStillOutsideTheRace) {
  target->SetPosition({4, 0, 30});
  // The camera is put back before each state and the target is well away from it, so following in
  // any of the four would show. The comparison is exact because nothing may write the position at
  // all.
  for (GameStat state : {GameStat::START, GameStat::TRANSITION, GameStat::OVER, GameStat::COMPLETED}) {
    gm->currentGameState = state;
    camera->SetPosition({0, 5, -10});
    Step(10, kStep);
    EXPECT_EQ(camera->position(), glm::vec3(0, 5, -10)) << "state " << static_cast<int>(state);
  }
}

TEST_F(CameraTest, FollowerMovesPartOfTheWayEachStep) {
  gm->currentGameState = GameStat::PLAYING;
  follower->targetOffset = {0, 5, -10};
  follower->tSpeed = 10.0f;
  camera->SetPosition({0, 0, 0});
  camera->SetRotation(QuatFromEuler({20, 0, 0}));
  target->SetPosition({10, 0, 20});
  Step(1, kStep);
  // goal (10, 5, 10), t = 10 * 0.02
  const glm::vec3 p = camera->position();
  EXPECT_NEAR(p.x, 2.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, 2.0f, 1e-4f);
  EXPECT_NEAR(EulerFromQuat(camera->rotation()).x, 20.0f, 1e-3f) << "only the position follows";
}

// Rate times step is 50 * 0.02 = 1 in the first round and 400 * 0.02 = 8 in the second. Both must
// land on (3, 2, 46), so the share of the way is capped at 1.
TEST_F(CameraTest, FollowerJumpsToGoalWhenRateTimesStepReachesOne) {
  gm->currentGameState = GameStat::PLAYING;
  follower->targetOffset = {0, 2, -4};
  target->SetPosition({3, 0, 50});
  for (float rate : {50.0f, 400.0f}) {
    follower->tSpeed = rate;
    camera->SetPosition({0, 0, 0});
    Step(1, kStep);
    const glm::vec3 p = camera->position();
    EXPECT_NEAR(p.x, 3.0f, 1e-4f) << rate;
    EXPECT_NEAR(p.y, 2.0f, 1e-4f) << rate;
    EXPECT_NEAR(p.z, 46.0f, 1e-4f) << rate << ": no overshoot past the goal";
  }
}

// The rate drops to 8 at once and climbs back to 10 over about two seconds. RunUntil takes a time
// on the game clock, not a duration.
TEST_F(CameraTest, PickupDipsFollowRateToEightAndBack) {
  follower->SpeedUpCamera();
  Step(1, kStep);
  EXPECT_GE(follower->tSpeed, 8.0f);
  EXPECT_LT(follower->tSpeed, 8.1f);
  RunUntil(1.0f, kStep);
  EXPECT_GT(follower->tSpeed, 8.1f);
  EXPECT_LT(follower->tSpeed, 10.0f);
  RunUntil(2.1f, kStep);
  EXPECT_FLOAT_EQ(follower->tSpeed, 10.0f);
}

TEST_F(CameraTest, SecondPickupsTweenDecidesOnceTheFirstEnds) {
  follower->SpeedUpCamera();
  RunUntil(1.0f, kStep);
  // The first tween is halfway here, so the rate has to fall again. While both run, the later one
  // must write last, or the rate would stay near the first one's value.
  follower->SpeedUpCamera();
  Step(1, kStep);
  EXPECT_LT(follower->tSpeed, 8.1f) << "the second pickup dips again";
  RunUntil(2.5f, kStep);
  // The first tween is over; only the second one, 1.5 s in, still writes.
  EXPECT_GT(follower->tSpeed, 9.0f);
  EXPECT_LT(follower->tSpeed, 10.0f);
  RunUntil(3.1f, kStep);
  EXPECT_FLOAT_EQ(follower->tSpeed, 10.0f);
}

class CameraAnimatorTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto machine = std::make_shared<AnimatorController>();
    // Transition conditions name a parameter by its index in this list: 0 is Home and 1 is Finish.
    // Reordering the list would rewire the transitions below.
    machine->parameters = {{"Home", AnimatorParameter::Type::Trigger, false},
                           {"Finish", AnimatorParameter::Type::Trigger, false},
                           {"Fall", AnimatorParameter::Type::Bool, false}};
    // The states have to be in the machine before the transitions are added, because FindState
    // looks them up there.
    for (const char* name : {"HomeShot", "CountDown", "Walk", "Play", "Win", "FinishShot"}) {
      AnimatorState s;
      s.name = name;
      machine->states.push_back(s);
    }
    machine->transitions.push_back({AnimatorTransition::kAnyState, machine->FindState("Play"), {{0, true}}, 0.0f});
    machine->transitions.push_back(
        {AnimatorTransition::kAnyState, machine->FindState("FinishShot"), {{1, true}}, 0.0f});
    GameObject* director = Make("Director");
    animator = director->AddComponent<Animator>();
    animator->controller = machine;
    cam = Make("CameraAnimator")->AddComponent<CameraAnimator>();
    cam->Cameraanimator = animator;
    normal = Make("Follow")->transform();
    fast = Make("Follow2")->transform();
    cam->PlayerFollower = normal;
    cam->Player2Follower = fast;
    Step(1);
  }
  Animator* animator = nullptr;
  CameraAnimator* cam = nullptr;
  Transform* normal = nullptr;
  Transform* fast = nullptr;
};

TEST_F(CameraAnimatorTest, RegistersAndTargetsPlayerFollowerFromFirstFrame) {
  EXPECT_EQ(CameraAnimator::Instance(), cam);
  EXPECT_EQ(cam->TargetTransform.get(), normal);
  auto* second = Make("Another")->AddComponent<CameraAnimator>();
  EXPECT_EQ(CameraAnimator::Instance(), cam) << "the first one created stays registered";
  (void)second;
}

// The calls come at t0 and t0 + 0.5, so the fast target must hold until t0 + 1.5. The checks at
// 1.3 and 1.6 lie on either side of that.
TEST_F(CameraAnimatorTest, SpeedUpTwiceWithinASecondLastsUntilASecondAfterTheLast) {
  const float t0 = Time::time();
  cam->SpeedUpCamera();
  EXPECT_EQ(cam->TargetTransform.get(), fast);
  RunUntil(t0 + 0.5f);
  cam->SpeedUpCamera();
  RunUntil(t0 + 1.3f);
  EXPECT_EQ(cam->TargetTransform.get(), fast) << "the first call's second is over, the second's is not";
  RunUntil(t0 + 1.6f);
  EXPECT_EQ(cam->TargetTransform.get(), normal);
}

TEST_F(CameraAnimatorTest, ShotOperationsDriveTheDirector) {
  cam->DoFallCamera();
  EXPECT_TRUE(animator->GetBool("Fall"));
  cam->DoMainCamera();
  EXPECT_FALSE(animator->GetBool("Fall"));

  // A trigger only takes effect when the animator next updates, hence the step before the state is
  // read. The four operations in the table below change the current state within the call.
  cam->DoHomeToPlay();
  Step(1);
  EXPECT_EQ(animator->currentStateName(), "Play");
  cam->DoFinishCamPlay();
  Step(1);
  EXPECT_EQ(animator->currentStateName(), "FinishShot");

  // Lambdas without captures convert to plain function pointers, which lets one table hold all
  // four calls.
  const std::vector<std::pair<void (*)(CameraAnimator&), const char*>> cases = {
      {[](CameraAnimator& c) { c.OnCountDownStartsCamera(); }, "CountDown"},
      {[](CameraAnimator& c) { c.OnWalkCamera(); }, "Walk"},
      {[](CameraAnimator& c) { c.OnPlayCamera(); }, "Play"},
      {[](CameraAnimator& c) { c.OnWinGameCamera(); }, "Win"},
  };
  for (const auto& [op, state] : cases) {
    op(*cam);
    EXPECT_EQ(animator->currentStateName(), state);
    EXPECT_TRUE(animator->IsInTransition()) << state << " is blended into, not cut to";
    Step(10);
  }
  EXPECT_TRUE(LogLines(Log::Channel::Diagnostic).empty());
}

}  // namespace
