#pragma once
// The screen layer drawn over the world: the UI canvases and the debug overlay text. The renderer
// draws the world and the UI module lends it how to draw the screen layer, so rendering needs
// nothing of the UI; without a lent pass only the world is drawn.
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/render/Gpu.h"

namespace engine {

class Scene;
class Font;
class SpriteRenderer;

struct UiPainter {
  QuadBatch& quads;
  TextureCache& textures;
  Font& font;
};

struct ScreenPass {
  // A sprite that belongs to the screen layer rather than to the world.
  std::function<bool(const SpriteRenderer&)> isOnScreenLayer;
  // Returns the draw calls and adds the quads drawn to the count.
  std::function<int(Scene&, glm::ivec2 size, UiPainter&, const std::vector<const SpriteRenderer*>& layerSprites,
                    int& quadCount)>
      drawLayer;
  std::function<int(const std::string& text, glm::ivec2 size, UiPainter&)> drawOverlayText;
};
void SetScreenPass(ScreenPass pass);
const ScreenPass& CurrentScreenPass();

// An outline width given as a fraction of the line height, in distance-field units.
float OutlineInField(const Font& font, float fractionOfLine);

}  // namespace engine
