#pragma once
// The boat's pickup volume: hands every collider entering it to its racer.
#include "game/Common.h"

namespace game {

class PlayerControl;

class BoatTrigger : public Behaviour {
  ENGINE_COMPONENT(BoatTrigger)
 public:
  Ref<PlayerControl> PC;

  void Reflect(Reflector& r) override;
  void OnTriggerEnter(Collider& other) override;
};

// A link from a boat part to its racer, for the scene's own use.
class BoatScript : public Behaviour {
  ENGINE_COMPONENT(BoatScript)
 public:
  Ref<PlayerControl> PC;

  void Reflect(Reflector& r) override;
};

}  // namespace game
