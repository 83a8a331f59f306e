// Racers: boarding, boat size, oars, pickups, falls and drops, thrown passengers, sinking, rival
// pace and targets, finish, rocks, and the results they start on the screens.
#include <set>

#include "boats/BoatHumans.h"
#include "boats/BoatTrigger.h"
#include "boats/PlayerControl.h"
#include "camera/CameraAnimator.h"
#include "camera/CameraFollower.h"
#include "effects/EffectManager.h"
#include "effects/HapticManager.h"
#include "game/Common.h"
#include "movement/PlatfromController.h"
#include "movement/WalkerController.h"
#include "platform/anim/AnimatorController.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerSensor.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/Services.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "race/SetPhysicsLayersMatrix.h"
#include "support/GameFixture.h"
#include "ui/UiManager.h"

namespace {

using namespace engine;
using game::GameManager;
using game::GameStat;
using game::PlayerControl;

// Seats and oars per test boat. The label and effect tables get one row more, 0 to 10. Effect rows
// are picked by the passenger count itself (row 4 with four aboard), label rows by the count less
// one.
constexpr int kSeats = 10;

// Builds a race from hand-made objects. SetUp makes the GameManager, MakeBoat a racer that boards
// its starting crew and registers itself on the next step, and a test then calls a handler
// directly or steps frames and reads the racer's public fields. Crew sizes and limits belong on
// gm_ before that first step.
class BoatTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    GameObject* go = Make("GameManager");
    // Kept inactive until every field is filled, so nothing that runs on activation sees a
    // half-configured manager. MakeBoat does the same.
    go->SetActive(false);
    gm_ = go->AddComponent<GameManager>();
    gm_->isDebugEnable = true;
    // Boats start empty unless a test raises these before the boat's first step.
    gm_->StartingCharacter = 0;
    gm_->StartingAiCharacter = 0;
    gm_->HumanObjectOffset = {0, 0.25f, 0};
    // Each row has its own height, from 2.0 to 3.0, so a label placed by the wrong row is noticed.
    for (int i = 0; i <= kSeats; ++i) gm_->BoatRankLocalOffset.push_back({0, 2.0f + 0.1f * i, 0});
    gm_->BoatRankOffset = {0, 0.5f, 0};
    // The player's 8, the rivals' 6 and the walker's initial 10 all differ, so a speed shows which
    // source it came from.
    gm_->playerSpeedSetup = {{"", 0, 8}};
    gm_->aiSpeedSetup = {{"", 0, 6}};
    gm_->HumanObjectTemplate.path = "templates/Human";
    // The smallest passenger that works here, built in memory: one BoatHumans whose dummy oar
    // refers to a child by name. It has no rigid body, so the test with real throwing loads the
    // full template instead.
    gm_->HumanObjectTemplate.tmpl = std::make_shared<Template>(
        "templates/Human", "Human.json",
        nlohmann::json{{"name", "Human"},
                       {"components", {{{"type", "BoatHumans"}, {"BoatDummyOre", {{"ref", "Dummy"}}}}}},
                       {"children", {{{"name", "Dummy"}}}}});
    go->SetActive(true);
  }

  // A racer with seats, oars, labels and effect anchors; its walker only holds values.
  PlayerControl* MakeBoat(const std::string& name, bool isPlayer, float z = 0.0f) {
    GameObject* go = Make(name);
    go->SetActive(false);
    go->transform()->SetPosition({0, 0, z});
    auto* walker = go->AddComponent<game::CharacterWalkerController>();
    walker->SetEnabled(false);
    walker->movementSpeed = 10.0f;
    auto* pc = go->AddComponent<PlayerControl>();
    pc->isPlayer = isPlayer;
    pc->CW = walker;
    // The link goes both ways: the boat holds its walker and the walker its boat.
    walker->pc = pc;
    GameObject* crew = Make("Crew", go->transform());
    pc->HuamnParent = crew->transform();
    for (int i = 0; i < kSeats; ++i) {
      GameObject* seat = Make("Seat" + std::to_string(i), crew->transform());
      // Even seats lie at x -0.5 and odd ones at 0.5, each 0.6 further forward. Seat 3 is at (0.5,
      // 0, 1.8).
      seat->transform()->SetLocalPosition({(i % 2) ? 0.5f : -0.5f, 0, 0.6f * i});
      pc->HumanTransforms.emplace_back(seat->transform());
      pc->OreList.emplace_back(Make("Oar" + std::to_string(i), go->transform()));
    }
    for (int k = 0; k <= kSeats; ++k)
      pc->BoatEffectPosition.push_back({{float(k), 0, 0}, {0, float(k), 0}, {0, 0, float(k)}});
    pc->BackEffectTrans = Make("Back", go->transform())->transform();
    pc->LeftEffectTrans = Make("Left", go->transform())->transform();
    pc->RightEffectTrans = Make("Right", go->transform())->transform();
    pc->BoatParentMove = Make("Body", go->transform())->transform();
    pc->BoatOffset = {0, 0, -0.5f};
    pc->SMR = Make("Hull", go->transform())->AddComponent<SkinnedMeshRenderer>();
    pc->NameText = Make("Name", go->transform())->AddComponent<TextMesh>();
    pc->RankText = Make("Rank", go->transform())->AddComponent<TextMesh>();
    pc->RankParent = Make("Labels", go->transform());
    go->SetActive(true);
    return pc;
  }

  // The pickup stays on the default layer, which is enough for tests that hand its collider to a
  // handler themselves. Tests that need real contacts set the layer afterwards.
  GameObject* MakePickup(const std::string& tag, glm::vec3 at = {0, 0, 0}) {
    GameObject* go = Make("Pickup");
    go->SetTag(tag);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetIsTrigger(true);
    return go;
  }

  static glm::vec3 Local(const Ref<Transform>& t) { return t->localPosition(); }

  // A template of one bare object. What is spawned from it can be counted by its name or as a
  // child of its parent.
  static TemplateRef EmptyTemplate(const std::string& name) {
    TemplateRef ref;
    ref.path = "test/" + name;
    ref.tmpl = std::make_shared<Template>(ref.path, name + ".json", nlohmann::json{{"name", name}});
    return ref;
  }

  // A state machine with one state per name, each a second long.
  static std::shared_ptr<AnimatorController> Machine(std::initializer_list<const char*> states,
                                                     std::initializer_list<const char*> bools = {}) {
    auto machine = std::make_shared<AnimatorController>();
    for (const char* b : bools) machine->parameters.push_back({b, AnimatorParameter::Type::Bool, false});
    for (const char* name : states) {
      AnimatorState st;
      st.name = name;
      machine->states.push_back(st);
    }
    return machine;
  }

  // A running total, 0 when the service is not a recorder, so tests compare the values before and
  // after an action.
  size_t Haptics() {
    auto* rec = dynamic_cast<RecordingHaptics*>(&CurrentServices().haptics());
    return rec ? rec->played.size() : 0;
  }

  // A new run of the program for the next case of a table.
  void Fresh() {
    // The restart comes first and SetUp then builds a new manager, so pointers kept from the
    // previous case must not be used again. SetUp is virtual, which means a derived fixture's own
    // preparation runs here too.
    Restart();
    SetUp();
  }

  GameManager* gm_ = nullptr;
};

TEST_F(BoatTest, StartBoardsTheCrewRegistersAndHidesOarsUntilTheRace) {
  gm_->StartingCharacter = 3;
  auto* pc = MakeBoat("Player", true);
  Step(1);
  EXPECT_EQ(pc->data_itemcount, 3);
  EXPECT_EQ(pc->CreatedHumans.size(), 3u);
  // The player made itself known to the manager during its first step; nothing in the test
  // registers it.
  EXPECT_EQ(gm_->playerObject.get(), pc->transform());
  ASSERT_EQ(gm_->allPlayers.size(), 1u);
  for (int i = 0; i < kSeats; ++i) {
    EXPECT_FALSE(pc->OreList[i]->activeSelf()) << "oar " << i;
    EXPECT_EQ(pc->HumanTransforms[i]->gameObject()->activeSelf(), i < 3) << "seat " << i;
  }
  auto* figure = pc->CreatedHumans[0]->gameObject()->GetComponent<game::BoatHumans>();
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->BoatDummyOre->activeSelf());

  // Starts the racing look by hand: real oars appear at the occupied seats only and the figures'
  // dummy oars go away.
  pc->playerSetup();
  for (int i = 0; i < kSeats; ++i) EXPECT_EQ(pc->OreList[i]->activeSelf(), i < 3) << "oar " << i;
  EXPECT_FALSE(figure->BoatDummyOre->activeSelf());
  EXPECT_TRUE(LogContains("playerSetup"));
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 8.0f) << "speed comes from the player's table";
}

TEST_F(BoatTest, PassengersClimbInFromAlternateSidesAndSlideToTheirSeats) {
  auto* pc = MakeBoat("Player", true);
  Step(1);
  // The side each passenger climbs in from, as an x offset: left first, then alternating.
  const std::vector<float> sides = {-1, 1, -1, 1};
  for (size_t n = 0; n < sides.size(); ++n) {
    pc->UpdateItemCount(0, 1);
    const glm::vec3 seat = Local(pc->HumanTransforms[n]) + gm_->HumanObjectOffset;
    // Boarding starts one unit above the seat and one to the side. For passenger 0 the seat with
    // its offset is (-0.5, 0.25, 0), so the figure begins at (-1.5, 1.25, 0).
    EXPECT_EQ(Local(pc->CreatedHumans[n]), seat + glm::vec3(sides[n], 1, 0)) << "passenger " << n;
    EXPECT_EQ(pc->CreatedHumans[n]->parent(), pc->HuamnParent.get());
    EXPECT_EQ(Local(pc->NameText->transform()), gm_->BoatRankLocalOffset[n] + gm_->BoatRankOffset);
    // The slide must be over within 0.55 s, so each passenger is seated before the next one
    // boards.
    RunUntil(Time::time() + 0.55f);
    EXPECT_NEAR(glm::distance(Local(pc->CreatedHumans[n]), seat), 0.0f, 1e-4f) << "passenger " << n;
  }
}

TEST_F(BoatTest, BoatBodyShiftsWithCountParity) {
  auto* pc = MakeBoat("Player", true);
  Step(1);
  for (int count = 0; count <= 5; ++count) {
    pc->data_itemcount = count;
    pc->UpdateBoatSize();
    // An odd count centres the body and an even one, including 0, shifts it by BoatOffset.
    EXPECT_EQ(Local(pc->BoatParentMove), count % 2 ? glm::vec3(0.0f) : pc->BoatOffset) << "count " << count;
  }
}

TEST_F(BoatTest, HullGrowsFromZeroAndAnchorsStepThroughRows) {
  gm_->StartingCharacter = 3;
  auto* pc = MakeBoat("Player", true);
  // Lets the first growth finish: three passengers at 10 each give a weight of 30.
  Step(40);
  EXPECT_FLOAT_EQ(pc->SMR->GetBlendShapeWeight(0), 30.0f);
  pc->UpdateItemCount(0, 1);
  std::set<int> rows;
  // Below any weight, so the first sample passes whatever it is.
  float previous = -1.0f;
  for (int frame = 0; frame < 40; ++frame) {
    Step(1);
    const float w = pc->SMR->GetBlendShapeWeight(0);
    EXPECT_GE(w, previous);
    previous = w;
    // The back anchor's x is the row number, so the set collects the rows used on the way.
    rows.insert(static_cast<int>(Local(pc->BackEffectTrans).x));
    EXPECT_EQ(Local(pc->LeftEffectTrans).y, Local(pc->BackEffectTrans).x);
  }
  EXPECT_FLOAT_EQ(pc->SMR->GetBlendShapeWeight(0), 40.0f);
  // Boarding a fourth passenger grows the hull from zero again rather than from 30, so rows 0 to 4
  // are all passed. A growth from 30 would miss the low rows.
  EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Local(pc->BackEffectTrans).x, 4.0f);
}

TEST_F(BoatTest, FullBoatRefusesPickupAndLeavesItForOthers) {
  gm_->FullBoatAmount = 2;
  gm_->StartingCharacter = 2;
  auto* full = MakeBoat("Player", true);
  auto* rival = MakeBoat("Rival", false);
  GameObject* pickup = MakePickup("PickUp");
  // A Ref turns false once its object is destroyed, which makes it safe to ask after the step; the
  // raw pointer is not.
  const Ref<GameObject> pickupRef(pickup);
  Step(1);
  full->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  Step(1);
  EXPECT_EQ(full->data_itemcount, 2);
  // A refusal must not use up the pickup, or the rival below could not take it.
  ASSERT_TRUE(pickupRef);
  rival->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  EXPECT_EQ(rival->data_itemcount, 1);
  Step(1);
  EXPECT_FALSE(pickupRef);
}

TEST_F(BoatTest, PickupBoardsOnceEvenWhenTwoBoatsTouchItInOneStep) {
  auto* a = MakeBoat("Player", true);
  auto* b = MakeBoat("Rival", false);
  GameObject* pickup = MakePickup("PickUp");
  // Tags are compared with their case, so this one must board nobody and survive.
  GameObject* wrongCase = MakePickup("pickup");
  const Ref<GameObject> wrongRef(wrongCase);
  Step(1);
  a->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  // No step lies between the two touches, so the pickup object still exists for the second boat.
  // The first touch has to mark it as taken, or both boats would gain a passenger.
  b->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  b->GOnTriggerEnter(*wrongCase->GetComponent<Collider>());
  EXPECT_EQ(a->data_itemcount + b->data_itemcount, 1);
  Step(1);
  EXPECT_TRUE(wrongRef);
}

// A row counts only when its height is strictly below the fall: 60 picks row 1, exactly 50 stays
// in row 0, and 5, under the first row, also falls back to row 0.
TEST_F(BoatTest, FallShakeRowIsLastRowBelowTheHeight) {
  gm_->BoatFallAnimation = {{"", 10}, {"", 50}, {"", 100}};
  auto* pc = MakeBoat("Player", true);
  for (const auto& [height, row] : std::vector<std::pair<int, int>>{{60, 1}, {50, 0}, {5, 0}, {101, 2}, {11, 0}})
    EXPECT_EQ(pc->GetHeightIndex(height), row) << "height " << height;
}

TEST_F(BoatTest, PlayerLabelAlwaysSaysYouRivalShowsItsNameAndIcon) {
  auto* player = MakeBoat("Player", true);
  auto* rival = MakeBoat("Rival", false);
  player->PlayerIcon = Make("PIcon")->AddComponent<SpriteRenderer>();
  rival->PlayerIcon = Make("RIcon")->AddComponent<SpriteRenderer>();
  const auto own = Sprite::Badge({0, 0, 1, 1}, Sprite::Shape::Heart);
  const auto other = Sprite::Badge({1, 1, 0, 1}, Sprite::Shape::Star);
  // A different badge from the one offered below, so an overwritten player icon would show.
  player->PlayerIcon->sprite = own;
  player->SetUpPlayerData("Zed", other);
  rival->SetUpPlayerData("Zed", other);
  EXPECT_EQ(player->NameText->text, "You");
  EXPECT_EQ(player->PlayerIcon->sprite, own);
  EXPECT_EQ(rival->NameText->text, "Zed");
  EXPECT_EQ(rival->PlayerIcon->sprite, other);
}

TEST_F(BoatTest, RivalMovementCycleFollowsItsDelays) {
  auto* idle = MakeBoat("Idle", false);
  auto* cycling = MakeBoat("Cycling", false);
  // The first frame already moves on from entry 0. After that the index waits out the current
  // entry's delay: 1.0 s at entry 1, then 0.25 s at entry 2, then back to 0. A list of one entry
  // stays at 0.
  cycling->AiMovementControling = {{{}, 0.5f}, {{}, 1.0f}, {{}, 0.25f}};
  idle->AiMovementControling = {{{}, 0.5f}};
  Step(1);
  EXPECT_EQ(idle->currentAiControlIndex, 0);
  EXPECT_EQ(cycling->currentAiControlIndex, 1);
  RunUntil(Time::time() + 1.05f);
  EXPECT_EQ(cycling->currentAiControlIndex, 2);
  RunUntil(Time::time() + 0.3f);
  EXPECT_EQ(cycling->currentAiControlIndex, 0);
  EXPECT_EQ(idle->currentAiControlIndex, 0);
}

TEST_F(BoatTest, DropCountRoundsHalvesToEven) {
  // The table fits height / 70 rounded to the nearest whole number, with halves going to the even
  // one: 35 is 0.5 and gives 0, 105 is 1.5 and gives 2, 175 is 2.5 and gives 2, 245 is 3.5 and
  // gives 4. The sign is ignored, so -105 also gives 2.
  const std::vector<std::pair<float, int>> cases = {{10, 0}, {30, 0},  {35, 0},  {36, 1},  {49.9f, 1},
                                                    {50, 1}, {105, 2}, {175, 2}, {245, 4}, {-105, 2}};
  for (const auto& [h, drop] : cases) EXPECT_EQ(PlayerControl::DropForHeight(h), drop) << "height " << h;
}

// ---- Landings, drops and sinking (real ground colliders) ----------------------------------------

class BoatFallTest : public BoatTest {
 protected:
  // The layer name selects the kind of ground: "Ground" is the regular one and "Ground1" the
  // mid-land. The box is centred on the position, so its top is half its height above.
  GameObject* MakeGround(const char* layer, glm::vec3 at, glm::vec3 size = {4, 1, 4}) {
    GameObject* g = Make(std::string("Ground_") + layer);
    g->SetLayer(Physics::NameToLayer(layer));
    g->transform()->SetPosition(at);
    g->AddComponent<BoxCollider>()->SetSize(size);
    return g;
  }
  // Sets the state alone; no screen or transition code runs, and boats keep the setup they had.
  void Play() { gm_->currentGameState = GameStat::PLAYING; }
};

TEST_F(BoatFallTest, LandingThrowsPassengersAndSplashesByFallHeight) {
  enum class Splash { None, Soft, Sharp };
  struct Case {
    float h;
    int thrown;
    Splash splash;
  };
  // The splash point's effects: each kind spawns under its own parent.
  auto* effects = Make("Effects")->AddComponent<game::EffectManager>();
  Transform* soft = Make("SoftSplashes")->transform();
  Transform* sharp = Make("SharpSplashes")->transform();
  effects->WaterSplashSoftEffect.EffectTemplate = EmptyTemplate("Soft");
  effects->WaterSplashSoftEffect.EffectParent = soft;
  effects->WaterSplashSharpEffect.EffectTemplate = EmptyTemplate("Sharp");
  effects->WaterSplashSharpEffect.EffectParent = sharp;
  for (const Case c : {Case{10, 0, Splash::None}, Case{30, 0, Splash::Soft}, Case{36, 1, Splash::Soft},
                       Case{49.9f, 1, Splash::Soft}, Case{50, 1, Splash::Sharp}, Case{105, 2, Splash::Sharp},
                       Case{120, 2, Splash::Sharp}, Case{245, 4, Splash::Sharp}}) {
    gm_->StartingAiCharacter = 5;
    auto* pc = MakeBoat("Rival", false);
    pc->WaterSplashPoint = Make("SplashPoint", pc->transform());
    // No fall is simulated. The boat stands at y -h on its ground and isFallen is set by hand, so
    // the next step handles a landing whose height is h.
    pc->transform()->SetPosition({0, -c.h, 0});
    MakeGround("Ground", {0, -c.h, 0});
    // Boards the five passengers while the race is not yet on; only then is the state switched.
    Step(1, 0.02f);
    Play();
    pc->isFallen = true;
    ClearLog();
    // Counted anew for each case, since splashes from earlier cases may still be there.
    const int softBefore = soft->childCount(), sharpBefore = sharp->childCount();
    Step(1, 0.02f);
    EXPECT_FALSE(pc->isFallen) << "height " << c.h;
    EXPECT_EQ(pc->data_itemcount, 5 - c.thrown) << "height " << c.h;
    EXPECT_EQ(static_cast<int>(pc->CreatedHumans.size()), 5 - c.thrown);
    // A height of 10 is passed over without a message, while 30 still logs a drop of 0. The sharp
    // splash takes over from the soft one at exactly 50.
    EXPECT_EQ(LogContains("Drop :" + std::to_string(c.thrown)), c.h > 10) << "height " << c.h;
    EXPECT_EQ(soft->childCount() - softBefore, c.splash == Splash::Soft ? 1 : 0) << "height " << c.h;
    EXPECT_EQ(sharp->childCount() - sharpBefore, c.splash == Splash::Sharp ? 1 : 0) << "height " << c.h;
    // Takes the race off again, so the next case's boat also gets its first step before play.
    gm_->currentGameState = GameStat::START;
    Destroy(pc->gameObject());
    Step(1, 0.02f);
  }
}

TEST_F(BoatFallTest, HighFallEmptiesTheBoatAndSinksItOnce) {
  gm_->StartingAiCharacter = 2;
  auto* pc = MakeBoat("Rival", false);
  pc->transform()->SetPosition({0, -210, 0});
  MakeGround("Ground", {0, -210, 0}, {4, 20, 4});  // deep enough to stay grounded while sinking
  Step(1, 0.02f);
  Play();
  pc->isFallen = true;
  Step(1, 0.02f);
  EXPECT_EQ(pc->data_itemcount, 0);
  // The drop reported is the number really thrown: only two were aboard, and the boat is empty
  // after them.
  EXPECT_TRUE(LogContains("Drop :2"));
  RunUntil(Time::time() + 3.0f, 0.02f);
  int sinks = 0;
  // Each match adds 1, so a sinking started twice would be seen; a plain search of the log would
  // not tell.
  for (const auto& line : LogLines(Log::Channel::Error)) sinks += line == "Sink the Boat";
  EXPECT_EQ(sinks, 1);
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 0.0f);
  // More than two units below the landing at -210, so the boat really went down and did not merely
  // stop.
  EXPECT_LT(pc->transform()->position().y, -212.0f);
  EXPECT_EQ(gm_->currentGameState, GameStat::PLAYING) << "a rival sinking changes no screen";
}

TEST_F(BoatFallTest, SunkBoatStaysStoppedWhileTheSurfaceProbeStillHits) {
  gm_->StartingAiCharacter = 2;
  auto* pc = MakeBoat("Rival", false);
  pc->transform()->SetPosition({0, -210, 0});
  MakeGround("Ground", {0, -210, 0}, {4, 20, 4});
  // The boat model's alignment probe sees a tilted course piece below all the way down.
  GameObject* piece = Make("Piece");
  // The layer number has to match the bit set in the probe's mask below, 1u << 8, or the probe
  // would pass through the piece.
  piece->SetLayer(8);
  piece->transform()->SetPosition({0, -217, 0});
  piece->transform()->SetRotation(QuatFromEuler({20, 0, 0}));
  piece->AddComponent<BoxCollider>()->SetSize({6, 1, 6});
  auto* plat = pc->gameObject()->AddComponent<game::PlatfromController>();
  plat->PC = pc;
  plat->PlayerWalkBody = Make("Walk", pc->transform())->transform();
  plat->PlayerTurnBody = Make("Turn", pc->transform())->transform();
  plat->mask.value = 1u << 8;
  Step(1, 0.02f);
  Play();
  pc->isFallen = true;
  Step(1, 0.02f);
  ASSERT_EQ(pc->data_itemcount, 0);
  ASSERT_TRUE(pc->IsSinking());
  const float sunk = Time::time() + 2.5f;  // the speed has been taken to 0
  RunUntil(sunk, 0.02f);
  ASSERT_FLOAT_EQ(pc->CW->movementSpeed, 0.0f);
  // The sinking move lasts 3 s from 0.5 s after the landing; a little past it, still stopped.
  while (Time::time() < sunk + 1.5f) {
    Step(1, 0.02f);
    ASSERT_FLOAT_EQ(pc->CW->movementSpeed, 0.0f) << "at " << Time::time();
  }
  // Shows the condition under test was present: the alignment took over the piece's 20 degree
  // tilt. Without a hit the zero speed would prove nothing.
  EXPECT_NEAR(plat->XRotation, 20.0f, 1e-3f) << "the probe kept hitting";
}

TEST_F(BoatFallTest, EveryLandingShakesThePlayersTurnBodyAndLeavesItAtRest) {
  for (const bool rivalLands : {false, true}) {
    Fresh();
    gm_->BoatFallAnimation = {{"", 0, 0.5f, 10, 90.0f, {1, 1, 1}}};
    auto* player = MakeBoat("Player", true, 0.0f);
    auto* plat = player->gameObject()->AddComponent<game::PlatfromController>();
    plat->PC = player;
    plat->PlayerWalkBody = Make("Walk", player->transform())->transform();
    Transform* body = Make("Turn", player->transform())->transform();
    plat->PlayerTurnBody = body;
    PlayerControl* lander = player;
    if (rivalLands) {
      player->transform()->SetPosition({0, 100, 0});  // in the air, far from the rival's landing
      lander = MakeBoat("Rival", false, 50.0f);
    }
    lander->transform()->SetPosition({0, -20, lander->transform()->position().z});
    MakeGround("Ground", lander->transform()->position());
    Step(1, 0.02f);
    // The shake goes to the one current PlatfromController, the player's, even when the boat that
    // lands is a rival.
    ASSERT_EQ(game::PlatfromController::Instance(), plat);
    Play();
    body->SetLocalPosition({0.3f, 0, 0});  // off its rest, so the reset shows
    lander->isFallen = true;
    float furthest = 0.0f;
    // An absolute time, which works in both cases because Fresh begins a new run with its clock at
    // the start.
    while (Time::time() < 0.6f) {
      Step(1, 0.02f);
      furthest = std::max(furthest, glm::distance(body->localPosition(), glm::vec3(0.3f, 0, 0)));
    }
    EXPECT_GT(furthest, 0.2f) << (rivalLands ? "a rival's landing" : "the player's landing") << " shakes it";
    EXPECT_EQ(body->localPosition(), glm::vec3(0.0f)) << "back at rest after the shake";
  }
}

TEST_F(BoatFallTest, WakeBoatAnimatorAndCameraFollowTheGroundBelow) {
  enum class Below { Ground, MidLand, Air };
  struct Case {
    Below below;
    bool isPlayer;
    bool wake;
    bool fallCamera;  // after the frame, starting from the opposite shot
  };
  // Both kinds of ground turn the wake and the hull animation on, and air turns them off. The fall
  // shot differs: regular ground alone clears it for the player, so mid-land keeps it on. A rival
  // never changes it.
  for (const Case c : {Case{Below::Ground, true, true, false}, Case{Below::MidLand, true, true, true},
                       Case{Below::Air, true, false, true}, Case{Below::Air, false, false, false},
                       Case{Below::Ground, false, true, true}}) {
    Fresh();
    GameObject* director = Make("Director");
    auto* shots = director->AddComponent<Animator>();
    shots->controller = Machine({"Main"}, {"Fall"});
    auto* camera = Make("Camera")->AddComponent<game::CameraAnimator>();
    camera->Cameraanimator = shots;
    auto* pc = MakeBoat(c.isPlayer ? "Player" : "Rival", c.isPlayer);
    GameObject* wake = Make("Wake", pc->transform());
    auto* bubbles = wake->AddComponent<ParticleSystem>();
    pc->BubbleEffectArray = {wake};
    auto* bob = Make("Hull", pc->transform())->AddComponent<Animator>();
    bob->controller = Machine({"Bob"});
    pc->BoatAnimator = bob;
    if (c.below != Below::Air) MakeGround(c.below == Below::Ground ? "Ground" : "Ground1", {0, 0, 0});
    Step(1, 0.02f);
    Play();
    // The player starts from the opposite shot, so the frame has to change it. A rival starts from
    // the expected one, because there the check is that nothing touches it.
    const bool fallBefore = c.isPlayer ? !c.fallCamera : c.fallCamera;
    shots->SetBool("Fall", fallBefore);
    // Wake and hull animation also start opposite to the expected state, so doing nothing cannot
    // pass.
    bubbles->SetEmission(!c.wake);
    bob->SetEnabled(!c.wake);
    Step(1, 0.02f);
    const char* where = c.below == Below::Ground ? "ground" : c.below == Below::MidLand ? "mid-land" : "air";
    EXPECT_EQ(bubbles->emissionEnabled, c.wake) << where << (c.isPlayer ? " player" : " rival");
    EXPECT_EQ(bob->enabled(), c.wake) << where;
    EXPECT_EQ(shots->GetBool("Fall"), c.fallCamera) << where << (c.isPlayer ? " player" : " rival, untouched");
  }
}

TEST_F(BoatFallTest, ALandingLeavesTheAirtimeSoTheNextAirborneFrameIsAFallAtOnce) {
  auto* pc = MakeBoat("Player", true);
  pc->isFallenTime = 0.1f;
  Step(1, 0.02f);
  Play();
  // Twice the allowed airtime with no ground anywhere, so the boat counts as fallen.
  RunUntil(Time::time() + 0.2f, 0.02f);
  ASSERT_TRUE(pc->isFallen);
  GameObject* ground = MakeGround("Ground", {0, 0, 0});
  Step(1, 0.02f);
  ASSERT_FALSE(pc->isFallen) << "landed";
  // The counter is not cleared by the landing. It already exceeds the limit when the ground goes,
  // so the next airborne frame needs no new waiting time.
  EXPECT_GT(pc->isFallenCounter, pc->isFallenTime) << "the landing keeps the airtime";
  ground->SetActive(false);
  Step(1, 0.02f);
  EXPECT_TRUE(pc->isFallen) << "one frame off the ground is a fall again";
}

TEST_F(BoatFallTest, LowLandingStillSlowsTheBoat) {
  gm_->StartingCharacter = 2;
  auto* pc = MakeBoat("Player", true);
  // A height of 5 gives a drop of 0, yet the speed pulse must still run.
  pc->transform()->SetPosition({0, -5, 0});
  MakeGround("Ground", {0, -5, 0});
  Step(1, 0.02f);
  Play();
  pc->isFallen = true;
  Step(1, 0.02f);
  EXPECT_FALSE(pc->isFallen);
  // Refreshed to the table's 8, then pulsed to 0.3 of it and easing back.
  EXPECT_GT(pc->CW->movementSpeed, 8.0f * 0.3f - 1e-3f);
  EXPECT_LT(pc->CW->movementSpeed, 8.0f * 0.6f);
  RunUntil(Time::time() + 1.6f, 0.02f);
  EXPECT_NEAR(pc->CW->movementSpeed, 8.0f, 1e-3f);
}

TEST_F(BoatFallTest, AirtimeMustExceedTheFallTime) {
  auto* pc = MakeBoat("Player", true);
  pc->isFallenTime = 0.25f;
  // Steps of 0.125 s add up exactly in binary, so the counter can equal the limit without rounding
  // error.
  Step(1, 0.125f);
  Play();
  Step(2, 0.125f);
  EXPECT_FLOAT_EQ(pc->isFallenCounter, 0.25f);
  // Two steps reach exactly 0.25, which is not enough: the comparison is strict, and the third
  // step, at 0.375, makes it a fall.
  EXPECT_FALSE(pc->isFallen);
  Step(1, 0.125f);
  EXPECT_TRUE(pc->isFallen);
}

TEST_F(BoatFallTest, LeavingBothGroundsGivesTwoPulsesMidLandFirst) {
  auto* pc = MakeBoat("Player", true);
  GameObject* ground = MakeGround("Ground", {0, 0, 0});
  GameObject* mid = MakeGround("Ground1", {0, 0, 0});
  Step(1, 0.02f);
  Play();
  Step(1, 0.02f);
  // Both grounds must be registered first, since the pulses come from losing them.
  ASSERT_TRUE(pc->isGrounded && pc->isGroundedMidLand);
  pc->CW->movementSpeed = 4.0f;
  ground->SetActive(false);
  mid->SetActive(false);
  // Boarding and earlier frames may have logged on the same channel, and the next check counts
  // every line there.
  ClearLog();
  Step(1, 0.02f);
  const auto lines = LogLines(Log::Channel::Error);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "additional speed on fall for mid grouns");
  EXPECT_EQ(lines[1], "additional speed on fall for regular grouns");
  // Both pulses start in the same frame, and the speed goes from 4 to about 9.
  EXPECT_NEAR(pc->CW->movementSpeed, 9.0f, 0.2f);
}

TEST_F(BoatFallTest, CourseWidthIsClampedBeforeTheGroundTests) {
  auto* pc = MakeBoat("Player", true);
  pc->transform()->SetPosition({7.5f, 0, 0});
  // The box covers x 2 to 6. The boat at 7.5 is off it and is over it only after being clamped to
  // 5, so isGrounded below depends on the clamp coming first.
  MakeGround("Ground", {4.0f, 0, 0});  // within reach of x 5, not of x 7.5
  Step(1, 0.02f);
  Play();
  Step(1, 0.02f);
  EXPECT_FLOAT_EQ(pc->transform()->position().x, 5.0f);
  EXPECT_TRUE(pc->isGrounded);
}

TEST_F(BoatFallTest, RockDropThrowsSidewaysAndStopsWhenEmpty) {
  gm_->StartingAiCharacter = 2;
  auto* pc = MakeBoat("Rival", false);
  Step(1, 0.02f);
  // A copy, because the drop empties the boat's own list.
  std::vector<Ref<Transform>> crew = pc->CreatedHumans;
  // Asks for three with two aboard: the drop stops at zero instead of going below it.
  pc->DropPlayer(3, 1);
  EXPECT_EQ(pc->data_itemcount, 0);
  EXPECT_TRUE(pc->CreatedHumans.empty());
  for (const auto& h : crew) {
    // Thrown passengers are taken off the boat but not destroyed.
    EXPECT_EQ(h->parent(), nullptr);
    EXPECT_TRUE(h->gameObject()->GetComponent<game::BoatHumans>() != nullptr);
  }
  RunUntil(Time::time() + 3.0f, 0.02f);
  int sinks = 0;
  for (const auto& line : LogLines(Log::Channel::Error)) sinks += line == "Sink the Boat";
  EXPECT_EQ(sinks, 1);
}

// ---- Rocks and the finish line -----------------------------------------------------------------

TEST_F(BoatTest, EachRockCostsPassengersOnce) {
  gm_->StartingAiCharacter = 4;
  auto* pc = MakeBoat("Rival", false);
  GameObject* rockA = Make("RockA");
  rockA->SetTag("Rock");
  GameObject* rockB = Make("RockB");
  rockB->SetTag("Rock");
  GameObject* log = Make("Log");
  Step(1);
  // Calls the handler with a hand-built contact that carries only the other object and its
  // transform, so no collider or physics step is involved.
  const auto touch = [&](GameObject* other) {
    Collision c;
    c.gameObject = other;
    c.transform = other->transform();
    pc->OnCollisionEnter(c);
  };
  touch(rockA);
  // The same rock again costs nothing. The boat keeps the rocks it has hit in RockTrans, so four
  // passengers become three, and only rockB brings them to two.
  touch(rockA);
  EXPECT_EQ(pc->data_itemcount, 3);
  // An object without the "Rock" tag is reported in the log but throws nobody.
  touch(log);
  EXPECT_EQ(pc->data_itemcount, 3);
  EXPECT_TRUE(LogContains("Cllide With Log"));
  touch(rockB);
  EXPECT_EQ(pc->data_itemcount, 2);
  EXPECT_EQ(pc->RockTrans.size(), 2u);
}

TEST_F(BoatTest, CrossingTheLinePlaysTheRankTextAndCoastsToAStopInTheSeededThreeOrFourSeconds) {
  std::set<int> seen;
  // Tries seeds until both lengths have come up, 12 at most. The check after the loop fails if one
  // of them never did.
  for (uint64_t seed = 1; seed <= 12 && seen.size() < 2; ++seed) {
    Fresh();
    auto* pc = MakeBoat("Rival", false);
    auto* rankAnim = pc->RankText->gameObject()->AddComponent<Animator>();
    rankAnim->controller = Machine({"Idle", "RankText"});
    rankAnim->SetEnabled(false);
    GameObject* line = Make("Finish");
    line->SetTag("FinishLine");
    auto* trigger = line->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    Step(1);
    gm_->currentGameState = GameStat::PLAYING;
    Random::Seed(seed);
    // The upper bound is exclusive for whole numbers, so this gives 3 or 4.
    const int stop = Random::Range(3, 5);  // the coast's own draw, made the same way
    seen.insert(stop);
    // Seeding again rewinds the generator, so the coast draws the number just seen. This holds
    // only while nothing else draws between here and that draw.
    Random::Seed(seed);
    const float crossed = Time::time();
    pc->OnTriggerEnter(*trigger);
    EXPECT_TRUE(LogContains("FINISH LINE"));
    EXPECT_TRUE(LogContains("AI PLAYER FINISH THE LINE"));
    RunUntil(crossed + 0.45f);
    EXPECT_FALSE(rankAnim->enabled()) << "the rank label waits half a second";
    RunUntil(crossed + 0.55f);
    EXPECT_TRUE(rankAnim->enabled());
    EXPECT_EQ(rankAnim->currentStateName(), "RankText");
    // The coast begins half a second after the crossing. With a stop of 3 the boat still moves at
    // 3.4 s and stands still at 3.55 s.
    RunUntil(crossed + 0.5f + static_cast<float>(stop) - 0.1f);
    EXPECT_GT(pc->ForwardSpeed, 0.0f) << "seed " << seed << ": still coasting before " << stop << " s";
    RunUntil(crossed + 0.5f + static_cast<float>(stop) + 0.05f);
    EXPECT_FLOAT_EQ(pc->ForwardSpeed, 0.0f) << "seed " << seed << ": stopped after " << stop << " s";
    EXPECT_EQ(gm_->currentGameState, GameStat::PLAYING) << "a rival crossing shows no screen";
  }
  EXPECT_EQ(seen, (std::set<int>{3, 4})) << "both lengths of the coast were drawn";
}

TEST_F(BoatTest, BumpHalvesTheSpeedAtOnceAndGivesItBackOverOneAndAHalfSeconds) {
  auto* pc = MakeBoat("Rival", false);
  Step(1);
  pc->CW->movementSpeed = 10.0f;
  const float bumped = Time::time();
  pc->CollideWithOtherPlayer();
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 5.0f);
  // Just short of the 1.5 s, so the speed must be on its way back but not there yet.
  RunUntil(bumped + 1.4f);
  EXPECT_GT(pc->CW->movementSpeed, 5.0f);
  EXPECT_LT(pc->CW->movementSpeed, 10.0f);
  RunUntil(bumped + 1.55f);
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 10.0f);
}

TEST_F(BoatTest, PassengersBoardingOnceTheRaceIsOnNeverShowTheirDummyOars) {
  struct Case {
    GameStat state;
    bool dummyShown;
  };
  // TRANSITION still counts as before the race; only PLAYING hides the dummy oar.
  for (const Case c : {Case{GameStat::START, true}, Case{GameStat::TRANSITION, true}, Case{GameStat::PLAYING, false}}) {
    Fresh();
    auto* pc = MakeBoat("Player", true);
    Step(1);
    gm_->currentGameState = c.state;
    pc->UpdateItemCount(0, 1);
    auto* figure = pc->CreatedHumans.back()->gameObject()->GetComponent<game::BoatHumans>();
    ASSERT_NE(figure, nullptr);
    // Checked before the next frame: a figure boarding in a physics step is drawn in that frame.
    EXPECT_EQ(figure->BoatDummyOre->activeSelf(), c.dummyShown) << "state " << static_cast<int>(c.state);
    // Later frames must not undo the choice made at boarding.
    Step(2);
    EXPECT_EQ(figure->BoatDummyOre->activeSelf(), c.dummyShown) << "state " << static_cast<int>(c.state);
  }
}

TEST_F(BoatTest, APassengerLeavingTheWaterSplashesSoftlyWhereItIs) {
  auto* effects = Make("Effects")->AddComponent<game::EffectManager>();
  Transform* splashes = Make("Splashes")->transform();
  effects->WaterSplashSoftEffect.EffectTemplate = EmptyTemplate("Soft");
  effects->WaterSplashSoftEffect.EffectParent = splashes;
  gm_->StartingCharacter = 1;
  auto* pc = MakeBoat("Player", true);
  Step(1);
  auto* figure = pc->CreatedHumans[0]->gameObject()->GetComponent<game::BoatHumans>();
  // A position unlike the boat's or the effect parent's, so the splash can only have taken it from
  // the figure.
  figure->transform()->SetPosition({3, 1, 7});
  for (const auto& [tag, splashed] :
       {std::pair{"Ground", false}, std::pair{"water", false}, std::pair{"Water", true}}) {
    GameObject* left = Make("Left");
    left->SetTag(tag);
    Collision c;
    c.gameObject = left;
    c.transform = left->transform();
    const int before = splashes->childCount();
    figure->OnCollisionExit(c);
    // Fatal, because the lines below fetch the new child by index.
    ASSERT_EQ(splashes->childCount() - before, splashed ? 1 : 0) << tag;
    if (splashed) {
      // The count before the exit is also the index of the child added by it.
      Transform* splash = splashes->GetChild(before);
      EXPECT_EQ(splash->position(), glm::vec3(3, 1, 7));
      EXPECT_EQ(splash->localScale(), glm::vec3(1.0f));
    }
  }
}

TEST_F(BoatTest, PickupShowsItsTextSpeedsTheCameraPlaysAHapticAndRestartsTheOars) {
  auto* effects = Make("Effects")->AddComponent<game::EffectManager>();
  effects->TextUpEffect.EffectTemplate = EmptyTemplate("SpeedUpText");
  effects->TextUpFullEffect.EffectTemplate = EmptyTemplate("FullText");
  effects->TextUpEffect.DestroyTime = effects->TextUpFullEffect.DestroyTime = 100.0f;  // all counted at the end
  auto* follower = Make("Follower")->AddComponent<game::CameraFollower>();
  Make("Haptics")->AddComponent<game::HapticManager>();
  // With one passenger at the start and room for three, the first two pickups board and the third
  // finds the boat full.
  gm_->FullBoatAmount = 3;
  gm_->StartingCharacter = 1;
  auto* pc = MakeBoat("Player", true);
  for (const auto& oar : pc->OreList) oar->AddComponent<Animator>()->controller = Machine({"Ore"});
  Step(1);
  RunUntil(Time::time() + 0.5f);
  Animator* firstOar = pc->OreList[0]->GetComponent<Animator>();
  const auto texts = [&](const char* name) {
    int n = 0;
    // The texts are spawned as children of the boat and are told apart by their template's name.
    for (Transform* child : pc->transform()->children()) n += child->gameObject()->name() == name;
    return n;
  };
  for (int taken = 1; taken <= 3; ++taken) {
    const size_t haptics = Haptics();
    const bool boards = taken <= 2;
    GameObject* pickup = MakePickup("PickUp");
    pc->GOnTriggerEnter(*pickup->GetComponent<Collider>());
    EXPECT_EQ(pc->data_itemcount, boards ? 1 + taken : 3) << "pickup " << taken;
    // The refused third pickup adds no speed-up text and no haptic, only one "full" text.
    EXPECT_EQ(texts("SpeedUpText"), boards ? taken : 2) << "pickup " << taken;
    EXPECT_EQ(texts("FullText"), boards ? 0 : 1) << "pickup " << taken;
    EXPECT_EQ(Haptics() - haptics, boards ? 1u : 0u) << "pickup " << taken;
    if (boards) {
      // The oar already rowing starts its stroke again, and the new passenger's oar joins in.
      EXPECT_EQ(firstOar->currentStateName(), "Ore");
      EXPECT_NEAR(firstOar->normalizedTime(), 0.0f, 1e-6f) << "pickup " << taken;
      // One passenger was aboard from the start, so pickup number `taken` fills the seat with that
      // same index.
      EXPECT_TRUE(pc->OreList[static_cast<size_t>(taken)]->activeSelf());
      EXPECT_TRUE(pc->OreList[static_cast<size_t>(taken)]->GetComponent<Animator>()->enabled());
      Step(1);
      EXPECT_LT(follower->tSpeed, follower->Speed) << "the camera follows slower, then eases back";
    }
    // Long enough for the camera to return to its full speed, so the next pickup's slow-down
    // starts from there.
    RunUntil(Time::time() + 2.1f);
    EXPECT_FLOAT_EQ(follower->tSpeed, follower->Speed);
    EXPECT_GT(firstOar->normalizedTime(), 0.5f);
  }
}

// ---- Rival pace --------------------------------------------------------------------------------

TEST_F(BoatTest, RivalPaceFollowsItsLeadOverThePlayer) {
  struct Case {
    float lead;
    float sign;  // of the push along z after a second
  };
  // A lead of exactly 10 gives no push. Below it the rival is sped up, and that includes being
  // behind, as at -3; above it the rival is held back.
  for (const Case c : {Case{10.0f, 0}, Case{9.9f, 1}, Case{10.1f, -1}, Case{-3.0f, 1}}) {
    // The case before left the race running; the new boats need a first step outside it.
    gm_->currentGameState = GameStat::START;
    auto* player = MakeBoat("Player", true, 100.0f);
    auto* rival = MakeBoat("Rival", false, 100.0f + c.lead);
    Step(1);
    gm_->currentGameState = GameStat::PLAYING;
    RunUntil(Time::time() + 1.0f);
    const float z = rival->CW->AdditionalForce.z;
    if (c.sign == 0)
      EXPECT_EQ(z, 0.0f) << "lead " << c.lead;
    else
      EXPECT_GT(z * c.sign, 0.0f) << "lead " << c.lead;
    Destroy(player->gameObject());
    Destroy(rival->gameObject());
    Step(1);
  }
}

TEST_F(BoatTest, PushHoldsItsFullValueUntilTheNextPush) {
  auto* player = MakeBoat("Player", true, 0.0f);
  auto* rival = MakeBoat("Rival", false, 0.0f);
  Step(1);
  gm_->currentGameState = GameStat::PLAYING;
  Step(1);
  ASSERT_TRUE(rival->isSppedModOn);
  // By now the ramp is over and the push stands at its full 20, held rather than faded out.
  RunUntil(Time::time() + 2.05f);
  EXPECT_FLOAT_EQ(rival->CW->AdditionalForce.z, 20.0f);
  // The next push begins 2 to 4 s after the first and starts from zero again.
  float lowest = 20.0f;
  // Long enough to include the start of a second push. That one climbs from zero again, so the
  // lowest value seen falls below 5.
  while (Time::time() < 4.6f) {
    Step(1);
    lowest = std::min(lowest, rival->CW->AdditionalForce.z);
  }
  EXPECT_LT(lowest, 5.0f);
  (void)player;
}

TEST_F(BoatTest, RequestsDuringAPushChangeNothingUntilItsHoldEnds) {
  auto* player = MakeBoat("Player", true, 0.0f);
  auto* rival = MakeBoat("Rival", false, 0.0f);  // level with the player: it speeds up
  Step(1);
  gm_->currentGameState = GameStat::PLAYING;
  Step(1);
  ASSERT_TRUE(rival->isSppedModOn);
  const float began = Time::time();
  const float T = gm_->AdditionalSpeedUpDownTime;
  // From now on the rival is far ahead, so every frame asks for a slow-down instead.
  player->transform()->SetPosition({0, 0, -50});
  float reversed = -1.0f;
  float firstReversedZ = 0.0f;
  // Ends at the first backward push, or half a second after the latest time at which it may come,
  // in which case `reversed` stays negative.
  while (Time::time() < began + T + 2.5f && reversed < 0.0f) {
    Step(1);
    const glm::vec3 push = rival->CW->AdditionalForce;
    if (push.z < 0.0f) {
      reversed = Time::time();
      firstReversedZ = push.z;
      break;
    }
    EXPECT_EQ(push.x, 0.0f);
    EXPECT_EQ(push.y, 0.0f);
    // Once the ramp time T is over the push must be exactly (0, 0, 20). During the ramp only its
    // direction is checked, with x and y at zero.
    if (Time::time() > began + T + 0.02f) {
      EXPECT_EQ(push, glm::vec3(0, 0, 20)) << "at " << Time::time() - began;
    }
  }
  ASSERT_GT(reversed, 0.0f) << "the slow-down came once the speed-up's hold ended";
  EXPECT_GE(reversed - began, T);
  // After the ramp the push is held for up to 2 s more. The last term allows two frames at 60 a
  // second for noticing the end and starting the next push.
  EXPECT_LE(reversed - began, T + 2.0f + 2.0f / 60.0f);
  EXPECT_GT(firstReversedZ, -2.0f) << "a new push starts again from zero";
}

// ---- Thrown passengers under real physics --------------------------------------------------------

TEST_F(BoatTest, ThrownPassengerFallsFreeAndLeavesTheBoatsMotionAlone) {
  // Unlike the other tests this needs the real passenger, with its Rigidbody and Animator, both of
  // which are read below.
  gm_->HumanObjectTemplate.tmpl = engine().resources().LoadTemplate("templates/Human");
  ASSERT_TRUE(gm_->HumanObjectTemplate.tmpl);
  gm_->StartingAiCharacter = 3;
  Make("Layers")->AddComponent<game::SetPhysicsLayersMatrix>();  // as in the game scene
  constexpr float kGroundTop = -2.0f;
  GameObject* ground = Make("Sea floor");
  ground->SetLayer(Physics::NameToLayer("Ground"));
  // The box is one unit thick, so its centre goes half a unit below the wanted top. It spans x -10
  // to 10, which leaves the boat at x 40 with nothing under it.
  ground->transform()->SetPosition({0, kGroundTop - 0.5f, 50});
  ground->AddComponent<BoxCollider>()->SetSize({20, 1, 200});

  // Boats that glide at a steady speed, shaped and layered as the game's boats are.
  const auto floating = [&](const std::string& name, float x) {
    PlayerControl* pc = MakeBoat(name, false);
    GameObject* go = pc->gameObject();
    go->SetLayer(Physics::NameToLayer("Boat"));
    go->transform()->SetPosition({x, 0, 0});
    auto* hull = go->AddComponent<CapsuleCollider>();
    hull->SetRadius(0.7f);
    hull->SetHeight(3.0f);
    hull->SetDirection(2);
    hull->SetCenter({0, 0.7f, 0});
    auto* body = go->AddComponent<Rigidbody>();
    // No gravity and no turning: the boat glides at 5 units a second unless something pushes it,
    // so any influence of a throw shows in its velocity.
    body->SetUseGravity(false);
    body->SetFreezeRotation(true);
    body->SetVelocity({0, 0, 5});
    return pc;
  };
  PlayerControl* thrower = floating("Thrower", -3.0f);
  // Throws nobody and serves as the reference the two throwing boats are compared with at the end.
  PlayerControl* steady = floating("Steady", 3.0f);
  PlayerControl* overOpenWater = floating("OverOpenWater", 40.0f);  // no ground below
  RunUntil(Time::time() + 1.0f, 0.02f);                             // everyone seated
  ASSERT_EQ(thrower->CreatedHumans.size(), 3u);

  // The passenger who boarded last leaves first, so throwing two takes indices 2 and 1. The
  // references are taken beforehand because the drop removes them from the list.
  std::vector<Ref<Transform>> thrown = {thrower->CreatedHumans[2], thrower->CreatedHumans[1]};
  const Ref<Transform> lost = overOpenWater->CreatedHumans[2];
  thrower->DropPlayer(2, 1);
  overOpenWater->DropPlayer(1, 0);
  thrown.push_back(lost);
  for (const auto& h : thrown) {
    EXPECT_EQ(h->parent(), nullptr);
    // A thrown passenger has to be handed over to physics; a kinematic body would not fall.
    EXPECT_FALSE(h->gameObject()->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(h->gameObject()->GetComponent<Animator>()->GetBool("Fall"));
  }
  const glm::vec3 thrownFrom = thrown[0]->position();
  RunUntil(Time::time() + 3.0f, 0.02f);

  for (size_t i = 0; i < 2; ++i) {
    const auto* body = thrown[i]->gameObject()->GetComponent<Rigidbody>();
    EXPECT_LT(glm::length(body->velocity()), 0.05f) << "passenger " << i << " at rest";
    EXPECT_GT(thrown[i]->position().y, kGroundTop - 0.05f) << "passenger " << i;
    EXPECT_LT(thrown[i]->position().y, kGroundTop + 0.5f) << "passenger " << i << " on the floor";
    // The boat travels about 15 units in these 3 s, so a passenger within 2 of where it was thrown
    // was not dragged along.
    EXPECT_LT(thrown[i]->position().z, thrownFrom.z + 2.0f) << "left behind, not carried along";
  }
  EXPECT_LT(lost->position().y, -30.0f) << "nothing below: it keeps falling";
  EXPECT_LT(lost->gameObject()->GetComponent<Rigidbody>()->velocity().y, -20.0f);

  const auto* reference = steady->gameObject()->GetComponent<Rigidbody>();
  for (PlayerControl* boat : {thrower, overOpenWater}) {
    const auto* body = boat->gameObject()->GetComponent<Rigidbody>();
    // Equal velocity and position to the reference mean the throw gave the boat no recoil and the
    // passengers did not knock against it.
    EXPECT_NEAR(glm::distance(body->velocity(), reference->velocity()), 0.0f, 1e-4f) << boat->gameObject()->name();
    EXPECT_NEAR(boat->transform()->position().z, steady->transform()->position().z, 1e-3f)
        << boat->gameObject()->name();
    EXPECT_NEAR(boat->transform()->position().y, 0.0f, 1e-3f) << boat->gameObject()->name();
  }
  EXPECT_EQ(thrower->data_itemcount, 1);
}

// ---- Rival target choice ----------------------------------------------------------------------------

class RivalTargetTest : public BoatTest {
 protected:
  static constexpr float kStep = 0.02f;  // one physics step a frame

  void SetUp() override {
    BoatTest::SetUp();
    const int pickupLayer = Physics::NameToLayer("PickUp");
    player_ = MakeBoat("Player", true, -5.0f);
    // A child trigger with a kinematic body, which lets the player board pickups through real
    // contacts. A test only has to move the player onto one.
    GameObject* grab = Make("PickupTrigger", player_->transform());
    grab->SetLayer(pickupLayer);
    auto* grabBox = grab->AddComponent<BoxCollider>();
    grabBox->SetIsTrigger(true);
    grabBox->SetSize({2.2f, 2.0f, 3.4f});
    grab->AddComponent<Rigidbody>()->SetIsKinematic(true);
    grab->AddComponent<game::BoatTrigger>()->PC = player_;

    rival_ = MakeBoat("Rival", false, 0.0f);
    GameObject* s = Make("Sensor", rival_->transform());
    s->SetLayer(pickupLayer);
    auto* box = s->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    // Reaches 5.5 to each side and 12 ahead and behind, so the pickups these tests place near the
    // rival are inside it.
    box->SetSize({11, 4, 24});
    s->AddComponent<Rigidbody>()->SetIsKinematic(true);
    sensor_ = s->AddComponent<TriggerSensor>();
    sensor_->tags = {"PickUp"};
    rival_->sensor = sensor_;
    // After rival_ is set, because Tune writes to it, and before the race starts, so the defaults
    // are never used for a draw.
    Tune(50, 50);
    Step(1, kStep);
    gm_->currentGameState = GameStat::PLAYING;
  }

  void Tune(float behind, float front) {
    auto t = std::make_shared<game::AiCapability>();
    t->BehindPickUpItemChance = behind;
    t->FrontPickUpItemChance = front;
    // No pace pushes here, so the target draw is the only draw of a frame.
    t->speedUpMinDistance = -1e6f;
    t->speedDownMinDistance = 1e6f;
    rival_->aiProprties = t;
  }

  // The offset is from the rival and not from the origin, so the direction to steer follows from
  // it directly.
  GameObject* Pickup(glm::vec3 offset) {
    GameObject* p = MakePickup("PickUp", rival_->transform()->position() + offset);
    p->SetLayer(Physics::NameToLayer("PickUp"));
    return p;
  }

  // Seeds the game's generator so that its next integer draw from 0 to 99 is `draw`.
  static void NextDrawIs(int draw) {
    for (uint64_t seed = 1;; ++seed) {
      Random::Seed(seed);
      if (Random::Range(0, 100) != draw) continue;
      Random::Seed(seed);
      return;
    }
  }

  // Steps until the sensor lists `obj` first, then one frame more for the rival to act on it.
  void UntilFirst(GameObject* obj) {
    for (int i = 0; i < 5; ++i) {
      Step(1, kStep);
      const auto& seen = sensor_->DetectedObjects();
      if (!seen.empty() && seen.front() == obj) break;
    }
    // A fatal failure here leaves only this helper; the calling test goes on with its next line.
    ASSERT_FALSE(sensor_->DetectedObjects().empty());
    ASSERT_EQ(sensor_->DetectedObjects().front(), obj);
    Step(1, kStep);
  }

  // The direction handed to the walker. It has length one while a target is followed and is zero
  // otherwise.
  glm::vec3 Steering() const { return rival_->CW->targetvector; }

  PlayerControl* player_ = nullptr;
  PlayerControl* rival_ = nullptr;
  TriggerSensor* sensor_ = nullptr;
};

TEST_F(RivalTargetTest, ChanceDecidesWhetherANewPickupBecomesTheTarget) {
  struct Case {
    float behind, front;
    bool playerBehind;
    int draw;
    bool chosen;
  };
  // A draw up to and including the chance is a yes. So 50 accepts 50 and refuses 51, a chance of 0
  // still accepts a draw of 0, and 99 accepts every draw. The last two rows set the two chances to
  // 0 and 100, which shows which one is used for the player's side.
  const std::vector<Case> cases = {
      {50, 0, true, 0, true},    {50, 0, true, 50, true},  {50, 0, true, 51, false}, {50, 0, true, 99, false},
      {50, 0, false, 0, true},   {50, 0, false, 1, false}, {99, 0, true, 99, true},  {99, 0, true, 0, true},
      {0, 100, false, 99, true}, {0, 100, true, 1, false},
  };
  for (const Case& c : cases) {
    player_->transform()->SetPosition({0, 0, c.playerBehind ? -5.0f : 15.0f});
    Tune(c.behind, c.front);
    // The rival works out where the player is during a frame, so this step must come before the
    // pickup appears.
    Step(1, kStep);
    ASSERT_EQ(rival_->isPlayerBehind, c.playerBehind);
    GameObject* pickup = Pickup({0, 0, 6});
    // Seeded before the sensor has seen the pickup, so that the first draw after it decides.
    NextDrawIs(c.draw);
    UntilFirst(pickup);
    const std::string label =
        "chance " + std::to_string(c.playerBehind ? c.behind : c.front) + " draw " + std::to_string(c.draw);
    EXPECT_EQ(rival_->currentTarget.get(), c.chosen ? pickup : nullptr) << label;
    EXPECT_EQ(glm::length(Steering()) > 0.5f, c.chosen) << label;
    // The pickup may already be gone; the Ref keeps it from being destroyed twice. The two steps
    // after it let the sensor forget it.
    if (const Ref<GameObject> left(pickup); left) Destroy(pickup);
    Step(2, kStep);
  }
}

TEST_F(RivalTargetTest, OneDrawPerNewFirstEntryAndSteeringFollowsTheLiveChoice) {
  Tune(0, 0);
  // A draw of 7 is above the chance of 0, so the first pickup is refused.
  NextDrawIs(7);
  GameObject* first = Pickup({0, 0, 6});
  UntilFirst(first);
  EXPECT_FALSE(rival_->currentTarget);
  EXPECT_EQ(Steering(), glm::vec3(0.0f));

  Tune(99, 99);  // any new draw would now choose
  Step(10, kStep);
  EXPECT_FALSE(rival_->currentTarget) << "the same first entry is not drawn for again";
  GameObject* second = Pickup({3, 0, 4});
  Step(3, kStep);
  // The second pickup is nearer, 5 units against 6, yet it is listed behind the first: the order
  // is that of detection.
  ASSERT_EQ(sensor_->DetectedObjects(), (std::vector<GameObject*>{first, second}));
  EXPECT_FALSE(rival_->currentTarget) << "only the first entry is looked at";

  // The player boards the first pickup: the second moves up and gets its own draw.
  player_->transform()->SetPosition(first->transform()->position());
  Step(2, kStep);
  player_->transform()->SetPosition({0, 0, -5});
  Step(1, kStep);
  ASSERT_EQ(player_->data_itemcount, 1);
  EXPECT_EQ(rival_->currentTarget.get(), second);
  // The offset (3, 0, 4) has length 5, so the unit direction is (0.6, 0, 0.8).
  EXPECT_NEAR(glm::distance(Steering(), glm::vec3(0.6f, 0, 0.8f)), 0.0f, 1e-5f);

  // Moved while it is already the target: (-4, 0, 3) has length 5 too and gives (-0.8, 0, 0.6). A
  // direction stored at the choice would still point to the old place.
  second->transform()->SetPosition(rival_->transform()->position() + glm::vec3(-4, 0, 3));
  Step(1, kStep);
  EXPECT_NEAR(glm::distance(Steering(), glm::vec3(-0.8f, 0, 0.6f)), 0.0f, 1e-5f) << "steers to where it is now";

  player_->transform()->SetPosition(second->transform()->position());
  Step(1, kStep);
  ASSERT_EQ(player_->data_itemcount, 2) << "boarded in this frame";
  // The boarding and the rival's reaction are one frame apart, so the cleared target is checked
  // only after another step.
  Step(1, kStep);
  EXPECT_EQ(Steering(), glm::vec3(0.0f)) << "the next frame steers nowhere";
  EXPECT_FALSE(rival_->currentTarget);
}

// ---- Results through the real screen manager ------------------------------------------------------

class RaceResultTest : public BoatFallTest {
 protected:
  void SetUp() override {
    BoatFallTest::SetUp();
    // A level other than the first, so a win that stores 5 can be told from a race that leaves the
    // 4 alone.
    Prefs::SetInt("CurrentLevelIndex", 4);
    Make("LevelManager")->AddComponent<game::LevelManager>()->SetEnabled(false);  // the stored index only
    ui_ = Make("UiManager")->AddComponent<game::UiManager>();
    // Only the game-play screen starts visible, as it is during a race, so each change of screen
    // comes from the result.
    ui_->StartScreen = Screen("Start", false);
    ui_->GamePlayScreen = Screen("GamePlay", true);
    ui_->GameWinScreen = Screen("Win", false);
    ui_->GameOverScreen = Screen("Over", false);
    ui_->SettingScreen = Screen("Settings", false);
    ui_->CountDownScreen = Make("CountDown");
    ui_->CountDowntext = Make("CountDownText")->AddComponent<UiText>();
    ui_->HapticImg = Make("HapticIcon")->AddComponent<UiImage>();
    ui_->LevelTxt = Make("LevelText")->AddComponent<UiText>();
    ui_->lossScreenTitel = Make("LossTitle")->AddComponent<UiText>();
    ui_->winScreenParant = Make("WinList", ui_->GameWinScreen.ScreenObject->transform())->AddComponent<RectTransform>();
    ui_->lossScreenParant =
        Make("LossList", ui_->GameOverScreen.ScreenObject->transform())->AddComponent<RectTransform>();
    ui_->winTemplate = RowTemplate();
    GameObject* confetti = Make("Confetti");
    confetti->SetActive(false);
    ui_->WinParticleObject = {confetti};
  }

  // A new run of the program for the next case of a table.
  void Fresh() {
    Restart();
    SetUp();
  }

  // A result row built in memory; its handler finds the two texts by the names of the child
  // objects.
  static TemplateRef RowTemplate() {
    const nlohmann::json root = {
        {"name", "Row"},
        {"components",
         {{{"type", "RankHendler"}, {"palyerRank", {{"ref", "Rank"}}}, {"palyerName", {{"ref", "Name"}}}}}},
        {"children",
         {{{"name", "Rank"}, {"components", {{{"type", "UiText"}}}}},
          {{"name", "Name"}, {"components", {{{"type", "UiText"}}}}}}}};
    TemplateRef ref;
    ref.path = "test/Row";
    ref.tmpl = std::make_shared<Template>(ref.path, "Row.json", root);
    return ref;
  }

  game::UIScreenClass Screen(const std::string& name, bool shown) {
    // Built once and shared by all screens and all cases. It holds every state the screens here
    // may be sent to.
    static const auto machine = [] {
      auto m = std::make_shared<AnimatorController>();
      for (const char* state : {"Idle", "GamePlayOff", "GameWinOn", "GameOverOn"}) {
        AnimatorState s;
        s.name = state;
        m->states.push_back(s);
      }
      return m;
    }();
    game::UIScreenClass s;
    s.About = name;
    GameObject* root = Make(name + "Screen");
    auto* anim = root->AddComponent<Animator>();
    anim->controller = machine;
    s.ScreenObject = root;
    s.ScreenAnimatior = anim;
    root->SetActive(shown);
    return s;
  }

  // A racer the finish line can reach: a kinematic body with a hull box.
  PlayerControl* Racer(const std::string& name, bool isPlayer, float z) {
    PlayerControl* pc = MakeBoat(name, isPlayer, z);
    pc->gameObject()->AddComponent<BoxCollider>()->SetSize({1.4f, 1.4f, 3.0f});
    pc->gameObject()->AddComponent<Rigidbody>()->SetIsKinematic(true);
    return pc;
  }

  GameObject* FinishLine() {
    GameObject* line = Make("FinishLine");
    // The line waits far away at z -500 until Cross brings it to a racer, so no crossing happens
    // by accident.
    line->SetTag("FinishLine");
    line->transform()->SetPosition({0, 0, -500});
    auto* box = line->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({12, 4, 1});
    return line;
  }

  // The line comes across the racer's bow; physics reports the contact.
  void Cross(GameObject* line, PlayerControl* pc) {
    line->transform()->SetPosition(pc->transform()->position());
    // Two steps, so physics notices the moved trigger and reports the contact before the line goes
    // away again.
    Step(2, 0.02f);
    line->transform()->SetPosition({0, 0, -500});
    Step(1, 0.02f);
  }

  void Touch(PlayerControl* pc, GameObject* rock) {
    Collision c;
    c.gameObject = rock;
    c.transform = rock->transform();
    pc->OnCollisionEnter(c);
  }

  GameObject* Rock(const std::string& name, glm::vec3 at) {
    GameObject* rock = Make(name);
    rock->SetTag("Rock");
    rock->transform()->SetPosition(at);
    return rock;
  }

  // Compares whole lines. A search for part of a line would not do, since "PLAYER FINISH THE LINE"
  // is also contained in the rivals' "AI PLAYER FINISH THE LINE".
  int Count(Log::Channel channel, const std::string& text) const {
    int n = 0;
    for (const auto& line : LogLines(channel)) n += line == text;
    return n;
  }

  GameStat State() const { return gm_->currentGameState; }

  game::UiManager* ui_ = nullptr;
};

TEST_F(RaceResultTest, PlayerFinishDecidesByRankAndARivalCrossingDecidesNothing) {
  struct Case {
    float otherZ;  // the second rival; the leader is at 80 and the player at 50
    int rank;
    GameStat state;
    int stored;
    const char* title;
    bool winShown;
    const char* line;
  };
  bool first = true;
  // Rank goes by z. With the other rival at 20 only the leader at 80 is ahead, so the player is
  // second and wins; at 65 that rival is ahead too, and third place loses. On a loss the player's
  // own crossing logs the line that rivals log.
  for (const Case c : {Case{20, 2, GameStat::COMPLETED, 5, "", true, "PLAYER FINISH THE LINE"},
                       Case{65, 3, GameStat::OVER, 4, "LOSS", false, "AI PLAYER FINISH THE LINE"}}) {
    // SetUp has already prepared the first case, so only later ones need a new run.
    if (!first) Fresh();
    first = false;
    const std::string label = "rank " + std::to_string(c.rank);
    PlayerControl* leader = Racer("Leader", false, 80);
    Racer("Other", false, c.otherZ);
    PlayerControl* player = Racer("Player", true, 50);
    GameObject* line = FinishLine();
    Step(1, 0.02f);
    Play();
    Step(1, 0.02f);
    ASSERT_EQ(player->Rank, c.rank);

    ClearLog();
    Cross(line, leader);
    EXPECT_EQ(Count(Log::Channel::Info, "AI PLAYER FINISH THE LINE"), 1) << label;
    // Gives a delayed screen change time to appear, so its absence means there is none.
    RunUntil(Time::time() + 1.0f, 0.02f);
    EXPECT_EQ(State(), GameStat::PLAYING) << label << ": a rival's crossing decides nothing";
    EXPECT_TRUE(ui_->GamePlayScreen.ScreenObject->activeSelf()) << label;
    EXPECT_FALSE(ui_->GameWinScreen.ScreenObject->activeSelf()) << label;
    EXPECT_FALSE(ui_->GameOverScreen.ScreenObject->activeSelf()) << label;
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 4) << label;

    ClearLog();
    Cross(line, player);
    EXPECT_EQ(State(), c.state) << label;
    EXPECT_EQ(Count(Log::Channel::Info, "FINISH LINE"), 1) << label;
    EXPECT_EQ(Count(Log::Channel::Info, c.line), 1) << label;
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), c.stored) << label;
    EXPECT_EQ(ui_->lossScreenTitel->text, c.title) << label;
    // The state and the stored level change at once, but the screens follow later, so they are
    // read after this wait.
    RunUntil(Time::time() + 0.6f, 0.02f);
    EXPECT_FALSE(ui_->GamePlayScreen.ScreenObject->activeSelf()) << label;
    EXPECT_EQ(ui_->GameWinScreen.ScreenObject->activeSelf(), c.winShown) << label;
    EXPECT_EQ(ui_->GameOverScreen.ScreenObject->activeSelf(), !c.winShown) << label;
    EXPECT_EQ(ui_->WinParticleObject[0]->activeSelf(), c.winShown) << label;
    Transform* list = (c.winShown ? ui_->winScreenParant : ui_->lossScreenParant)->transform();
    EXPECT_EQ(list->childCount(), 3) << label << ": one row per racer";
  }
}

TEST_F(RaceResultTest, OnlyThePlayersSinkingEndsTheRaceWithFail) {
  struct Case {
    bool player;
    GameStat state;
    const char* title;
  };
  bool first = true;
  for (const Case c : {Case{true, GameStat::OVER, "FAIL"}, Case{false, GameStat::PLAYING, ""}}) {
    if (!first) Fresh();
    first = false;
    const std::string label = c.player ? "player" : "rival";
    // One passenger each, so a single rock empties the boat and starts the sinking.
    gm_->StartingCharacter = 1;
    gm_->StartingAiCharacter = 1;
    PlayerControl* player = Racer("Player", true, 10);
    PlayerControl* rival = Racer("Rival", false, 12);
    GameObject* rock = Rock("Rock", {0, 0, 11});
    Step(1, 0.02f);
    Play();
    PlayerControl* sinking = c.player ? player : rival;
    Touch(sinking, rock);
    EXPECT_EQ(sinking->data_itemcount, 0) << label;
    // The result comes between 2.4 and 2.6 s after the rock, which is why the state is checked on
    // both sides of that time.
    RunUntil(Time::time() + 2.4f, 0.02f);
    EXPECT_EQ(State(), GameStat::PLAYING) << label << ": the boat is still going down";
    RunUntil(Time::time() + 0.2f, 0.02f);
    EXPECT_EQ(State(), c.state) << label;
    EXPECT_EQ(ui_->lossScreenTitel->text, c.title) << label;
    // At the end of the sinking the hull is taken out of physics, for player and rival alike.
    EXPECT_TRUE(sinking->RB->isKinematic()) << label;
    RunUntil(Time::time() + 0.6f, 0.02f);
    // For a rival the game-play screen must stay up, so both screens are compared with who sank.
    EXPECT_EQ(ui_->GameOverScreen.ScreenObject->activeSelf(), c.player) << label;
    EXPECT_EQ(ui_->GamePlayScreen.ScreenObject->activeSelf(), !c.player) << label;
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 4) << label;
  }
}

TEST_F(RaceResultTest, RockAfterTheLineStillCostsAndPushesButTheWinStands) {
  gm_->StartingCharacter = 2;
  PlayerControl* player = Racer("Player", true, 50);
  // Puts the player second, which is still a winning place.
  Racer("Leader", false, 80);
  GameObject* line = FinishLine();
  GameObject* rockA = Rock("RockA", {-1, 0, 52});
  GameObject* rockB = Rock("RockB", {1, 0, 53});
  Step(1, 0.02f);
  Play();
  Step(1, 0.02f);
  ASSERT_EQ(player->Rank, 2);
  Cross(line, player);
  ASSERT_EQ(State(), GameStat::COMPLETED);

  Touch(player, rockA);
  EXPECT_EQ(player->data_itemcount, 1);
  Step(1, 0.02f);
  // The finished boat still reacts to the rock: besides losing a passenger it is given a push.
  EXPECT_GT(glm::length(player->CW->AdditionalForce), 1.0f) << "pushed off the rock";
  Touch(player, rockB);  // the last passenger: the boat sinks after the race was won
  EXPECT_EQ(player->data_itemcount, 0);
  // Well past the 2.6 s by which a sinking player's race is lost, so a FAIL overwriting the win
  // would have happened by now.
  RunUntil(Time::time() + 3.5f, 0.02f);
  EXPECT_EQ(Count(Log::Channel::Error, "Sink the Boat"), 1);
  EXPECT_EQ(State(), GameStat::COMPLETED);
  EXPECT_EQ(ui_->lossScreenTitel->text, "");
  EXPECT_TRUE(ui_->GameWinScreen.ScreenObject->activeSelf());
  EXPECT_FALSE(ui_->GameOverScreen.ScreenObject->activeSelf());
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 5) << "raised once";
}

}  // namespace
