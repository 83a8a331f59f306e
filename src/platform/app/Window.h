#pragma once
// The game's window, turning the platform's events into engine input. Pointer positions are given
// in drawable pixels, the pixels the renderer draws. Two implementations:
// - the desktop's (Window.cpp): SDL2 with an OpenGL 3.3 core context; portrait by default,
//   resizable, high-DPI aware; F11 toggles fullscreen, Esc (or closing it) ends the run;
// - the browser's (web/WebWindow.cpp): the page's canvas with a WebGL2 context, full page at the
//   screen's pixel density; the page is never closed from inside.
#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace engine {

class Input;
class Haptics;
struct Gamepads;

class Window {
 public:
  // Opens a window with a current GL context; null with `error` set (one clear line) when
  // there is no display or no OpenGL 3.3.
  static std::unique_ptr<Window> Open(int width, int height, std::string& error, const std::string& title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds this frame's events to `input` (and keeps its screen size current); false once the
  // window should close.
  bool PumpEvents(Input& input);
  // Shows the frame; without vsync, sleeps to hold the target frame rate set below.
  void Present();
  // Frames per second to hold when vsync is missing or not blocking (0: as fast as possible).
  void SetTargetFrameRate(int fps) { targetFps_ = fps; }
  void SetVsync(bool on);
  bool vsync() const { return vsync_; }

  glm::ivec2 drawableSize() const;
  glm::ivec2 windowSize() const;
  // Top-left corner on the desktop, in window units (where real pointer events must aim).
  glm::ivec2 position() const;
  bool minimized() const { return minimized_; }
  // True for the one pump after the window came back from hiding with its frames stopped (a
  // browser's hidden page runs none): the time it was away is no game time.
  bool resumed() const { return resumed_; }
  void ToggleFullscreen();
  bool fullscreen() const { return fullscreen_; }

  // Gamepad rumble as the haptics service; it stays safe to call after the window is gone.
  std::unique_ptr<Haptics> CreateHaptics() const;

  // The GL version string of the context, for logs and the debug overlay.
  std::string glVersion() const;

 private:
  Window() = default;
  void HandleWindowEvent(const void* event);
  bool HandleOwnEvent(const void* event);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Gamepads> pads_;
  bool vsync_ = false;
  bool minimized_ = false;
  bool resumed_ = false;
  bool fullscreen_ = false;
  int targetFps_ = 60;
  double lastPresent_ = 0.0;
};

// SDL key code to the engine's key code (ASCII for printable keys; 0 for keys the game has no
// name for).
int EngineKeyFromSdl(int sdlKey);

}  // namespace engine
