/*
 * Collects one moment of the game into a JSON object by reading the UI, race and level singletons
 * without changing them. The helpers accept a missing singleton or object and give an empty string
 * or zero instead, so a snapshot can be taken with no race loaded. The race time comes from the
 * recorder passed in.
 */
#include "game/Snapshot.h"

#include <cmath>
#include <cstdlib>

#include "game/RaceReport.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "runner/PlayerController.h"
#include "ui/UiManager.h"

namespace game {

namespace {

bool Up(const Ref<GameObject>& object) { return object && object->activeInHierarchy(); }

// The screen in front: the settings pop-up over the start screen, the count-down over the play screen.
std::string ScreenUp(const UiManager* ui) {
  // The first active screen wins, so a pop-up has to be tested before the screen it covers.
  if (!ui) return "";
  if (Up(ui->SettingScreen.ScreenObject)) return "settings";
  if (Up(ui->GameWinScreen.ScreenObject)) return "win";
  if (Up(ui->GameOverScreen.ScreenObject)) return "loss";
  if (Up(ui->CountDownScreen)) return "countdown";
  if (Up(ui->GamePlayScreen.ScreenObject)) return "play";
  if (Up(ui->StartScreen.ScreenObject)) return "start";
  return "";
}

int CountdownShown(const UiManager* ui) {
  if (!ui || !Up(ui->CountDownScreen) || !ui->CountDowntext) return 0;
  // Text that does not begin with a number reads as 0, the same as no count-down.
  return std::atoi(ui->CountDowntext->text.c_str());
}

const char* StateName(GameStat state) {
  static constexpr const char* kNames[] = {"START",  "PLAYING",   "OVER",  "ANIMATIONEFFECT",
                                           "FINISH", "COMPLETED", "BONUS", "TRANSITION"};
  const int index = static_cast<int>(state);
  // The table is indexed by the enum's value, so its order must match; a value outside 0 to 7
  // gives an empty string.
  return index >= 0 && index < 8 ? kNames[index] : "";
}

float PlayerX(const GameManager* gm) {
  // The runner is asked only when the race manager has no player object.
  if (gm && gm->playerObject) return gm->playerObject->position().x;
  if (const PlayerController* runner = PlayerController::Instance()) return runner->transform()->position().x;
  return 0.0f;
}

// Thousandths: enough to see a boat move, short enough to read.
double Rounded(float value) { return std::round(static_cast<double>(value) * 1000.0) / 1000.0; }

}  // namespace

nlohmann::json GameSnapshot(const RaceRecorder& recorder) {
  const UiManager* ui = UiManager::Instance();
  const GameManager* gm = GameManager::Instance();
  const LevelManager* lm = LevelManager::Instance();
  return {{"screen", ScreenUp(ui)},
          {"state", gm ? StateName(gm->currentGameState) : ""},
          {"playing", gm && gm->currentGameState == GameStat::PLAYING},
          {"level", lm ? lm->CurrentLevelIndex() : 0},
          {"playerX", Rounded(PlayerX(gm))},
          {"raceTime", Rounded(recorder.raceTime())},
          {"frames", Time::frameCount()},
          {"countdown", CountdownShown(ui)}};
}

}  // namespace game
