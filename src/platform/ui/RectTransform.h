#pragma once
// Screen-space layout of a UI object, in the reference units of its canvas (y up, origin at the
// bottom-left of the parent's rectangle).
//
// The anchors mark a region of the parent's rectangle (0..1 on each axis); the pivot is the
// point of this rectangle that `anchoredPosition` places, measured from the anchors' reference
// point; `sizeDelta` is the size beyond the anchors' span (the plain size when both anchors
// coincide). The anchored position is the object's Transform local x/y, so position tweens
// and clips move UI objects too; the Transform's local scale scales the rectangle about its
// pivot (and its children with it). Rotation is not applied to UI.
#include <glm/glm.hpp>

#include "platform/core/Component.h"

namespace engine {

class Canvas;
class Reflector;

// A rectangle in screen pixels, origin at the top-left corner, y down (as pointer positions).
struct UiRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Where a UI object sits in canvas units: canvas point = origin + scale * local point, and its
// own rectangle spans [rectMin, rectMax] in local units (the pivot is local 0).
struct UiFrame {
  glm::vec2 origin{0.0f};
  glm::vec2 scale{1.0f};
  glm::vec2 rectMin{0.0f};
  glm::vec2 rectMax{0.0f};
  float canvasScale = 1.0f;  // pixels per canvas unit
  float screenHeight = 0.0f;

  UiRect ToScreen() const;
  // The frame of a canvas filling a screen.
  static UiFrame ForCanvas(const Canvas& canvas, glm::ivec2 screen);
};

class RectTransform : public Component {
  ENGINE_COMPONENT(RectTransform)
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 sizeDelta{100.0f};

  glm::vec2 anchoredPosition() const;
  void SetAnchoredPosition(glm::vec2 p);
  // Anchors and pivot together, for code that builds layouts.
  void SetAnchors(glm::vec2 min, glm::vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }

  void Reflect(Reflector& r) override;

  // This object's frame inside its parent's.
  UiFrame ChildFrame(const UiFrame& parent) const;
  // Walks up to the canvas; without one the screen itself is the parent rectangle.
  UiFrame ComputeFrame(glm::ivec2 screen) const;
  UiRect ComputeScreenRect(glm::ivec2 screen) const { return ComputeFrame(screen).ToScreen(); }
  // With the current engine's screen size.
  UiRect ComputeScreenRect() const;
  // Size of the rectangle in canvas units (before scale), given its parent's frame.
  glm::vec2 SizeIn(const UiFrame& parent) const;
};

}  // namespace engine
