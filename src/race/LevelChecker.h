#pragma once
// `boatrace --check [LEVEL...]`: loads each level into the game scene, as a race would find it
// before the start tap, and reports what a designer must fix before a player meets it. Nothing is
// played: the findings come from the scene's own tuning (the lane clamp, the fall-height rule, the
// seats aboard) and from ray and sphere queries against the loaded course.
#include <string>
#include <vector>

#include "game/Common.h"

namespace game {

struct LevelFinding {
  std::string file;     // the level file
  std::string pointer;  // JSON pointer of the object in that file
  std::string message;
  std::string Line() const;
};

// Checks level `number` (the file AllLevels/Level<number>.json of the engine's assets) in a
// freshly loaded game scene of `engine`. Throws DataError when the level cannot be loaded.
std::vector<LevelFinding> CheckLevel(Engine& engine, int number);

// The command: LEVEL is a level number or a level file (…/AllLevels/LevelN.json); none means
// every level of the assets. Prints one line per finding; returns 0 when clean, 1 when anything
// was found, 2 when a level cannot be loaded or a LEVEL names none. A level file outside the
// assets folder that was given (`assetsGiven`) is refused; with none given, the file's own is used.
int CheckLevels(const EngineConfig& config, const std::vector<std::string>& levels, bool assetsGiven);

}  // namespace game
