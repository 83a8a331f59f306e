/*
 * Places UI rectangles by handing a UiFrame down the hierarchy. ComputeFrame collects the
 * ancestors, starts from the top-most canvas or the bare screen, and lets ChildFrame narrow the
 * frame at each RectTransform on the way back down. The work stays in y-up canvas units until
 * ToScreen turns the result into y-down pixels. No result is stored, so each call reads the
 * transforms as they are now.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/io/Reflect.h"
#include "platform/ui/Canvas.h"

namespace engine {

UiRect UiFrame::ToScreen() const {
  const glm::vec2 a = origin + scale * rectMin;
  const glm::vec2 b = origin + scale * rectMax;
  // A negative scale swaps the two corners, so they are ordered again before the result is used as
  // min and max.
  const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  UiRect r;
  // Flipping y makes the upper edge the smaller value: with height 1000 and canvasScale 2, units
  // 100..150 become pixels 700..800.
  r.min = {lo.x * canvasScale, screenHeight - hi.y * canvasScale};
  r.max = {hi.x * canvasScale, screenHeight - lo.y * canvasScale};
  return r;
}

UiFrame UiFrame::ForCanvas(const Canvas& canvas, glm::ivec2 screen) {
  UiFrame f;
  f.canvasScale = canvas.ScaleFactor(screen);
  f.screenHeight = static_cast<float>(screen.y);
  f.rectMax = canvas.CanvasSize(screen);
  return f;
}

glm::vec2 RectTransform::anchoredPosition() const {
  const glm::vec3 p = transform()->localPosition();
  return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
  const glm::vec3 old = transform()->localPosition();
  if (old.x != p.x || old.y != p.y) transform()->SetLocalPosition({p.x, p.y, old.z});
}

void RectTransform::Reflect(Reflector& r) {
  r.Field("anchorMin", anchorMin);
  r.Field("anchorMax", anchorMax);
  r.Field("pivot", pivot);
  r.Field("sizeDelta", sizeDelta);
  // Stored as the transform's local x/y; the loader applies "transform" before components.
  glm::vec2 anchored = gameObject() ? anchoredPosition() : glm::vec2(0.0f);
  r.Field("anchoredPosition", anchored);
  // Field works on a local copy, so a loaded value has to be written back to the transform.
  if (r.loading() && gameObject()) SetAnchoredPosition(anchored);
}

glm::vec2 RectTransform::SizeIn(const UiFrame& parent) const {
  const glm::vec2 span = (parent.rectMax - parent.rectMin) * (anchorMax - anchorMin);
  return span + sizeDelta;
}

UiFrame RectTransform::ChildFrame(const UiFrame& parent) const {
  const glm::vec2 parentSize = parent.rectMax - parent.rectMin;
  const glm::vec2 aMin = parent.rectMin + anchorMin * parentSize;
  const glm::vec2 aMax = parent.rectMin + anchorMax * parentSize;
  const glm::vec2 size = (aMax - aMin) + sizeDelta;
  // The pivot picks the reference point within the anchor span. In a parent spanning 0..800,
  // anchors 0 and 1 with pivot 0.5 and an anchored x of 10 give 410.
  const glm::vec2 pivotInParent = aMin + (aMax - aMin) * pivot + anchoredPosition();
  const glm::vec3 s = transform()->localScale();
  UiFrame f = parent;
  f.origin = parent.origin + parent.scale * pivotInParent;
  f.scale = parent.scale * glm::vec2(s.x, s.y);
  // The pivot must stay at local 0 so that scale works about it: size 100 with pivot 0.25 spans
  // -25..75.
  f.rectMin = -size * pivot;
  f.rectMax = size * (glm::vec2(1.0f) - pivot);
  return f;
}

UiFrame RectTransform::ComputeFrame(glm::ivec2 screen) const {
  // The chain from this object up to the root; the top-most canvas on it is the UI's root.
  std::vector<const Transform*> chain;
  for (const Transform* t = transform(); t; t = t->parent()) chain.push_back(t);
  int rootIndex = -1;
  for (int i = static_cast<int>(chain.size()) - 1; i >= 0 && rootIndex < 0; --i)
    if (chain[static_cast<size_t>(i)]->gameObject()->GetComponent<Canvas>()) rootIndex = i;

  UiFrame frame;
  if (rootIndex >= 0) {
    frame = UiFrame::ForCanvas(*chain[static_cast<size_t>(rootIndex)]->gameObject()->GetComponent<Canvas>(), screen);
  } else {
    frame.screenHeight = static_cast<float>(screen.y);
    frame.rectMax = glm::vec2(screen);
    // One past the end, so the loop below includes the root object. With a canvas it starts just
    // under it, and the canvas's own RectTransform is not applied.
    rootIndex = static_cast<int>(chain.size());
  }
  // Parents go before children. An object without a RectTransform passes the frame on unchanged,
  // so its own position and scale have no effect.
  for (int i = rootIndex - 1; i >= 0; --i)
    if (auto* rt = chain[static_cast<size_t>(i)]->gameObject()->GetComponent<RectTransform>())
      frame = rt->ChildFrame(frame);
  return frame;
}

UiRect RectTransform::ComputeScreenRect() const { return ComputeScreenRect(CurrentInput().screenSize()); }

}  // namespace engine
