#include "game/RaceReport.h"

#include <cmath>
#include <cstdio>

#include "boats/PlayerControl.h"
#include "movement/PlayerMovementDragSpline.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "runner/CourseCarrier.h"
#include "runner/PlayerController.h"
#include "ui/UiManager.h"

namespace game {

namespace {
double Tenths(float seconds) { return std::round(seconds * 10.0) / 10.0; }

// The carrier a drag ride's rider stands on, if the scene has one.
const CourseCarrier* RideCarrier() {
  const PlayerMovementDragSpline* rider = PlayerMovementDragSpline::Instance();
  return rider ? rider->gameObject()->GetComponentInParent<CourseCarrier>() : nullptr;
}

// Longer than any result sequence takes to show its screen: one whose host went away or that
// faulted is not waited for past this.
constexpr float kResultSlackSeconds = 1.0f;

bool ResultScreenUp(const UiManager& ui, bool won) {
  const UIScreenClass& screen = won ? ui.GameWinScreen : ui.GameOverScreen;
  return screen.ScreenObject && screen.ScreenObject->activeSelf();
}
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
  CheckResultShown();
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  if (gm != lastManager_) {  // a reloaded scene starts over in START
    lastManager_ = gm;
    lastState_ = -1;
  }
  if (racing_) Track();
  const int state = static_cast<int>(gm->currentGameState);
  if (racing_) WatchTheBoat();
  if (state == lastState_) return;
  lastState_ = state;
  if (gm->currentGameState == GameStat::PLAYING) {
    StartRace();
  } else if (racing_ && gm->currentGameState == GameStat::COMPLETED) {
    Record(engine, "win");
    AwaitResult(true);
  } else if (racing_ && gm->currentGameState == GameStat::OVER) {
    Record(engine, "loss");
    AwaitResult(false);
  }
}

void RaceRecorder::AwaitResult(bool won) {
  wins_ += won ? 1 : 0;
  awaitingResult_ = true;
  resultWon_ = won;
  decidedAt_ = Time::time();
  resultUi_ = UiManager::Instance();
  CheckResultShown();
}

// The result sequence shows its screen and sends the race's event in the same step, so a screen
// that is up means both are done. A screen manager that is gone (the scene reloaded) or a
// sequence long overdue will show nothing more.
void RaceRecorder::CheckResultShown() {
  if (!awaitingResult_) return;
  const UiManager* ui = resultUi_.get();
  const bool overdue = ui && Time::time() - decidedAt_ > ui->GamePlayScreen.EndDelay + kResultSlackSeconds;
  if (ui && !overdue && !ResultScreenUp(*ui, resultWon_)) return;
  awaitingResult_ = false;
  ++reported_;
}

std::string RaceRecorder::Summary() const {
  if (last_.is_null()) return "no race was started";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", last_.value("seconds", 0.0));
  if (mode_ == Mode::Runner)
    return "gate runner: " + std::to_string(last_.value("items", 0)) + " items, " + last_.value("ended", "") + ", " +
           seconds + " s";
  if (mode_ == Mode::DragRide) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f", last_.value("distance", 0.0));
    return std::string("drag ride: ") + distance + (last_.value("arrived", false) ? ", arrived, " : ", on the way, ") +
           seconds + " s";
  }
  std::string line = "level " + std::to_string(last_.value("level", 0)) + ": " + last_.value("result", "") + ", rank " +
                     std::to_string(last_.value("rank", 0)) + ", " + seconds + " s";
  if (decided_ > 1)
    line = std::to_string(decided_) + " races decided (" + std::to_string(wins_) + " won, " +
           std::to_string(decided_ - wins_) + " lost); the last: " + line;
  return line;
}

void RaceRecorder::Finish(Engine& engine) {
  Observe(engine);
  if (racing_) Record(engine, "undecided");
  if (!engine.report.contains(kReportField)) engine.report[kReportField] = nlohmann::json::array();
}

void RaceRecorder::StartRace() {
  racing_ = true;
  wasFallen_ = false;
  falls_ = 0;
  sunk_ = false;
  raceStart_ = Time::time();
  raceEnd_ = raceStart_;
  const LevelManager* lm = LevelManager::Instance();
  level_ = lm ? lm->CurrentLevelIndex() : 0;
  template_ = lm ? lm->loadedTemplateNumber() : 0;
  // The scene decides the way to play by the controller it carries.
  const PlayerController* runner = PlayerController::Instance();
  const CourseCarrier* carrier = RideCarrier();
  mode_ = runner ? Mode::Runner : carrier ? Mode::DragRide : Mode::Boats;
  if (carrier) carrierAt_ = carrier->transform()->position();
  rideDistance_ = 0.0f;
  arrivedAt_ = -1.0f;
}

void RaceRecorder::Track() {
  if (mode_ == Mode::DragRide) {
    const CourseCarrier* carrier = RideCarrier();
    if (!carrier) return;
    const glm::vec3 at = carrier->transform()->position();
    rideDistance_ += glm::distance(at, carrierAt_);
    carrierAt_ = at;
    if (carrier->reachedEnd() && arrivedAt_ < 0.0f) arrivedAt_ = Time::time();
  }
}

bool RaceRecorder::RunnerAtRest() {
  const PlayerController* runner = PlayerController::Instance();
  return runner && runner->hasRunEnded();
}

bool RaceRecorder::RunOver() const {
  if (!racing_) return false;
  if (mode_ == Mode::Runner) return RunnerAtRest();
  return mode_ == Mode::DragRide && arrivedAt_ >= 0.0f;
}

float RaceRecorder::RaceSeconds(float until) const { return until - raceStart_; }

float RaceRecorder::raceTime() const { return RaceSeconds(racing_ ? Time::time() : raceEnd_); }

nlohmann::json RaceRecorder::BoatFields() const {
  const PlayerControl* player = PlayersBoat();
  return {{"level", level_},
          {"template", template_},
          {"rank", player ? player->Rank : 0},
          {"passengers", player ? player->data_itemcount : 0},
          {"seconds", Tenths(RaceSeconds(Time::time()))},
          {"falls", falls_},
          {"rockHits", player ? static_cast<int>(player->RockTrans.size()) : 0},
          {"sunk", sunk_}};
}

nlohmann::json RaceRecorder::RunnerFields() const {
  const PlayerController* runner = PlayerController::Instance();
  const bool atRest = RunnerAtRest();
  return {{"level", level_},
          {"items", runner ? runner->data_itemcount : 0},
          {"ended", atRest ? "stopped" : "running"},
          {"seconds", Tenths(RaceSeconds(atRest ? runner->lastMovedAt() : Time::time()))}};
}

nlohmann::json RaceRecorder::DragRideFields() const {
  const bool arrived = arrivedAt_ >= 0.0f;
  return {{"distance", std::round(rideDistance_ * 10.0) / 10.0},
          {"arrived", arrived},
          {"seconds", Tenths(RaceSeconds(arrived ? arrivedAt_ : Time::time()))}};
}

void RaceRecorder::Record(Engine& engine, const char* result) {
  racing_ = false;
  raceEnd_ = Time::time();
  if (std::string(result) != "undecided") ++decided_;
  nlohmann::json race = mode_ == Mode::Runner     ? RunnerFields()
                        : mode_ == Mode::DragRide ? DragRideFields()
                                                  : BoatFields();
  race["result"] = result;
  last_ = race;
  engine.report[kReportField].push_back(std::move(race));
}

}  // namespace game
