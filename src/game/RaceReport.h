#pragma once
// Watches the race manager's state from outside the scene (so it survives restarts) and writes
// one report entry per race. Each way to play reports what it has: a boat race the stored level,
// the template loaded, the result, rank, passengers aboard and race time, and what the race cost
// the player's boat (the landings that threw passengers overboard, the rocks it hit and whether it
// sank); a gate run the items carried and whether the runner came to rest at the course's end; a
// drag ride the distance its carrier covered, the ride's time and whether it arrived.
#include <nlohmann/json.hpp>

#include "game/Common.h"

namespace game {

class UiManager;

class RaceRecorder {
 public:
  // The report's list of races, one entry as each ends.
  static constexpr const char* kReportField = "races";

  // Call once per frame.
  void Observe(Engine& engine);
  // Call when the run ends: a race still running is reported as undecided.
  void Finish(Engine& engine);
  int decided() const { return decided_; }
  // Decided races whose result sequence has run to its end: the result screen is up and the
  // race's last analytics event sent. A run asked for N races ends at N of these, not at the
  // N-th decision, which comes half a second before either.
  int reported() const { return reported_; }
  // The gate runner and the drag ride have no result screen and no restart: their one run is over
  // once the runner has come to rest at the course's end, or the ride has arrived.
  bool RunOver() const;
  // Seconds since the race started, or the last race's length once it is decided (0 before any).
  float raceTime() const;
  // One line on how the run went: the last race's level, result, rank and time, and the count
  // of wins and losses when there were several.
  std::string Summary() const;

 private:
  enum class Mode { Boats, Runner, DragRide };

  void StartRace();
  void Track();
  void Record(Engine& engine, const char* result);
  nlohmann::json BoatFields() const;
  nlohmann::json RunnerFields() const;
  nlohmann::json DragRideFields() const;
  float RaceSeconds(float until) const;
  // The runner says when it has run the course out (see PlayerController::hasRunEnded).
  static bool RunnerAtRest();
  void AwaitResult(bool won);
  void CheckResultShown();
  void WatchTheBoat();

  int lastState_ = -1;
  const void* lastManager_ = nullptr;
  bool racing_ = false;
  Mode mode_ = Mode::Boats;
  float raceStart_ = 0.0f;
  float raceEnd_ = 0.0f;  // when the last race was decided
  int level_ = 0;
  int template_ = 0;
  int decided_ = 0;
  // Drag ride: the carrier's path so far, and when it reached its last waypoint (< 0: not yet).
  glm::vec3 carrierAt_{0.0f};
  float rideDistance_ = 0.0f;
  float arrivedAt_ = -1.0f;
  int reported_ = 0;
  int wins_ = 0;
  nlohmann::json last_;
  // The decided race whose result screen has not shown yet.
  bool awaitingResult_ = false;
  bool resultWon_ = false;
  float decidedAt_ = 0.0f;
  Ref<UiManager> resultUi_;
  bool wasFallen_ = false;
  int falls_ = 0;
  bool sunk_ = false;
};

}  // namespace game
