#pragma once
// One screen of the screen manager: its root object and the state machine that opens and
// closes it.
#include "game/Common.h"
#include "platform/anim/Animator.h"

namespace game {

struct UIScreenClass {
  std::string About;
  Ref<GameObject> ScreenObject;
  Ref<Animator> ScreenAnimatior;
  float Startdelay = 0.0f;
  float EndDelay = 0.5f;

  void Reflect(Reflector& r) {
    r.Field("About", About)
        .Field("ScreenObject", ScreenObject)
        .Field("ScreenAnimatior", ScreenAnimatior)
        .Field("Startdelay", Startdelay)
        .Field("EndDelay", EndDelay);
  }
};

}  // namespace game
