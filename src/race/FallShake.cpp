/*
 * Picks a fall table row by drop height and starts a position shake with its settings.
 */
#include "race/FallShake.h"

#include "race/GameManager.h"

namespace game {

// The last match in table order wins, and equality does not match: Heights 0, 5, 10 with height 10
// give row 1.
int FallRowIndex(const std::vector<HeightFallAnimationClass>& table, int height) {
  int index = 0;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Height < static_cast<float>(height)) index = static_cast<int>(i);
  return index;
}

Tween* ShakeForFall(Transform* body, const std::vector<HeightFallAnimationClass>& table, int height) {
  // FallRowIndex returns 0 even for an empty table, so emptiness must be ruled out before
  // indexing.
  if (table.empty() || !body) return nullptr;
  const auto& row = table[static_cast<size_t>(FallRowIndex(table, height))];
  ShakeParams shake;
  shake.duration = row.Duration;
  shake.strength = row.Strength;
  shake.vibrato = row.Vibration;
  shake.randomness = row.Randomness;
  shake.snapping = false;
  shake.fadeOut = true;
  return &tween::ShakePosition(body, shake);
}

}  // namespace game
