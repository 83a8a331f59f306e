#include "game/RaceReport.h"

#include <cmath>

#include "boats/PlayerControl.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"

namespace game {

void RaceRecorder::Observe(Engine& engine) {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  if (gm != lastManager_) {  // a reloaded scene starts over in START
    lastManager_ = gm;
    lastState_ = -1;
  }
  const int state = static_cast<int>(gm->currentGameState);
  if (state == lastState_) return;
  lastState_ = state;
  if (gm->currentGameState == GameStat::PLAYING) {
    racing_ = true;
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
  const GameManager* gm = GameManager::Instance();
  const PlayerControl* player = nullptr;
  if (gm && gm->playerObject) player = gm->playerObject->gameObject()->GetComponent<PlayerControl>();
  nlohmann::json race{{"level", level_},
                      {"template", template_},
                      {"result", result},
                      {"rank", player ? player->Rank : 0},
                      {"passengers", player ? player->data_itemcount : 0},
                      {"seconds", std::round((Time::time() - raceStart_) * 10.0) / 10.0}};
  engine.report["races"].push_back(std::move(race));
}

}  // namespace game
