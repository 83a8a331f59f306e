#pragma once
// Watches the race manager's state from outside the scene (so it survives restarts) and writes
// one report entry per race: the stored level, the template loaded, the result, rank, passengers
// aboard and race time, and what the race cost the player's boat: the landings that threw
// passengers overboard, the rocks it hit and whether it sank.
#include <nlohmann/json.hpp>

#include "game/Common.h"

namespace game {

class RaceRecorder {
 public:
  // Call once per frame.
  void Observe(Engine& engine);
  // Call when the run ends: a race still running is reported as undecided.
  void Finish(Engine& engine);
  int decided() const { return decided_; }

 private:
  void Record(Engine& engine, const char* result);
  void WatchTheBoat();

  int lastState_ = -1;
  const void* lastManager_ = nullptr;
  bool racing_ = false;
  float raceStart_ = 0.0f;
  int level_ = 0;
  int template_ = 0;
  int decided_ = 0;
  bool wasFallen_ = false;
  int falls_ = 0;
  bool sunk_ = false;
};

}  // namespace game
