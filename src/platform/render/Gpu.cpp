/*
 * Keeps GL textures in step with the CPU images and the font atlas behind them, and gathers quads
 * in memory so that many go out in few draw calls. A QuadBatch needs one successful Init, then
 * Begin, the adds and Flush for each batch. Adding touches only CPU vectors and groups
 * neighbouring quads into runs; Flush uploads the vertices and draws the runs in the order they
 * were added. The destructors, Init, Flush and the texture methods call GL, so they need a current
 * context.
 */
#include "platform/render/Gpu.h"

#include <cstddef>
#include <string>

#include "platform/render/Font.h"
#include "platform/render/GlUtil.h"
#include "platform/render/Shaders.h"

namespace engine {

TextureCache::~TextureCache() {
  for (auto& [key, e] : entries_) glDeleteTextures(1, &e.texture);
  if (atlas_) glDeleteTextures(1, &atlas_);
}

// Returns 0 for a missing or empty image. Entries are keyed by address but hold the image weakly,
// so the cache does not keep it alive.
GLuint TextureCache::Get(const std::shared_ptr<const Image>& image) {
  if (!image || image->width <= 0 || image->height <= 0) return 0;
  auto it = entries_.find(image.get());
  // The address may have been reused by a new image once the old one died.
  if (it != entries_.end() && it->second.image.lock() == image) return it->second.texture;
  Entry e;
  e.image = image;
  // A stale entry passes its texture on for reuse, because overwriting the entry below would lose
  // the only record of it.
  e.texture = gl::UploadTexture(it != entries_.end() ? it->second.texture : 0, image->width, image->height, 4,
                                image->rgba.data());
  entries_[image.get()] = e;
  return e.texture;
}

GLuint TextureCache::FontAtlas(Font& font) {
  // The generation recorded at the last upload tells whether the font's atlas has changed since.
  if (!atlas_ || atlasGeneration_ != font.generation()) {
    atlas_ = gl::UploadTexture(atlas_, Font::kAtlasSize, Font::kAtlasSize, 1, font.atlas().data());
    atlasGeneration_ = font.generation();
  }
  return atlas_;
}

void TextureCache::Collect() {
  // erase returns the next valid iterator, so only the other branch advances.
  for (auto it = entries_.begin(); it != entries_.end();)
    if (it->second.image.expired()) {
      glDeleteTextures(1, &it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
}

QuadBatch::~QuadBatch() {
  for (GLuint p : programs_)
    if (p) glDeleteProgram(p);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool QuadBatch::Init(std::string& error) {
  for (int mode = 0; mode < kModes; ++mode) {
    // The modes share one pair of sources and differ by this define, so the shader's MODE numbers
    // must match the QuadMode values.
    const std::string define = "#define MODE " + std::to_string(mode) + "\n";
    const GLuint p = gl::BuildProgram("quad", shaders::kQuadVertex, shaders::kQuadFragment, error, define.c_str());
    // Programs built before the failing one stay in programs_ for the destructor to delete.
    if (!p) return false;
    programs_[mode] = p;
    uMatrix_[mode] = glGetUniformLocation(p, "uMatrix");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  auto attrib = [&](GLuint loc, GLint n, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  };
  attrib(0, 3, offsetof(Vertex, pos));
  attrib(1, 2, offsetof(Vertex, uv));
  attrib(2, 4, offsetof(Vertex, color));
  attrib(3, 4, offsetof(Vertex, color2));
  attrib(4, 2, offsetof(Vertex, local));
  attrib(5, 4, offsetof(Vertex, rect));
  // A vertex array records its element buffer, so this bind has to come while vao_ is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  EnsureIndices(1024);
  glBindVertexArray(0);
  return true;
}

// Grows the shared index pattern and never shrinks it. It binds ibo_, which changes whichever
// vertex array is bound, so callers bind vao_ first.
void QuadBatch::EnsureIndices(int quads) {
  if (quads <= indexQuads_) return;
  // Doubling keeps regrowth rare: with room for 1024 quads, a request for 5000 tries 2048 and 4096
  // and settles on 8192.
  int n = std::max(indexQuads_ * 2, 1024);
  while (n < quads) n *= 2;
  std::vector<uint32_t> idx;
  idx.reserve(static_cast<size_t>(n) * 6);
  for (uint32_t q = 0; q < static_cast<uint32_t>(n); ++q) {
    // Two triangles share the diagonal from corner 0 to corner 2; quad 2 gives 8, 9, 10 and 8, 10,
    // 11.
    const uint32_t b = q * 4;
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  indexQuads_ = n;
}

void QuadBatch::Begin(const glm::mat4& matrix) {
  matrix_ = matrix;
  vertices_.clear();
  runs_.clear();
}

void QuadBatch::Add(GLuint texture, const glm::vec3 (&corners)[4], glm::vec2 uv0, glm::vec2 uv1,
                    const QuadStyle& style) {
  // In one mode, quads with textures 0, A, 0, B make two runs: the first adopts A and takes the
  // third quad too, then B opens the second.
  const int quad = static_cast<int>(vertices_.size() / 4);
  // A run shares one shader (the mode) and one texture; untextured quads fit any texture.
  if (runs_.empty() || runs_.back().mode != style.mode ||
      (texture && runs_.back().texture && runs_.back().texture != texture))
    runs_.push_back({texture, style.mode, quad});
  else if (texture && !runs_.back().texture)
    runs_.back().texture = texture;
  const glm::vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
  const glm::vec2 h = style.halfSize;
  // Corner positions relative to the quad's centre, in the same order as the corners and uvs.
  const glm::vec2 locals[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  const glm::vec4 rect(h, style.radius, style.outline);
  for (int i = 0; i < 4; ++i) vertices_.push_back({corners[i], uvs[i], style.color, style.color2, locals[i], rect});
}

void QuadBatch::AddRect(GLuint texture, glm::vec2 min, glm::vec2 max, glm::vec2 uv0, glm::vec2 uv1,
                        const QuadStyle& style) {
  const glm::vec3 corners[4] = {{min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}};
  Add(texture, corners, uv0, uv1, style);
}

int QuadBatch::Flush() {
  if (vertices_.empty()) return 0;
  const int quads = static_cast<int>(vertices_.size() / 4);
  glBindVertexArray(vao_);
  EnsureIndices(quads);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  int calls = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const int first = runs_[r].firstQuad;
    // A run stores only its start, so it ends where the next begins, and the last one ends at the
    // quad total.
    const int end = r + 1 < runs_.size() ? runs_[r + 1].firstQuad : quads;
    const int mode = static_cast<int>(runs_[r].mode);
    // The matrix is a uniform of each program, so it is sent again whenever the mode changes.
    if (r == 0 || runs_[r - 1].mode != runs_[r].mode) {
      glUseProgram(programs_[mode]);
      glUniformMatrix4fv(uMatrix_[mode], 1, GL_FALSE, &matrix_[0][0]);
    }
    glBindTexture(GL_TEXTURE_2D, runs_[r].texture);
    // The offset is in bytes: a run starting at quad 3 skips 3 * 6 * 4 = 72.
    glDrawElements(GL_TRIANGLES, (end - first) * 6, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<size_t>(first) * 6 * sizeof(uint32_t)));
    ++calls;
  }
  glBindVertexArray(0);
  vertices_.clear();
  runs_.clear();
  return calls;
}

}  // namespace engine
