#pragma once
// The game at this moment as one JSON object, for whoever watches it from outside the scene: the
// browser page shows it to its tests (window.boatrace), which steer by touch and read back what
// the game made of it instead of guessing from pixels.
//   screen     "start", "settings", "countdown", "play", "win", "loss" or "" (none is up)
//   state      the race manager's state ("START", "PLAYING", ...), "" without one
//   playing    whether the race is on (the count-down is over and no result is in)
//   level      the stored level, the one a race started now would be
//   playerX    the player's boat (or runner) across the course, in world units
//   raceTime   seconds since the race started; the race's length once it is decided
//   frames     frames played since the program started
//   countdown  the number the count-down shows (3, 2, 1), 0 when it is not up
#include <nlohmann/json.hpp>

namespace game {

class RaceRecorder;

nlohmann::json GameSnapshot(const RaceRecorder& recorder);

}  // namespace game
