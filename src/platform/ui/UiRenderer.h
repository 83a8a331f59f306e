#pragma once
// Paints the UI canvas (images with rounded corners, texts with outline or shadow, buttons in
// their pressed tint) from the UI module's draw list, plus sprites that live on a canvas
// (sorting layer "UI") and the debug overlay text.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/render/ScreenPass.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/RectTransform.h"

namespace engine {

class Scene;
class Font;
class SpriteRenderer;

// A sprite renderer drawn in screen space: sorting layer "UI" under a canvas.
bool IsOnCanvas(const SpriteRenderer& s);

struct ScreenTextStyle {
  float fontSize = 32.0f;  // pixels (cap-to-descender height, as font sizes usually are)
  TextAnchor alignment = TextAnchor::MiddleCenter;
  glm::vec4 color{1.0f};
  bool outline = false;
  glm::vec4 outlineColor{0, 0, 0, 1};
  bool shadow = false;
  glm::vec4 shadowColor{0, 0, 0, 0.5f};
};
// Adds a text placed in `rect` (screen pixels, y down), wrapped to its width.
void AddScreenText(UiPainter& p, const std::string& text, const UiRect& rect, const ScreenTextStyle& style);

// Draws the scene's canvases and `canvasSprites`; returns the draw calls, adds the quads drawn.
int DrawUi(Scene& scene, glm::ivec2 size, UiPainter& p, const std::vector<const SpriteRenderer*>& canvasSprites,
           int& quadCount);
int DrawOverlayText(const std::string& text, glm::ivec2 size, UiPainter& p);

}  // namespace engine
