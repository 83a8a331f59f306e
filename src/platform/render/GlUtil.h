#pragma once
// Small OpenGL helpers for the renderer: shader programs from sources in the GLSL ES 3.00 subset
// (desktop builds swap only the version line), and buffer/texture wrappers.
#include <epoxy/gl.h>

#include <string>

namespace engine::gl {

// "#version 330 core" on desktop, "#version 300 es" for phone/browser builds.
const char* VersionLine();

// Compiles and links; 0 with `error` set (naming `name`) on failure.
// `defines` (lines such as "#define TEXTURED\n") go right after the version line.
GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    const char* defines = "");

// Uploads RGBA8 (or single-channel R8 when channels == 1) pixels into a new or existing texture.
GLuint UploadTexture(GLuint existing, int width, int height, int channels, const void* pixels, bool linear = true);

}  // namespace engine::gl
