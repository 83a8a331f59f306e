#pragma once
// GPU-side helpers the renderer's passes share: textures made from CPU images (and the font
// atlas), and a batcher for textured/coloured quads in world or screen space.
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/Gl.h"
#include "platform/render/Image.h"

namespace engine {

class Font;

class TextureCache {
 public:
  ~TextureCache();
  GLuint Get(const std::shared_ptr<const Image>& image);
  // The font's distance-field atlas, re-uploaded when glyphs were added.
  GLuint FontAtlas(Font& font);
  // Drops textures whose images are gone.
  void Collect();

 private:
  struct Entry {
    std::weak_ptr<const Image> image;
    GLuint texture = 0;
  };
  std::unordered_map<const Image*, Entry> entries_;
  GLuint atlas_ = 0;
  uint64_t atlasGeneration_ = 0;
};

enum class QuadMode { Colour = 0, Texture = 1, Text = 2, Dot = 3 };

struct QuadStyle {
  QuadMode mode = QuadMode::Colour;
  glm::vec4 color{1.0f};
  glm::vec4 color2{0.0f};    // text outline colour
  glm::vec2 halfSize{0.0f};  // rounded corners: the rectangle's half size and radius, pixels
  float radius = 0.0f;
  float outline = 0.0f;  // text outline width in distance-field units
};

class QuadBatch {
 public:
  ~QuadBatch();
  bool Init(std::string& error);
  void Begin(const glm::mat4& matrix);
  // corners: top-left, top-right, bottom-right, bottom-left; uv0 is the top-left uv.
  void Add(GLuint texture, const glm::vec3 (&corners)[4], glm::vec2 uv0, glm::vec2 uv1, const QuadStyle& style);
  // A screen rectangle (pixels, y down) with z = 0.
  void AddRect(GLuint texture, glm::vec2 min, glm::vec2 max, glm::vec2 uv0, glm::vec2 uv1, const QuadStyle& style);
  // Draws what was added since Begin; returns the draw calls it took.
  int Flush();
  int quadCount() const { return static_cast<int>(vertices_.size() / 4); }

 private:
  struct Vertex {
    glm::vec3 pos;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec4 color2;
    glm::vec2 local;
    glm::vec4 rect;
  };
  struct Run {
    GLuint texture;
    QuadMode mode;
    int firstQuad;
  };
  void EnsureIndices(int quads);

  static constexpr int kModes = 4;
  GLuint programs_[kModes] = {0, 0, 0, 0};
  GLint uMatrix_[kModes] = {-1, -1, -1, -1};
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  int indexQuads_ = 0;
  glm::mat4 matrix_{1.0f};
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
};

}  // namespace engine
