#pragma once
// A text label in the world (name labels over objects, floating "-$ 5" texts). The text
// keeps its markup: <sup>…</sup> is drawn smaller and raised.
#include <glm/glm.hpp>
#include <string>

#include "platform/core/Component.h"
#include "platform/io/Reflect.h"
#include "platform/render/Font.h"
#include "platform/render/TextAnchor.h"

namespace engine {

// Written by name in data: "Left", "Center", "Right".
template <>
struct FieldIO<TextAlign> {
  static void Load(const json& j, TextAlign& v, Reflector& r, const std::string& at);
  static json Save(const TextAlign& v, LoadContext*);
};

class TextMesh : public Component {
  ENGINE_COMPONENT(TextMesh)
 public:
  std::string text;
  // Line height in metres is characterSize × fontSize / 10.
  int fontSize = 10;
  float characterSize = 1.0f;
  glm::vec4 color{1.0f};
  TextAnchor anchor = TextAnchor::MiddleCenter;
  TextAlign alignment = TextAlign::Center;
  // Turned towards the camera each frame (else drawn in the object's xy plane, facing -z).
  bool faceCamera = true;
  // Width of a dark outline in fractions of the line height (0: none); labels over water read better.
  float outline = 0.06f;
  glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 0.8f};

  void Reflect(Reflector& r) override;
  void SetText(std::string t) { text = std::move(t); }
  float lineHeight() const { return characterSize * static_cast<float>(fontSize) / 10.0f; }
  // The laid-out glyphs in metres, x right and y up, placed by the anchor around the origin.
  TextLayout Layout() const;
};

// Offset of a block of `size` so `anchor` sits at the origin (y down, block top-left at 0).
glm::vec2 AnchorOffset(TextAnchor anchor, glm::vec2 size);

}  // namespace engine
