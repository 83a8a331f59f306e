/*
 * Turns the UI draw list, canvas sprites and overlay text into quads in screen pixels. DrawUi
 * begins a batch, adds the module's items in z order, lays the sprites over them and flushes once;
 * DrawOverlayText runs a batch of its own. AddScreenText serves both and only adds quads, so it
 * belongs between Begin and Flush.
 */
#include "platform/ui/UiRenderer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/render/Font.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiModule.h"

namespace engine {

namespace {

constexpr float kOutlineFraction = 0.07f;
constexpr float kShadowOffset = 0.06f;  // of the font size, down and right

glm::mat4 PixelMatrix(glm::ivec2 size) {
  // Passing the height as bottom and 0 as top makes y grow downward, which matches UiRect.
  return glm::ortho(0.0f, static_cast<float>(size.x), static_cast<float>(size.y), 0.0f, -1.0f, 1.0f);
}

// Relies on TextAnchor counting row by row with three columns each, and on TextAlign listing its
// values in that same column order.
TextAlign HorizontalOf(TextAnchor a) { return static_cast<TextAlign>(static_cast<int>(a) % 3); }

void AddGlyphs(UiPainter& p, const TextLayout& layout, glm::vec2 origin, GLuint atlas, const QuadStyle& style) {
  for (const GlyphQuad& q : layout.quads) p.quads.AddRect(atlas, origin + q.min, origin + q.max, q.uv0, q.uv1, style);
}

// Where a canvas sprite sits: its position in its parent's UI frame, its size from the sprite's
// pixels (one canvas unit each) times its local scale.
bool CanvasSpriteRect(const SpriteRenderer& s, glm::ivec2 screen, UiRect& out) {
  const Transform* t = s.transform();
  // A RectTransform on the sprite's own object decides the whole rectangle; the image's pixel size
  // then plays no part.
  if (const auto* own = s.GetComponent<RectTransform>()) {
    out = own->ComputeScreenRect(screen);
    return true;
  }
  UiFrame frame;
  bool found = false;
  // The nearest ancestor with a RectTransform or a Canvas supplies the frame. ComputeFrame already
  // includes everything above it, so the search stops there.
  for (const Transform* a = t->parent(); a && !found; a = a->parent()) {
    if (const auto* rt = a->gameObject()->GetComponent<RectTransform>()) {
      frame = rt->ComputeFrame(screen);
      found = true;
    } else if (const auto* canvas = a->gameObject()->GetComponent<Canvas>()) {
      frame = UiFrame::ForCanvas(*canvas, screen);
      found = true;
    }
  }
  if (!found) return false;
  const glm::vec3 local = t->localPosition();
  const glm::vec3 scale = t->localScale();
  // Needs a non-null sprite. The absolute scale keeps the half size positive for mirrored sprites:
  // 64 pixels at scale -0.5 give 16.
  const glm::vec2 half =
      glm::vec2(s.sprite->image().width, s.sprite->image().height) * 0.5f * glm::abs(glm::vec2(scale.x, scale.y));
  // The local position counts from the parent's pivot. The sprite's own scale is already in
  // `half`, so it is not multiplied into frame.scale, which would apply it twice.
  frame.origin = frame.origin + frame.scale * glm::vec2(local.x, local.y);
  frame.rectMin = -half;
  frame.rectMax = half;
  out = frame.ToScreen();
  return true;
}

}  // namespace

bool IsOnCanvas(const SpriteRenderer& s) {
  if (s.sortingLayerName != "UI") return false;
  // Starts at the parent: a Canvas on the sprite's own object does not count.
  for (const Transform* a = s.transform()->parent(); a; a = a->parent())
    if (a->gameObject()->GetComponent<Canvas>()) return true;
  return false;
}

void AddScreenText(UiPainter& p, const std::string& text, const UiRect& rect, const ScreenTextStyle& style) {
  if (text.empty() || style.fontSize <= 0) return;
  // LayoutText is given a line height, not a font size. If the font's line height is 1.25 times
  // kBakeSize, size 32 becomes 40.
  const float lineSize = style.fontSize * p.font.lineHeight() / Font::kBakeSize;
  // The extra half pixel keeps a line that just fits from wrapping through rounding.
  const TextLayout layout = LayoutText(p.font, text, lineSize, HorizontalOf(style.alignment), rect.size().x + 0.5f);
  const int a = static_cast<int>(style.alignment);
  const glm::vec2 room = rect.size() - layout.size;
  // Column and row each give a share of 0, 0.5 or 1 of the spare room. Anchor value 5 is column 2,
  // row 1, so 40 by 20 spare pixels shift the text by (40, 10). Text larger than the rectangle
  // makes the room negative, and centred text then overflows evenly on both sides.
  const glm::vec2 origin = rect.min + room * glm::vec2((a % 3) * 0.5f, (a / 3) * 0.5f);
  const GLuint atlas = p.textures.FontAtlas(p.font);
  QuadStyle q;
  q.mode = QuadMode::Text;
  // The shadow goes in first to lie beneath the text, and before the outline fields are set, so it
  // has no outline.
  if (style.shadow) {
    q.color = style.shadowColor;
    AddGlyphs(p, layout, origin + glm::vec2(style.fontSize * kShadowOffset), atlas, q);
  }
  q.color = style.color;
  if (style.outline) {
    q.color2 = style.outlineColor;
    q.outline = OutlineInField(p.font, kOutlineFraction);
  }
  AddGlyphs(p, layout, origin, atlas, q);
}

int DrawUi(Scene& scene, glm::ivec2 size, UiPainter& p, const std::vector<const SpriteRenderer*>& canvasSprites,
           int& quadCount) {
  std::vector<UiDrawItem> items;
  if (auto* ui = scene.FindModule<UiModule>()) ui->CollectDrawList(items, size);
  // Leaves before Begin, so no empty batch is started and quadCount keeps its value.
  if (items.empty() && canvasSprites.empty()) return 0;
  std::stable_sort(items.begin(), items.end(), [](const UiDrawItem& a, const UiDrawItem& b) { return a.z < b.z; });
  p.quads.Begin(PixelMatrix(size));
  for (const UiDrawItem& item : items) {
    if (item.kind == UiDrawItem::Kind::Image) {
      QuadStyle q;
      q.color = item.color;
      q.halfSize = item.rect.size() * 0.5f;
      // A radius cannot exceed half the shorter side: a 100 by 40 image asking for 30 gets 20.
      q.radius = std::min(item.cornerRadius, std::min(q.halfSize.x, q.halfSize.y));
      GLuint tex = 0;
      if (item.sprite) {
        q.mode = QuadMode::Texture;
        tex = p.textures.Get(item.sprite->imagePtr());
      }
      p.quads.AddRect(tex, item.rect.min, item.rect.max, {0, 0}, {1, 1}, q);
    } else {
      ScreenTextStyle s;
      s.fontSize = item.fontSize;
      s.alignment = item.alignment;
      s.color = item.color;
      s.outline = item.outline;
      s.outlineColor = item.outlineColor;
      s.shadow = item.shadow;
      s.shadowColor = item.shadowColor;
      AddScreenText(p, item.text, item.rect, s);
    }
  }
  // Canvas sprites (flying coins) go over the canvas, in their sorting order.
  std::vector<const SpriteRenderer*> sprites = canvasSprites;
  // Sorts a copy because the caller's list is const; sprites with equal sortingOrder keep the
  // caller's order.
  std::stable_sort(sprites.begin(), sprites.end(),
                   [](const SpriteRenderer* a, const SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
  for (const SpriteRenderer* s : sprites) {
    UiRect rect;
    if (!CanvasSpriteRect(*s, size, rect)) continue;
    QuadStyle q;
    q.mode = QuadMode::Texture;
    q.color = s->color;
    p.quads.AddRect(p.textures.Get(s->sprite->imagePtr()), rect.min, rect.max, {0, 0}, {1, 1}, q);
  }
  quadCount += p.quads.quadCount();
  return p.quads.Flush();
}

int DrawOverlayText(const std::string& text, glm::ivec2 size, UiPainter& p) {
  p.quads.Begin(PixelMatrix(size));
  // A sixtieth of the screen height, but at least 14 pixels: 1080 gives 18, while 720 would give
  // 12 and is raised to 14.
  const float fontSize = std::max(14.0f, size.y / 60.0f);
  const TextLayout layout = LayoutText(p.font, text, fontSize * p.font.lineHeight() / Font::kBakeSize);
  const glm::vec2 pad(fontSize * 0.5f);
  QuadStyle back;
  back.color = glm::vec4(0, 0, 0, 0.6f);
  p.quads.AddRect(0, glm::vec2(0), layout.size + pad * 2.0f, {0, 0}, {1, 1}, back);
  ScreenTextStyle s;
  s.fontSize = fontSize;
  s.alignment = TextAnchor::UpperLeft;
  s.color = glm::vec4(0.9f, 1.0f, 0.6f, 1.0f);
  // AddScreenText lays the text out again, this time with a wrap width. The spare pixel keeps its
  // lines as they were measured for the background.
  UiRect rect{pad, pad + layout.size + glm::vec2(1.0f)};
  AddScreenText(p, text, rect, s);
  return p.quads.Flush();
}

}  // namespace engine
