#pragma once
// Small OpenGL helpers for the renderer: shader programs from sources in the GLSL ES 3.00 subset
// (desktop builds swap only the version line), and buffer/texture wrappers.
#include <filesystem>
#include <string>

#include "platform/render/Gl.h"

namespace engine::gl {

// "#version 330 core" on desktop, "#version 300 es" for phone/browser builds.
const char* VersionLine();

// Compiles and links; 0 with `error` set (naming `name`) on failure.
// `defines` (lines such as "#define TEXTURED\n") go right after the version line.
// With a program cache folder set, a program built before is loaded from it instead.
GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    const char* defines = "");

// Where BuildProgram keeps linked programs between runs (empty, the default: nowhere), for a
// driver that hands out program binaries. Loading one skips the driver's compiler, whose first
// use alone costs the software rasterisers milliseconds and megabytes. Entries are keyed by the
// sources and the driver; one the driver refuses (another version, a damaged file) is rebuilt
// and written again.
void SetProgramCacheFolder(std::filesystem::path folder);

// Frees the shader compiler's working memory (megabytes of built-in functions) once the programs
// are built; a later build brings it back.
void ReleaseCompiler();

// Uploads RGBA8 (or single-channel R8 when channels == 1) pixels into a new or existing texture.
GLuint UploadTexture(GLuint existing, int width, int height, int channels, const void* pixels, bool linear = true);

}  // namespace engine::gl
