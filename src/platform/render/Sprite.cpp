/*
 * Makes sprites from data or code and draws the badge pictures. Sprite::FromJson takes a path
 * string or an object, Sprite::Badge takes values, and both look in one cache of weak pointers
 * first, so equal descriptions share a sprite while someone holds it. A badge sprite keeps only
 * its look until imagePtr calls DrawBadge; a file sprite has its image from the start. DrawBadge
 * sorts points into fill, rim and outside, supersamples near the outlines and blends the letter on
 * top. Errors in data end in the Reflector's Fail, so only complete sprites are cached.
 */
#include "platform/render/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "platform/io/Resources.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Font.h"

namespace engine {

namespace {

// Keys start with "file:" or "inline:", so a path cannot collide with a description. An entry
// whose sprite has died stays, locks to null and is overwritten by the next load of that key.
std::map<std::string, std::weak_ptr<const Sprite>>& Cache() {
  static std::map<std::string, std::weak_ptr<const Sprite>> cache;
  return cache;
}

struct ShapeName {
  const char* name;
  Sprite::Shape shape;
};
constexpr std::array<ShapeName, 7> kShapes = {{{"circle", Sprite::Shape::Circle},
                                               {"roundedSquare", Sprite::Shape::RoundedSquare},
                                               {"square", Sprite::Shape::Square},
                                               {"diamond", Sprite::Shape::Diamond},
                                               {"star", Sprite::Shape::Star},
                                               {"heart", Sprite::Shape::Heart},
                                               {"triangle", Sprite::Shape::Triangle}}};

bool InPolygon(glm::vec2 p, const glm::vec2* v, int n) {
  bool in = false;
  // Even-odd test: each edge crossed by the ray from p towards +x flips the answer. An edge with
  // both ends on the same side of p.y, horizontal ones included, is skipped first, so the division
  // never meets a zero height.
  for (int i = 0, j = n - 1; i < n; j = i++)
    if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      in = !in;
  return in;
}

// One badge outline, p in [-1, 1]², y up; `inset` shrinks it (for the rim). Polygon corners are
// worked out once, not per sample.
class ShapeTest {
 public:
  // An inset of 0 gives 0.94 and leaves a margin inside the [-1, 1] square; the fill's 0.08 gives
  // 0.86.
  ShapeTest(Sprite::Shape shape, float inset) : shape_(shape), r_(0.94f - inset) {
    if (shape == Sprite::Shape::Triangle) {
      corners_ = {glm::vec2(0, r_), glm::vec2(-r_, -r_ * 0.8f), glm::vec2(r_, -r_ * 0.8f)};
      count_ = 3;
    } else if (shape == Sprite::Shape::Star) {
      // Ten corners, 36 degrees apart from the top: even ones are the tips at r_, odd ones the
      // notches at 0.45 r_.
      for (int i = 0; i < 10; ++i) {
        const float a = 3.14159265f / 2 + i * 3.14159265f / 5;
        const float rad = (i % 2 == 0) ? r_ : r_ * 0.45f;
        corners_[static_cast<size_t>(i)] = glm::vec2(std::cos(a), std::sin(a)) * rad;
      }
      count_ = 10;
    }
  }

  bool Inside(glm::vec2 p) const {
    switch (shape_) {
      case Sprite::Shape::Circle:
        return glm::length(p) <= r_;
      case Sprite::Shape::Square:
        return std::abs(p.x) <= r_ && std::abs(p.y) <= r_;
      case Sprite::Shape::RoundedSquare: {
        const float round = 0.3f;
        // q is how far p reaches past the inner square along each axis. Beside a straight side one
        // part is 0 and the length test passes; only near a corner does it cut, to a circle of
        // radius 0.3.
        const glm::vec2 q = glm::max(glm::abs(p) - glm::vec2(r_ - round), glm::vec2(0.0f));
        return std::abs(p.x) <= r_ && std::abs(p.y) <= r_ && glm::length(q) <= round;
      }
      case Sprite::Shape::Diamond:
        return std::abs(p.x) + std::abs(p.y) <= r_;
      case Sprite::Shape::Triangle:
      case Sprite::Shape::Star:
        return InPolygon(p, corners_.data(), count_);
      case Sprite::Shape::Heart: {
        // Scaled for the curve (x² + y² - 1)³ = x²y³, whose middle this puts at y = -0.1. At p.x =
        // r_ on that height q.x is 1.25, so the left side is positive and the point lies outside.
        const glm::vec2 q = glm::vec2(p.x, p.y + 0.1f) * (1.25f / r_);
        const float a = q.x * q.x + q.y * q.y - 1;
        return a * a * a - q.x * q.x * q.y * q.y * q.y <= 0;
      }
    }
    return false;
  }

 private:
  Sprite::Shape shape_;
  float r_;
  std::array<glm::vec2, 10> corners_{};
  int count_ = 0;
};

// Which part of a badge a point is in.
enum class Part : uint8_t { Outside, Rim, Fill };

struct BadgeShape {
  ShapeTest fill, outline;
  explicit BadgeShape(Sprite::Shape shape) : fill(shape, 0.08f), outline(shape, 0.0f) {}
  Part At(glm::vec2 p) const { return fill.Inside(p) ? Part::Fill : outline.Inside(p) ? Part::Rim : Part::Outside; }
};

void DrawLetter(Image& img, const std::string& letter, const glm::vec4& color) {
  Font& font = Font::Default();
  const float size = img.height * 0.62f;
  const TextLayout layout = LayoutText(font, letter, size);
  const glm::vec2 origin = (glm::vec2(img.width, img.height) - layout.size) * 0.5f;
  for (const GlyphQuad& q : layout.quads) {
    const glm::ivec2 lo = glm::floor(q.min + origin), hi = glm::ceil(q.max + origin);
    for (int y = std::max(lo.y, 0); y < std::min(hi.y, img.height); ++y)
      for (int x = std::max(lo.x, 0); x < std::min(hi.x, img.width); ++x) {
        const glm::vec2 t = (glm::vec2(x + 0.5f, y + 0.5f) - origin - q.min) / (q.max - q.min);
        const float d = font.SampleAtlas(glm::mix(q.uv0, q.uv1, t));
        // Alpha ramps from 0 at d = 0.4375 to 1 at 0.5625, with 0.5 in the middle, which softens
        // the glyph's edge.
        const float a = std::clamp((d - 0.5f) * 8.0f + 0.5f, 0.0f, 1.0f);
        img.BlendPixel(x, y, glm::vec4(glm::vec3(color), color.w * a));
      }
  }
}

Sprite::Shape ParseShape(const std::string& name, Reflector& r, const std::string& at) {
  for (const auto& s : kShapes)
    if (name == s.name) return s.shape;
  r.Fail(at,
         "unknown shape \"" + name + "\" (expected circle, roundedSquare, square, diamond, star, heart or triangle)");
}

constexpr int kSamples = 4;  // per side of a pixel

// The pixel's colour from kSamples² samples, each in `part(sx, sy)` (coverage in w).
template <class PartOf>
glm::vec4 SampleBadgePixel(PartOf part, const glm::vec4& color, const glm::vec4& rim) {
  // Outside samples add nothing, so the colour is weighted by coverage: 4 fill samples of 16 give
  // a quarter of the colour and w = 0.25. The caller divides by w to get the full colour back.
  glm::vec4 sum(0.0f);
  for (int sy = 0; sy < kSamples; ++sy)
    for (int sx = 0; sx < kSamples; ++sx) {
      const Part p = part(sx, sy);
      if (p != Part::Outside) sum += glm::vec4(glm::vec3(p == Part::Fill ? color : rim), 1.0f);
    }
  return sum / static_cast<float>(kSamples * kSamples);
}

}  // namespace

Image DrawBadge(const glm::vec4& color, Sprite::Shape shape, const std::string& letter, const glm::vec4& letterColor,
                int pixels) {
  Image img;
  img.width = img.height = pixels;
  img.rgba.assign(static_cast<size_t>(pixels) * pixels * 4, 0);
  const glm::vec4 rim(glm::vec3(color) * 0.7f, color.w);
  const BadgeShape badge(shape);
  // The part at every pixel corner; a pixel whose surrounding corners (its own and its
  // neighbours') all agree lies well inside one part and needs no supersampling, which leaves
  // only the pixels along the outlines to sample.
  const int corners = pixels + 1;
  std::vector<Part> part(static_cast<size_t>(corners) * corners);
  for (int y = 0; y < corners; ++y)
    for (int x = 0; x < corners; ++x)
      part[static_cast<size_t>(y) * corners + x] =
          badge.At({static_cast<float>(x) / pixels * 2 - 1, 1 - static_cast<float>(y) / pixels * 2});
  auto uniform = [&](int x, int y, Part& out) {
    out = part[static_cast<size_t>(y) * corners + x];
    // Looks at the 4 by 4 corners from one before the pixel to one past it, clipped at the image's
    // border. When they differ, `out` means nothing and the caller samples.
    for (int cy = std::max(y - 1, 0); cy <= std::min(y + 2, pixels); ++cy)
      for (int cx = std::max(x - 1, 0); cx <= std::min(x + 2, pixels); ++cx)
        if (part[static_cast<size_t>(cy) * corners + cx] != out) return false;
    return true;
  };
  // Uniform pixels' colours, summed sample by sample so they round exactly as sampled ones do.
  const glm::vec4 fillSum = SampleBadgePixel([](int, int) { return Part::Fill; }, color, rim);
  const glm::vec4 rimSum = SampleBadgePixel([](int, int) { return Part::Rim; }, color, rim);
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      Part same;
      glm::vec4 sum;
      if (!uniform(x, y, same))
        sum = SampleBadgePixel(
            [&](int sx, int sy) {
              return badge.At({(x + (sx + 0.5f) / kSamples) / pixels * 2 - 1, 1 - (y + (sy + 0.5f) / kSamples) / pixels * 2});
            },
            color, rim);
      else if (same == Part::Outside)
        continue;
      else
        sum = same == Part::Fill ? fillSum : rimSum;
      // Without coverage there is no colour to recover and w would divide by zero. Alpha is
      // coverage times the badge's own: 8 of 16 samples at alpha 0.5 give 0.25.
      if (sum.w > 0) img.SetPixel(x, y, glm::vec4(glm::vec3(sum) / sum.w, sum.w * color.w));
    }
  if (!letter.empty()) DrawLetter(img, letter, letterColor);
  return img;
}

const std::shared_ptr<const Image>& Sprite::imagePtr() const {
  if (!image_ && badge_)
    image_ = std::make_shared<Image>(DrawBadge(badge_->color, badge_->shape, badge_->letter, badge_->letterColor));
  return image_;
}

void Sprite::SetImage(std::shared_ptr<const Image> image) {
  // Read before the move empties `image`, which must not be null.
  size_ = {image->width, image->height};
  image_ = std::move(image);
  badge_.reset();
}

void Sprite::SetBadge(BadgeLook look) {
  // Set without drawing, so worldSize works before the image exists. It matches DrawBadge's
  // default `pixels`, which imagePtr relies on.
  size_ = glm::ivec2(kBadgePixels);
  image_.reset();
  badge_ = std::make_shared<const BadgeLook>(std::move(look));
}

std::shared_ptr<const Sprite> Sprite::Badge(const glm::vec4& color, Shape shape, const std::string& letter,
                                            const glm::vec4& letterColor) {
  const char* shapeName = "circle";
  for (const auto& s : kShapes)
    if (s.shape == shape) shapeName = s.name;
  // In the object form FromJson reads, so ToJson's result can be loaded again. The letter's colour
  // is left out when there is no letter, so badges that differ only there share one sprite.
  nlohmann::json desc = {{"color", {color.x, color.y, color.z, color.w}}, {"shape", shapeName}};
  if (!letter.empty()) {
    desc["letter"] = letter;
    desc["letterColor"] = {letterColor.x, letterColor.y, letterColor.z, letterColor.w};
  }
  const std::string key = "inline:" + desc.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  auto s = std::make_shared<Sprite>();
  s->SetBadge({color, shape, letter, letterColor});
  s->desc_ = std::move(desc);
  Cache()[key] = s;
  return s;
}

std::shared_ptr<const Sprite> Sprite::FromJson(const nlohmann::json& j, Reflector& r, const std::string& at) {
  if (j.is_string()) {
    const std::string path = j.get<std::string>();
    const auto png = LocateAsset(path, ".png", r, at, false);
    const bool isPng = std::filesystem::exists(png);
    const auto file = isPng ? png : LocateAsset(path, ".json", r, at, false);
    if (!std::filesystem::exists(file))
      r.Fail(at, "no sprite file " + png.string() + " (nor " + file.string() + ") for \"" + path + "\"");
    const std::string key = "file:" + file.string();
    if (auto hit = Cache()[key].lock()) return hit;
    std::shared_ptr<Sprite> s;
    if (isPng) {
      std::string error;
      auto image = LoadImageFile(file, error);
      if (!image) r.Fail(at, file.string() + ": " + error);
      s = std::make_shared<Sprite>();
      s->SetImage(image);
      s->pixelsPerUnit_ = 100.0f;
    } else {
      const std::string display = "assets/" + path + ".json";
      AssetLoadContext ctx(display);
      const json data = ReadJsonFile(file, display);
      Reflector fileReader(data, "", ctx);
      // A copy, because the one FromJson returns is cached under its own key and may be in use
      // elsewhere; the path set below must not show on it.
      s = std::make_shared<Sprite>(*FromJson(data, fileReader, ""));
    }
    s->path_ = path;
    // Saving writes the path back, not the contents of the file.
    s->desc_ = path;
    Cache()[key] = s;
    return s;
  }
  const std::string key = "inline:" + j.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  glm::vec4 color(1.0f), letterColor(1.0f);
  std::string shape = "circle", letter, file;
  float ppu = 0.0f;
  ReadStrict(j, r, at, [&](Reflector& f) {
    f.Field("color", color).Field("shape", shape).Field("letter", letter).Field("letterColor", letterColor);
    f.Field("file", file).Field("pixelsPerUnit", ppu);
  });
  // 0 means not given: a file then gets 100 pixels per unit, and a badge keeps its 128, one unit
  // across.
  if (ppu < 0.0f) r.Fail(at + "/pixelsPerUnit", "must be positive");
  auto s = std::make_shared<Sprite>();
  // A file takes precedence; the badge fields are then ignored and the shape's name is not
  // checked.
  if (!file.empty()) {
    const auto path = LocateAsset(file, "", r, at + "/file");
    std::string error;
    auto image = LoadImageFile(path, error);
    if (!image) r.Fail(at + "/file", path.string() + ": " + error);
    s->SetImage(std::move(image));
    s->pixelsPerUnit_ = ppu > 0 ? ppu : 100.0f;
  } else {
    s->SetBadge({color, ParseShape(shape, r, at + "/shape"), letter, letterColor});
    if (ppu > 0) s->pixelsPerUnit_ = ppu;
  }
  s->desc_ = j;
  Cache()[key] = s;
  return s;
}

}  // namespace engine
