#pragma once
// The game's font as a signed-distance-field atlas, baked glyph by glyph on first use. One
// atlas serves every size (3D labels, UI texts, sprite letters) and gives outlines for free.
// CPU only: the renderer uploads the atlas whenever its generation changes.
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct Glyph {
  float advance = 0;    // in bake pixels
  glm::vec2 offset{0};  // top-left of the SDF box relative to the pen on the baseline, y down
  glm::vec2 size{0};    // SDF box in bake pixels (padding included)
  glm::vec2 uv0{0}, uv1{0};
  bool empty = true;  // nothing to draw (space)
};

class Font {
 public:
  static constexpr float kBakeSize = 40.0f;  // pixel height of the baked glyphs
  static constexpr int kPadding = 6;         // SDF spread in bake pixels
  static constexpr int kAtlasSize = 1024;

  // DejaVuSans from the system's font folder; throws std::runtime_error naming the file if absent.
  static Font& Default();
  // Starts loading Default() on another thread with the printable ASCII glyphs baked, so a
  // window's first frame finds them ready instead of baking them one by one; Default() waits
  // for it. Call it from the thread that uses the font, before its first use. Without threads (the
  // browser build) it loads and bakes right away.
  static void PreloadDefault();
  static std::unique_ptr<Font> Load(const std::filesystem::path& file, std::string& error);
  ~Font();

  const Glyph& Get(uint32_t codepoint);
  float Kerning(uint32_t a, uint32_t b) const;  // bake pixels
  float ascent() const { return ascent_; }      // bake pixels above the baseline
  float descent() const { return descent_; }    // bake pixels below the baseline (positive)
  float lineHeight() const { return ascent_ + descent_ + lineGap_; }

  const std::vector<uint8_t>& atlas() const { return atlas_; }  // kAtlasSize² single channel
  uint64_t generation() const { return generation_; }           // bumped when glyphs were added
  // The SDF value at atlas uv, bilinear, 0..1 (0.5 is the glyph edge).
  float SampleAtlas(glm::vec2 uv) const;

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<uint8_t> fileData_;
  std::vector<uint8_t> atlas_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  float scale_ = 1, ascent_ = 0, descent_ = 0, lineGap_ = 0;
  int penX_ = 1, penY_ = 1, rowHeight_ = 0;
  uint64_t generation_ = 1;
};

// Rich text: plain characters with <sup>…</sup> spans (other text, unknown tags included, is
// shown as written, so a stray '<' in a name is not swallowed).
struct TextRun {
  std::string text;
  bool superscript = false;
};
std::vector<TextRun> ParseRichText(std::string_view text);
std::string StripRichText(std::string_view text);

enum class TextAlign { Left, Center, Right };

struct GlyphQuad {
  glm::vec2 min{0}, max{0};  // y down, in the layout's units (line height = `size`)
  glm::vec2 uv0{0}, uv1{0};
  bool superscript = false;
};

struct TextLayout {
  std::vector<GlyphQuad> quads;
  glm::vec2 size{0};   // block extent: widest line × number of lines × line height
  float baseline = 0;  // y of the first line's baseline from the block top
};

// Lays out rich text with lines of height `size` (units are the caller's: pixels or metres),
// breaking at '\n' and, when maxWidth > 0, at spaces to stay within it. Superscript runs are
// drawn at 60% size and raised by 40% of the ascent.
TextLayout LayoutText(Font& font, std::string_view richText, float size, TextAlign align = TextAlign::Left,
                      float maxWidth = 0.0f);

}  // namespace engine
