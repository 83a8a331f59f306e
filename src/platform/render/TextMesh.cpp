/*
 * Passes the label's fields through the reflector and lays its text out as quads around the
 * anchor. Layout has LayoutText place the glyphs in a block with y down, shifts the block by
 * AnchorOffset, then flips it to y up.
 */
#include "platform/render/TextMesh.h"

#include "platform/io/Reflect.h"

namespace engine {

namespace {
constexpr const char* kAlignNames[] = {"Left", "Center", "Right"};
}

void FieldIO<TextAlign>::Load(const json& j, TextAlign& v, Reflector& r, const std::string& at) {
  std::string name;
  FieldIO<std::string>::Load(j, name, r, at);
  for (int i = 0; i < 3; ++i)
    if (name == kAlignNames[i]) {
      v = static_cast<TextAlign>(i);
      return;
    }
  r.Fail(at, "unknown alignment \"" + name + "\" (expected Left, Center or Right)");
}

json FieldIO<TextAlign>::Save(const TextAlign& v, LoadContext*) { return kAlignNames[static_cast<int>(v)]; }

void TextMesh::Reflect(Reflector& r) {
  r.Field("text", text).Field("fontSize", fontSize).Field("characterSize", characterSize).Field("color", color);
  r.Field("anchor", anchor).Field("alignment", alignment).Field("faceCamera", faceCamera);
  r.Field("outline", outline).Field("outlineColor", outlineColor);
  if (r.loading() && fontSize <= 0) r.Fail(r.PointerOf("fontSize"), "\"fontSize\" must be positive");
}

glm::vec2 AnchorOffset(TextAnchor anchor, glm::vec2 size) {
  // Relies on the enum running in rows of three: LowerCenter is 7, so fx = 0.5 and fy = 1, and a 4
  // by 1 block moves by (-2, -1).
  const int i = static_cast<int>(anchor);
  const float fx = (i % 3) * 0.5f, fy = (i / 3) * 0.5f;
  return -glm::vec2(size.x * fx, size.y * fy);
}

TextLayout TextMesh::Layout() const {
  TextLayout layout = LayoutText(Font::Default(), text, lineHeight(), alignment);
  const glm::vec2 offset = AnchorOffset(anchor, layout.size);
  for (GlyphQuad& q : layout.quads) {
    // From y-down block space to y-up label space.
    const glm::vec2 lo = q.min + offset, hi = q.max + offset;
    // Negating y swaps top and bottom, so min takes the old hi; uv0 and uv1 swap their y to keep
    // the glyph upright.
    q.min = glm::vec2(lo.x, -hi.y);
    q.max = glm::vec2(hi.x, -lo.y);
    std::swap(q.uv0.y, q.uv1.y);
  }
  return layout;
}

}  // namespace engine
