// The gate runner: item count arithmetic and its figures, oars, drag, falls and landings,
// pickups, and the gates that change the count.
#include <climits>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "movement/PlatfromController.h"
#include "platform/anim/Animator.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"
#include "support/GameFixture.h"

namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorState;
using engine::BoxCollider;
using engine::GameObject;
using engine::Log;
using engine::Rigidbody;
using engine::SpriteRenderer;
using engine::TextMesh;
using engine::Transform;
using game::Adder;
using game::GameManager;
using game::GameStat;
using game::GateType;
using game::ItemOperatoin;
using game::ItemPartData;
using game::Mainblock;
using game::PlayerController;
using game::TypeOFAdder;

// Eight slots and four oars are small enough for the cases to run past both limits: a count of 11
// must still find a slot, and 20 figures would ask for ten oars. Changing either number shifts the
// expected values built from it.
constexpr int kSlots = 8;
constexpr int kOars = 4;
// The offset is nonzero so that a figure placed exactly on its slot, without the manager's offset
// added, fails the position checks.
const glm::vec3 kFigureOffset{0.0f, 0.5f, 0.0f};

// The state name has to match the one Rowing() asks for; the idle state gives an oar something to
// be in while it isn't rowing.
std::shared_ptr<const AnimatorController> OarMachine() {
  auto machine = std::make_shared<AnimatorController>();
  AnimatorState idle;
  idle.name = "Idle";
  AnimatorState row;
  row.name = "Take 001";
  row.loop = true;
  machine->states = {idle, row};
  return machine;
}

// Each index gives a different place, so a figure's position alone tells which slot it was seated
// at: slot 3, for example, is at (1.2, 0, -2.1).
glm::vec3 SlotPlace(int i) { return {0.4f * static_cast<float>(i), 0.0f, -0.7f * static_cast<float>(i)}; }

// All three conditions matter: an oar can sit in the rowing state and still not move, because its
// animator is disabled or stopped.
bool Rowing(const Animator& oar) { return oar.enabled() && !oar.stopped() && oar.IsInState("Take 001"); }

class RunnerTest : public testing_support::GameFixture {
 protected:
  // The manager must exist before a runner takes its first step, and logging is switched back on
  // after the manager is added, since many checks below read the log. Starting with zero figures
  // lets each test account for every figure it creates.
  void SetUp() override {
    GameFixture::SetUp();
    gm = Make("GameManager")->AddComponent<GameManager>();
    Log::SetEnabled(true);  // the race manager turns logging off unless debugging
    gm->HumanObjectTemplate.path = "templates/Figure";
    // The figure template is built in memory and holds nothing but a name, so making figures here
    // needs no data file.
    gm->HumanObjectTemplate.tmpl =
        std::make_shared<engine::Template>("templates/Figure", "Figure.json", nlohmann::json{{"name", "Figure"}});
    gm->HumanObjectOffset = kFigureOffset;
    gm->StartingCharacter = 0;
    // The rows stand in rising order of height. GetHeightIndex is tested against these three
    // thresholds, and the landing tests shake the turn body with them.
    gm->BoatFallAnimation = {Row(0.0f, 0.5f), Row(40.0f, 1.0f), Row(80.0f, 2.0f)};
  }

  // Strength acts on y alone and lasts one second, which is why the landing test can wait a few
  // seconds and expect the turn body to be at rest again.
  static game::HeightFallAnimationClass Row(float height, float strength) {
    game::HeightFallAnimationClass row;
    row.Height = height;
    row.Duration = 1.0f;
    row.Strength = {0.0f, strength, 0.0f};
    return row;
  }

  // A runner with its figure slots, count label and oars, not at a level start.
  PlayerController* MakeRunner() {
    // The caller has to run a Step() before relying on the runner, and anything that start-up
    // reads, such as isPlayer, must be set before that step.
    GameObject* go = Make("Runner");
    go->SetTag("Player");
    runner = go->AddComponent<PlayerController>();
    runner->isPlayer = false;
    runner->HuamnParent = Make("Humans", go->transform())->transform();
    // Slots and figures hang under two different parents, both left unmoved under the runner. A
    // figure's local position can therefore be compared directly with its slot's, and a seated
    // figure doesn't become a child of the slot.
    Transform* slots = Make("Slots", go->transform())->transform();
    for (int i = 0; i < kSlots; ++i) {
      Transform* slot = Make("Slot" + std::to_string(i), slots)->transform();
      slot->SetLocalPosition(SlotPlace(i));
      runner->HumanTransforms.emplace_back(slot);
    }
    label = Make("Label", go->transform())->AddComponent<TextMesh>();
    runner->playerItemsTxt = label;
    // Pointers from an earlier call are dropped, so the oar counts cover the newest runner alone.
    oars.clear();
    for (int i = 0; i < kOars; ++i) {
      GameObject* oar = Make("Oar" + std::to_string(i), go->transform());
      auto* anim = oar->AddComponent<Animator>();
      anim->controller = OarMachine();
      oars.push_back(anim);
      runner->OreList.emplace_back(oar);
    }
    return runner;
  }

  // Counts how many oars row but not which; tests that care about the order check the oars one by
  // one as well.
  int RowingOars() const {
    int n = 0;
    for (const Animator* oar : oars) n += Rowing(*oar) ? 1 : 0;
    return n;
  }

  GameManager* gm = nullptr;
  PlayerController* runner = nullptr;
  TextMesh* label = nullptr;
  std::vector<Animator*> oars;
};

// ---- Start-up --------------------------------------------------------------------------------

TEST_F(RunnerTest, StartsAtTheLevelStartWithTheStartingFigures) {
  // The starting count and the level start are both set before the first step, because that is
  // when the runner takes them up.
  gm->StartingCharacter = 3;
  auto* level = Make("Level")->AddComponent<game::LevelDetails>();
  Transform* start = Make("PlayerStart")->transform();
  start->SetPosition({3.0f, 1.0f, 40.0f});
  level->PlayerStartPos = start;
  MakeRunner()->isPlayer = true;
  Step();

  EXPECT_EQ(PlayerController::Instance(), runner);
  EXPECT_EQ(runner->transform()->position(), glm::vec3(3.0f, 1.0f, 40.0f));
  EXPECT_EQ(runner->data_itemcount, 3);
  ASSERT_EQ(runner->CreatedHumans.size(), 3u);
  // Each figure of the start went to the slot of the count it was added at.
  for (int i = 0; i < 3; ++i) {
    // Start-up adds the figures one at a time, so they spread over slots 0, 1 and 2. A single
    // UpdateItemCount call with an amount of 3 would put all three at one slot.
    Transform* figure = runner->CreatedHumans[static_cast<size_t>(i)].get();
    EXPECT_EQ(figure->parent(), runner->HuamnParent.get());
    EXPECT_EQ(figure->localPosition(), SlotPlace(i) + kFigureOffset) << "figure " << i;
  }
  EXPECT_EQ(label->text, "3");
  // Three figures need two oars: one for the pair and one for the odd figure, taken from the front
  // of the list.
  EXPECT_EQ(RowingOars(), 2);
  EXPECT_TRUE(Rowing(*oars[0]) && Rowing(*oars[1]));
}

TEST_F(RunnerTest, ARunnerThatIsNotThePlayerStaysWhereTheSceneSetIt) {
  auto* level = Make("Level")->AddComponent<game::LevelDetails>();
  Transform* start = Make("PlayerStart")->transform();
  start->SetPosition({3.0f, 1.0f, 40.0f});
  level->PlayerStartPos = start;
  // The level start is present and set, so the runner staying at its own place comes from isPlayer
  // being false and not from a missing start.
  MakeRunner()->transform()->SetPosition({-2.0f, 0.0f, 5.0f});
  Step();
  EXPECT_EQ(runner->transform()->position(), glm::vec3(-2.0f, 0.0f, 5.0f));
  EXPECT_EQ(label->text, "");
}

// ---- Count, figures and label ----------------------------------------------------------------

struct CountCase {
  const char* what;
  int start;
  // The operation code: 0 adds, 1 subtracts, 2 multiplies and 3 divides. Another code leaves the
  // count alone, yet figures are still made for the amount.
  int func;
  int amount;
  int count;  // afterwards
  // The slot is the count before the call, held within 0 to kSlots - 1: a count of 11 gives slot 7
  // and a count of -2 gives slot 0.
  int slot;   // where this call's figures go
  const char* text;
};

class ItemCountTest : public RunnerTest, public testing::WithParamInterface<CountCase> {};

TEST_P(ItemCountTest, AppliesTheOperationAndSeatsTheNewFiguresAtOneSlot) {
  const CountCase& c = GetParam();
  SCOPED_TRACE(c.what);
  MakeRunner();
  Step();
  // Writing the count directly makes no figures, so CreatedHumans is still empty here and
  // afterwards holds just what the call made.
  runner->data_itemcount = c.start;
  runner->UpdateItemCount(c.func, c.amount);

  EXPECT_EQ(runner->data_itemcount, c.count);
  EXPECT_EQ(label->text, c.text);
  // The number of new figures follows the amount, not the change in the count: 5 x 2 raises the
  // count by five but makes two figures. A negative amount makes none.
  const size_t added = c.amount > 0 ? static_cast<size_t>(c.amount) : 0u;
  ASSERT_EQ(runner->CreatedHumans.size(), added);
  for (const auto& figure : runner->CreatedHumans) {
    EXPECT_EQ(figure->parent(), runner->HuamnParent.get());
    EXPECT_EQ(figure->localPosition(), SlotPlace(c.slot) + kFigureOffset);
  }
}

// Results below zero floor at 0, and a zero count shows as an empty label: -2 + 1 is -1, so the
// count becomes 0 with no text. Adding -3 to 4 does lower the count to 1, though it removes no
// figure.
INSTANTIATE_TEST_SUITE_P(
    Operations, ItemCountTest,
    testing::Values(CountCase{"5 x 2", 5, 2, 2, 10, 5, "10"}, CountCase{"7 / 2 truncates", 7, 3, 2, 3, 7, "3"},
                    CountCase{"7 / 0", 7, 3, 0, 0, 7, ""}, CountCase{"3 - 5 floors at 0", 3, 1, 5, 0, 3, ""},
                    CountCase{"4 + 3", 4, 0, 3, 7, 4, "7"}, CountCase{"6 x 2", 6, 2, 2, 12, 6, "12"},
                    CountCase{"unknown code keeps the count", 4, 9, 2, 4, 4, "4"},
                    CountCase{"past the last slot", 11, 0, 1, 12, kSlots - 1, "12"},
                    CountCase{"below 0 after drops", -2, 0, 1, 0, 0, ""},
                    CountCase{"negative amount makes no figure", 4, 0, -3, 1, 4, "1"}),
    [](const testing::TestParamInfo<CountCase>& info) { return "Case" + std::to_string(info.index); });

struct SaturationCase {
  int count, func, amount, expected;
};

// ApplyOperation needs no engine, so this runs without the fixture. Plain int arithmetic would
// overflow in several rows, which is undefined behaviour in C++: INT_MIN / -1 is one more than
// INT_MAX, and -2000000000 x -3 is 6000000000, so both must stop at INT_MAX. INT_MAX x -2 runs the
// other way and meets the floor of 0.
TEST(ItemCountArithmetic, SaturatesInsteadOfWrapping) {
  const SaturationCase cases[] = {
      {INT_MAX, 0, 1, INT_MAX}, {2000000000, 2, 2000000000, INT_MAX},
      {INT_MAX, 2, -2, 0},      {INT_MIN, 3, -1, INT_MAX},
      {INT_MIN, 1, INT_MAX, 0}, {-2000000000, 2, -3, INT_MAX},
      {INT_MAX, 3, INT_MAX, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlayerController::ApplyOperation(c.count, c.func, c.amount), c.expected)
        << c.count << " op " << c.func << " " << c.amount;
}

TEST_F(RunnerTest, CreateHumanCountFillsEmptySlotsAndTrimsExtraFigures) {
  MakeRunner();
  Step();
  Transform* occupied = runner->HumanTransforms[1].get();
  Make("Seated", occupied);  // a slot that already holds something gets no figure
  // With a count of 3 the first three slots are looked at. Slot 1 is occupied, so two figures
  // appear, at slots 0 and 2, and the total stays below the count.
  runner->data_itemcount = 3;
  runner->CreateHumanCount();
  ASSERT_EQ(runner->CreatedHumans.size(), 2u);
  EXPECT_EQ(runner->CreatedHumans[0]->position(), runner->HumanTransforms[0]->position() + kFigureOffset);
  EXPECT_EQ(runner->CreatedHumans[1]->position(), runner->HumanTransforms[2]->position() + kFigureOffset);
  EXPECT_EQ(runner->CreatedHumans[1]->parent(), runner->HuamnParent.get());

  Transform* kept = runner->CreatedHumans[0].get();
  // A Ref is held instead of a raw pointer because the figure is about to be destroyed; the Ref
  // then tests false, where a raw pointer would dangle.
  const engine::Ref<Transform> extra = runner->CreatedHumans[1];
  runner->data_itemcount = 1;
  runner->CreateHumanCount();
  // Destruction is checked after a frame has passed, not straight after the call.
  Step();
  ASSERT_EQ(runner->CreatedHumans.size(), 1u);
  EXPECT_EQ(runner->CreatedHumans[0].get(), kept);
  EXPECT_FALSE(extra) << "the figure beyond the count is destroyed";
  // Trimming removes figures the runner made itself; what was already sitting in the slot is left
  // there.
  EXPECT_EQ(occupied->childCount(), 1);
}

// ---- Oars ------------------------------------------------------------------------------------

TEST_F(RunnerTest, OneOarRowsForEveryTwoFiguresCountingAnOddOne) {
  MakeRunner();
  Step();
  struct {
    // The rule is (figures + 1) / 2, capped at the number of oars: 5 gives 3, and 20 would give 10
    // but stops at 4. The numbers go down before they go up, so oars that rowed in one case must
    // also stop in the next.
    int figures, rowing;
  } const cases[] = {{5, 3}, {4, 2}, {0, 0}, {1, 1}, {20, kOars}};
  for (const auto& c : cases) {
    // Both the list and the count are reset, so that they agree on the number of figures when the
    // next case begins.
    runner->CreatedHumans.clear();
    runner->data_itemcount = 0;
    if (c.figures > 0)
      runner->UpdateItemCount(0, c.figures);
    else
      runner->EnableOreAnimation();
    // Zero figures means there is nothing to add, so that case refreshes the oars directly instead
    // of going through UpdateItemCount.
    EXPECT_EQ(RowingOars(), c.rowing) << c.figures << " figures";
    for (int i = 0; i < kOars; ++i) {
      EXPECT_EQ(Rowing(*oars[static_cast<size_t>(i)]), i < c.rowing) << c.figures << " figures, oar " << i;
      if (i >= c.rowing) {
        EXPECT_FALSE(oars[static_cast<size_t>(i)]->enabled());
      }
    }
  }
}

// ---- Drag ------------------------------------------------------------------------------------

TEST_F(RunnerTest, DragInputBelowTheThresholdOrOutsidePlayIsIgnored) {
  // A sensitivity other than 1 shows that the drag is scaled before it is added to the target.
  MakeRunner()->currentSensitivity = 2.0f;
  runner->targetvector = {1.0f, 1.0f, 5.0f};
  Step();
  struct {
    GameStat state;
    glm::vec2 drag;
    glm::vec3 target;
  } const cases[] = {
      {GameStat::PLAYING, {0.19f, 0.0f}, {1.0f, 1.0f, 5.0f}},
      {GameStat::PLAYING, {0.0f, 0.2f}, {1.0f, 1.4f, 5.0f}},  // a length of 0.2 counts
      {GameStat::PLAYING, {-3.0f, 4.0f}, {-5.0f, 9.4f, 5.0f}},
      {GameStat::START, {10.0f, 0.0f}, {-5.0f, 9.4f, 5.0f}},
      {GameStat::TRANSITION, {10.0f, 0.0f}, {-5.0f, 9.4f, 5.0f}},
  };
  // The rows share one runner and build on each other, so their order matters. A drag of 0.2 adds
  // 0.4 to y, giving 1.4; then (-3, 4) adds (-6, 8), giving (-5, 9.4). The last two rows repeat
  // that target because drags in those states are dropped.
  for (const auto& c : cases) {
    gm->currentGameState = c.state;
    runner->PlayerMoveInput(c.drag);
    EXPECT_NEAR(runner->targetvector.x, c.target.x, 1e-5f);
    EXPECT_NEAR(runner->targetvector.y, c.target.y, 1e-5f);
    EXPECT_EQ(runner->targetvector.z, c.target.z);
  }
}

TEST_F(RunnerTest, SmoothedDragMovesOnlyTheLocalXWithinTwelve) {
  MakeRunner()->transform()->SetLocalPosition({0.0f, 3.0f, 7.0f});
  runner->MovementLerpSpeed = 6.0f;  // a tenth of the way per 1/60 s frame
  Step();
  gm->currentGameState = GameStat::PLAYING;
  // The target is 30 away, so a tenth of the way is 3. Its y of 8 must not reach the transform,
  // which keeps y 3 and z 7 throughout.
  runner->targetvector = {30.0f, 8.0f, 0.0f};
  Step();
  EXPECT_NEAR(runner->movementVectorInput.x, 3.0f, 1e-4f);
  EXPECT_NEAR(runner->transform()->localPosition().x, 3.0f, 1e-4f);

  runner->MovementLerpSpeed = 1000.0f;  // the step is clamped to the whole way
  Step();
  // The limit of twelve applies to the transform and not to the smoothed input, which reaches the
  // full 30.
  EXPECT_EQ(runner->movementVectorInput.x, 30.0f);
  EXPECT_EQ(runner->transform()->localPosition(), glm::vec3(12.0f, 3.0f, 7.0f));
  runner->targetvector.x = -30.0f;
  Step();
  EXPECT_EQ(runner->transform()->localPosition(), glm::vec3(-12.0f, 3.0f, 7.0f));
}

// ---- Ground, falls and landings --------------------------------------------------------------

class LandingTest : public RunnerTest {
 protected:
  // The ground box is one unit high and centred on the origin, so its top is at 0.5. A runner
  // placed at this height is standing on it.
  static constexpr float kGroundY = 0.5f;

  void SetUp() override {
    RunnerTest::SetUp();
    GameObject* ground = Make("Ground");
    ground->SetLayer(engine::Physics::NameToLayer("Ground"));
    ground->AddComponent<BoxCollider>()->SetSize({200.0f, 1.0f, 200.0f});
    auto* steering = Make("Steering")->AddComponent<game::PlatfromController>();
    steering->SetEnabled(false);  // only its turn body is wanted here
    turnBody = Make("TurnBody")->transform();
    steering->PlayerTurnBody = turnBody;
    MakeRunner();
    // groundLayer is a bit mask, so the layer's number has to be shifted into a bit. With the
    // plain number the ground check would look at the wrong layers.
    runner->groundLayer.value = 1u << engine::Physics::NameToLayer("Ground");
    runner->transform()->SetPosition({0.0f, kGroundY, 0.0f});
    Step();
    // Play begins after the first step, once the runner has started up and is already on the
    // ground.
    gm->currentGameState = GameStat::PLAYING;
  }

  void Carry(int figures) { runner->UpdateItemCount(0, figures); }

  void FlyFor(float seconds) {
    // Airborne time is what makes a fall; the height of 100 merely keeps the runner clear of the
    // ground. The height that counts for the landing is set separately in LandFrom.
    runner->transform()->SetPosition({0.0f, 100.0f, 0.0f});
    RunUntil(engine::Time::time() + seconds);
  }

  // Lands on the ground after having last touched something h above the landing place.
  void LandFrom(float h) {
    // The fall height is the y of the last contact minus the y of the landing place, so h alone
    // decides it, wherever the runner was hovering. The log is cleared just before the step so
    // that it holds this landing's lines and no others.
    runner->CollidePos = {0.0f, kGroundY + h, 5.0f};
    runner->transform()->SetPosition({0.0f, kGroundY, 0.0f});
    ClearLog();
    Step();
  }

  // Largest offset of the turn body over the next second.
  float ShakeOver(float seconds) {
    float largest = 0.0f;
    const float end = engine::Time::time() + seconds;
    // The offset is sampled every frame because the shake returns to its starting place; a single
    // look at the end could find it at rest.
    while (engine::Time::time() < end) {
      Step();
      largest = std::max(largest, glm::length(turnBody->localPosition()));
    }
    return largest;
  }

  // Whole lines are compared, so "Dropped" isn't confused with the "Drop :" line that reports the
  // total.
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : LogLines(Log::Channel::Info)) n += l == line ? 1 : 0;
    return n;
  }

  Transform* turnBody = nullptr;
};

TEST_F(LandingTest, LeavingTheGroundBoostsThenDecaysTheSpeedFactor) {
  runner->SpeedFactor = 1.0f;
  Step();
  EXPECT_TRUE(runner->isGrounded);
  runner->transform()->SetPosition({0.0f, 100.0f, 0.0f});
  Step();
  EXPECT_FALSE(runner->isGrounded);
  // The step that leaves the ground lifts the factor from 1 to 1.5 and already takes 0.001 off;
  // each later airborne frame takes another 0.001.
  EXPECT_NEAR(runner->SpeedFactor, 1.499f, 1e-5f);
  Step();
  EXPECT_NEAR(runner->SpeedFactor, 1.498f, 1e-5f);
  runner->SpeedFactor = 0.0f;
  Step();
  EXPECT_EQ(runner->SpeedFactor, 0.8f);  // the floor off the ground
}

TEST_F(LandingTest, AFallCountsOnlyAfterMoreThanTheFallTime) {
  runner->isFallenTime = 0.25f;
  Carry(6);
  runner->transform()->SetPosition({0.0f, 100.0f, 0.0f});
  // An eighth of a second is exact in binary, so two steps make precisely 0.25. That equals the
  // fall time without exceeding it, and so is not yet a fall.
  Step(2, 0.125f);
  EXPECT_EQ(runner->isFallenCounter, 0.25f);
  EXPECT_FALSE(runner->isFallen);

  // Touching down after a hop this short clears the timer and neither drops nor shakes.
  LandFrom(90.0f);
  EXPECT_EQ(runner->isFallenCounter, 0.0f);
  EXPECT_FALSE(LogContains("Do spring effect"));
  EXPECT_EQ(runner->data_itemcount, 6);

  runner->transform()->SetPosition({0.0f, 100.0f, 0.0f});
  // The landing reset the timer, so three fresh steps reach 0.375 and pass the limit.
  Step(3, 0.125f);
  EXPECT_TRUE(runner->isFallen);
}

struct LandingCase {
  // Height of the last contact above the landing place, as passed to LandFrom.
  float h;
  int figures;
  int drop;    // worked out at every landing
  int thrown;  // only above 50, and never more than are carried
};

class LandingDropTest : public LandingTest, public testing::WithParamInterface<LandingCase> {};

TEST_P(LandingDropTest, ThrowsOffFiguresForTheHeightAndStillSlowsAndShakes) {
  const LandingCase& c = GetParam();
  Carry(c.figures);
  // The pointers are taken before the landing because thrown figures leave CreatedHumans. They can
  // still be used afterwards, since those figures are detached and not destroyed.
  std::vector<Transform*> carried;
  for (const auto& f : runner->CreatedHumans) carried.push_back(f.get());
  FlyFor(0.5f);
  ASSERT_TRUE(runner->isFallen);
  LandFrom(c.h);

  EXPECT_FALSE(runner->isFallen);
  EXPECT_EQ(runner->drop, c.drop);
  EXPECT_EQ(runner->data_itemcount, c.figures - c.thrown);
  EXPECT_EQ(label->text, c.figures == c.thrown ? "" : std::to_string(c.figures - c.thrown));
  ASSERT_EQ(runner->CreatedHumans.size(), static_cast<size_t>(c.figures - c.thrown));
  // The newest figures go overboard and are left in the world where they were.
  for (size_t i = 0; i < carried.size(); ++i) {
    const bool thrown = i >= static_cast<size_t>(c.figures - c.thrown);
    EXPECT_EQ(carried[i]->parent() == nullptr, thrown) << "figure " << i;
  }
  EXPECT_EQ(Count("Dropped"), c.thrown);
  EXPECT_EQ(LogContains("Drop :" + std::to_string(c.thrown)), c.h > 50.0f);
  // The oars follow the figures left aboard: 7 less 4 leaves 3, so two oars row.
  EXPECT_EQ(RowingOars(), std::min(kOars, (c.figures - c.thrown + 1) / 2));
  // The landing message is written to the error channel, and comparing the whole list also shows
  // that the landing logged no other error.
  EXPECT_EQ(LogLines(Log::Channel::Error), std::vector<std::string>{"Do spring effect"});
  // A landing halves the speed factor even when nobody is thrown. The tolerance leaves room for
  // recovery starting within the same step; about three and a half seconds later it is back at 1.
  EXPECT_NEAR(runner->SpeedFactor, 0.5f, 0.02f);
  EXPECT_GT(ShakeOver(0.5f), 0.05f);
  RunUntil(engine::Time::time() + 3.0f);
  EXPECT_FLOAT_EQ(runner->SpeedFactor, 1.0f);
  EXPECT_LT(glm::length(turnBody->localPosition()), 1e-4f) << "the shake ends where it began";
}

// The drop is figures x h / 100, rounded with halves going to the even number and capped at the
// figures carried: 7 x 60 / 100 is 4.2, so 4. The row at exactly 50 pins the height limit as
// exclusive: its drop is worked out but nobody is thrown.
INSTANTIATE_TEST_SUITE_P(Heights, LandingDropTest,
                         testing::Values(LandingCase{60.0f, 7, 4, 4},    // 4.2 rounds down
                                         LandingCase{62.5f, 4, 2, 2},    // 2.5 goes to the even 2
                                         LandingCase{50.0f, 7, 4, 0},    // 3.5 -> 4, but not high enough
                                         LandingCase{300.0f, 3, 3, 3},   // 9 wanted, 3 carried
                                         LandingCase{87.5f, 6, 5, 5}));  // 5.25

TEST_F(LandingTest, DropsMoreThanTheCountLeaveItBelowZeroAndTheNextFigureAtTheFirstSlot) {
  Carry(4);
  // The drop is worked out from the figures carried, not from the count: 4 x 100 / 100 throws
  // four, and 1 - 4 leaves -3.
  runner->data_itemcount = 1;  // more figures carried than counted
  FlyFor(0.5f);
  LandFrom(100.0f);
  EXPECT_EQ(runner->data_itemcount, -3);
  EXPECT_EQ(label->text, "");
  // Adding one to -3 gives -2, which the arithmetic floors at 0. The slot index is floored in the
  // same way, so a negative count can't index before the first slot.
  runner->UpdateItemCount(0, 1);
  EXPECT_EQ(runner->data_itemcount, 0);
  ASSERT_EQ(runner->CreatedHumans.size(), 1u);
  EXPECT_EQ(runner->CreatedHumans[0]->localPosition(), SlotPlace(0) + kFigureOffset);
}

// The comparison is strict, so 40 still belongs to row 0 and 41 is the first to reach row 1.
// Heights of zero or below fall back to row 0, and heights past the last threshold keep the last
// row.
TEST_F(LandingTest, TheShakeRowIsTheLastWhoseHeightTheFallExceeds) {
  struct {
    int h, row;
  } const cases[] = {{-5, 0}, {0, 0}, {1, 0}, {40, 0}, {41, 1}, {80, 1}, {81, 2}, {500, 2}};
  for (const auto& c : cases) EXPECT_EQ(runner->GetHeightIndex(c.h), c.row) << "h " << c.h;
}

// ---- Physics step and pickups ----------------------------------------------------------------

TEST_F(RunnerTest, EachPhysicsStepReplacesTheVelocity) {
  MakeRunner();
  auto* body = runner->gameObject()->AddComponent<Rigidbody>();
  // With the body's own gravity off, the downward speed seen below can come from the controller
  // alone.
  body->SetUseGravity(false);
  runner->rb = body;
  runner->VelocityVector = {0.0f, 0.0f, 100.0f};
  runner->SpeedFactor = 0.5f;
  gm->currentBoatSpeed = 2.0f;
  body->SetVelocity({1.0f, 2.0f, 3.0f});
  Step();
  EXPECT_EQ(body->velocity(), glm::vec3(1.0f, 2.0f, 3.0f)) << "nothing is set before play";

  gm->currentGameState = GameStat::PLAYING;
  runner->transform()->SetPosition({0.0f, 100.0f, 0.0f});
  runner->SpeedFactor = 0.0f;
  // With no decay the factor stays at exactly 0.8, so every pass of the loop expects the same
  // velocity.
  runner->SpeedReducer = 0.0f;
  Step();  // airborne: the factor goes to its 0.8 floor
  // Several steps are checked because one couldn't tell replacing from adding: forward speed stays
  // at 100 x 2 x 0.8 x 0.02 = 3.2, and the downward part equals gravity's y each time instead of
  // growing.
  for (int i = 0; i < 3; ++i) {
    Step();
    const glm::vec3 v = body->velocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, engine::Physics::gravity().y, 1e-3f);
    EXPECT_NEAR(v.z, 100.0f * 2.0f * 0.8f * 0.02f, 1e-3f);
  }
}

TEST_F(RunnerTest, PickupsAddOneFigureAndAreDestroyed) {
  MakeRunner();
  auto* body = runner->gameObject()->AddComponent<Rigidbody>();
  body->SetIsKinematic(true);
  runner->gameObject()->AddComponent<BoxCollider>()->SetIsTrigger(true);
  Step();
  // The count is set before the pickup exists, so the contact finds 6 and makes it 7. No figures
  // were made for those six, which is why a single one is expected.
  runner->data_itemcount = 6;

  GameObject* pickup = Make("Pickup");
  pickup->SetTag("PickUp");
  pickup->AddComponent<BoxCollider>()->SetIsTrigger(true);
  // The rock differs from the pickup by having no tag, so its survival shows that the tag decides
  // what is collected.
  GameObject* rock = Make("Rock");
  rock->AddComponent<BoxCollider>()->SetIsTrigger(true);
  engine::Ref<GameObject> pickupRef(pickup), rockRef(rock);
  // Three frames leave time for a physics step to report the overlap and for the pickup to be
  // destroyed.
  Step(3);

  EXPECT_EQ(runner->data_itemcount, 7);
  EXPECT_EQ(runner->CreatedHumans.size(), 1u);
  EXPECT_EQ(label->text, "7");
  EXPECT_FALSE(pickupRef);
  EXPECT_TRUE(rockRef);
}

TEST_F(RunnerTest, ContactsRememberWhereTheOtherObjectIs) {
  MakeRunner();
  auto* body = runner->gameObject()->AddComponent<Rigidbody>();
  body->SetUseGravity(false);
  runner->gameObject()->AddComponent<BoxCollider>();
  GameObject* ramp = Make("Ramp");
  ramp->transform()->SetPosition({0.0f, 0.8f, 0.0f});
  ramp->AddComponent<BoxCollider>()->SetSize({4.0f, 1.0f, 4.0f});
  Step(3);
  // The remembered place is the other object's position, not the point of contact. A later landing
  // measures its fall height from this value.
  EXPECT_EQ(runner->CollidePos, glm::vec3(0.0f, 0.8f, 0.0f));
}

// ---- Gates -----------------------------------------------------------------------------------

class GateTest : public RunnerTest {
 protected:
  ItemPartData* Panel(Mainblock* gate, ItemOperatoin op, int amount) {
    GameObject* go = Make("Panel", gate->transform());
    auto* panel = go->AddComponent<ItemPartData>();
    // Panels of one gate share its Mainblock, and the isCompleted flag there is what lets the
    // first panel shut out the others.
    panel->Mainblock = gate;
    panel->opertaion = op;
    panel->Amount = amount;
    panel->Amounttxt = Make("Amount", go->transform())->AddComponent<TextMesh>();
    // The placeholder reveals whether the panel wrote its label at all; the label is written when
    // the panel starts, so a Step() has to come before reading it.
    panel->Amounttxt->text = "scene text";
    go->AddComponent<BoxCollider>()->SetIsTrigger(true);
    return panel;
  }

  // Away from the runner, so nothing passes through it by accident.
  Mainblock* Gate() {
    GameObject* go = Make("Gate");
    go->transform()->SetPosition({0.0f, 0.0f, 50.0f});
    return go->AddComponent<Mainblock>();
  }

  // A runner the gates can see: tagged, with a body and a collider.
  BoxCollider* GateRunner(int count) {
    MakeRunner();
    // A kinematic body isn't moved by forces, so the runner stays where a test puts it while
    // triggers are still reported.
    runner->gameObject()->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* box = runner->gameObject()->AddComponent<BoxCollider>();
    Step();
    // The count is set after start-up. The returned collider lets tests call OnTriggerEnter
    // themselves and so choose the order in which panels are passed.
    runner->data_itemcount = count;
    return box;
  }

  // The line is logged for each player-tagged entry, even into a gate that is already closed. It
  // therefore shows that a panel was reached, not that it changed the count.
  int Triggered() const {
    int n = 0;
    for (const auto& l : LogLines(Log::Channel::Info)) n += l == "Triggered" ? 1 : 0;
    return n;
  }
};

// The multiply sign is a capital X here, unlike the rings' small x. An operation outside the enum
// leaves the label as the scene had it.
TEST_F(GateTest, PanelsWriteTheirSignAndAmount) {
  Mainblock* gate = Gate();
  struct {
    ItemOperatoin op;
    int amount;
    const char* text;
  } const cases[] = {{ItemOperatoin::ADD, 3, "+3"},
                     {ItemOperatoin::SUB, 5, "-5"},
                     {ItemOperatoin::MUL, 2, "X2"},
                     {ItemOperatoin::DIV, 0, "/0"},
                     {static_cast<ItemOperatoin>(7), 4, "scene text"}};
  std::vector<ItemPartData*> panels;
  for (const auto& c : cases) panels.push_back(Panel(gate, c.op, c.amount));
  Step();
  for (size_t i = 0; i < panels.size(); ++i) EXPECT_EQ(panels[i]->Amounttxt->text, cases[i].text);
}

TEST_F(GateTest, OnlyTheFirstPanelOfAGateCounts) {
  BoxCollider* body = GateRunner(4);
  Mainblock* gate = Gate();
  ItemPartData* plus = Panel(gate, ItemOperatoin::ADD, 3);
  ItemPartData* times = Panel(gate, ItemOperatoin::MUL, 2);
  Step();
  ClearLog();
  // The first panel makes 4 + 3 = 7. If the second counted too the result would be 14, but it does
  // no more than log its line.
  plus->OnTriggerEnter(*body);
  times->OnTriggerEnter(*body);
  EXPECT_EQ(runner->data_itemcount, 7);
  EXPECT_TRUE(gate->isCompleted);
  EXPECT_EQ(Triggered(), 2);
  EXPECT_EQ(label->text, "7");
}

TEST_F(GateTest, PassingTwoPanelsOfOneGateInOneStepChangesTheCountOnce) {
  GateRunner(4);
  Mainblock* gate = Gate();
  Panel(gate, ItemOperatoin::ADD, 3)->transform()->SetLocalPosition({-0.4f, 0.0f, 0.0f});
  Panel(gate, ItemOperatoin::MUL, 2)->transform()->SetLocalPosition({0.4f, 0.0f, 0.0f});
  Step();
  ClearLog();
  runner->transform()->SetPosition({0.0f, 0.0f, 50.0f});  // straddles both panels
  Step(3);
  // The physics engine decides which panel reports first, so either 4 + 3 or 4 x 2 is right.
  // Applying both would give 14 or 11. The two log lines checked below prove that both panels were
  // really entered.
  EXPECT_TRUE(runner->data_itemcount == 7 || runner->data_itemcount == 8) << runner->data_itemcount;
  EXPECT_TRUE(gate->isCompleted);
  EXPECT_EQ(Triggered(), 2);
}

// Division by zero is a defined result here: the count becomes 0, and 9 figures' worth is gone
// without an exception or a trap.
TEST_F(GateTest, ADividePanelOfZeroEmptiesTheCount) {
  BoxCollider* body = GateRunner(9);
  ItemPartData* panel = Panel(Gate(), ItemOperatoin::DIV, 0);
  Step();
  panel->OnTriggerEnter(*body);
  EXPECT_EQ(panel->Amounttxt->text, "/0");
  EXPECT_EQ(runner->data_itemcount, 0);
  EXPECT_EQ(label->text, "");
}

TEST_F(GateTest, ColliderWithoutThePlayerTagIsIgnored) {
  BoxCollider* body = GateRunner(4);
  // Everything but the tag is as in the working cases, so the tag alone explains why nothing
  // happens, not even a log line.
  runner->gameObject()->SetTag("Untagged");
  Mainblock* gate = Gate();
  ItemPartData* panel = Panel(gate, ItemOperatoin::ADD, 3);
  Step();
  ClearLog();
  panel->OnTriggerEnter(*body);
  EXPECT_FALSE(gate->isCompleted);
  EXPECT_EQ(runner->data_itemcount, 4);
  EXPECT_EQ(Triggered(), 0);
}

TEST_F(GateTest, APlayerTaggedObjectWithoutAControllerClosesTheGate) {
  BoxCollider* body = GateRunner(4);
  GameObject* stranger = Make("Stranger");
  stranger->SetTag("Player");
  auto* strangerBox = stranger->AddComponent<BoxCollider>();
  Mainblock* gate = Gate();
  ItemPartData* first = Panel(gate, ItemOperatoin::ADD, 3);
  ItemPartData* second = Panel(gate, ItemOperatoin::ADD, 3);
  Step();
  ClearLog();
  // The tag is enough to complete the gate; the controller is needed only to change a count. The
  // gate is therefore used up with nobody's count altered.
  first->OnTriggerEnter(*strangerBox);
  EXPECT_TRUE(gate->isCompleted);
  second->OnTriggerEnter(*body);  // the runner comes too late
  EXPECT_EQ(runner->data_itemcount, 4);
  EXPECT_EQ(Triggered(), 2);
}

TEST_F(GateTest, TheGateTypePicksTheFrameSprite) {
  const auto character = engine::Sprite::Badge({1, 0, 0, 1}, engine::Sprite::Shape::Circle, "C");
  const auto height = engine::Sprite::Badge({0, 0, 1, 1}, engine::Sprite::Shape::Square, "H");
  // The manager's gateSprite is a list indexed by gate type, while the field of the same name on a
  // gate is the renderer that shows the choice. The list's order must match the enum.
  gm->gateSprite = {character, height};
  struct {
    GateType type;
    std::shared_ptr<const engine::Sprite> sprite;
  } const cases[] = {{GateType::CHARACTER, character}, {GateType::HEIGHT, height}};
  std::vector<Mainblock*> gates;
  for (const auto& c : cases) {
    Mainblock* gate = Gate();
    gate->gateType = c.type;
    gate->gateSprite = gate->gameObject()->AddComponent<SpriteRenderer>();
    gates.push_back(gate);
  }
  // The sprite is picked when a gate starts, so its type and renderer have to be set before this
  // step.
  Step();
  for (size_t i = 0; i < gates.size(); ++i) {
    EXPECT_EQ(gates[i]->gateSprite->sprite, cases[i].sprite);
    EXPECT_FALSE(gates[i]->isCompleted);
  }
}

// ---- Rings -----------------------------------------------------------------------------------

TEST_F(RunnerTest, RingLabelsUseALowerCaseTimes) {
  auto* ring = Make("Ring")->AddComponent<Adder>();
  ring->text = ring->gameObject()->AddComponent<TextMesh>();
  ring->text->text = "as made";
  struct {
    TypeOFAdder kind;
    int value;
    const char* text;
  } const cases[] = {{TypeOFAdder::add, 5, "+5"},
                     {TypeOFAdder::minus, 2, "-2"},
                     {TypeOFAdder::mutiplier, 3, "x3"},
                     {static_cast<TypeOFAdder>(9), 1, "x3"}};
  // One ring is reused for all rows, so the last row, whose kind is outside the enum, still shows
  // "x3" from the row before it and not its own value of 1.
  for (const auto& c : cases) {
    ring->typeOfadder = c.kind;
    ring->value = c.value;
    ring->CheckNow();
    EXPECT_EQ(ring->text->text, c.text);
  }
}

TEST_F(RunnerTest, RingsShowTheMeshAndPawnsSilenceTheRing) {
  GameObject* go = Make("Adder");
  auto* ring = go->AddComponent<Adder>();
  auto* box = go->AddComponent<BoxCollider>();
  box->SetIsTrigger(true);
  GameObject* mesh = Make("Mesh", go->transform());
  mesh->SetActive(false);
  ring->meshrender = mesh->transform();
  GameObject* other = Make("Other");
  auto* otherBox = other->AddComponent<BoxCollider>();
  Step();

  // The untagged object comes first and must change nothing. The tag is then changed on the same
  // object, so each effect can be put down to the tag: "Ring" shows the mesh, and "Pawn" disables
  // the ring's own collider so that it can't be triggered again.
  ring->OnTriggerEnter(*otherBox);
  EXPECT_FALSE(mesh->activeSelf());
  EXPECT_TRUE(box->enabled());
  other->SetTag("Ring");
  ring->OnTriggerEnter(*otherBox);
  EXPECT_TRUE(mesh->activeSelf());
  other->SetTag("Pawn");
  ring->OnTriggerEnter(*otherBox);
  EXPECT_FALSE(box->enabled());
}

}  // namespace

// ---- Course pieces as data -------------------------------------------------------------------

TEST_F(RunnerTest, TheRunnerTemplatesLoadAndAGateFromDataWorks) {
  auto& resources = engine().resources();
  ASSERT_TRUE(resources.LoadTemplate("templates/runner/Figure"));
  ASSERT_TRUE(resources.LoadTemplate("templates/runner/Pickup"));
  const auto oar = AnimatorController::Load("anim/runner/Oar");
  // FindState gives an index, and a negative one would mean the state is missing from the data.
  // The name must be the same one that the oar checks above use.
  EXPECT_GE(oar->FindState("Take 001"), 0);

  // A gate whose type has no sprite is refused as it is read, not left to fail later.
  try {
    // This has to run while the manager's sprite list is still empty; once sprites are set below,
    // the same template loads.
    resources.LoadTemplate("templates/runner/Gate");
    ADD_FAILURE() << "a gate without its sprite was accepted";
  } catch (const engine::DataError& e) {
    // The message must name both the file and the place within it, so that whoever edits the data
    // can find the faulty field.
    EXPECT_NE(std::string(e.what()).find("Gate.json at /components/0/gateType"), std::string::npos) << e.what();
  }
  gm->gateSprite = {engine::Sprite::Badge({1, 1, 1, 1}, engine::Sprite::Shape::Square)};
  const auto gateData = resources.LoadTemplate("templates/runner/Gate");
  ASSERT_TRUE(gateData);
  const glm::vec3 place{0.0f, 0.0f, 50.0f};
  // The glm constructor takes w first, so this is the identity rotation.
  const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
  GameObject* gate = engine::Instantiate(*gateData, place, upright);
  auto* frame = gate->GetComponent<Mainblock>();
  ASSERT_NE(frame, nullptr);
  std::vector<ItemPartData*> panels;
  gate->GetComponentsInChildren(panels);
  ASSERT_EQ(panels.size(), 2u);
  MakeRunner();
  runner->gameObject()->AddComponent<Rigidbody>()->SetIsKinematic(true);
  auto* body = runner->gameObject()->AddComponent<BoxCollider>();
  Step();
  EXPECT_EQ(panels[0]->Amounttxt->text, "+3");
  EXPECT_EQ(panels[1]->Amounttxt->text, "X2");
  runner->data_itemcount = 4;
  // The second panel is entered first, so 4 x 2 gives 8. The +3 panel then finds the gate
  // completed; had it counted, the result would be 11.
  panels[1]->OnTriggerEnter(*body);
  panels[0]->OnTriggerEnter(*body);
  EXPECT_TRUE(frame->isCompleted);
  EXPECT_EQ(runner->data_itemcount, 8);
}
