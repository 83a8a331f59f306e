/*
 * Loads canvas and canvas group settings, registers a canvas with the scene's UI module, and works
 * out how many pixels one canvas unit covers.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/io/Reflect.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UiModule.h"

namespace engine {

void CanvasGroup::Reflect(Reflector& r) {
  r.Field("alpha", alpha);
  r.Field("interactable", interactable);
}

void Canvas::Reflect(Reflector& r) {
  r.Field("referenceResolution", referenceResolution);
  r.Field("matchWidthOrHeight", matchWidthOrHeight);
  r.Field("sortingOrder", sortingOrder);
  if (r.loading()) {
    if (referenceResolution.x < 1.0f || referenceResolution.y < 1.0f)
      r.Fail(r.PointerOf("referenceResolution"), "the reference resolution needs a width and height of at least 1");
    if (matchWidthOrHeight < 0.0f || matchWidthOrHeight > 1.0f)
      r.Fail(r.PointerOf("matchWidthOrHeight"), "must be between 0 (width) and 1 (height)");
  }
}

void Canvas::Awake() {
  // The flag prevents a second registration. Without a scene it stays unset, so a later Awake can
  // still register.
  if (registered_ || !scene()) return;
  registered_ = true;
  scene()->Module<UiModule>().AddCanvas(this);
}

float Canvas::ScaleFactor(glm::ivec2 screen) const {
  // Keeps zero and negative sizes away from the logarithms, and gives CanvasSize a usable divisor.
  if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  // Blending in log space keeps the scale fair between a wide and a tall screen.
  const float lw = std::log2(static_cast<float>(screen.x) / referenceResolution.x);
  const float lh = std::log2(static_cast<float>(screen.y) / referenceResolution.y);
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // At twice the reference width and half its height, an even blend gives exp2(0) = 1, where a
  // plain average of the two ratios would give 1.25.
  return std::exp2(lw + (lh - lw) * m);
}

}  // namespace engine
