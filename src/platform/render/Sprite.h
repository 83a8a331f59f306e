#pragma once
// A 2D picture for sprite renderers and UI images: a PNG under assets/, or a procedural badge
// (a coloured shape with an optional letter) so icons need no image files.
//
// In data: "sprites/Coin" (assets/sprites/Coin.png, or Coin.json holding the object form), or
// inline {"color": [..], "shape": "circle", "letter": "A", "letterColor": [..]} or
// {"file": "sprites/coin.png"}; optional "pixelsPerUnit" (world size of sprite renderers).
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/render/Image.h"

namespace engine {

class Reflector;

class Sprite {
 public:
  enum class Shape { Circle, RoundedSquare, Square, Diamond, Star, Heart, Triangle };
  static constexpr int kBadgePixels = 128;

  static std::shared_ptr<const Sprite> FromJson(const nlohmann::json& j, Reflector& r, const std::string& at);
  nlohmann::json ToJson() const { return desc_; }

  // A code-made badge; equal arguments share one sprite.
  static std::shared_ptr<const Sprite> Badge(const glm::vec4& color, Shape shape, const std::string& letter = "",
                                             const glm::vec4& letterColor = glm::vec4(1.0f));

  const Image& image() const { return *imagePtr(); }
  // A badge is drawn on first use: scenes name many that their first frames never show, and
  // drawing them all would hold up the start.
  const std::shared_ptr<const Image>& imagePtr() const;
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  glm::vec2 worldSize() const { return glm::vec2(size_) / pixelsPerUnit_; }
  // The resource path it was loaded from, empty for inline or code-made sprites.
  const std::string& path() const { return path_; }

 private:
  struct BadgeLook {
    glm::vec4 color;
    Shape shape;
    std::string letter;
    glm::vec4 letterColor;
  };
  void SetImage(std::shared_ptr<const Image> image);
  void SetBadge(BadgeLook look);

  mutable std::shared_ptr<const Image> image_;
  std::shared_ptr<const BadgeLook> badge_;  // what to draw when the image is first wanted
  glm::ivec2 size_{kBadgePixels};
  float pixelsPerUnit_ = kBadgePixels;
  std::string path_;
  nlohmann::json desc_;
};

// Draws a badge image: the shape filled with `color`, a darker rim, and the letter centred.
Image DrawBadge(const glm::vec4& color, Sprite::Shape shape, const std::string& letter, const glm::vec4& letterColor,
                int pixels = Sprite::kBadgePixels);

}  // namespace engine
