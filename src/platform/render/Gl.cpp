/*
 * Answers questions about the current OpenGL context through libepoxy, or with fixed replies in
 * the browser build.
 */
#include "platform/render/Gl.h"

namespace engine::gl {

#ifdef __EMSCRIPTEN__

int DesktopVersion() { return 0; }

bool HasExtension(const char*) { return false; }

#else

int DesktopVersion() { return epoxy_is_desktop_gl() ? epoxy_gl_version() : 0; }

bool HasExtension(const char* name) { return epoxy_has_gl_extension(name); }

#endif

}  // namespace engine::gl
