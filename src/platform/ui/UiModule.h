#pragma once
// The scene's screen-space UI: canvases in sorting order, pointer presses on buttons (top-most
// first), and the draw list the renderer paints. Inactive objects and disabled graphics are
// neither drawn nor hit.
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/RectTransform.h"

namespace engine {

class Button;
class Canvas;
class Sprite;

struct UiDrawItem {
  enum class Kind { Image, Text };
  Kind kind = Kind::Image;
  UiRect rect;                           // screen pixels, origin top-left
  glm::vec4 color{1.0f};                 // canvas-group alpha and button tint applied
  std::shared_ptr<const Sprite> sprite;  // images: null for a plain fill
  float cornerRadius = 0.0f;             // images, pixels
  std::string text;                      // texts
  float fontSize = 0.0f;                 // texts, pixels
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool outline = false;
  glm::vec4 outlineColor{0.0f};
  bool shadow = false;
  glm::vec4 shadowColor{0.0f};
  int z = 0;  // paint order: higher on top
  const GameObject* source = nullptr;
};

class UiModule : public SceneModule {
 public:
  explicit UiModule(Scene&) {}

  void AddCanvas(Canvas* canvas);
  // Everything to paint this frame, bottom first (z ascending).
  void CollectDrawList(std::vector<UiDrawItem>& out, glm::ivec2 screen);
  // The top-most element under a screen point that takes presses: an interactable or locked
  // button, or an image marked as a raycast target. Null when the world gets the press.
  const Component* HitTest(glm::vec2 point, glm::ivec2 screen);
  void ApplyLayouts();

  bool OnUiPointerPressed(glm::vec2 screen) override;
  void Animate(float dt) override;  // completes or cancels a held press; keeps layouts current
  Button* heldButton() const { return held_.get(); }

 private:
  template <class F>
  void Walk(glm::ivec2 screen, F&& visit);
  // The active root canvases in sorting order (stable).
  void CollectRootCanvases(std::vector<Canvas*>& roots);

  std::vector<Ref<Canvas>> canvases_;
  std::vector<Canvas*> roots_;  // Walk's list, kept between frames
  bool walking_ = false;
  Ref<Button> held_;
};

}  // namespace engine
