#include "platform/app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/Input.h"
#include "platform/render/Gl.h"
#include "platform/services/Services.h"

namespace engine {

// Open game controllers, shared with the haptics service so rumble outlives nothing it needs.
struct Gamepads {
  std::vector<SDL_GameController*> open;
  bool alive = true;
  void Close() {
    for (auto* c : open) SDL_GameControllerClose(c);
    open.clear();
    alive = false;
  }
};

namespace {

constexpr float kStickDeadZone = 0.15f;

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class GamepadHaptics : public Haptics {
 public:
  explicit GamepadHaptics(std::shared_ptr<Gamepads> pads) : pads_(std::move(pads)) {}
  void Play(Pattern pattern) override {
    if (!pads_->alive) return;
    struct Rumble {
      float low, high;
      Uint32 ms;
    };
    static constexpr Rumble kPatterns[] = {{0.2f, 0.35f, 40}, {0.45f, 0.55f, 80}, {0.9f, 1.0f, 140}, {0.5f, 0.7f, 250}};
    const Rumble& r = kPatterns[static_cast<int>(pattern)];
    for (auto* pad : pads_->open)
      SDL_GameControllerRumble(pad, static_cast<Uint16>(r.low * 0xFFFF), static_cast<Uint16>(r.high * 0xFFFF), r.ms);
  }

 private:
  std::shared_ptr<Gamepads> pads_;
};

float StickValue(Sint16 raw) {
  const float v = std::clamp(raw / 32767.0f, -1.0f, 1.0f);
  if (std::abs(v) < kStickDeadZone) return 0.0f;
  return (v - std::copysign(kStickDeadZone, v)) / (1.0f - kStickDeadZone);
}

// The finger that steers, while one is on the screen.
struct FirstFinger {
  SDL_FingerID id = 0;
  bool down = false;
};

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  FirstFinger steeringFinger;
  ~Impl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  }
};

int EngineKeyFromSdl(int k) {
  switch (k) {
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_RSHIFT:
      return 303;
    case SDLK_LSHIFT:
      return 304;
    case SDLK_RCTRL:
      return 305;
    case SDLK_LCTRL:
      return 306;
    case SDLK_RALT:
      return 307;
    case SDLK_LALT:
      return 308;
    default:
      break;
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) return Key::F1 + (k - SDLK_F1);
  if (k > 0 && k < 128) return k;  // SDL's codes for printable keys are ASCII (letters lower case)
  return 0;
}

namespace {
// The display the environment names ("DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"), or "".
std::string DisplayNamed() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return std::string(name) + "=" + value;
  return "";
}
}  // namespace

std::unique_ptr<Window> Window::Open(int width, int height, std::string& error, const std::string& title) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers come as finger events only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  const std::string display = DisplayNamed();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (display.empty() && !(asked && *asked)) {
    error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless";
    return nullptr;
  }
  // Only the display the environment names is tried: a Wayland probe with none set prints its
  // own complaint, and a display that cannot be reached must not fall back to drawing nowhere.
  if (!(asked && *asked)) SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = asked && *asked ? std::string("cannot open a window (") + SDL_GetError() + ")"
                            : "cannot open the display " + display + " (" + SDL_GetError() + ")";
    error += "; run with --headless to play without one";
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->pads_ = std::make_shared<Gamepads>();
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no gamepads is fine
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  w->impl_->window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!w->impl_->window) {
    error = std::string("cannot open a window (") + SDL_GetError() + "); run with --headless to play without one";
    return nullptr;
  }
  w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
  if (!w->impl_->context) {
    error = std::string("OpenGL 3.3 core is not available (") + SDL_GetError() + "); run with --headless";
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->impl_->window, w->impl_->context);
  if (gl::DesktopVersion() < 33) {
    error = "OpenGL 3.3 core is not available (got " + w->glVersion() + "); run with --headless";
    return nullptr;
  }
  w->SetVsync(true);
  w->lastPresent_ = NowSeconds();
  return w;
}

Window::~Window() {
  if (pads_) pads_->Close();
}

void Window::SetVsync(bool on) { vsync_ = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 && on; }

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return {w, h};
}

glm::ivec2 Window::windowSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return {w, h};
}

glm::ivec2 Window::position() const {
  int x = 0, y = 0;
  SDL_GetWindowPosition(impl_->window, &x, &y);
  return {x, y};
}

std::string Window::glVersion() const {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(v ? v : "?") + " (" + (r ? r : "?") + ")";
}

void Window::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(impl_->window, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::unique_ptr<Haptics> Window::CreateHaptics() const { return std::make_unique<GamepadHaptics>(pads_); }

void Window::HandleWindowEvent(const void* event) {
  const auto& e = *static_cast<const SDL_WindowEvent*>(event);
  if (e.event == SDL_WINDOWEVENT_MINIMIZED || e.event == SDL_WINDOWEVENT_HIDDEN) minimized_ = true;
  if (e.event == SDL_WINDOWEVENT_RESTORED || e.event == SDL_WINDOWEVENT_SHOWN || e.event == SDL_WINDOWEVENT_MAXIMIZED ||
      e.event == SDL_WINDOWEVENT_EXPOSED)
    minimized_ = false;
}

namespace {

// Translators from SDL's events to the engine's, one per event family: each gives the event the
// game sees, or nothing when it should see none.
using Translated = std::optional<InputEvent>;

// The left button only; clicks SDL makes up from touches come through FromFinger instead.
// `scale` turns window units into drawable pixels (high-DPI screens).
Translated FromMouse(const SDL_Event& e, glm::vec2 scale) {
  if (e.type == SDL_MOUSEMOTION) {
    if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
    return InputEvent::Pointer(InputEvent::Type::PointerMove, glm::vec2(e.motion.x, e.motion.y) * scale);
  }
  if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
  const auto type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
  return InputEvent::Pointer(type, glm::vec2(e.button.x, e.button.y) * scale);
}

// Only the first finger on the screen steers; later ones are ignored until it lifts.
Translated FromFinger(const SDL_TouchFingerEvent& f, FirstFinger& first, glm::ivec2 drawable) {
  if (f.type == SDL_FINGERDOWN) {
    if (first.down) return std::nullopt;
    first = {f.fingerId, true};
  } else if (!first.down || f.fingerId != first.id) {
    return std::nullopt;
  }
  if (f.type == SDL_FINGERUP) first.down = false;
  const auto type = f.type == SDL_FINGERDOWN ? InputEvent::Type::PointerDown
                    : f.type == SDL_FINGERUP ? InputEvent::Type::PointerUp
                                             : InputEvent::Type::PointerMove;
  return InputEvent::Pointer(type, glm::vec2(f.x, f.y) * glm::vec2(drawable));
}

// Keys the engine knows, without the repeats a held key sends.
Translated FromKey(const SDL_KeyboardEvent& k) {
  const int key = EngineKeyFromSdl(k.keysym.sym);
  if (key == 0 || k.repeat) return std::nullopt;
  return InputEvent::Key(k.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, key);
}

// The left stick, as the keyboard's axes.
Translated FromStick(const SDL_ControllerAxisEvent& a) {
  InputEvent out;
  out.type = InputEvent::Type::Axis;
  if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    out.axis = "Horizontal";
    out.value = StickValue(a.value);
  } else if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) {
    out.axis = "Vertical";
    out.value = -StickValue(a.value);  // stick up is positive, as on the keyboard
  } else {
    return std::nullopt;
  }
  return out;
}

// The south button jumps, like the space bar.
Translated FromPadButton(const SDL_ControllerButtonEvent& b) {
  if (b.button != SDL_CONTROLLER_BUTTON_A) return std::nullopt;
  return InputEvent::Key(b.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                         Key::Space);
}

// Opens controllers as they are plugged in and closes them as they go.
void TrackPads(const SDL_ControllerDeviceEvent& d, Gamepads& pads) {
  if (d.type == SDL_CONTROLLERDEVICEADDED) {
    if (SDL_GameController* pad = SDL_GameControllerOpen(d.which)) pads.open.push_back(pad);
    return;
  }
  auto& open = pads.open;
  for (size_t i = 0; i < open.size(); ++i)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open[i])) == d.which) {
      SDL_GameControllerClose(open[i]);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

}  // namespace

// Events for the window itself: closing, showing and hiding, and its own keys (Escape closes,
// F11 toggles full screen). False once the window is to close.
bool Window::HandleOwnEvent(const void* event) {
  const auto& e = *static_cast<const SDL_Event*>(event);
  if (e.type == SDL_QUIT) return false;
  if (e.type == SDL_WINDOWEVENT) HandleWindowEvent(&e.window);
  if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) TrackPads(e.cdevice, *pads_);
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    const int key = EngineKeyFromSdl(e.key.keysym.sym);
    if (key == Key::F11) ToggleFullscreen();
    if (key == Key::Escape) return false;
  }
  return true;
}

bool Window::PumpEvents(Input& input) {
  // Minimised: nothing is drawn or presented, so wait for events instead of spinning.
  if (minimized_) SDL_WaitEventTimeout(nullptr, 50);
  const glm::ivec2 drawable = drawableSize();
  const glm::vec2 mouseScale = glm::vec2(drawable) / glm::max(glm::vec2(windowSize()), glm::vec2(1.0f));
  input.SetScreenSize(drawable.x, drawable.y);
  bool keepOpen = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (!HandleOwnEvent(&e)) keepOpen = false;
    Translated out;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        out = FromMouse(e, mouseScale);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        out = FromFinger(e.tfinger, impl_->steeringFinger, drawable);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out = FromKey(e.key);
        break;
      case SDL_CONTROLLERAXISMOTION:
        out = FromStick(e.caxis);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        out = FromPadButton(e.cbutton);
        break;
      default:
        break;
    }
    if (out) input.Push(*out);
  }
  return keepOpen;
}

void Window::Present() {
  SDL_GL_SwapWindow(impl_->window);
  // Pace the loop when vsync is missing or does not block (virtual displays report it but
  // return at once).
  if (targetFps_ > 0) {
    const double frame = 1.0 / targetFps_;
    const double due = lastPresent_ + frame;
    const double now = NowSeconds();
    if (now < due) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    lastPresent_ = std::max(due, NowSeconds() - frame);
  }
}

}  // namespace engine
