#pragma once
// A passenger figure: its animation and the dummy oar it holds before the race.
#include "game/Common.h"
#include "platform/anim/Animator.h"

namespace game {

class BoatHumans : public Behaviour {
  ENGINE_COMPONENT(BoatHumans)
 public:
  Ref<Animator> BoatAnim;
  Ref<GameObject> BoatDummyOre;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnCollisionExit(const Collision& other) override;
};

}  // namespace game
