/*
 * Converts text anchors to and from the names used in data, with the enum's value as the index
 * into one table.
 */
#include "platform/render/TextAnchor.h"

#include <array>

namespace engine {

namespace {
// Must stay in the enum's order, since both directions cast between value and index: LowerLeft is
// 6.
constexpr std::array<const char*, 9> kAnchorNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                  "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                  "LowerLeft",  "LowerCenter",  "LowerRight"};
}

const char* TextAnchorName(TextAnchor a) {
  const auto i = static_cast<size_t>(a);
  // A value outside the enum still yields a name that Load accepts.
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

}  // namespace engine
