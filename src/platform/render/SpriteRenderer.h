#pragma once
// A sprite in the world (icons over objects, frames) or, with sorting layer "UI" under a canvas,
// on screen (pickups flying to a counter).
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/render/Sprite.h"

namespace engine {

class SpriteRenderer : public Component {
  ENGINE_COMPONENT(SpriteRenderer)
 public:
  std::shared_ptr<const Sprite> sprite;
  glm::vec4 color{1.0f};  // tint
  // Draw order among sprites: by layer ("Background" < "Default" < "Foreground" < "UI"; other
  // names count as "Default"), then by order, then far to near.
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  // Turned to face the camera (else drawn in the object's xy plane).
  bool billboard = false;

  void Reflect(Reflector& r) override;
  int sortingLayerValue() const { return SortingLayerValue(sortingLayerName); }
  static int SortingLayerValue(const std::string& name);
};

}  // namespace engine
