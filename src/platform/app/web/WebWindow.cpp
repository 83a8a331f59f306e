// The browser's window: the page's canvas with a WebGL2 context, turning the page's touch, mouse,
// key and visibility events into engine input as the desktop window does. The canvas fills the
// page; its drawing buffer is its CSS size times the device pixel ratio, checked every frame so
// a resize or a rotation is followed at once. Pointer positions are in drawing-buffer pixels.
#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app/DomKeys.h"
#include "platform/app/Window.h"
#include "platform/app/web/WebGlue.h"
#include "platform/input/Input.h"
#include "platform/services/Services.h"

namespace engine {

struct Gamepads {};

namespace {

constexpr const char* kCanvas = "#canvas";

// The phone's motor, with the lengths the desktop's rumble gives each pattern.
class VibrationHaptics : public Haptics {
 public:
  void Play(Pattern pattern) override {
    static constexpr int kMilliseconds[] = {40, 80, 140, 250};
    engine_web_vibrate(kMilliseconds[static_cast<int>(pattern)]);
  }
  // A phone plays every request on its own motor; controllers have nothing to do with it.
  void PlayPattern(const Request& request) override { Play(request.pattern); }
};

}  // namespace

// What the page's events come to between two frames, and the state they need.
struct PageEvents {
  std::vector<InputEvent> events;  // since the last pump
  glm::ivec2 drawable{0};
  glm::vec2 cssToDrawable{1.0f};
  // The finger that steers, while one is on the screen.
  long fingerId = 0;
  bool fingerDown = false;
  bool mouseDown = false;
  glm::vec2 lastMouse{0.0f};
  bool hidden = false;
  bool cameBack = false;  // shown again since the last pump
  bool fullscreen = false;

  glm::vec2 ToDrawable(long x, long y) const { return glm::vec2(x, y) * cssToDrawable; }
  void FitCanvas();
  void OnTouch(int type, const EmscriptenTouchEvent& e);
  void OnMouse(int type, const EmscriptenMouseEvent& e);
  bool OnKey(int type, const EmscriptenKeyboardEvent& e);
};

// The drawing buffer follows the canvas's CSS size at the screen's real pixel density.
void PageEvents::FitCanvas() {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  const double ratio = emscripten_get_device_pixel_ratio();
  const glm::ivec2 want(std::max(1, static_cast<int>(std::lround(cssW * ratio))),
                        std::max(1, static_cast<int>(std::lround(cssH * ratio))));
  if (want != drawable) {
    emscripten_set_canvas_element_size(kCanvas, want.x, want.y);
    drawable = want;
  }
  cssToDrawable = glm::vec2(drawable) / glm::max(glm::vec2(cssW, cssH), glm::vec2(1.0f));
}

// Only the first finger on the screen steers; later ones are ignored until it lifts.
void PageEvents::OnTouch(int type, const EmscriptenTouchEvent& e) {
  for (int i = 0; i < e.numTouches; ++i) {
    const EmscriptenTouchPoint& t = e.touches[i];
    if (!t.isChanged) continue;
    const glm::vec2 at = ToDrawable(t.targetX, t.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (fingerDown) continue;
      fingerDown = true;
      fingerId = t.identifier;
      events.push_back(InputEvent::Pointer(InputEvent::Type::PointerDown, at));
    } else if (fingerDown && t.identifier == fingerId) {
      const bool lifted = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
      if (lifted) fingerDown = false;
      events.push_back(InputEvent::Pointer(lifted ? InputEvent::Type::PointerUp : InputEvent::Type::PointerMove, at));
    }
  }
}

// The left button only. A press that leaves the canvas ends there, as if released.
void PageEvents::OnMouse(int type, const EmscriptenMouseEvent& e) {
  const glm::vec2 at = ToDrawable(e.targetX, e.targetY);
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    lastMouse = at;
    events.push_back(InputEvent::Pointer(InputEvent::Type::PointerMove, at));
  } else if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e.button == 0 && !mouseDown) {
    mouseDown = true;
    events.push_back(InputEvent::Pointer(InputEvent::Type::PointerDown, at));
  } else if ((type == EMSCRIPTEN_EVENT_MOUSEUP && e.button == 0) || type == EMSCRIPTEN_EVENT_MOUSELEAVE) {
    if (!mouseDown) return;
    mouseDown = false;
    events.push_back(
        InputEvent::Pointer(InputEvent::Type::PointerUp, type == EMSCRIPTEN_EVENT_MOUSELEAVE ? lastMouse : at));
  }
}

// Keys the engine knows, without the repeats a held key sends. True when the page should not act
// on the key as well (arrows and space would scroll it, F1 open the browser's help).
bool PageEvents::OnKey(int type, const EmscriptenKeyboardEvent& e) {
  const int key = EngineKeyFromDom(e.key, e.code, static_cast<int>(e.location));
  if (key == 0) return false;
  if (!e.repeat)
    events.push_back(
        InputEvent::Key(type == EMSCRIPTEN_EVENT_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, key));
  return key == Key::Space || key == Key::F1 || (key >= Key::Up && key <= Key::Left);
}

namespace {

EM_BOOL TouchCallback(int type, const EmscriptenTouchEvent* e, void* impl) {
  static_cast<PageEvents*>(impl)->OnTouch(type, *e);
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL MouseCallback(int type, const EmscriptenMouseEvent* e, void* impl) {
  static_cast<PageEvents*>(impl)->OnMouse(type, *e);
  return EM_FALSE;
}

EM_BOOL KeyCallback(int type, const EmscriptenKeyboardEvent* e, void* impl) {
  return static_cast<PageEvents*>(impl)->OnKey(type, *e) ? EM_TRUE : EM_FALSE;
}

EM_BOOL VisibilityCallback(int, const EmscriptenVisibilityChangeEvent* e, void* impl) {
  auto* page = static_cast<PageEvents*>(impl);
  if (page->hidden && !e->hidden) page->cameBack = true;
  page->hidden = e->hidden;
  return EM_FALSE;
}

EM_BOOL FullscreenCallback(int, const EmscriptenFullscreenChangeEvent* e, void* impl) {
  static_cast<PageEvents*>(impl)->fullscreen = e->isFullscreen;
  return EM_FALSE;
}

void ListenTo(PageEvents* impl) {
  emscripten_set_touchstart_callback(kCanvas, impl, EM_TRUE, TouchCallback);
  emscripten_set_touchmove_callback(kCanvas, impl, EM_TRUE, TouchCallback);
  emscripten_set_touchend_callback(kCanvas, impl, EM_TRUE, TouchCallback);
  emscripten_set_touchcancel_callback(kCanvas, impl, EM_TRUE, TouchCallback);
  emscripten_set_mousedown_callback(kCanvas, impl, EM_TRUE, MouseCallback);
  emscripten_set_mousemove_callback(kCanvas, impl, EM_TRUE, MouseCallback);
  emscripten_set_mouseup_callback(kCanvas, impl, EM_TRUE, MouseCallback);
  emscripten_set_mouseleave_callback(kCanvas, impl, EM_TRUE, MouseCallback);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, impl, EM_TRUE, KeyCallback);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, impl, EM_TRUE, KeyCallback);
  emscripten_set_visibilitychange_callback(impl, EM_TRUE, VisibilityCallback);
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, impl, EM_TRUE, FullscreenCallback);
}

}  // namespace

struct Window::Impl : PageEvents {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
};

std::unique_ptr<Window> Window::Open(int, int, std::string& error, const std::string&) {
  engine_web_prepare_page();
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;  // an opaque canvas: the page behind it never shows through
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_TRUE;
  attrs.antialias = EM_FALSE;  // as the desktop's context: no multisampling
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
  if (context <= 0) {
    error = "this browser cannot draw the game: WebGL 2 is not available";
    return nullptr;
  }
  emscripten_webgl_make_context_current(context);
  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->context = context;
  w->impl_->FitCanvas();
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) w->impl_->hidden = visibility.hidden;
  ListenTo(w->impl_.get());
  w->vsync_ = true;  // the browser draws each frame at the display's refresh
  return w;
}

Window::~Window() {
  if (!impl_) return;
  emscripten_html5_remove_all_event_listeners();
  emscripten_webgl_destroy_context(impl_->context);
}

// The browser paces the frames (requestAnimationFrame): there is no swap interval to set.
void Window::SetVsync(bool) { vsync_ = true; }

glm::ivec2 Window::drawableSize() const { return impl_->drawable; }

glm::ivec2 Window::windowSize() const {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  return {static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

glm::ivec2 Window::position() const { return {0, 0}; }

std::string Window::glVersion() const {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(v ? v : "?") + " (" + (r ? r : "?") + ")";
}

// Granted only while the page handles a tap, click or key; the browser says no otherwise.
void Window::ToggleFullscreen() {
  if (impl_->fullscreen)
    emscripten_exit_fullscreen();
  else
    engine_web_request_fullscreen();
}

std::unique_ptr<Haptics> Window::CreateHaptics() const { return std::make_unique<VibrationHaptics>(); }

// A page is never closed from inside: the run goes on until the game is done or the tab goes.
bool Window::PumpEvents(Input& input) {
  impl_->FitCanvas();
  minimized_ = impl_->hidden;
  resumed_ = impl_->cameBack;
  impl_->cameBack = false;
  fullscreen_ = impl_->fullscreen;
  input.SetScreenSize(impl_->drawable.x, impl_->drawable.y);
  for (const InputEvent& e : impl_->events) input.Push(e);
  impl_->events.clear();
  return true;
}

// The browser shows the frame when the frame's callback returns.
void Window::Present() {}

}  // namespace engine
