#pragma once
// Turns a finger slide into a race start when the start screen is in slide mode.
#include "game/Common.h"

namespace game {

class InputManager : public Behaviour {
  ENGINE_COMPONENT(InputManager)
 public:
  static InputManager* Instance() { return Registered<InputManager>::Get(); }

  // Off for scenes that feed DragInput some other way.
  bool listenToDrag = true;

  void Reflect(Reflector& r) override { r.Field("listenToDrag", listenToDrag); }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // The scene's finger-drag event; `magnitude` is the frame's drag vector.
  void DragInput(glm::vec2 magnitude);

  // Slides no longer than this do not start the race.
  static constexpr float kSlideStartLength = 0.1f;

 private:
  int dragToken_ = 0;
};

}  // namespace game
