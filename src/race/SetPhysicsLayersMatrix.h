#pragma once
// Objects on layer 2 pass through each other (they still meet every other layer the project allows).
#include "game/Common.h"

namespace game {

class SetPhysicsLayersMatrix : public Behaviour {
  ENGINE_COMPONENT(SetPhysicsLayersMatrix)
 public:
  void Awake() override;
};

}  // namespace game
