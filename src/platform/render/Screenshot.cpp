// Reading the drawn frame back, for screenshots and the window tests.
#include <algorithm>
#include <vector>

#include "platform/render/Gl.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"

namespace engine {

bool ReadFramebuffer(glm::ivec2 size, Image& out) {
  if (size.x <= 0 || size.y <= 0) return false;
  out.width = size.x;
  out.height = size.y;
  out.rgba.assign(static_cast<size_t>(size.x) * size.y * 4, 0);
  std::vector<uint8_t> raw(out.rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (glGetError() != GL_NO_ERROR) return false;
  const size_t row = static_cast<size_t>(size.x) * 4;
  for (int y = 0; y < size.y; ++y)
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>((size.y - 1 - y) * row), row,
                out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row));
  // The window's alpha channel means nothing on screen; keep saved images opaque.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

bool SaveScreenshot(const std::string& path, glm::ivec2 size, std::string* why) {
  Image img;
  if (!ReadFramebuffer(size, img)) {
    if (why) *why = "the frame cannot be read back from the graphics driver";
    return false;
  }
  return WritePng(path, img, why);
}

}  // namespace engine
