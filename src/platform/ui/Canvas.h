#pragma once
// The root of a screen-space UI: laid out at a reference resolution (1080 x 1920 by default) and
// scaled to the screen, matching its width (0), its height (1) or a blend in between; canvases
// draw in sorting order, higher on top.
#include <glm/glm.hpp>

#include "platform/core/Component.h"

namespace engine {

class Reflector;

class Canvas : public Behaviour {
  ENGINE_COMPONENT(Canvas)
 public:
  glm::vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.5f;
  int sortingOrder = 0;

  void Reflect(Reflector& r) override;
  void Awake() override;

  // Pixels per canvas unit on a screen of this size.
  float ScaleFactor(glm::ivec2 screen) const;
  // The canvas's size in its own units on a screen of this size.
  glm::vec2 CanvasSize(glm::ivec2 screen) const { return glm::vec2(screen) / ScaleFactor(screen); }

 private:
  bool registered_ = false;
};

}  // namespace engine
