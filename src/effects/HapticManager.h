#pragma once
// The game's one front to the haptics library: four fixed patterns. All four stay silent while
// the player has switched haptics off on the settings screen.
#include "game/Common.h"

namespace game {

class HapticManager : public Behaviour {
  ENGINE_COMPONENT(HapticManager)
 public:
  static HapticManager* Instance() { return Registered<HapticManager>::Get(); }

  void Awake() override;

  void SoftHapticCalled();
  void MediumHapticCalled();
  void HeavyHapticCalled();
  void NotificationSucessHaptic();
};

}  // namespace game
