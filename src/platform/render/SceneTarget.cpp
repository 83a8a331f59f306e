#include "platform/render/SceneTarget.h"

#include <algorithm>

#include "platform/render/Renderer.h"

namespace engine {

// The 3D pass's size for a drawable of `screen` pixels at `scale` (0: automatic). The automatic
// scale divides the screen by a whole number, the smallest that brings the width down to
// kAutoSceneWidth: 1080 wide draws the scene at 540.
glm::ivec2 SceneSize(glm::ivec2 screen, float scale) {
  if (scale <= 0.0f) {
    const int divisor = std::max(1, (screen.x + Renderer::kAutoSceneWidth - 1) / Renderer::kAutoSceneWidth);
    return glm::max(screen / divisor, glm::ivec2(1));
  }
  scale = std::min(scale, 1.0f);
  return glm::max(glm::ivec2(glm::round(glm::vec2(screen) * scale)), glm::ivec2(1));
}

bool NeedsSmoothing(glm::ivec2 scene, glm::ivec2 screen) {
  return screen.x % scene.x != 0 || screen.y % scene.y != 0 || screen.x / scene.x != screen.y / scene.y;
}

}  // namespace engine
