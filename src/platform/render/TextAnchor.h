#pragma once
// Where a text sits in its rectangle: shared by world-space labels and UI texts.
#include <string>

#include "platform/io/Reflect.h"

namespace engine {

// Where a text sits in its rectangle.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
const char* TextAnchorName(TextAnchor a);

// Alignments are written by name ("MiddleCenter") in data.
template <>
struct FieldIO<TextAnchor> {
  static void Load(const json& j, TextAnchor& v, Reflector& r, const std::string& at);
  static json Save(const TextAnchor& v, LoadContext*) { return TextAnchorName(v); }
};

}  // namespace engine
