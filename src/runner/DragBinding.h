#pragma once
// Connects the finger drag to a behaviour's method by name, so a scene decides which mover the
// drag steers (the runner, a spline rider...) without the mover knowing about input.
#include <string>

#include "game/Common.h"

namespace game {

class DragBinding : public Behaviour {
  ENGINE_COMPONENT(DragBinding)
 public:
  // The behaviour to call, and one of its by-name methods taking the frame's drag vector.
  Ref<Behaviour> target;
  std::string method = "PlayerMoveInput";

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Forward(glm::vec2 drag);
  int dragToken_ = 0;
};

}  // namespace game
