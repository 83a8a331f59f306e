#pragma once
// How hard a landing shakes the steering body. Both racers, the boat and the gate runner, read the
// same fall table, one row per band of drop height.
#include <vector>

#include "game/Common.h"

namespace game {

struct HeightFallAnimationClass;

// The last row whose Height lies below `height`; row 0 when none does (or the table is empty).
int FallRowIndex(const std::vector<HeightFallAnimationClass>& table, int height);

// Starts the shake of `body` for a landing from `height`, with the row's settings; null when the
// table is empty or there is no body to shake.
Tween* ShakeForFall(Transform* body, const std::vector<HeightFallAnimationClass>& table, int height);

}  // namespace game
