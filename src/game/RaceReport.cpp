#include "game/RaceReport.h"

#include <cmath>

#include "boats/PlayerControl.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"

namespace game {

namespace {

const PlayerControl* PlayersBoat() {
  const GameManager* gm = GameManager::Instance();
  return gm && gm->playerObject ? gm->playerObject->gameObject()->GetComponent<PlayerControl>() : nullptr;
}

}  // namespace

// A fall ends at the landing, where the boat stops counting as fallen and the drop it was given
// is what the landing threw overboard. A boat that has lost its last passenger sinks, even if a
// swimmer climbs aboard while it goes down, so the moment it is empty is what counts.
void RaceRecorder::WatchTheBoat() {
  const PlayerControl* player = PlayersBoat();
  if (!player) return;
  if (wasFallen_ && !player->isFallen && player->drop > 0) ++falls_;
  wasFallen_ = player->isFallen;
  sunk_ = sunk_ || player->data_itemcount <= 0;
}

void RaceRecorder::Observe(Engine& engine) {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  if (gm != lastManager_) {  // a reloaded scene starts over in START
    lastManager_ = gm;
    lastState_ = -1;
  }
  const int state = static_cast<int>(gm->currentGameState);
  if (racing_) WatchTheBoat();
  if (state == lastState_) return;
  lastState_ = state;
  if (gm->currentGameState == GameStat::PLAYING) {
    racing_ = true;
    wasFallen_ = false;
    falls_ = 0;
    sunk_ = false;
    raceStart_ = Time::time();
    const LevelManager* lm = LevelManager::Instance();
    level_ = lm ? lm->CurrentLevelIndex() : 0;
    template_ = lm ? lm->loadedTemplateNumber() : 0;
  } else if (racing_ && gm->currentGameState == GameStat::COMPLETED) {
    Record(engine, "win");
  } else if (racing_ && gm->currentGameState == GameStat::OVER) {
    Record(engine, "loss");
  }
}

void RaceRecorder::Finish(Engine& engine) {
  Observe(engine);
  if (racing_) Record(engine, "undecided");
  if (!engine.report.contains("races")) engine.report["races"] = nlohmann::json::array();
}

void RaceRecorder::Record(Engine& engine, const char* result) {
  racing_ = false;
  if (std::string(result) != "undecided") ++decided_;
  const PlayerControl* player = PlayersBoat();
  nlohmann::json race{{"level", level_},
                      {"template", template_},
                      {"result", result},
                      {"rank", player ? player->Rank : 0},
                      {"passengers", player ? player->data_itemcount : 0},
                      {"seconds", std::round((Time::time() - raceStart_) * 10.0) / 10.0},
                      {"falls", falls_},
                      {"rockHits", player ? static_cast<int>(player->RockTrans.size()) : 0},
                      {"sunk", sunk_}};
  engine.report["races"].push_back(std::move(race));
}

}  // namespace game
