/*
 * Holds the one shared screen pass, empty until set, and converts text outline widths.
 */
#include "platform/render/ScreenPass.h"

#include <algorithm>

#include "platform/render/Font.h"

namespace engine {

namespace {
ScreenPass& Slot() {
  static ScreenPass pass;
  return pass;
}
}  // namespace

void SetScreenPass(ScreenPass pass) { Slot() = std::move(pass); }
const ScreenPass& CurrentScreenPass() { return Slot(); }

float OutlineInField(const Font& font, float fractionOfLine) {
  const float fieldPerPixel = 128.0f / Font::kPadding / 255.0f;
  // The cap keeps the shader's outline threshold, 0.5 minus this width, at 0.05 or higher.
  return std::clamp(fractionOfLine * font.lineHeight() * fieldPerPixel, 0.0f, 0.45f);
}

}  // namespace engine
