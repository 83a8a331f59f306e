#pragma once
// A pointer press that no UI took goes to the collider under it: the main camera's ray through
// the press meets the nearest collider (triggers too, the "Ignore Raycast" layer skipped), and
// that collider's object, and its body's object when that is another, get OnMouseDown.
#include <glm/vec2.hpp>

#include "platform/core/Scene.h"

namespace engine {

class PointerPicking : public SceneModule {
 public:
  explicit PointerPicking(Scene& scene) : scene_(scene) {}
  void OnWorldPointerPressed(glm::vec2 screen) override;

 private:
  Scene& scene_;
};

}  // namespace engine
