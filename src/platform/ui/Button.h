#pragma once
// A pressable UI control bound to a behaviour's method by name (the invoke-by-name table).
//
// It fires when the finger lifts inside its rectangle after pressing it, as phone buttons do:
// sliding off before lifting cancels. The press itself belongs to the UI (no world pick, no
// drag starts). While held it shows its pressed tint on the object's image.
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "platform/core/Component.h"

namespace engine {

class Reflector;
class Validator;

class Button : public Behaviour {
  ENGINE_COMPONENT(Button)
 public:
  Ref<Behaviour> target;
  std::string method;
  bool interactable = true;
  glm::vec4 pressedTint{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
  // Code listeners, called after the bound method.
  std::function<void()> onClick;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void OnDisable() override { pressed_ = false; }

  bool pressed() const { return pressed_; }
  // Its own switch and every CanvasGroup above it.
  bool IsInteractable() const;
  // Runs the bound method and the listeners (what a completed press does).
  void Click();

 private:
  friend class UiModule;
  bool pressed_ = false;
};

}  // namespace engine
