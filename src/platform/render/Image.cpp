/*
 * Reads and blends single pixels of an RGBA8 image, and moves whole images between files and
 * memory through stb. Pixels are floats from 0 to 1 outside and bytes inside; BlendPixel reads
 * with Pixel and stores with SetPixel, so each blend rounds to bytes again.
 */
#include "platform/render/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>

#include "platform/io/FileAccess.h"
#include "platform/io/WholeFile.h"

namespace engine {

namespace {
// Adding 0.5 before the cast rounds to nearest: 0.5 becomes 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

// Does no range check, so the caller must pass a position inside the image, as BlendPixel does.
glm::vec4 Image::Pixel(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return glm::vec4(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.0f;
}

void Image::SetPixel(int x, int y, const glm::vec4& c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  for (int k = 0; k < 4; ++k) rgba[i + k] = ToByte(c[k]);
}

void Image::BlendPixel(int x, int y, const glm::vec4& c) {
  if (x < 0 || y < 0 || x >= width || y >= height || c.w <= 0.0f) return;
  const glm::vec4 dst = Pixel(x, y);
  // Colour is weighted by alpha and divided by the resulting alpha. White at 0.5 over opaque black
  // gives alpha 1 and grey 0.5; over a fully transparent pixel it stays white at alpha 0.5.
  const float a = c.w + dst.w * (1.0f - c.w);
  const glm::vec3 rgb = a > 0.0f ? (glm::vec3(c) * c.w + glm::vec3(dst) * dst.w * (1.0f - c.w)) / a : glm::vec3(0);
  SetPixel(x, y, glm::vec4(rgb, a));
}

std::shared_ptr<const Image> LoadImageFile(const std::filesystem::path& file, std::string& error) {
  const FileRead read = ReadRegularFile(file, kDataFileCap);
  if (!read.text) {
    error = "cannot read image: " + read.problem;
    return nullptr;
  }
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb deliver four channels whatever the file holds; `channels` only
  // reports the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(read.text->data()),
                                          static_cast<int>(read.text->size()), &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    error = std::string("cannot read image: ") + (why ? why : "unknown error");
    return nullptr;
  }
  auto img = std::make_shared<Image>();
  img->width = w;
  img->height = h;
  img->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return img;
}

bool WritePng(const std::filesystem::path& file, const Image& image, std::string* why) {
  // Encoded in memory and written here: stb's own file writer does not tell a full disk.
  std::string png;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  // stb may hand over the PNG in several pieces, which append joins through the context pointer.
  if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    if (why) *why = "the image cannot be encoded";
    return false;
  }
  const std::string error = WriteWholeFile(file, png);
  if (why) *why = error;
  return error.empty();
}

}  // namespace engine
