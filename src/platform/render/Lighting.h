#pragma once
// The scene's light and atmosphere: one directional light, ambient light, distance fog and the
// sky gradient. Missing components mean the defaults below (a bright day over water).
#include <glm/glm.hpp>

#include "platform/core/Component.h"

namespace engine {

// Shines along its object's forward (+z) axis.
class Light : public Component {
  ENGINE_COMPONENT(Light)
 public:
  glm::vec4 color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
  void Reflect(Reflector& r) override;
};

class RenderSettings : public Component {
  ENGINE_COMPONENT(RenderSettings)
 public:
  glm::vec4 ambientColor{0.45f, 0.5f, 0.6f, 1.0f};
  bool fog = true;
  glm::vec4 fogColor{0.72f, 0.85f, 0.95f, 1.0f};
  float fogStart = 60.0f;
  float fogEnd = 220.0f;
  glm::vec4 skyTop{0.25f, 0.55f, 0.95f, 1.0f};
  glm::vec4 skyHorizon{0.75f, 0.88f, 0.98f, 1.0f};
  glm::vec4 clearColor{0.72f, 0.85f, 0.95f, 1.0f};
  bool sky = true;  // the gradient; else the plain clear colour
  void Reflect(Reflector& r) override;
};

}  // namespace engine
