#pragma once
// Starts the attribution SDK when the game launches and reports the app activation to it.
#include "game/Common.h"

namespace game {

class AttributionManager : public Behaviour {
  ENGINE_COMPONENT(AttributionManager)
 public:
  void Awake() override;
  // The SDK finished initialising (or failed to).
  void AttributionInitCallback();
  void RegisterAppForNetworkAttribution() {}
};

}  // namespace game
