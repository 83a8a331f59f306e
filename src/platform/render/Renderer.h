#pragma once
// The forward renderer: sky gradient, opaque meshes (instanced), water, then sprites, 3D text
// labels and particles sorted back to front, then the UI canvas and the debug overlay on top.
// One directional light, ambient light and distance fog; lit, unlit and water materials.
#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace engine {

class Scene;
struct Image;

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;         // mesh instances drawn
  int culled = 0;            // mesh instances outside the view
  int quads = 0;             // sprite, text, particle and UI quads
  double cpuMs = 0.0;        // time spent in Render
  glm::ivec2 sceneSize{0};   // pixels the 3D pass drew
  glm::ivec2 screenSize{0};  // and the drawable's
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current OpenGL 3.3 context; false with `error` set when shaders do not build.
  bool Init(std::string& error);
  // Draws the scene into the current framebuffer of `size` pixels.
  void Render(Scene& scene, glm::ivec2 size);
  int drawCalls() const;
  const RenderStats& stats() const;

  // The 3D pass's size against the drawable's: 1 draws the scene at full size, less draws it
  // into a smaller target that is stretched over the screen (the UI stays at full size, so text
  // stays crisp). 0, the default, picks it per frame: drawables wider than kAutoSceneWidth get
  // the scene at a whole fraction of their size, as software rasterisers and phone GPUs are
  // bound by the pixels they fill.
  static constexpr int kAutoSceneWidth = 720;
  void SetRenderScale(float scale);
  // The scale the last frame was drawn at.
  float renderScale() const;

  // Text drawn in the top-left corner over everything (the F1 overlay); empty hides it.
  void SetOverlayText(std::string text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the current framebuffer (rows top to bottom).
bool ReadFramebuffer(glm::ivec2 size, Image& out);
// Saves the current framebuffer as a PNG (call after Render, before presenting); false, with the
// reason in `why`, unless all of it was saved.
bool SaveScreenshot(const std::string& path, glm::ivec2 size, std::string* why = nullptr);

}  // namespace engine
