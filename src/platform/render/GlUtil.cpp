#include "platform/render/GlUtil.h"

#include <vector>

namespace engine::gl {

const char* VersionLine() {
#if defined(__EMSCRIPTEN__) || defined(__ANDROID__)
  return "#version 300 es\n";
#else
  return "#version 330 core\n";
#endif
}

namespace {

GLuint Compile(GLenum type, const char* body, const char* defines, const char* name, std::string& error) {
  const GLuint shader = glCreateShader(type);
  const char* parts[] = {VersionLine(), defines, body};
  glShaderSource(shader, 3, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1);
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    const char* defines) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, defines, name, error);
  if (!vs) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, defines, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1);
    glGetProgramInfoLog(program, length, nullptr, log.data());
    error = std::string(name) + " program: " + log.data();
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GLuint UploadTexture(GLuint existing, int width, int height, int channels, const void* pixels, bool linear) {
  GLuint tex = existing;
  if (!tex) glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (channels == 1)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, channels == 1 ? filter : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (channels != 1) glGenerateMipmap(GL_TEXTURE_2D);
  return tex;
}

}  // namespace engine::gl
