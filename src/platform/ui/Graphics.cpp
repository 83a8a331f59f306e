#include "platform/ui/Graphics.h"

#include <array>

namespace engine {

namespace {
constexpr std::array<const char*, 9> kAnchorNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                  "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                  "LowerLeft",  "LowerCenter",  "LowerRight"};
}

const char* TextAnchorName(TextAnchor a) {
  const auto i = static_cast<size_t>(a);
  return i < kAnchorNames.size() ? kAnchorNames[i] : "MiddleCenter";
}

void FieldIO<TextAnchor>::Load(const json& j, TextAnchor& v, Reflector& r, const std::string& at) {
  std::string name;
  FieldIO<std::string>::Load(j, name, r, at);
  for (size_t i = 0; i < kAnchorNames.size(); ++i)
    if (name == kAnchorNames[i]) {
      v = static_cast<TextAnchor>(i);
      return;
    }
  r.Fail(at, "unknown alignment \"" + name + "\" (UpperLeft ... MiddleCenter ... LowerRight)");
}

void UiText::Reflect(Reflector& r) {
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Field("color", color);
  r.Field("alignment", alignment);
  r.Field("outline", outline);
  r.Field("outlineColor", outlineColor);
  r.Field("shadow", shadow);
  r.Field("shadowColor", shadowColor);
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
