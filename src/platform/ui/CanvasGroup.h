#pragma once
// Fades and locks a UI subtree: its alpha multiplies into every image and text below it, and
// with interactable off no button below it takes a press.
#include "platform/core/Component.h"

namespace engine {

class Reflector;

class CanvasGroup : public Component {
  ENGINE_COMPONENT(CanvasGroup)
 public:
  float alpha = 1.0f;
  bool interactable = true;
  void Reflect(Reflector& r) override;
};

}  // namespace engine
