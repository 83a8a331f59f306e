#pragma once
// The game's part of the command line: the autopilot and its skill, how many races a run plays,
// and checking the levels instead of playing.
#include <optional>
#include <string>
#include <vector>

#include "platform/app/App.h"

namespace game {

// What the game's flags set; kept in engine::AppOptions::game.
struct RunOptions {
  std::string botSkill = "expert";      // --bot=SKILL: one of PlayerSkill::All()
  int races = 0;                        // --races N
  bool check = false;                   // --check: check levels instead of playing
  std::vector<std::string> checkItems;  // what --check was given to check (none: every level)
};

// The game's options in `options`, put there when there are none yet.
RunOptions& RunOptionsIn(engine::AppOptions& options);
// The game's options in `options`; the defaults when none are there.
const RunOptions& RunOptionsIn(const engine::AppOptions& options);
// Races a run plays before it ends, 0 for no end: --races N, or one for a headless autopilot.
int RacesToPlay(const engine::AppOptions& options);

// The game's rows of the command line, each placed after the engine's row it follows in --help.
std::vector<engine::GameFlag> GameFlags();
// Game flags each fine alone that make no sense together, or "".
std::string GameFlagsThatClash(const engine::AppOptions& options);
// --check: checks the levels asked for and returns the exit code; nothing when not asked.
std::optional<int> CheckInsteadOfPlaying(const engine::EngineConfig& config, const engine::AppOptions& options);

}  // namespace game
