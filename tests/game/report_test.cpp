// The race report's entry for a boat race: besides the result, rank, passengers and time it says
// what the race cost the player's boat — the landings that threw passengers overboard, the rocks
// it hit — and whether it sank. The balance simulator reads these per race.
#include <nlohmann/json.hpp>

#include "boats/PlayerControl.h"
#include "game/Common.h"
#include "game/RaceReport.h"
#include "race/GameManager.h"
#include "support/GameFixture.h"

namespace {

using namespace engine;
using game::GameManager;
using game::GameStat;
using game::PlayerControl;

class RaceReportTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    GameObject* go = Make("GameManager");
    go->SetActive(false);
    gm_ = go->AddComponent<GameManager>();
    gm_->StartingCharacter = 0;
    go->SetActive(true);
    GameObject* boat = Make("Boat");
    player_ = boat->AddComponent<PlayerControl>();
    player_->SetEnabled(false);  // the test plays the boat's part
    player_->data_itemcount = 3;
    gm_->playerObject = boat->transform();
  }
  // The recorder looks once a frame; so does the test.
  void Frame() { recorder_.Observe(engine()); }
  void Land(int drop) {
    player_->isFallen = true;
    Frame();
    player_->drop = drop;
    player_->isFallen = false;
    Frame();
  }
  const nlohmann::json& LastRace() { return engine().report["races"].back(); }

  GameManager* gm_ = nullptr;
  PlayerControl* player_ = nullptr;
  game::RaceRecorder recorder_;
};

TEST_F(RaceReportTest, CountsCostlyLandingsAndRocksHitAndSaysWhetherTheBoatSank) {
  gm_->currentGameState = GameStat::PLAYING;
  Frame();
  Land(1);
  Land(0);  // a landing from low enough costs nobody and is no fall
  player_->isFallen = true;
  Frame();
  Frame();  // still in the air: not yet a fall
  player_->drop = 2;
  player_->isFallen = false;
  Frame();
  GameObject* rock = Make("Rock");
  player_->RockTrans.emplace_back(rock->transform());
  player_->RockTrans.emplace_back(Make("Rock")->transform());
  player_->data_itemcount = 0;
  Frame();
  player_->data_itemcount = 1;  // a swimmer climbed aboard as the boat went down
  gm_->currentGameState = GameStat::OVER;
  Frame();
  ASSERT_EQ(engine().report["races"].size(), 1u);
  EXPECT_EQ(LastRace()["result"], "loss");
  EXPECT_EQ(LastRace()["falls"], 2);
  EXPECT_EQ(LastRace()["rockHits"], 2);
  EXPECT_EQ(LastRace()["sunk"], true);
}

TEST_F(RaceReportTest, EachRaceCountsItsOwnFalls) {
  gm_->currentGameState = GameStat::PLAYING;
  Frame();
  Land(1);
  gm_->currentGameState = GameStat::COMPLETED;
  Frame();
  Land(1);  // after the finish line: not part of the race
  EXPECT_EQ(LastRace()["falls"], 1);
  EXPECT_EQ(LastRace()["sunk"], false);

  // The next race (a restart in the same manager's place) starts from nothing.
  gm_->currentGameState = GameStat::PLAYING;
  Frame();
  gm_->currentGameState = GameStat::OVER;
  Frame();
  ASSERT_EQ(engine().report["races"].size(), 2u);
  EXPECT_EQ(LastRace()["falls"], 0);
  EXPECT_EQ(LastRace()["rockHits"], 0);
}

}  // namespace
