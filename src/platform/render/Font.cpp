/*
 * Loads a TrueType font, bakes its glyphs into a distance-field atlas on demand, and lays out rich
 * text as textured quads. Layout runs in stages: the text is split into runs, each character gets
 * its kerning and advance, lines are broken by width, and the glyphs are placed along each
 * baseline. Measuring a character already bakes it, so placing it finds the glyph in the cache.
 * Font metrics stay in bake pixels until layout scales them to the caller's units.
 */
#include "platform/render/Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>

#include "platform/io/FileAccess.h"

namespace engine {

// The stb font info keeps a pointer into the font's file bytes, so that buffer must neither change
// nor be freed while this is in use.
struct Font::Impl {
  stbtt_fontinfo info;
};

namespace {

constexpr float kSupScale = 0.6f;
constexpr float kSupRaise = 0.4f;
constexpr uint8_t kOnEdge = 128;

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

// Decodes one UTF-8 sequence at s[i], advancing i; malformed bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  const auto c = static_cast<uint8_t>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow; a continuation byte found in lead
  // position is malformed and uses up just itself.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F, so cp
  // goes 0x2, 0x82, 0x20AC.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so decoding resumes with it as the start of the next
    // character.
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  }
  return cp;
}

// In one read: the font is most of a megabyte, which a character at a time takes milliseconds over.
bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out, std::string& problem) {
  const FileRead read = ReadRegularFile(file, kDataFileCap);
  if (!read.text) {
    problem = read.problem;
    return false;
  }
  out.assign(read.text->begin(), read.text->end());
  return true;
}

// A candidate that exists but fails to load is passed over for the next one; the exception comes
// only once none has worked.
std::unique_ptr<Font> LoadDefaultFont() {
  std::string error;
  for (const char* file : kFontFiles)
    if (std::filesystem::exists(file))
      if (auto f = Font::Load(file, error)) return f;
  throw std::runtime_error("font DejaVuSans.ttf not found (install fonts-dejavu-core): " + std::string(kFontFiles[0]));
}

// The default font with the printable ASCII glyphs baked, as a window's first frame wants it.
std::unique_ptr<Font> LoadDefaultFontBaked() {
  std::unique_ptr<Font> font = LoadDefaultFont();
  // Called for its side effect of baking the glyph.
  for (uint32_t c = ' '; c <= '~'; ++c) font->Get(c);
  return font;
}

// Either member may be empty: a preload fills the future (or the font itself in the browser
// build), and the first use moves the result into the font.
struct DefaultFont {
  std::future<std::unique_ptr<Font>> pending;  // a preload under way
  std::unique_ptr<Font> font;
};

DefaultFont& TheDefault() {
  static DefaultFont d;
  return d;
}

}  // namespace

Font::~Font() = default;

// Returns null with the reason in `error` if the file can't be read or parsed. No glyph is baked
// yet.
std::unique_ptr<Font> Font::Load(const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<Font> font(new Font());
  std::string problem;
  if (!ReadWholeFile(file, font->fileData_, problem)) {
    error = "font " + file.string() + ": " + problem;
    return nullptr;
  }
  font->impl_ = std::make_unique<Impl>();
  stbtt_fontinfo& info = font->impl_->info;
  if (!stbtt_InitFont(&info, font->fileData_.data(), stbtt_GetFontOffsetForIndex(font->fileData_.data(), 0))) {
    error = "not a TrueType font: " + file.string();
    return nullptr;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // This scale makes ascent plus descent equal the bake size; the line gap comes on top, so the
  // line height can exceed it.
  font->scale_ = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  font->ascent_ = ascent * font->scale_;
  // Font files give the descent as a negative number; the sign is flipped to store a positive
  // distance.
  font->descent_ = -descent * font->scale_;
  font->lineGap_ = gap * font->scale_;
  font->atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  return font;
}

Font& Font::Default() {
  DefaultFont& d = TheDefault();
  // Taking the result blocks until the preload ends and rethrows its exception. The future is
  // spent afterwards, so a later call would load the font directly.
  if (!d.font) d.font = d.pending.valid() ? d.pending.get() : LoadDefaultFont();
  return *d.font;
}

void Font::PreloadDefault() {
  DefaultFont& d = TheDefault();
  if (d.font || d.pending.valid()) return;
#ifdef __EMSCRIPTEN__
  // The browser build has no threads: a task started on one would never run, and Default() would
  // wait for it for ever. The bake runs here instead, still before the first frame.
  d.font = LoadDefaultFontBaked();
#else
  d.pending = std::async(std::launch::async, &LoadDefaultFontBaked);
#endif
}

const Glyph& Font::Get(uint32_t codepoint) {
  // References into the map survive later insertions, so a returned glyph stays valid as more are
  // baked.
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return it->second;
  const stbtt_fontinfo& info = impl_->info;
  // A character the font lacks is cached as a copy of '?'. Excluding '?' itself keeps the
  // recursion from running for ever in a font without one.
  if (codepoint != ' ' && stbtt_FindGlyphIndex(&info, static_cast<int>(codepoint)) == 0 && codepoint != '?')
    return glyphs_[codepoint] = Get('?');
  Glyph g;
  int advance = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&info, static_cast<int>(codepoint), &advance, &lsb);
  g.advance = advance * scale_;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  // The value is 128 on the outline and changes by 128 / 6, about 21, per pixel, so it reaches
  // zero at the edge of the padding.
  unsigned char* sdf = stbtt_GetCodepointSDF(&info, scale_, static_cast<int>(codepoint), kPadding, kOnEdge,
                                             static_cast<float>(kOnEdge) / kPadding, &w, &h, &xoff, &yoff);
  if (sdf && w > 0 && h > 0) {
    // Glyphs fill the atlas in rows with a one-pixel gap, which keeps bilinear sampling from
    // mixing neighbours. At pen 1000 a box 30 wide would need 1031 pixels, so it opens a new row
    // below the tallest box of the current one.
    if (penX_ + w + 1 > kAtlasSize) {
      penX_ = 1;
      penY_ += rowHeight_ + 1;
      rowHeight_ = 0;
    }
    // Without room left the glyph stays empty but keeps its advance, so the text after it is still
    // spaced correctly.
    if (penY_ + h + 1 <= kAtlasSize) {
      for (int y = 0; y < h; ++y)
        std::copy_n(sdf + static_cast<size_t>(y) * w, w,
                    atlas_.begin() + static_cast<std::ptrdiff_t>((penY_ + y) * kAtlasSize + penX_));
      g.offset = glm::vec2(xoff, yoff);
      g.size = glm::vec2(w, h);
      g.uv0 = glm::vec2(penX_, penY_) / static_cast<float>(kAtlasSize);
      g.uv1 = glm::vec2(penX_ + w, penY_ + h) / static_cast<float>(kAtlasSize);
      g.empty = false;
      penX_ += w + 1;
      rowHeight_ = std::max(rowHeight_, h);
      // Bumped only when pixels were written, so cached lookups and spaces cause no new upload.
      ++generation_;
    }
  }
  if (sdf) stbtt_FreeSDF(sdf, nullptr);
  return glyphs_[codepoint] = g;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
  return stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b)) * scale_;
}

float Font::SampleAtlas(glm::vec2 uv) const {
  // Texel centres sit at half pixels, hence the shift by 0.5.
  const glm::vec2 p = uv * static_cast<float>(kAtlasSize) - 0.5f;
  // Stopping at the second-last texel keeps x0 + 1 inside the atlas. At uv 1, p is 1023.5, x0
  // becomes 1022 and the fraction clamps to 1, which reads the last texel.
  const int x0 = std::clamp(static_cast<int>(std::floor(p.x)), 0, kAtlasSize - 2);
  const int y0 = std::clamp(static_cast<int>(std::floor(p.y)), 0, kAtlasSize - 2);
  const float fx = std::clamp(p.x - x0, 0.0f, 1.0f), fy = std::clamp(p.y - y0, 0.0f, 1.0f);
  auto at = [&](int x, int y) { return atlas_[static_cast<size_t>(y) * kAtlasSize + x] / 255.0f; };
  const float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const float bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

std::vector<TextRun> ParseRichText(std::string_view text) {
  std::vector<TextRun> runs;
  bool sup = false;
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    // Neighbouring pieces in the same state join one run, so a stray '<' does not split the text.
    if (runs.empty() || runs.back().superscript != sup) runs.push_back({std::string(), sup});
    runs.back().text += piece;
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 5, "<sup>") == 0) {
      sup = true;
      i += 5;
    } else if (text.compare(i, 6, "</sup>") == 0) {
      sup = false;
      i += 6;
    } else {
      // Searching from i + 1 takes a '<' that opens no known tag as text and guarantees progress:
      // "x<y" is read as "x" and then "<y".
      const size_t next = text.find('<', i + 1);
      const size_t end = next == std::string_view::npos ? text.size() : next;
      append(text.substr(i, end - i));
      i = end;
    }
  }
  return runs;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  for (const auto& run : ParseRichText(text)) out += run.text;
  return out;
}

namespace {

struct LaidChar {
  uint32_t cp;
  bool sup;
  float kern;     // adjustment before this character, in layout units
  float advance;  // after it
};

float LineWidth(const std::vector<LaidChar>& chars, size_t from, size_t to) {
  float w = 0;
  for (size_t i = from; i < to; ++i) w += chars[i].kern + chars[i].advance;
  return w;
}

// Each character of the text with its kerning and advance at scale `k` (superscripts smaller).
std::vector<LaidChar> LayChars(Font& font, std::string_view richText, float k) {
  std::vector<LaidChar> chars;
  // Zero means there is nothing to kern against, as at the start and after a line break. It
  // carries over from run to run, so a superscript is kerned against the character before it.
  uint32_t prev = 0;
  for (const auto& run : ParseRichText(richText)) {
    const float s = run.superscript ? kSupScale : 1.0f;
    for (size_t i = 0; i < run.text.size();) {
      const uint32_t cp = NextCodepoint(run.text, i);
      const float kern = (prev && cp != '\n') ? font.Kerning(prev, cp) * k * s : 0.0f;
      chars.push_back({cp, run.superscript, kern, cp == '\n' ? 0.0f : font.Get(cp).advance * k * s});
      prev = cp == '\n' ? 0 : cp;
    }
  }
  return chars;
}

// Greedy line breaking: at '\n', and at the last space before a line overflows maxWidth.
// Each line as [first, end) of `chars`.
std::vector<std::pair<size_t, size_t>> BreakLines(const std::vector<LaidChar>& chars, float maxWidth) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0, lastSpace = std::string::npos;
  float width = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].cp == '\n') {
      lines.push_back({start, i});
      start = i + 1, width = 0, lastSpace = std::string::npos;
      continue;
    }
    if (chars[i].cp == ' ') lastSpace = i;
    width += chars[i].kern + chars[i].advance;
    // The space at the break belongs to neither line. A word with no space before it may overflow,
    // and a space opening the line is no break point, which would leave an empty line.
    if (maxWidth > 0 && width > maxWidth && lastSpace != std::string::npos && lastSpace > start) {
      lines.push_back({start, lastSpace});
      start = lastSpace + 1;
      lastSpace = std::string::npos;
      // Characters after the space have already been read, so their width is carried over to the
      // new line.
      width = LineWidth(chars, start, i + 1);
    }
  }
  // Always adds a last line, so empty text still yields one line and a block one line high.
  lines.push_back({start, chars.size()});
  return lines;
}

// The quads of one line's glyphs, from `pen` along the line's baseline.
void PlaceLine(Font& font, const std::vector<LaidChar>& chars, size_t from, size_t to, float pen, float baseline,
               float k, std::vector<GlyphQuad>& quads) {
  for (size_t i = from; i < to; ++i) {
    const Glyph& g = font.Get(chars[i].cp);
    const float s = chars[i].sup ? kSupScale : 1.0f;
    const float raise = chars[i].sup ? kSupRaise * font.ascent() * k : 0.0f;
    pen += chars[i].kern;
    if (!g.empty) {
      GlyphQuad q;
      // With y running down, raising a superscript means subtracting from the baseline.
      q.min = glm::vec2(pen + g.offset.x * k * s, baseline - raise + g.offset.y * k * s);
      q.max = q.min + g.size * k * s;
      q.uv0 = g.uv0;
      q.uv1 = g.uv1;
      q.superscript = chars[i].sup;
      quads.push_back(q);
    }
    pen += chars[i].advance;
  }
}

}  // namespace

TextLayout LayoutText(Font& font, std::string_view richText, float size, TextAlign align, float maxWidth) {
  // Converts bake pixels to the caller's units: with a line height of 40, a size of 20 gives 0.5.
  const float k = size / font.lineHeight();
  const std::vector<LaidChar> chars = LayChars(font, richText, k);
  const auto lines = BreakLines(chars, maxWidth);
  TextLayout out;
  out.baseline = font.ascent() * k;
  for (const auto& [from, to] : lines) out.size.x = std::max(out.size.x, LineWidth(chars, from, to));
  out.size.y = size * static_cast<float>(lines.size());
  for (size_t l = 0; l < lines.size(); ++l) {
    const auto [from, to] = lines[l];
    const float w = LineWidth(chars, from, to);
    // Lines are aligned within the widest line, not within maxWidth: if that is 100 wide, a line
    // of 60 starts at 20 when centred and at 40 when right-aligned.
    const float pen = align == TextAlign::Left     ? 0.0f
                      : align == TextAlign::Center ? (out.size.x - w) / 2
                                                   : out.size.x - w;
    PlaceLine(font, chars, from, to, pen, size * static_cast<float>(l) + out.baseline, k, out.quads);
  }
  return out;
}

}  // namespace engine
