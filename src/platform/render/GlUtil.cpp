/*
 * Builds shader programs, keeping linked binaries on disk between runs, and uploads textures with
 * their mipmaps. A program is first looked up in the cache under a fingerprint of the driver and
 * its sources; if that yields nothing, it is compiled, linked and stored. Caching is optional
 * throughout: without a folder or driver support, or when a file operation fails, programs are
 * still compiled. The functions act on the current GL context, so one must be current before they
 * are called.
 */
#include "platform/render/GlUtil.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/io/FileAccess.h"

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
  // GLSL wants the version directive ahead of any other code, so it comes first and the bodies
  // must not carry their own.
  const char* parts[] = {VersionLine(), defines, body};
  glShaderSource(shader, 3, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra zeroed byte keeps the text terminated even if the driver reports a length of 0.
    std::vector<char> log(static_cast<size_t>(length) + 1);
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint CompileAndLink(const char* name, const char* vertexBody, const char* fragmentBody, const char* defines,
                      bool retrievable, std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, defines, name, error);
  if (!vs) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, defines, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  // The hint has to be set before linking to affect the binary that is fetched afterwards.
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked for deletion here; they go away together with the program.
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

// An empty path, the initial state, turns the cache off.
std::filesystem::path& CacheFolder() {
  static std::filesystem::path folder;
  return folder;
}

// WebGL has no program binaries (it reports no formats, and its contexts answer no desktop version),
// so the browser build always compiles.
bool BinariesAvailable() {
  // Program binaries are core from OpenGL 4.1 and an extension before that.
  if (DesktopVersion() < 41 && !HasExtension("GL_ARB_get_program_binary")) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  // A driver may support the calls and still offer no format to store.
  return formats > 0;
}

// FNV-1a over the pieces, each closed by a zero byte so that moving text between them changes it.
uint64_t Fingerprint(std::initializer_list<const char*> pieces) {
  uint64_t h = 14695981039346656037ull;
  for (const char* piece : pieces) {
    for (const char* c = piece ? piece : ""; *c; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
    // Folding in a zero byte is just this multiplication, as h ^ 0 is h.
    h *= 1099511628211ull;
  }
  return h;
}

std::filesystem::path CacheFile(const char* vertexBody, const char* fragmentBody, const char* defines) {
  const auto text = [](GLenum what) {
    const auto* s = reinterpret_cast<const char*>(glGetString(what));
    return s ? s : "";
  };
  char name[32];
  // The driver's strings are part of the name, so a changed driver looks for another file instead
  // of being handed a binary made by its predecessor.
  std::snprintf(name, sizeof name, "%016llx.bin",
                static_cast<unsigned long long>(Fingerprint({text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION),
                                                             VersionLine(), defines, vertexBody, fragmentBody})));
  return CacheFolder() / name;
}

// A file holds the binary's format, then the binary.
GLuint LoadCached(const std::filesystem::path& file) {
  const FileRead read = ReadRegularFile(file, kProgramCacheEntryCap);
  if (!read.text) {
    // Anything there but a readable file (a folder, a pipe, a device, a giant) is dropped, so the
    // program linked next takes its place.
    std::error_code ec;
    if (!read.missing) std::filesystem::remove(file, ec);
    return 0;
  }
  const std::string& data = *read.text;
  GLenum format = 0;
  // A file with nothing after the format counts as a miss.
  if (data.size() <= sizeof format) return 0;
  std::memcpy(&format, data.data(), sizeof format);
  const GLuint program = glCreateProgram();
  glProgramBinary(program, format, data.data() + sizeof format, static_cast<GLsizei>(data.size() - sizeof format));
  GLint ok = 0;
  // The driver may refuse a binary, which shows as a failed link; returning 0 then makes the
  // caller compile from source.
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  glDeleteProgram(program);
  while (glGetError() != GL_NO_ERROR) {
  }  // a refused binary leaves an error that later checks would take for theirs
  return 0;
}

// Written aside and renamed into place: programs started side by side never read half a file.
void StoreCached(GLuint program, const std::filesystem::path& file) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // No length means the driver has no binary to give, so nothing is written.
  if (length <= 0) return;
  GLenum format = 0;
  std::string data(sizeof format + static_cast<size_t>(length), '\0');
  glGetProgramBinary(program, length, nullptr, &format, data.data() + sizeof format);
  std::memcpy(data.data(), &format, sizeof format);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Being in the same folder puts the temporary file on the same file system, which the rename
  // needs in order to replace the target in one step.
  const TempFile temp = CreateTempBeside(file);
  if (temp.fd < 0) return;
  const bool written = WriteAll(temp.fd, data);
  ::close(temp.fd);
  if (written) std::filesystem::rename(temp.path, file, ec);
  // A failed write or rename leaves no temporary file behind; the program itself is unaffected.
  if (!written || ec) std::filesystem::remove(temp.path, ec);
}

}  // namespace

void SetProgramCacheFolder(std::filesystem::path folder) { CacheFolder() = std::move(folder); }

// Returns 0 with `error` filled if compiling or linking fails. Trouble with the cache is not
// reported, since the program is usable without it.
GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    const char* defines) {
  const bool cached = !CacheFolder().empty() && BinariesAvailable();
  const std::filesystem::path file = cached ? CacheFile(vertexBody, fragmentBody, defines) : std::filesystem::path();
  if (cached)
    if (const GLuint program = LoadCached(file)) return program;
  // The binary is requested as retrievable only when it is going to be stored.
  const GLuint program = CompileAndLink(name, vertexBody, fragmentBody, defines, cached, error);
  if (program && cached) StoreCached(program, file);
  return program;
}

void ReleaseCompiler() {
  // The entry point exists only from OpenGL 4.1 or with this extension. Releasing is a hint, and
  // programs can still be compiled later.
  if (DesktopVersion() >= 41 || HasExtension("GL_ARB_ES2_compatibility")) glReleaseShaderCompiler();
}

namespace {

// The next smaller mipmap level of RGBA8 pixels: each texel the average of (up to) 2×2 below it.
std::vector<uint8_t> HalfSize(const uint8_t* src, int width, int height, int& outWidth, int& outHeight) {
  // Sizes halve rounding down but never drop below 1, so 5x1 becomes 2x1.
  outWidth = std::max(width / 2, 1);
  outHeight = std::max(height / 2, 1);
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight * 4);
  for (int y = 0; y < outHeight; ++y)
    for (int x = 0; x < outWidth; ++x) {
      // For a side of one texel both samples clamp to that texel, so the average still divides by
      // four.
      const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return src[(static_cast<size_t>(py) * width + px) * 4 + c]; };
        const int sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
        // Adding 2 rounds to nearest: a sum of 3 gives 1 instead of 0, which keeps small levels
        // from darkening step by step.
        out[(static_cast<size_t>(y) * outWidth + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  return out;
}

// Uploads every mipmap level, made on the CPU: glGenerateMipmap on a software rasteriser
// builds and runs a shader pipeline per level, which costs more at start-up than the pixels.
void UploadMipmaps(int width, int height, const uint8_t* pixels) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  std::vector<uint8_t> level;
  // Runs down to 1x1, since mipmap filtering needs the complete chain: 8x2 is followed by 4x1, 2x1
  // and 1x1.
  for (int l = 1; width > 1 || height > 1; ++l) {
    int w = 0, h = 0;
    // The new level is built in its own buffer before it replaces the one being read.
    level = HalfSize(l == 1 ? pixels : level.data(), width, height, w, h);
    glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    width = w, height = h;
  }
}

}  // namespace

// A zero `existing` creates a texture, otherwise that one's contents are replaced; either way it
// is left bound. Any channel count other than 1 is read as four bytes per pixel, and those pixels
// must not be null because the smaller levels are computed from them.
GLuint UploadTexture(GLuint existing, int width, int height, int channels, const void* pixels, bool linear) {
  GLuint tex = existing;
  if (!tex) glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Rows are tightly packed; with the default alignment of 4, a one-channel image whose width is
  // not a multiple of 4 would be read skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (channels == 1)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  else
    UploadMipmaps(width, height, static_cast<const uint8_t*>(pixels));
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  // One-channel textures have a single level, so a mipmap filter would leave them incomplete. For
  // the others `linear` affects magnification only.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, channels == 1 ? filter : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return tex;
}

}  // namespace engine::gl
