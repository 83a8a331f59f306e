#include "boats/SpeedPulse.h"

#include "game/Common.h"
#include "movement/WalkerController.h"

namespace game {

void SpeedPulse(CharacterWalkerController& walker, float factor) {
  const float before = walker.movementSpeed;
  walker.movementSpeed = before * factor;
  Ref<CharacterWalkerController> w(&walker);
  const auto get = [w] { return w ? w->movementSpeed : 0.0f; };
  const auto set = [w](float v) {
    if (w) w->movementSpeed = v;
  };
  tween::To(walker.gameObject(), get, set, before, kSpeedPulseSeconds);
}

}  // namespace game
