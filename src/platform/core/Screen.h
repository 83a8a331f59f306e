#pragma once
// The size in pixels of the screen a frame is drawn to; pointer positions are in these pixels.
// The window sets it (so do a run's chosen size and a replayed resize, through the input); the
// cameras, the canvas and the drag read it. The frame loop lends its screen to the modules
// through Current<Screen>.
#include <algorithm>
#include <glm/vec2.hpp>

namespace engine {

class Screen {
 public:
  // What a run without a window draws to: a phone held upright.
  static constexpr glm::ivec2 kHeadless{540, 960};

  glm::ivec2 size() const { return size_; }
  // Never smaller than one pixel a side: sizes are divided by.
  void SetSize(int width, int height) { size_ = {std::max(1, width), std::max(1, height)}; }

 private:
  glm::ivec2 size_ = kHeadless;
};

}  // namespace engine
