#pragma once
// RGBA8 pixels on the CPU: decoded PNGs and procedurally drawn sprites, uploaded by the renderer.
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom

  glm::vec4 Pixel(int x, int y) const;
  void SetPixel(int x, int y, const glm::vec4& c);
  // Alpha-blends c over the pixel (straight alpha).
  void BlendPixel(int x, int y, const glm::vec4& c);
};

// Decodes a PNG (or any format stb_image reads); null with `error` set on failure.
std::shared_ptr<const Image> LoadImageFile(const std::filesystem::path& file, std::string& error);
// Writes RGBA rows (top to bottom) as PNG; false, with the reason in `why`, unless all of it
// reached the file.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string* why = nullptr);

}  // namespace engine
