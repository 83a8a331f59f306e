#pragma once
// The game state every per-frame and per-physics-step routine consults.

namespace game {

enum class GameStat : int {
  START = 0,
  PLAYING = 1,
  OVER = 2,
  ANIMATIONEFFECT = 3,
  FINISH = 4,
  COMPLETED = 5,
  BONUS = 6,
  TRANSITION = 7,
};

}  // namespace game
