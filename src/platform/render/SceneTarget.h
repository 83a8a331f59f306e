#pragma once
// The 3D pass's own target: when the scene draws below screen size (phones' drawables are large
// and the software rasteriser is slow), it draws into this offscreen target, which is then
// stretched over the screen. Used by the renderer only.
#include <glm/glm.hpp>
#include <string>

#include "platform/render/Gl.h"
#include "platform/render/GlUtil.h"
#include "platform/render/Shaders.h"

namespace engine {

// An offscreen colour and depth target the 3D pass draws into when it runs below screen size.
class SceneTarget {
 public:
  ~SceneTarget() {
    Release();
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
  }
  // Binds a target of `size` for drawing, (re)creating it when the size or filter changed.
  // `smooth` filters the stretch; a whole-number stretch reads the nearest pixel, which the
  // software rasteriser does at little more than the cost of a copy.
  bool Bind(glm::ivec2 size, bool smooth) {
    if (!program_ && !BuildStretch()) return false;  // the scene then draws at full size
    if (size != size_ || smooth != smooth_) Create(size, smooth);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return fbo_ != 0;
  }
  // Stretches the target over the default framebuffer of `screen` pixels.
  void Resolve(glm::ivec2 screen) const {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.x, screen.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
  }

 private:
  // Built on first use: most windows are narrow enough to draw the scene at full size.
  bool BuildStretch() {
    std::string error;
    program_ = gl::BuildProgram("scene stretch", shaders::kStretchVertex, shaders::kStretchFragment, error);
    gl::ReleaseCompiler();
    if (!program_) return false;
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uScene"), 0);
    const float rect[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof rect, rect, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    return true;
  }
  void Create(glm::ivec2 size, bool smooth) {
    Release();
    size_ = size;
    smooth_ = smooth;
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) Release();  // the scene then draws at full size
  }
  void Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
  }

  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  glm::ivec2 size_{0};
  bool smooth_ = false;
};

// The 3D pass's size for a drawable of `screen` pixels at `scale` (0: automatic); see the .cpp.
glm::ivec2 SceneSize(glm::ivec2 screen, float scale);
// Whether the stretch from `scene` to `screen` needs filtering (it is not a whole multiple).
bool NeedsSmoothing(glm::ivec2 scene, glm::ivec2 screen);

}  // namespace engine
