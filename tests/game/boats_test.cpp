// Racers: boarding, boat size, oars, pickups, falls and drops, sinking, rival pace, finish, rocks.
#include <set>

#include "boats/BoatHumans.h"
#include "boats/PlayerControl.h"
#include "game/Common.h"
#include "movement/WalkerController.h"
#include "platform/io/Template.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "race/GameManager.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;
using game::GameManager;
using game::GameStat;
using game::PlayerControl;

constexpr int kSeats = 10;

class BoatTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    GameObject* go = Make("GameManager");
    go->SetActive(false);
    gm_ = go->AddComponent<GameManager>();
    gm_->isDebugEnable = true;
    gm_->StartingCharacter = 0;
    gm_->StartingAiCharacter = 0;
    gm_->HumanObjectOffset = {0, 0.25f, 0};
    for (int i = 0; i <= kSeats; ++i) gm_->BoatRankLocalOffset.push_back({0, 2.0f + 0.1f * i, 0});
    gm_->BoatRankOffset = {0, 0.5f, 0};
    gm_->playerSpeedSetup = {{"", 0, 8}};
    gm_->aiSpeedSetup = {{"", 0, 6}};
    gm_->HumanObjectTemplate.path = "templates/Human";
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
    walker->pc = pc;
    GameObject* crew = Make("Crew", go->transform());
    pc->HuamnParent = crew->transform();
    for (int i = 0; i < kSeats; ++i) {
      GameObject* seat = Make("Seat" + std::to_string(i), crew->transform());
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

  GameObject* MakePickup(const std::string& tag, glm::vec3 at = {0, 0, 0}) {
    GameObject* go = Make("Pickup");
    go->SetTag(tag);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetIsTrigger(true);
    return go;
  }

  static glm::vec3 Local(const Ref<Transform>& t) { return t->localPosition(); }

  GameManager* gm_ = nullptr;
};

TEST_F(BoatTest, StartBoardsTheCrewRegistersAndHidesOarsUntilTheRace) {
  gm_->StartingCharacter = 3;
  auto* pc = MakeBoat("Player", true);
  Step(1);
  EXPECT_EQ(pc->data_itemcount, 3);
  EXPECT_EQ(pc->CreatedHumans.size(), 3u);
  EXPECT_EQ(gm_->playerObject.get(), pc->transform());
  ASSERT_EQ(gm_->allPlayers.size(), 1u);
  for (int i = 0; i < kSeats; ++i) {
    EXPECT_FALSE(pc->OreList[i]->activeSelf()) << "oar " << i;
    EXPECT_EQ(pc->HumanTransforms[i]->gameObject()->activeSelf(), i < 3) << "seat " << i;
  }
  auto* figure = pc->CreatedHumans[0]->gameObject()->GetComponent<game::BoatHumans>();
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->BoatDummyOre->activeSelf());

  pc->playerSetup();
  for (int i = 0; i < kSeats; ++i) EXPECT_EQ(pc->OreList[i]->activeSelf(), i < 3) << "oar " << i;
  EXPECT_FALSE(figure->BoatDummyOre->activeSelf());
  EXPECT_TRUE(LogContains("playerSetup"));
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 8.0f) << "speed comes from the player's table";
}

TEST_F(BoatTest, PassengersClimbInFromAlternateSidesAndSlideToTheirSeats) {
  auto* pc = MakeBoat("Player", true);
  Step(1);
  const std::vector<float> sides = {-1, 1, -1, 1};
  for (size_t n = 0; n < sides.size(); ++n) {
    pc->UpdateItemCount(0, 1);
    const glm::vec3 seat = Local(pc->HumanTransforms[n]) + gm_->HumanObjectOffset;
    EXPECT_EQ(Local(pc->CreatedHumans[n]), seat + glm::vec3(sides[n], 1, 0)) << "passenger " << n;
    EXPECT_EQ(pc->CreatedHumans[n]->parent(), pc->HuamnParent.get());
    EXPECT_EQ(Local(pc->NameText->transform()), gm_->BoatRankLocalOffset[n] + gm_->BoatRankOffset);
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
    EXPECT_EQ(Local(pc->BoatParentMove), count % 2 ? glm::vec3(0.0f) : pc->BoatOffset) << "count " << count;
  }
}

TEST_F(BoatTest, HullGrowsFromZeroAndAnchorsStepThroughRows) {
  gm_->StartingCharacter = 3;
  auto* pc = MakeBoat("Player", true);
  Step(40);
  EXPECT_FLOAT_EQ(pc->SMR->GetBlendShapeWeight(0), 30.0f);
  pc->UpdateItemCount(0, 1);
  std::set<int> rows;
  float previous = -1.0f;
  for (int frame = 0; frame < 40; ++frame) {
    Step(1);
    const float w = pc->SMR->GetBlendShapeWeight(0);
    EXPECT_GE(w, previous);
    previous = w;
    rows.insert(static_cast<int>(Local(pc->BackEffectTrans).x));
    EXPECT_EQ(Local(pc->LeftEffectTrans).y, Local(pc->BackEffectTrans).x);
  }
  EXPECT_FLOAT_EQ(pc->SMR->GetBlendShapeWeight(0), 40.0f);
  EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Local(pc->BackEffectTrans).x, 4.0f);
}

TEST_F(BoatTest, FullBoatRefusesPickupAndLeavesItForOthers) {
  gm_->FullBoatAmount = 2;
  gm_->StartingCharacter = 2;
  auto* full = MakeBoat("Player", true);
  auto* rival = MakeBoat("Rival", false);
  GameObject* pickup = MakePickup("PickUp");
  const Ref<GameObject> pickupRef(pickup);
  Step(1);
  full->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  Step(1);
  EXPECT_EQ(full->data_itemcount, 2);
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
  GameObject* wrongCase = MakePickup("pickup");
  const Ref<GameObject> wrongRef(wrongCase);
  Step(1);
  a->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  b->GOnTriggerEnter(*pickup->GetComponent<Collider>());
  b->GOnTriggerEnter(*wrongCase->GetComponent<Collider>());
  EXPECT_EQ(a->data_itemcount + b->data_itemcount, 1);
  Step(1);
  EXPECT_TRUE(wrongRef);
}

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
  const std::vector<std::pair<float, int>> cases = {{10, 0}, {30, 0},  {35, 0},  {36, 1},  {49.9f, 1},
                                                    {50, 1}, {105, 2}, {175, 2}, {245, 4}, {-105, 2}};
  for (const auto& [h, drop] : cases) EXPECT_EQ(PlayerControl::DropForHeight(h), drop) << "height " << h;
}

// ---- Landings, drops and sinking (real ground colliders) ----------------------------------------

class BoatFallTest : public BoatTest {
 protected:
  GameObject* MakeGround(const char* layer, glm::vec3 at, glm::vec3 size = {4, 1, 4}) {
    GameObject* g = Make(std::string("Ground_") + layer);
    g->SetLayer(Physics::NameToLayer(layer));
    g->transform()->SetPosition(at);
    g->AddComponent<BoxCollider>()->SetSize(size);
    return g;
  }
  void Play() { gm_->currentGameState = GameStat::PLAYING; }
};

TEST_F(BoatFallTest, LandingThrowsPassengersByFallHeight) {
  struct Case {
    float h;
    int thrown;
  };
  for (const Case c : {Case{10, 0}, Case{30, 0}, Case{36, 1}, Case{50, 1}, Case{105, 2}, Case{245, 4}}) {
    gm_->StartingAiCharacter = 5;
    auto* pc = MakeBoat("Rival", false);
    pc->transform()->SetPosition({0, -c.h, 0});
    MakeGround("Ground", {0, -c.h, 0});
    Step(1, 0.02f);
    Play();
    pc->isFallen = true;
    ClearLog();
    Step(1, 0.02f);
    EXPECT_FALSE(pc->isFallen) << "height " << c.h;
    EXPECT_EQ(pc->data_itemcount, 5 - c.thrown) << "height " << c.h;
    EXPECT_EQ(static_cast<int>(pc->CreatedHumans.size()), 5 - c.thrown);
    EXPECT_EQ(LogContains("Drop :" + std::to_string(c.thrown)), c.h > 10) << "height " << c.h;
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
  EXPECT_TRUE(LogContains("Drop :2"));
  RunUntil(Time::time() + 3.0f, 0.02f);
  int sinks = 0;
  for (const auto& line : LogLines(Log::Channel::Error)) sinks += line == "Sink the Boat";
  EXPECT_EQ(sinks, 1);
  EXPECT_FLOAT_EQ(pc->CW->movementSpeed, 0.0f);
  EXPECT_LT(pc->transform()->position().y, -212.0f);
  EXPECT_EQ(gm_->currentGameState, GameStat::PLAYING) << "a rival sinking changes no screen";
}

TEST_F(BoatFallTest, LowLandingStillSlowsTheBoat) {
  gm_->StartingCharacter = 2;
  auto* pc = MakeBoat("Player", true);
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
  Step(1, 0.125f);
  Play();
  Step(2, 0.125f);
  EXPECT_FLOAT_EQ(pc->isFallenCounter, 0.25f);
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
  ASSERT_TRUE(pc->isGrounded && pc->isGroundedMidLand);
  pc->CW->movementSpeed = 4.0f;
  ground->SetActive(false);
  mid->SetActive(false);
  ClearLog();
  Step(1, 0.02f);
  const auto lines = LogLines(Log::Channel::Error);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "additional speed on fall for mid grouns");
  EXPECT_EQ(lines[1], "additional speed on fall for regular grouns");
  EXPECT_NEAR(pc->CW->movementSpeed, 9.0f, 0.2f);
}

TEST_F(BoatFallTest, CourseWidthIsClampedBeforeTheGroundTests) {
  auto* pc = MakeBoat("Player", true);
  pc->transform()->SetPosition({7.5f, 0, 0});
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
  std::vector<Ref<Transform>> crew = pc->CreatedHumans;
  pc->DropPlayer(3, 1);
  EXPECT_EQ(pc->data_itemcount, 0);
  EXPECT_TRUE(pc->CreatedHumans.empty());
  for (const auto& h : crew) {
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
  const auto touch = [&](GameObject* other) {
    Collision c;
    c.gameObject = other;
    c.transform = other->transform();
    pc->OnCollisionEnter(c);
  };
  touch(rockA);
  touch(rockA);
  EXPECT_EQ(pc->data_itemcount, 3);
  touch(log);
  EXPECT_EQ(pc->data_itemcount, 3);
  EXPECT_TRUE(LogContains("Cllide With Log"));
  touch(rockB);
  EXPECT_EQ(pc->data_itemcount, 2);
  EXPECT_EQ(pc->RockTrans.size(), 2u);
}

TEST_F(BoatTest, RivalCrossingTheLineCoastsToAStopWithoutAScreen) {
  auto* pc = MakeBoat("Rival", false);
  GameObject* line = Make("Finish");
  line->SetTag("FinishLine");
  auto* trigger = line->AddComponent<BoxCollider>();
  trigger->SetIsTrigger(true);
  Step(1);
  gm_->currentGameState = GameStat::PLAYING;
  pc->OnTriggerEnter(*trigger);
  EXPECT_TRUE(LogContains("FINISH LINE"));
  EXPECT_TRUE(LogContains("AI PLAYER FINISH THE LINE"));
  RunUntil(Time::time() + 2.0f);
  EXPECT_GT(pc->ForwardSpeed, 0.0f);
  RunUntil(Time::time() + 3.0f);
  EXPECT_FLOAT_EQ(pc->ForwardSpeed, 0.0f);
  EXPECT_EQ(gm_->currentGameState, GameStat::PLAYING);
}

// ---- Rival pace --------------------------------------------------------------------------------

TEST_F(BoatTest, RivalPaceFollowsItsLeadOverThePlayer) {
  struct Case {
    float lead;
    float sign;  // of the push along z after a second
  };
  for (const Case c : {Case{10.0f, 0}, Case{9.9f, 1}, Case{10.1f, -1}, Case{-3.0f, 1}}) {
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
  RunUntil(Time::time() + 2.05f);
  EXPECT_FLOAT_EQ(rival->CW->AdditionalForce.z, 20.0f);
  // The next push begins 2 to 4 s after the first and starts from zero again.
  float lowest = 20.0f;
  while (Time::time() < 4.6f) {
    Step(1);
    lowest = std::min(lowest, rival->CW->AdditionalForce.z);
  }
  EXPECT_LT(lowest, 5.0f);
  (void)player;
}

}  // namespace
