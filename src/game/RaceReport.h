#pragma once
// Watches the race manager's state from outside the scene (so it survives restarts) and writes
// one report entry per race: the stored level, the template loaded, the result, rank, passengers
// aboard and race time.
#include <nlohmann/json.hpp>

#include "game/Common.h"

namespace game {

class UiManager;

class RaceRecorder {
 public:
  // Call once per frame.
  void Observe(Engine& engine);
  // Call when the run ends: a race still running is reported as undecided.
  void Finish(Engine& engine);
  int decided() const { return decided_; }
  // Decided races whose result sequence has run to its end: the result screen is up and the
  // race's last analytics event sent. A run asked for N races ends at N of these, not at the
  // N-th decision, which comes half a second before either.
  int reported() const { return reported_; }
  // One line on how the run went: the last race's level, result, rank and time, and the count
  // of wins and losses when there were several.
  std::string Summary() const;

 private:
  void Record(Engine& engine, const char* result);
  void AwaitResult(bool won);
  void CheckResultShown();

  int lastState_ = -1;
  const void* lastManager_ = nullptr;
  bool racing_ = false;
  float raceStart_ = 0.0f;
  int level_ = 0;
  int template_ = 0;
  int decided_ = 0;
  int reported_ = 0;
  int wins_ = 0;
  nlohmann::json last_;
  // The decided race whose result screen has not shown yet.
  bool awaitingResult_ = false;
  bool resultWon_ = false;
  float decidedAt_ = 0.0f;
  Ref<UiManager> resultUi_;
};

}  // namespace game
