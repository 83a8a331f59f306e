#include "boats/SpeedPulse.h"

#include "game/Common.h"
#include "movement/WalkerController.h"

namespace game {

void SpeedPulse(CharacterWalkerController& walker, float factor) {
  const float before = walker.movementSpeed;
  walker.movementSpeed = before * factor;
  // The tween lives on the walker's object, so the walker outlives it; a bare pointer keeps the
  // callbacks small enough to need no heap storage.
  CharacterWalkerController* w = &walker;
  const auto get = [w] { return w->movementSpeed; };
  const auto set = [w](float v) { w->movementSpeed = v; };
  tween::To(walker.gameObject(), get, set, before, kSpeedPulseSeconds);
}

}  // namespace game
