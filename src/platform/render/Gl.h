#pragma once
// The OpenGL API for every target: libepoxy's loader on the desktop (OpenGL 3.3 core), the
// browser's WebGL2 through <GLES3/gl3.h> in the web build. Engine code includes this header, never
// a GL header of its own, and asks the context about itself only through the functions below.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::gl {

// The current context's desktop OpenGL version as major × 10 + minor (33 for 3.3); 0 for an
// OpenGL ES or WebGL context, whose numbers count another API's versions.
int DesktopVersion();

// Whether the current context offers the named extension ("GL_ARB_get_program_binary"). WebGL2
// offers none of the desktop extensions the renderer asks about.
bool HasExtension(const char* name);

}  // namespace engine::gl
