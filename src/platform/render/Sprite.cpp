#include "platform/render/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/io/Resources.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Font.h"

namespace engine {

namespace {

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
  for (int i = 0, j = n - 1; i < n; j = i++)
    if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      in = !in;
  return in;
}

// p in [-1, 1]², y up; `inset` shrinks the shape (for the rim).
bool InsideShape(Sprite::Shape shape, glm::vec2 p, float inset) {
  const float r = 0.94f - inset;
  switch (shape) {
    case Sprite::Shape::Circle:
      return glm::length(p) <= r;
    case Sprite::Shape::Square:
      return std::abs(p.x) <= r && std::abs(p.y) <= r;
    case Sprite::Shape::RoundedSquare: {
      const float round = 0.3f;
      const glm::vec2 q = glm::max(glm::abs(p) - glm::vec2(r - round), glm::vec2(0.0f));
      return std::abs(p.x) <= r && std::abs(p.y) <= r && glm::length(q) <= round;
    }
    case Sprite::Shape::Diamond:
      return std::abs(p.x) + std::abs(p.y) <= r;
    case Sprite::Shape::Triangle: {
      const glm::vec2 v[3] = {{0, r}, {-r, -r * 0.8f}, {r, -r * 0.8f}};
      return InPolygon(p, v, 3);
    }
    case Sprite::Shape::Star: {
      glm::vec2 v[10];
      for (int i = 0; i < 10; ++i) {
        const float a = 3.14159265f / 2 + i * 3.14159265f / 5;
        const float rad = (i % 2 == 0) ? r : r * 0.45f;
        v[i] = glm::vec2(std::cos(a), std::sin(a)) * rad;
      }
      return InPolygon(p, v, 10);
    }
    case Sprite::Shape::Heart: {
      const glm::vec2 q = glm::vec2(p.x, p.y + 0.1f) * (1.25f / r);
      const float a = q.x * q.x + q.y * q.y - 1;
      return a * a * a - q.x * q.x * q.y * q.y * q.y <= 0;
    }
  }
  return false;
}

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

}  // namespace

Image DrawBadge(const glm::vec4& color, Sprite::Shape shape, const std::string& letter, const glm::vec4& letterColor,
                int pixels) {
  Image img;
  img.width = img.height = pixels;
  img.rgba.assign(static_cast<size_t>(pixels) * pixels * 4, 0);
  const glm::vec4 rim(glm::vec3(color) * 0.7f, color.w);
  constexpr int kSamples = 4;
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      glm::vec4 sum(0.0f);
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const glm::vec2 p((x + (sx + 0.5f) / kSamples) / pixels * 2 - 1,
                            1 - (y + (sy + 0.5f) / kSamples) / pixels * 2);
          if (InsideShape(shape, p, 0.08f))
            sum += glm::vec4(glm::vec3(color), 1.0f);
          else if (InsideShape(shape, p, 0.0f))
            sum += glm::vec4(glm::vec3(rim), 1.0f);
        }
      sum /= kSamples * kSamples;
      if (sum.w > 0) img.SetPixel(x, y, glm::vec4(glm::vec3(sum) / sum.w, sum.w * color.w));
    }
  if (!letter.empty()) DrawLetter(img, letter, letterColor);
  return img;
}

std::shared_ptr<const Sprite> Sprite::Badge(const glm::vec4& color, Shape shape, const std::string& letter,
                                            const glm::vec4& letterColor) {
  const char* shapeName = "circle";
  for (const auto& s : kShapes)
    if (s.shape == shape) shapeName = s.name;
  nlohmann::json desc = {{"color", {color.x, color.y, color.z, color.w}}, {"shape", shapeName}};
  if (!letter.empty()) {
    desc["letter"] = letter;
    desc["letterColor"] = {letterColor.x, letterColor.y, letterColor.z, letterColor.w};
  }
  const std::string key = "inline:" + desc.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  auto s = std::make_shared<Sprite>();
  s->image_ = std::make_shared<Image>(DrawBadge(color, shape, letter, letterColor));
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
      s->image_ = image;
      s->pixelsPerUnit_ = 100.0f;
    } else {
      const std::string display = "assets/" + path + ".json";
      AssetLoadContext ctx(display);
      const json data = ReadJsonFile(file, display);
      Reflector fileReader(data, "", ctx);
      s = std::make_shared<Sprite>(*FromJson(data, fileReader, ""));
    }
    s->path_ = path;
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
  if (ppu < 0.0f) r.Fail(at + "/pixelsPerUnit", "must be positive");
  auto s = std::make_shared<Sprite>();
  if (!file.empty()) {
    const auto path = LocateAsset(file, "", r, at + "/file");
    std::string error;
    s->image_ = LoadImageFile(path, error);
    if (!s->image_) r.Fail(at + "/file", path.string() + ": " + error);
    s->pixelsPerUnit_ = ppu > 0 ? ppu : 100.0f;
  } else {
    s->image_ = std::make_shared<Image>(DrawBadge(color, ParseShape(shape, r, at + "/shape"), letter, letterColor));
    if (ppu > 0) s->pixelsPerUnit_ = ppu;
  }
  s->desc_ = j;
  Cache()[key] = s;
  return s;
}

}  // namespace engine
