/*
 * Loads the fields of UI texts and images, and reports sizes that cannot be drawn sensibly while
 * loading.
 */
#include "platform/ui/Graphics.h"

namespace engine {

void UiText::Reflect(Reflector& r) {
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Field("color", color);
  r.Field("alignment", alignment);
  r.Field("outline", outline);
  r.Field("outlineColor", outlineColor);
  r.Field("shadow", shadow);
  r.Field("shadowColor", shadowColor);
  // Zero is refused here, unlike the corner radius below, where zero simply means square corners.
  if (r.loading() && fontSize <= 0.0f) r.Fail(r.PointerOf("fontSize"), "a font size must be above 0");
}

void UiImage::Reflect(Reflector& r) {
  r.Field("sprite", sprite);
  r.Field("color", color);
  r.Field("cornerRadius", cornerRadius);
  r.Field("raycastTarget", raycastTarget);
  if (r.loading() && cornerRadius < 0.0f) r.Fail(r.PointerOf("cornerRadius"), "a corner radius cannot be below 0");
}

}  // namespace engine
