// Walker movement, push-backs, boat-model steering and the spline drag mover.
#include <cmath>

#include "boats/PlayerControl.h"
#include "effects/HapticManager.h"
#include "game/Common.h"
#include "movement/PlatfromController.h"
#include "movement/PlayerMovementDragSpline.h"
#include "movement/WalkerController.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Mover.h"
#include "platform/physics/Rigidbody.h"
#include "platform/services/Services.h"
#include "platform/tween/RotationTween.h"
#include "race/GameManager.h"
#include "support/GameFixture.h"

using namespace engine;
using game::CharacterWalkerController;
using game::ControllerState;
using game::GameManager;
using game::GameStat;

namespace {

constexpr float kStep = 0.02f;  // one frame = exactly one physics step

// Shared ground for the tests in this file: a race manager whose state is written straight from
// the test, builders for a course piece and a racer, and pointer and key events fed through the
// input queue. Derived fixtures add their own scene on top.
class MovementTest : public testing_support::GameFixture {
 protected:
  // The base set-up comes first because Make needs its scene. Switching the log back on has to
  // follow the creation of the manager, otherwise the tests that read LogLines or LogContains
  // would find nothing.
  void SetUp() override {
    GameFixture::SetUp();
    gm = Make("GameManager")->AddComponent<GameManager>();
    Log::SetEnabled(true);  // the race manager switches the log off at creation
  }

  // Writes the field directly, so a test can enter any state without passing through the ones
  // before it.
  void SetState(GameStat s) { gm->currentGameState = s; }

  // A static course piece: a box whose top face is at y = 0, tilted about z by `tiltDeg`.
  GameObject* MakeGround(float tiltDeg = 0.0f, glm::vec3 size = {40, 2, 400}, glm::vec3 at = {0, -1, 0}) {
    auto* go = Make("Ground");
    go->transform()->SetPosition(at);
    // The box turns about its centre, so for a tilt a the top face passes through centre + (-sin
    // a, cos a, 0) × half the height. The slope tests place their walkers from this formula. The
    // face lies at y = 0 only without a tilt: -1 + 2 / 2 = 0.
    go->transform()->SetRotation(QuatFromEuler({0, 0, tiltDeg}));
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
  }

  // A racer as its template builds it: body, collider, mover, a (dormant) racer record, walker.
  CharacterWalkerController* MakeWalker(const std::string& name, glm::vec3 at, float forwardSpeed = 1.0f) {
    auto* go = Make(name);
    // The tag matters to the contact tests: a party with another tag causes no push, so BumpTest
    // changes or compares it on purpose.
    go->SetTag("Player");
    go->transform()->SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);  // the walker applies its own gravity through momentum
    rb->SetFreezeRotation(true);
    go->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    go->AddComponent<Mover>();
    auto* pc = go->AddComponent<game::PlayerControl>();
    pc->SetEnabled(false);  // only its forward speed is read here
    pc->ForwardSpeed = forwardSpeed;
    auto* cw = go->AddComponent<CharacterWalkerController>();
    cw->pc.Reset(pc);
    return cw;
  }

  // Steps until the walker is grounded (it starts in Falling); fails if it never lands.
  void Land(CharacterWalkerController* cw, int maxFrames = 200) {
    // The state is checked before each step, so a walker already on the ground is not stepped at
    // all. The game must be in PLAYING before this is called, because in START a walker hangs in
    // the air and the 200 frames (4 s) would run out.
    for (int i = 0; i < maxFrames && cw->currentControllerState != ControllerState::Grounded; ++i) Step(1, kStep);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run and may fail as well.
    ASSERT_EQ(cw->currentControllerState, ControllerState::Grounded);
  }

  // Only queues the event; a test sees its effect after the following Step. Press and move
  // therefore go into separate frames wherever a drag is wanted. Key events pass an empty
  // position, and pointer events keep key 0.
  static void Send(InputEvent::Type type, glm::vec2 at, int key = 0) {
    InputEvent e;
    e.type = type;
    e.position = at;
    e.key = key;
    CurrentInput().Push(e);
  }
  void Press(glm::vec2 at) { Send(InputEvent::Type::PointerDown, at); }
  void MoveTo(glm::vec2 at) { Send(InputEvent::Type::PointerMove, at); }
  void Release(glm::vec2 at) { Send(InputEvent::Type::PointerUp, at); }

  GameManager* gm = nullptr;
};

// Compares axis by axis, so a failure shows which component is off, and one bad axis doesn't hide
// the others.
void ExpectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// ---- Walker: landing, slopes, momentum -------------------------------------------------------

TEST_F(MovementTest, WalkerFallsOntoTheCourseAndLandsOnce) {
  // The walker starts at y = 2 above a face at y = 0 and has to fall before it can land. The
  // handler keeps the momentum it was given, which must still point down although the walker's own
  // vertical momentum is zero once it stands.
  MakeGround();
  auto* cw = MakeWalker("Boat", {0, 2, 0});
  int lands = 0;
  glm::vec3 landMomentum{0.0f};
  cw->OnLand.Add([&](const glm::vec3& m) {
    ++lands;
    landMomentum = m;
  });
  SetState(GameStat::PLAYING);
  ASSERT_EQ(cw->currentControllerState, ControllerState::Falling);
  Land(cw);
  // Another 0.6 s on the ground shows that standing there does not report a landing again.
  Step(30, kStep);
  EXPECT_EQ(lands, 1);
  EXPECT_LT(landMomentum.y, 0.0f) << "lands with the falling momentum";
  EXPECT_EQ(cw->currentControllerState, ControllerState::Grounded);
  EXPECT_EQ(cw->GetMomentum().y, 0.0f) << "vertical momentum is dropped on the ground";
  // 7 is the walker's default drive at the forward speed of 1 that MakeWalker sets; many
  // expectations below are fractions of it.
  EXPECT_NEAR(cw->GetVelocity().z, 7.0f, 1e-4f);
}

// One tilt in degrees, the state the walker must take on it, and the share of the 7-unit drive
// that is left there.
struct SlopeCase {
  float tilt;
  ControllerState state;
  float scale;  // of the movement velocity
};

class WalkerSlopeTest : public MovementTest, public testing::WithParamInterface<SlopeCase> {};

TEST_P(WalkerSlopeTest, SlopeLimitDecidesBetweenGroundedAndSliding) {
  const SlopeCase c = GetParam();
  MakeGround(c.tilt, {400, 2, 400}, {0, -1, 0});
  // Just above the tilted top face, along its normal.
  const float a = glm::radians(c.tilt);
  // The offset 1.6 is half the box's thickness (1) plus 0.6 of clearance along the normal.
  // Measured straight down, that clearance grows to 0.6 / cos(tilt): about 3.8 at 81 degrees and
  // 6.9 at 85, which is why the probe length is raised to 8.
  auto* cw = MakeWalker("Boat", glm::vec3(0, -1, 0) + glm::vec3(-std::sin(a), std::cos(a), 0) * 1.6f);
  // The probe runs straight down, so on a steep face the ground lies far below the body's centre.
  cw->GetComponent<Mover>()->stepHeight = 8.0f;
  SetState(GameStat::PLAYING);
  // Stops at the first state other than Falling, so the velocity is read right after contact,
  // before a slide can carry the walker on.
  for (int i = 0; i < 100 && cw->currentControllerState == ControllerState::Falling; ++i) Step(1, kStep);
  EXPECT_EQ(cw->currentControllerState, c.state);
  EXPECT_NEAR(cw->GetMovementVelocity().z, 7.0f * c.scale, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Slopes, WalkerSlopeTest,
                         testing::Values(SlopeCase{0.0f, ControllerState::Grounded, 1.0f},
                                         SlopeCase{79.5f, ControllerState::Grounded, 1.0f},
                                         SlopeCase{81.0f, ControllerState::Sliding, 1.0f - 81.0f / 90.0f},
                                         SlopeCase{85.0f, ControllerState::Sliding, 1.0f - 85.0f / 90.0f}));

// A walker sliding down an 85-degree face, friction off so only the slide's own rules move it.
class WalkerSlideTest : public MovementTest {
 protected:
  // Returns a walker that has just begun to slide and leaves the face's normal in the fixture for
  // the test to compare with. Friction and slide gravity are set before PLAYING starts, so no step
  // runs with the default values. The state check is an EXPECT because a function that returns a
  // value cannot use ASSERT.
  CharacterWalkerController* Slide(float slideGravity) {
    constexpr float kTilt = 85.0f;
    MakeGround(kTilt, {400, 2, 400}, {0, -1, 0});
    const float a = glm::radians(kTilt);
    normal = glm::vec3(-std::sin(a), std::cos(a), 0);
    auto* cw = MakeWalker("Boat", glm::vec3(0, -1, 0) + normal * 1.6f);
    cw->GetComponent<Mover>()->stepHeight = 8.0f;
    cw->groundFriction = 0.0f;
    cw->slideGravity = slideGravity;
    SetState(GameStat::PLAYING);
    for (int i = 0; i < 100 && cw->currentControllerState != ControllerState::Sliding; ++i) Step(1, kStep);
    EXPECT_EQ(cw->currentControllerState, ControllerState::Sliding);
    return cw;
  }
  // Zero until Slide has run; afterwards the unit normal of the tilted top face.
  glm::vec3 normal{0.0f};
};

TEST_F(WalkerSlideTest, SlidingMomentumFallsBySlideGravityAlongTheFace) {
  // Two different strengths show that the fall follows slideGravity and not a fixed value.
  for (const float slideGravity : {10.0f, 50.0f}) {
    auto* cw = Slide(slideGravity);
    for (int i = 0; i < 3; ++i) {
      const glm::vec3 before = cw->GetMomentum();
      Step(1, kStep);
      ASSERT_EQ(cw->currentControllerState, ControllerState::Sliding);
      // Slide gravity (not gravity) pulls it down, and the face takes what points into it.
      const glm::vec3 face = cw->GetComponent<Mover>()->GetGroundNormal();
      ASSERT_NEAR(glm::dot(face, normal), 1.0f, 1e-4f);
      // Rebuilds one step by hand: pull down by slideGravity × 0.02, then remove the part along
      // the normal. From rest with 10, the pull is (0, -0.2, 0), its share along the 85-degree
      // normal is about -0.0174, and what remains is about (-0.0174, -0.1985, 0), which runs along
      // the face.
      const glm::vec3 pulled = before - glm::vec3(0, 1, 0) * slideGravity * kStep;
      ExpectVec(cw->GetMomentum(), pulled - glm::dot(pulled, face) * face, 1e-5f);
      EXPECT_NEAR(glm::dot(cw->GetMomentum(), face), 0.0f, 1e-5f);
    }
    // Slide builds a fresh face and walker on each pass, so both old ones are removed and a step
    // runs before the next pair appears in the same place.
    Destroy(cw->gameObject());
    Destroy(scene().Find("Ground"));
    Step(1, kStep);
  }
}

TEST_F(WalkerSlideTest, AFaceThatIsNoLongerTooSteepLandsTheSlideOnce) {
  auto* cw = Slide(30.0f);
  int landings = 0;
  // Subscribed only once the slide is under way, so the count covers just the change from sliding
  // to standing.
  cw->OnLand.Add([&](const glm::vec3&) { ++landings; });
  cw->slopeLimit = 89.0f;  // the same face now counts as ground
  // With the limit at 89 the 85-degree face is accepted, and a single step must be enough to
  // notice. The three steps after it check that the landing is not announced again.
  Step(1, kStep);
  EXPECT_EQ(cw->currentControllerState, ControllerState::Grounded);
  EXPECT_EQ(landings, 1);
  Step(3, kStep);
  EXPECT_EQ(landings, 1);
  EXPECT_EQ(cw->GetMomentum().y, 0.0f) << "on the ground the vertical momentum is gone";
}

// A push given as momentum, how many 0.02 s steps friction works on it, and the x momentum
// expected afterwards.
struct FrictionCase {
  const char* name;
  bool grounded;
  glm::vec3 push;
  int steps;
  float expectX;  // horizontal momentum left
};

class WalkerFrictionTest : public MovementTest, public testing::WithParamInterface<FrictionCase> {};

TEST_P(WalkerFrictionTest, FrictionShortensHorizontalMomentumAndNeverReversesIt) {
  const FrictionCase c = GetParam();
  if (c.grounded) MakeGround();
  // 0.8 puts the unit cube just above the ground so it lands quickly. At 50 there is nothing
  // beneath it, so the whole run is under air friction.
  auto* cw = MakeWalker("Boat", {0, c.grounded ? 0.8f : 50.0f, 0});
  // Without a drive nothing but the added push can show up in the horizontal momentum.
  cw->movementSpeed = 0.0f;  // only momentum moves the body
  SetState(GameStat::PLAYING);
  if (c.grounded) Land(cw);
  cw->AddMomentum(c.push);
  Step(c.steps, kStep);
  EXPECT_NEAR(cw->GetMomentum().x, c.expectX, 1e-4f) << c.name;
  // Guards against a friction step larger than the remaining momentum turning the walker round.
  EXPECT_GE(cw->GetMomentum().x, 0.0f) << c.name;
}

// On the ground a step takes 100 × 0.02 = 2, so 5 goes to 3, then 1, then stops at 0 instead of
// -1, and the fourth step must leave it there. In the air a step takes 0.01: ten steps bring 1
// down to 0.9, while 0.05 is used up after five and has to stay at 0 for the other five.
INSTANTIATE_TEST_SUITE_P(Friction, WalkerFrictionTest,
                         testing::Values(FrictionCase{"ground, one step: 100/s", true, {5, 0, 0}, 1, 3.0f},
                                         FrictionCase{"ground, stops at zero", true, {5, 0, 0}, 4, 0.0f},
                                         FrictionCase{"air, 0.5/s", false, {1, 0, 0}, 10, 0.9f},
                                         FrictionCase{"air, stops at zero", false, {0.05f, 0, 0}, 10, 0.0f}));

TEST_F(MovementTest, AirborneWalkerGainsDownwardMomentumFromGravity) {
  auto* cw = MakeWalker("Boat", {0, 100, 0});
  SetState(GameStat::PLAYING);
  Step(10, kStep);
  // Ten steps at 30 units per second squared add up to -30 × 0.02 × 10 = -6. The forward drive is
  // not part of the momentum here, so it is checked separately as 0.4 × 7 = 2.8.
  EXPECT_NEAR(cw->GetMomentum().y, -30.0f * kStep * 10, 1e-3f);
  EXPECT_NEAR(cw->GetVelocity().z, 7.0f * 0.4f, 1e-4f) << "air control scales the forward drive";
}

// What the walker carries when the ground vanishes and what must be left of it one air step later.
struct ContactLostCase {
  const char* name;
  glm::vec3 momentumOnGround;  // with no ground friction, kept while driving
  glm::vec3 expectHorizontal;  // just after leaving the ground (one air step of friction applied)
};

class WalkerContactLostTest : public MovementTest, public testing::WithParamInterface<ContactLostCase> {};

// The point is that the total speed does not jump. On the ground the drive gives 7; in the air it
// gives only 0.4 × 7 = 2.8, so 4.2 has to move into momentum at the moment contact is lost. After
// 0.01 of air friction, 4.19 + 2.8 is still nearly 7.
TEST_P(WalkerContactLostTest, LeavingTheGroundCarriesTheDriveIntoMomentum) {
  const ContactLostCase c = GetParam();
  auto* ground = MakeGround();
  auto* cw = MakeWalker("Boat", {0, 0.8f, 0});
  cw->groundFriction = 0.0f;
  SetState(GameStat::PLAYING);
  Land(cw);
  cw->AddMomentum(c.momentumOnGround);
  Step(3, kStep);
  // Removing the ground instead of lifting the walker means contact is lost with the velocity
  // untouched. The one step that follows both makes the change and applies the first air friction
  // and gravity, which is why y is checked on its own at -30 × 0.02 = -0.6.
  ground->SetActive(false);
  Step(1, kStep);
  ASSERT_EQ(cw->currentControllerState, ControllerState::Falling) << c.name;
  const glm::vec3 m = cw->GetMomentum();
  ExpectVec({m.x, 0, m.z}, c.expectHorizontal, 2e-3f);
  EXPECT_NEAR(m.y, -30.0f * kStep, 1e-4f) << c.name;
  EXPECT_NEAR(cw->GetMovementVelocity().z, 0.4f * 7.0f, 1e-4f) << "the air drive makes up the rest";
}

// Drive 7 along z; momentum shrinks by 0.5/s × 0.02 s after the carry.
INSTANTIATE_TEST_SUITE_P(Carry, WalkerContactLostTest,
                         testing::Values(
                             // 7 carried, less 0.4 × 7 = 4.2, then 0.01 air friction.
                             ContactLostCase{"no momentum: 0.6 x speed", {0, 0, 0}, {0, 0, 4.19f}},
                             // Momentum already at full speed: the drive adds nothing (limit 0).
                             ContactLostCase{"momentum as large as the speed", {0, 0, 7}, {0, 0, 4.19f}},
                             // Sideways 3: drive carried up to 7 − 3 = 4 → (3, 0, 4), length 5 − 2.8 = 2.2.
                             ContactLostCase{
                                 "sideways momentum limits the carry", {3, 0, 0}, {0.6f * 2.19f, 0, 0.8f * 2.19f}}));

TEST_F(MovementTest, CollidingNeverChangesStateAndMovesUnderAirRules) {
  MakeGround();
  auto* cw = MakeWalker("Boat", {0, 0.8f, 0});
  SetState(GameStat::PLAYING);
  Land(cw);
  // The state is forced from outside while the walker stands on solid ground. The five steps must
  // neither land it nor drop its vertical momentum, so gravity keeps building up as it does in the
  // air.
  cw->currentControllerState = ControllerState::Colliding;
  Step(5, kStep);
  EXPECT_EQ(cw->currentControllerState, ControllerState::Colliding);
  EXPECT_NEAR(cw->GetMovementVelocity().z, 7.0f * 0.4f, 1e-4f);
  EXPECT_LT(cw->GetMomentum().y, 0.0f);
}

TEST_F(MovementTest, HeldJumpKeyJumpsAtJumpSpeedAndEndsAfterJumpDuration) {
  MakeGround();
  auto* cw = MakeWalker("Boat", {0, 0.8f, 0});
  int jumps = 0;
  glm::vec3 jumpMomentum{0.0f};
  // Add returns the token that identifies this handler. The end of the test removes it twice: the
  // first call reports success, the second that there is nothing left to remove.
  const int token = cw->OnJump.Add([&](const glm::vec3& m) {
    ++jumps;
    jumpMomentum = m;
  });
  SetState(GameStat::PLAYING);
  Land(cw);
  Send(InputEvent::Type::KeyDown, {}, Key::Space);
  Step(2, kStep);
  ASSERT_EQ(cw->currentControllerState, ControllerState::Jumping);
  EXPECT_EQ(jumps, 1);
  EXPECT_NEAR(jumpMomentum.y, 10.0f, 1e-4f);
  // Gravity would take 0.6 off in every step, so finding the full 10 shows it is not applied to
  // the rise while the jump lasts.
  EXPECT_NEAR(cw->GetMomentum().y, 10.0f, 1e-4f) << "a jump rises at exactly jumpSpeed";
  Step(11, kStep);  // 0.22 s > jumpDuration with the key still held
  EXPECT_EQ(cw->currentControllerState, ControllerState::Rising);
  EXPECT_TRUE(cw->OnJump.Remove(token));
  EXPECT_FALSE(cw->OnJump.Remove(token));
}

TEST_F(MovementTest, ReleasingTheJumpKeyEndsTheJumpOnTheSecondReleasedPoll) {
  MakeGround();
  auto* cw = MakeWalker("Boat", {0, 0.8f, 0});
  // Far longer than the few frames this test runs, so the timer cannot be what ends the jump.
  cw->jumpDuration = 5.0f;  // only the release can end it here
  SetState(GameStat::PLAYING);
  Land(cw);
  Send(InputEvent::Type::KeyDown, {}, Key::Space);
  Step(2, kStep);
  ASSERT_EQ(cw->currentControllerState, ControllerState::Jumping);
  Send(InputEvent::Type::KeyUp, {}, Key::Space);
  // The state is recorded after every step because the exact frame matters: two more frames of
  // Jumping, then Rising.
  std::vector<ControllerState> after;
  for (int i = 0; i < 3; ++i) {
    Step(1, kStep);
    after.push_back(cw->currentControllerState);
  }
  // The first poll sees the key go up; the second sees it stay up, and the next step ends the jump.
  EXPECT_EQ(after, (std::vector<ControllerState>{ControllerState::Jumping, ControllerState::Jumping,
                                                 ControllerState::Rising}));
}

// ---- Walker: steering and game states --------------------------------------------------------

struct StateCase {
  GameStat state;
  bool steps;        // the movement step runs
  float expectSide;  // sideways velocity with targetvector.x = 0.5
};

// Checks each game state for two separate questions: whether the walker's step runs at all, and
// whether steering counts in it.
class WalkerStateTest : public MovementTest, public testing::WithParamInterface<StateCase> {};

TEST_P(WalkerStateTest, GameStateGatesTheStepAndTheSteering) {
  const StateCase c = GetParam();
  MakeGround();
  auto* cw = MakeWalker("Boat", {0, 0.8f, 0});
  SetState(GameStat::PLAYING);
  Land(cw);
  // The reference for the states that do not step. There the velocity is simply left as it was on
  // landing, not set to zero.
  const glm::vec3 landed = cw->GetVelocity();
  // Steering of 0.5 becomes 0.5 × 7 = 3.5 units sideways in PLAYING. In OVER and COMPLETED the
  // vector is still set, but the sideways speed must be zero while the forward drive goes on.
  cw->targetvector = {0.5f, 3.0f, 0.0f};
  SetState(c.state);
  Step(2, kStep);
  if (!c.steps) {
    ExpectVec(cw->GetVelocity(), landed, 1e-6f);
    return;
  }
  EXPECT_NEAR(cw->GetVelocity().x, c.expectSide, 1e-4f);
  EXPECT_NEAR(cw->GetVelocity().z, 7.0f, 1e-4f) << "the forward drive runs in every stepping state";
}

INSTANTIATE_TEST_SUITE_P(States, WalkerStateTest,
                         testing::Values(StateCase{GameStat::START, false, 0},
                                         StateCase{GameStat::TRANSITION, false, 0},
                                         StateCase{GameStat::PLAYING, true, 3.5f},
                                         StateCase{GameStat::OVER, true, 0.0f},
                                         StateCase{GameStat::COMPLETED, true, 0.0f}));

TEST_F(MovementTest, StartAndCountdownLeaveAWalkerStandingInTheAir) {
  auto* cw = MakeWalker("Boat", {0, 5, 0});
  SetState(GameStat::START);
  // Twenty steps are 0.4 s, in which a free fall at 30 would drop the walker by about 2.4 units,
  // so a height still at 5 proves that gravity did not run.
  Step(20, kStep);
  EXPECT_NEAR(cw->transform()->position().y, 5.0f, 1e-4f);
  EXPECT_EQ(cw->currentControllerState, ControllerState::Falling);
}

struct DragCase {
  GameStat state;
  glm::vec2 drag;
  glm::vec3 expect;  // targetvector, from (9, 9, 9)
};

class WalkerDragTest : public MovementTest, public testing::WithParamInterface<DragCase> {};

TEST_P(WalkerDragTest, DragSetsTheSteeringVector) {
  const DragCase c = GetParam();
  auto* cw = MakeWalker("Boat", {0, 5, 0});
  cw->currentSensitivity = 0.5f;
  // A marker value that no accepted drag in the table produces, so an ignored drag shows up as (9,
  // 9, 9) unchanged. An accepted one also has to reset z to 0.
  cw->targetvector = {9, 9, 9};
  SetState(c.state);
  cw->PlayerMoveInput(c.drag);
  ExpectVec(cw->targetvector, c.expect, 1e-5f);
}

// The threshold applies to the drag's length, and 0.2 itself is accepted: (0.12, 0.15) has length
// 0.192 and is dropped although both parts count together. An accepted drag is multiplied by
// sensitivity × 10, so with 0.5 a drag of (-2, 4) gives (-10, 20, 0). Outside PLAYING nothing is
// written.
INSTANTIATE_TEST_SUITE_P(Drags, WalkerDragTest,
                         testing::Values(DragCase{GameStat::PLAYING, {0.19f, 0}, {9, 9, 9}},
                                         DragCase{GameStat::PLAYING, {0.12f, 0.15f}, {9, 9, 9}},
                                         DragCase{GameStat::PLAYING, {0.2f, 0}, {1, 0, 0}},
                                         DragCase{GameStat::PLAYING, {-2, 4}, {-10, 20, 0}},
                                         DragCase{GameStat::START, {-2, 4}, {9, 9, 9}},
                                         DragCase{GameStat::OVER, {-2, 4}, {9, 9, 9}}));

TEST_F(MovementTest, ReleasingThePointerZeroesSteeringInAnyState) {
  for (GameStat s : {GameStat::START, GameStat::PLAYING, GameStat::COMPLETED}) {
    auto* cw = MakeWalker("Boat", {0, 5, 0});
    SetState(s);
    Press({100, 100});
    Step(1, kStep);
    // Set by hand while the pointer is down. One frame with the pointer held must leave it alone,
    // and only the release clears it, also in states where drags are ignored.
    cw->targetvector = {3, 1, 0};
    Step(1, kStep);
    EXPECT_EQ(cw->targetvector, glm::vec3(3, 1, 0)) << "held pointer keeps steering";
    Release({100, 100});
    Step(1, kStep);
    EXPECT_EQ(cw->targetvector, glm::vec3(0.0f)) << static_cast<int>(s);
    Destroy(cw->gameObject());
    Step(1, kStep);
  }
}

TEST_F(MovementTest, WalkerListeningToTheDragSteersFromPointerMovement) {
  auto* cw = MakeWalker("Boat", {0, 5, 0});
  // The component was already enabled when the flag is set, so OnDisable and OnEnable are called
  // by hand to make the subscription again with the flag on.
  cw->listenToDrag = true;
  cw->OnDisable();
  cw->OnEnable();
  SetState(GameStat::PLAYING);
  Press({200, 500});
  Step(1, kStep);
  MoveTo({210, 500});
  Step(1, kStep);
  EXPECT_GT(cw->targetvector.x, 0.0f);
  EXPECT_EQ(cw->targetvector.y, 0.0f);
  cw->gameObject()->SetActive(false);  // unsubscribes
  // Cleared with the pointer still held, so any drag that still reached the inactive walker would
  // show as a non-zero vector.
  cw->targetvector = {};
  MoveTo({260, 500});
  Step(1, kStep);
  EXPECT_EQ(cw->targetvector, glm::vec3(0.0f));
}

TEST_F(MovementTest, DragBindingReachesEveryWalkerTypeByName) {
  auto* cw = MakeWalker("Boat", {0, 5, 0});
  SetState(GameStat::PLAYING);
  // Calls the handler through its registered name, the way a binding in data does. A drag of 1
  // gives 10 at the default sensitivity. For the other two walker types only the registration is
  // checked, so renaming a class or the method breaks these lookups.
  ASSERT_TRUE(MethodRegistry::Get().Call(*cw, "PlayerMoveInput", glm::vec2(1, 0)));
  EXPECT_NEAR(cw->targetvector.x, 10.0f, 1e-5f);
  EXPECT_TRUE(MethodRegistry::Get().HasVec2("BasicWalkerController", "PlayerMoveInput"));
  EXPECT_TRUE(MethodRegistry::Get().HasVec2("CameraWalkerController", "PlayerMoveInput"));
}

// ---- Push-backs ------------------------------------------------------------------------------

struct PushCase {
  bool rock;
  float pushedX, otherX;
  glm::vec3 direction;
};

// Runs both kinds of push, from a walker and from a rock, with the pushed walker to the right of,
// to the left of and level with the other object.
class PushTest : public MovementTest, public testing::WithParamInterface<PushCase> {};

TEST_P(PushTest, PushFadesAlongItsDirectionAndEndsAtZero) {
  const PushCase c = GetParam();
  auto* cw = MakeWalker("Boat", {c.pushedX, 50, 0});
  auto* other = Make("Other");
  other->transform()->SetPosition({c.otherX, 50, 3});
  StartSequence(*cw,
                c.rock ? cw->AddRockCollideForceForce(other->transform()) : cw->AddAdditionalForce(other->transform()));
  Step(1);
  const glm::vec3 f = cw->AdditionalForce;
  ASSERT_GT(glm::length(f), 0.0f);
  // A push starts at (±50, 0, ±50), whose length is 50 × √2. After one frame it must already have
  // faded below that, while its direction is unchanged.
  EXPECT_LT(glm::length(f), 50.0f * std::sqrt(2.0f));
  ExpectVec(glm::normalize(f), glm::normalize(c.direction), 1e-5f);
  EXPECT_EQ(f.y, 0.0f);
  // The default push lasts 0.25 s; one more frame and a small margin make sure its end has been
  // processed. The force must then be exactly zero, not just small.
  RunUntil(0.25f + 1.0f / 60.0f + 1e-3f);
  EXPECT_EQ(cw->AdditionalForce, glm::vec3(0.0f));
  const auto lines = LogLines(Log::Channel::Info);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "AddRockCollideForceForce"), c.rock ? 1 : 0);
}

// Only the x positions decide the direction: if the walker's x is greater than the other's, x is
// -1, otherwise +1, and equal positions fall in the second group. A rock also turns z to -1 in the
// greater case, so (2, 0) gives (-1, 0, 1) for a plain push and (-1, 0, -1) for a rock.
INSTANTIATE_TEST_SUITE_P(Directions, PushTest,
                         testing::Values(PushCase{false, 2, 0, {-1, 0, 1}}, PushCase{false, 0, 2, {1, 0, 1}},
                                         PushCase{false, 1, 1, {1, 0, 1}}, PushCase{true, 2, 0, {-1, 0, -1}},
                                         PushCase{true, 0, 2, {1, 0, 1}}, PushCase{true, 1, 1, {1, 0, 1}}));

TEST_F(MovementTest, PushStartsAtTheMultiplierReadWhenItStarts) {
  auto* cw = MakeWalker("Boat", {0, 50, 0});
  auto* other = Make("Other");
  other->transform()->SetPosition({1, 50, 0});
  cw->AdditionForceMultiplier = 20.0f;
  // Stretching the push to 1 s leaves room to look at it near the start (above 15 of 20), shortly
  // before the end at 0.9 s, and after it at 1.05 s.
  gm->AdditionalForceTime = 1.0f;
  StartSequence(*cw, cw->AddAdditionalForce(other->transform()));
  Step(1);
  EXPECT_GT(cw->AdditionalForce.x, 15.0f);
  EXPECT_LE(cw->AdditionalForce.x, 20.0f);
  RunUntil(0.9f);
  EXPECT_GT(cw->AdditionalForce.x, 0.0f) << "lasts AdditionalForceTime";
  RunUntil(1.05f);
  EXPECT_EQ(cw->AdditionalForce, glm::vec3(0.0f));
}

TEST_F(MovementTest, PushDirectionAndLogAreDecidedWhenThePushRuns) {
  auto* cw = MakeWalker("Boat", {2, 50, 0});
  auto* rock = Make("Rock");
  rock->transform()->SetPosition({0, 50, 0});
  // Building the sequence runs none of its body. At x = 2 the push would point to (-1, 0, -1);
  // after the move to x = -2 it must be (1, 0, 1). The log line appears directly after
  // StartSequence, before any Step, so the first part of the body runs inside that call.
  game::Sequence push = cw->AddRockCollideForceForce(rock->transform());
  EXPECT_FALSE(LogContains("AddRockCollideForceForce")) << "asked for, not yet running";
  cw->transform()->SetPosition({-2, 50, 0});  // the walker has passed the rock when the push runs
  StartSequence(*cw, std::move(push));
  EXPECT_TRUE(LogContains("AddRockCollideForceForce"));
  Step(1);
  ASSERT_GT(glm::length(cw->AdditionalForce), 0.0f);
  ExpectVec(glm::normalize(cw->AdditionalForce), glm::normalize(glm::vec3(1, 0, 1)), 1e-5f);
}

TEST_F(MovementTest, OverlappingPushesOnOneWalkerTakeTheLastWriteAndTheFirstEndZeroes) {
  auto* cw = MakeWalker("Boat", {0, 50, 0});
  auto* left = Make("Left");
  left->transform()->SetPosition({-1, 50, 0});
  auto* right = Make("Right");
  right->transform()->SetPosition({1, 50, 0});
  // With 0.5 s per push the first runs from 0 to 0.5 s and the second from 0.2 to 0.7 s, so the
  // loop below watches the overlap, the moment the first one ends, and the second one alone.
  gm->AdditionalForceTime = 0.5f;
  StartSequence(*cw, cw->AddAdditionalForce(left->transform()));  // x greater: (-1, 0, +1)
  RunUntil(0.2f);
  ASSERT_LT(cw->AdditionalForce.x, 0.0f);
  StartSequence(*cw, cw->AddAdditionalForce(right->transform()));  // (+1, 0, +1), tweened after the first
  float last = 1e9f;
  while (Time::time() < 0.68f) {
    Step(1);
    // The later push's tween updates after the earlier one's every frame, so its write wins;
    // the earlier push's end (at 0.5 s) zeroes the force and the later one writes it again.
    ASSERT_GT(cw->AdditionalForce.x, 0.0f) << "at " << Time::time();
    // The second push has equal x and z parts while the first has opposite signs, so equality
    // shows that the two are not added or mixed.
    EXPECT_FLOAT_EQ(cw->AdditionalForce.z, cw->AdditionalForce.x);
    EXPECT_LE(cw->AdditionalForce.x, last);
    last = cw->AdditionalForce.x;
  }
  RunUntil(0.72f);
  EXPECT_EQ(cw->AdditionalForce, glm::vec3(0.0f)) << "the later push ends at 0.7 s";
}

TEST_F(MovementTest, BumpDuringARivalsPacePushWinsUntilItEndsThenThePaceHoldsAgain) {
  auto* cw = MakeWalker("Rival", {0, 50, 0});
  auto* pc = cw->pc.get();
  pc->CW = cw;
  auto tuning = std::make_shared<game::AiCapability>();
  tuning->SpeedUpPercentage = 4.0f;
  pc->aiProprties = tuning;
  gm->AdditionalSpeedUpDownTime = 1.0f;
  auto* other = Make("Other");
  other->transform()->SetPosition({1, 50, 0});
  // The pace push builds up along z to 4 over 1 s and, unlike a bump, stays there. The bump
  // started at 0.3 s overwrites the whole vector until about 0.55 s; as the pace tween writes x =
  // 0, the sideways part disappears once it is alone again.
  StartSequence(*pc, pc->SpeedUpDownTheBoat(1));
  RunUntil(0.3f);
  ASSERT_EQ(cw->AdditionalForce.x, 0.0f);
  ASSERT_GT(cw->AdditionalForce.z, 0.0f);
  StartSequence(*cw, cw->AddAdditionalForce(other->transform()));  // created after the pace tween
  Step(1);
  EXPECT_GT(cw->AdditionalForce.x, 0.0f) << "the bump's write comes last";
  RunUntil(0.3f + 0.25f + 0.04f);
  EXPECT_EQ(cw->AdditionalForce.x, 0.0f) << "after the bump the pace tween writes alone";
  EXPECT_GT(cw->AdditionalForce.z, 0.0f);
  EXPECT_LT(cw->AdditionalForce.z, 4.0f);
  RunUntil(1.5f);
  EXPECT_EQ(cw->AdditionalForce, glm::vec3(0, 0, 4.0f)) << "the pace push is left at its full value";
}

// Sets up contacts between colliders without moving anything: the parties are placed overlapping,
// and the contact callbacks do the rest.
class BumpTest : public MovementTest {
 protected:
  // Two racers whose colliders overlap, so they touch at the first physics step.
  void Bump(glm::vec3 a, glm::vec3 b, const std::string& tagB = "Player") {
    A = MakeWalker("A", a);
    B = MakeWalker("B", b);
    B->gameObject()->SetTag(tagB);
    // At this size the parties in the tests overlap: they are 2 apart in x, less than 3, and at
    // most 2 apart in z, less than 2.5.
    for (auto* w : {A, B}) w->gameObject()->GetComponent<BoxCollider>()->SetSize({3, 1, 2.5f});
    Make("Haptics")->AddComponent<game::HapticManager>();
    Step(2, kStep);  // START: walkers stand still, physics still reports the contact
  }
  // Counts everything the recording service has played so far, so tests compare a value taken
  // before with one taken after. Returns 0 when another kind of haptics service is installed.
  size_t Haptics() {
    auto* rec = dynamic_cast<RecordingHaptics*>(&CurrentServices().haptics());
    return rec ? rec->played.size() : 0;
  }
  CharacterWalkerController* A = nullptr;
  CharacterWalkerController* B = nullptr;
};

TEST_F(BumpTest, RacerAheadIsPushedTwiceAndTheOneBehindNot) {
  struct Case {
    float ax, bx;
    glm::vec3 d;
  };
  for (const Case c : {Case{2, 0, {-1, 0, 1}}, Case{0, 2, {1, 0, 1}}}) {
    const size_t hapticsBefore = Haptics();
    Bump({c.ax, 50, 10}, {c.bx, 50, 8});
    ASSERT_GT(glm::length(A->AdditionalForce), 0.0f);
    ExpectVec(glm::normalize(A->AdditionalForce), glm::normalize(c.d), 1e-5f);
    // The racer with the smaller z is the one behind and must receive no force at all, whichever
    // side it is on.
    EXPECT_EQ(B->AdditionalForce, glm::vec3(0.0f));
    EXPECT_EQ(Haptics() - hapticsBefore, 2u) << "one soft haptic per side of the contact";
    Destroy(A->gameObject());
    Destroy(B->gameObject());
    Step(1);
  }
}

TEST_F(BumpTest, OnlyPlayerTaggedPartiesPushAndOnlyWalkersArePushed) {
  struct Case {
    const char* tag;
    float crateZ;
    bool pushed;
  };
  Make("Haptics")->AddComponent<game::HapticManager>();
  // A "Player"-tagged crate behind proves the contact is seen; one ahead has no walker to push.
  for (const Case c : {Case{"Obstacle", 9, false}, Case{"Player", 9, true}, Case{"Player", 11, false}}) {
    A = MakeWalker("A", {2, 50, 10});
    A->gameObject()->GetComponent<BoxCollider>()->SetSize({3, 1, 2.5f});
    auto* crate = Make("Crate");
    crate->SetTag(c.tag);
    crate->transform()->SetPosition({0, 50, c.crateZ});
    crate->AddComponent<BoxCollider>()->SetSize({3, 1, 2.5f});
    const size_t before = Haptics();
    Step(2, kStep);
    EXPECT_EQ(glm::length(A->AdditionalForce) > 0.0f, c.pushed) << c.tag << " at z " << c.crateZ;
    // A contact that pushes nobody must not be felt either, so the haptic count has to stay where
    // it was.
    if (!c.pushed) {
      EXPECT_EQ(Haptics(), before);
    }
    Destroy(A->gameObject());
    Destroy(crate);
    Step(1);
  }
}

// ---- Boat model: drag turn and surface alignment ---------------------------------------------

class PlatformTest : public MovementTest {
 protected:
  void Build(float pieceTiltX, bool withMask = true) {
    auto* piece = Make("Piece");
    // The probe's mask below selects exactly this layer (1 << 8). Without the mask the piece is
    // still there but is not found, which is how a miss is tested.
    piece->SetLayer(8);
    piece->transform()->SetPosition({0, -1, 0});
    piece->transform()->SetRotation(QuatFromEuler({pieceTiltX, 0, 0}));
    piece->AddComponent<BoxCollider>()->SetSize({10, 1, 10});

    racer = Make("Racer");
    pc = racer->AddComponent<game::PlayerControl>();
    pc->SetEnabled(false);
    auto* walk = Make("Walk", racer->transform());
    turn = Make("Turn", racer->transform())->transform();
    plat = racer->AddComponent<game::PlatfromController>();
    plat->PC.Reset(pc);
    plat->PlayerWalkBody.Reset(walk->transform());
    plat->PlayerTurnBody.Reset(turn);
    if (withMask) plat->mask.value = 1u << 8;
  }
  // Maps the 0 to 360 angle to a signed one, so a bank of 350 degrees reads as -10 and can be
  // compared with zero.
  float Roll() const {
    const float z = turn->eulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
  }
  GameObject* racer = nullptr;
  game::PlayerControl* pc = nullptr;
  game::PlatfromController* plat = nullptr;
  Transform* turn = nullptr;
};

TEST_F(PlatformTest, AlignmentTakesTheCoursePiecePitchAndRefreshesTheSpeedOnAHit) {
  struct Case {
    float tilt;
    bool mask;
    float expect;
    float speed;  // the table gives 8; the walker starts at 3
  };
  gm->playerSpeedSetup = {{"", 0, 8}};
  // A pitch of -20 is reported as 340 because angles run from 0 to 360. In the last case the probe
  // finds nothing, so the pitch stays 0 and the walker keeps its speed of 3: the table's value is
  // read only on a hit.
  for (const Case c : {Case{20, true, 20, 8}, Case{-20, true, 340, 8}, Case{-20, false, 0, 3}}) {
    Build(c.tilt, c.mask);
    auto* walker = racer->AddComponent<CharacterWalkerController>();
    walker->SetEnabled(false);
    walker->movementSpeed = 3.0f;
    pc->CW = walker;
    Step(1);
    EXPECT_NEAR(plat->XRotation, c.expect, 1e-3f) << c.tilt << " mask " << c.mask;
    EXPECT_FLOAT_EQ(walker->movementSpeed, c.speed) << c.tilt << " mask " << c.mask;
    Destroy(racer);
    Destroy(scene().Find("Piece"));
    Step(1);
  }
}

TEST_F(PlatformTest, OutsidePlayingTheTurnBodyStaysButTheProbeRuns) {
  Build(-20);
  // An existing bank that would fade in PLAYING. It has to stay at 30 in OVER, while the course
  // pitch is still measured.
  turn->SetRotation(QuatFromEuler({0, 0, 30}));
  SetState(GameStat::OVER);
  Step(10);
  EXPECT_NEAR(Roll(), 30.0f, 1e-3f);
  EXPECT_NEAR(plat->XRotation, 340.0f, 1e-3f);
}

TEST_F(PlatformTest, BankFadesOutGraduallyWithoutADrag) {
  Build(0);
  plat->RotateSensitivityFreeForm = 6.0f;  // a tenth of the way per 1/60 s frame
  turn->SetRotation(QuatFromEuler({0, 0, 30}));
  SetState(GameStat::PLAYING);
  Step(1);
  const float first = Roll();
  // A tenth of the way from 30 towards 0 is about 27 after the first frame, so the bounds rule out
  // both no movement and a jump. After 120 more frames only a tiny fraction is left.
  EXPECT_LT(first, 30.0f);
  EXPECT_GT(first, 25.0f);
  Step(120);
  EXPECT_LT(std::abs(Roll()), 0.5f);
}

TEST_F(PlatformTest, DragBanksAGroundedPlayerAndLevelsAnAirborneOne) {
  for (bool grounded : {true, false}) {
    Build(0);
    pc->isPlayer = true;
    pc->isGrounded = grounded;
    // 60 × 1/60 s makes the step a full 1.0, so the target is reached in a single frame and the
    // test can check the target itself.
    plat->RotateSensitivity = 60.0f;  // reach the target in one frame
    plat->RotateSensitivityFreeForm = 60.0f;
    turn->SetRotation(QuatFromEuler({0, 0, 10}));
    SetState(GameStat::PLAYING);
    Press({270, 500});
    Step(1);
    MoveTo({300, 500});
    Step(1);
    if (grounded)
      EXPECT_LT(Roll(), -1.0f) << "a drag to +x rolls by minus the heading";
    else
      EXPECT_NEAR(Roll(), 0.0f, 1e-3f) << "in the air the boat levels out";
    // Ends the drag so that the next pass starts its own press from a released pointer.
    Release({300, 500});
    Destroy(racer);
    Destroy(scene().Find("Piece"));
    Step(1);
  }
}

TEST_F(PlatformTest, HeldPointerWithoutMovementLooksStraightAhead) {
  Build(0);
  pc->isPlayer = true;
  pc->isGrounded = true;
  plat->RotateSensitivity = 60.0f;
  turn->SetRotation(QuatFromEuler({0, 0, 10}));
  SetState(GameStat::PLAYING);
  // Pressed but never moved, so there is no drag to take a heading from. The starting bank of 10
  // must go to zero instead of being kept.
  Press({270, 500});
  Step(3);
  EXPECT_NEAR(Roll(), 0.0f, 1e-3f);
}

TEST_F(PlatformTest, ClothesSwitcherShowsOnlyMatchingItemsOfTheCategory) {
  Build(0);
  auto item = [&](const char* id) {
    game::ItemBone b;
    b.ItemID = id;
    b.ItemObject.Reset(Make(id, racer->transform()));
    return b;
  };
  plat->Items.resize(4);
  // The letter "S" selects entry 1. It holds two items with the same id on purpose: every match is
  // shown, not just the first.
  plat->Items[1].Item = {item("cap"), item("hood"), item("cap")};
  plat->Items[3].Item = {item("boots")};
  plat->UpdateCharacterClothes("S", "cap");
  EXPECT_TRUE(plat->Items[1].Item[0].ItemObject->activeSelf());
  EXPECT_FALSE(plat->Items[1].Item[1].ItemObject->activeSelf());
  EXPECT_TRUE(plat->Items[1].Item[2].ItemObject->activeSelf());
  EXPECT_TRUE(plat->Items[3].Item[0].ItemObject->activeSelf()) << "other categories untouched";
  // A lower-case letter selects no category, so the hood stays hidden as the previous call left
  // it.
  plat->UpdateCharacterClothes("s", "hood");  // letters are exact
  EXPECT_FALSE(plat->Items[1].Item[1].ItemObject->activeSelf());
  // Ids are compared exactly too. "Cap" matches nothing, and a known category without a match ends
  // up with all its items hidden.
  plat->UpdateCharacterClothes("S", "Cap");
  for (auto& b : plat->Items[1].Item) EXPECT_FALSE(b.ItemObject->activeSelf());
}

TEST_F(PlatformTest, MissingClothesCategoryIsReportedNotRead) {
  Build(0);
  // Two entries are too few for the category "F", so the call must log that instead of reading
  // past the end of the list.
  plat->Items.resize(2);
  plat->UpdateCharacterClothes("F", "boots");
  EXPECT_TRUE(LogContains("no clothes category F"));
}

TEST_F(PlatformTest, PointerOnTheRacerLogsMouseDown) {
  Build(0);
  plat->OnMouseDown();
  const auto lines = LogLines(Log::Channel::Error);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Mouse Down"), 1);
}

// ---- Spline drag mover -----------------------------------------------------------------------

class SplineTest : public MovementTest {
 protected:
  // The rider hangs under a carrier that is away from the origin, so its sideways offset is a
  // local position and differs from its world position. The tween components are registered before
  // one is added, and the spin is one full turn about y in 0.5 s.
  void Build() {
    RegisterTweenComponents();
    auto* carrier = Make("Carrier");
    carrier->transform()->SetPosition({0, 0, 30});
    auto* go = Make("Rider", carrier->transform());
    spline = go->AddComponent<game::PlayerMovementDragSpline>();
    spline->PlayerWalkBody.Reset(Make("Walk", go->transform())->transform());
    turn = Make("Turn", go->transform())->transform();
    spline->PlayerTurnBody.Reset(turn);
    spin = turn->gameObject()->AddComponent<RotationTween>();
    spin->to = {0, 360, 0};
    spin->duration = 0.5f;
    spin->ease = Ease::Linear;
    spline->PlayerRotateanimation.Reset(spin);
  }
  game::PlayerMovementDragSpline* spline = nullptr;
  Transform* turn = nullptr;
  RotationTween* spin = nullptr;
};

TEST_F(SplineTest, FirstMoverRegistersAsInstance) {
  Build();
  // Created while the first mover exists; it must not take over Instance.
  auto* second = Make("Second")->AddComponent<game::PlayerMovementDragSpline>();
  EXPECT_EQ(game::PlayerMovementDragSpline::Instance(), spline);
  EXPECT_NE(game::PlayerMovementDragSpline::Instance(), second);
}

TEST_F(SplineTest, DragsAccumulateAndTheOffsetParksAtSeven) {
  Build();
  spline->MovementLerpSpeed = 1000.0f;  // follow at once
  SetState(GameStat::PLAYING);
  spline->PlayerMoveInput({0.19f, 0});
  EXPECT_EQ(spline->targetvector, glm::vec3(0.0f));
  // Unlike the walker, which replaces its steering vector, this mover adds up its drags: four
  // times (3, 1) gives (12, 4). The 0.19 drag before it is below the threshold and adds nothing.
  for (int i = 0; i < 4; ++i) spline->PlayerMoveInput({3, 1});
  EXPECT_EQ(spline->targetvector, glm::vec3(12, 4, 0));
  Step(1);
  EXPECT_FLOAT_EQ(spline->transform()->localPosition().x, 7.0f);
  // The limit of 7 applies to the position, not to the accumulated target. The target goes from 12
  // to 8 and the rider stays at 7; only when the target drops to 6 does it move. The overshoot has
  // to be dragged back first.
  spline->PlayerMoveInput({-4, 0});  // 8: still parked
  Step(1);
  EXPECT_FLOAT_EQ(spline->transform()->localPosition().x, 7.0f);
  spline->PlayerMoveInput({-2, 0});  // 6: moves back in
  Step(1);
  EXPECT_NEAR(spline->transform()->localPosition().x, 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(spline->transform()->localPosition().z, 0.0f) << "only the sideways offset is set";
}

TEST_F(SplineTest, NoMovementOutsidePlayingOrWithoutSmoothing) {
  Build();
  spline->MovementLerpSpeed = 1000.0f;
  spline->targetvector = {5, 0, 0};
  spline->transform()->SetLocalPosition({2, 0, 0});
  SetState(GameStat::START);
  spline->PlayerMoveInput({3, 0});
  EXPECT_EQ(spline->targetvector, glm::vec3(5, 0, 0)) << "drags outside PLAYING are dropped";
  Step(5);
  EXPECT_FLOAT_EQ(spline->transform()->localPosition().x, 2.0f);
  // Without smoothing speed the followed value never leaves its starting 0, so in PLAYING the
  // rider is written to 0, neither staying at 2 nor going to the target of 5.
  spline->MovementLerpSpeed = 0.0f;
  SetState(GameStat::PLAYING);
  Step(5);
  EXPECT_FLOAT_EQ(spline->transform()->localPosition().x, 0.0f) << "held at the unsmoothed zero";
}

TEST_F(SplineTest, LookTurnLogsTwoLinesOnlyWhilePointerHeld) {
  Build();
  auto count = [&] { return LogLines(Log::Channel::Info).size(); };
  const size_t before = count();
  ASSERT_TRUE(MethodRegistry::Get().Call(*spline, "DoRotateTowardsMovement"));
  EXPECT_EQ(count(), before);
  Press({270, 500});
  Step(1);
  MoveTo({280, 500});
  Step(1);
  // Counted again after the press and the move, so lines logged during those frames are not
  // mistaken for the two the call adds. The old count is then also the index of the first new
  // line.
  const size_t held = count();
  ASSERT_TRUE(MethodRegistry::Get().Call(*spline, "DoRotateTowardsMovement"));
  ASSERT_EQ(count(), held + 2);
  EXPECT_EQ(LogLines(Log::Channel::Info)[held].rfind("Mouse drag:(", 0), 0u);
}

TEST_F(SplineTest, RoundRotateRestartsTheSpinAndResetsTheModelAfterIt) {
  Build();
  spline->DoRoundRotate();
  RunUntil(0.25f);
  EXPECT_GT(spin->elapsed(), 0.2f);
  EXPECT_TRUE(spin->IsPlaying());
  // Restarted at 0.25 s, the 0.5 s spin now ends at 0.75 s. At 0.6 s the first one would be over
  // but this one still runs, and by 0.8 s it has finished.
  ASSERT_TRUE(MethodRegistry::Get().Call(*spline, "DoRoundRotate"));  // restart mid-flourish
  EXPECT_EQ(spin->elapsed(), 0.0f);
  RunUntil(0.6f);  // past the first flourish's end: the restarted one still runs
  EXPECT_TRUE(spin->IsPlaying());
  EXPECT_GT(std::abs(turn->localEulerAngles().y - 0.0f), 1.0f);
  RunUntil(0.8f);
  EXPECT_FALSE(spin->IsPlaying());
  // The absolute value is needed because a quaternion and its negative describe the same rotation;
  // 1 means the model is back at its rest pose.
  EXPECT_NEAR(glm::abs(glm::dot(turn->localRotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-6f);
}

TEST_F(SplineTest, RotationTweenTurnsThroughEveryAngleOfAFullSpin) {
  Build();
  // 0 and 360 degrees are the same rotation, so blending the two as rotations would show no turn.
  // Working on the angles gives 180 halfway through a linear spin, and 0.5² × 360 = 90 with
  // InQuad.
  EXPECT_NEAR(spin->AnglesAt(0.5f).y, 180.0f, 1e-4f);
  spin->Restart();
  RunUntil(0.25f);
  EXPECT_NEAR(turn->localEulerAngles().y, 180.0f, 2.0f);
  spin->ease = Ease::InQuad;
  EXPECT_NEAR(spin->AnglesAt(0.5f).y, 90.0f, 1e-3f);
}

}  // namespace
