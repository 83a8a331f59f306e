#include "platform/app/WindowRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "platform/app/App.h"
#include "platform/app/Window.h"
#include "platform/audio/OpenAlOutput.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Font.h"
#include "platform/render/GlUtil.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Services.h"

namespace engine {

namespace {

using Clock = WindowedRun::Clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// With <NAME>_LOAD_TIMES set (as for the engine's own steps), the window's start and its first
// frame tell on stderr what they took.
bool StartTimesWanted() { return std::getenv(ProgramEnvVar("LOAD_TIMES").c_str()) != nullptr; }

// Linked shader programs kept between runs: $XDG_CACHE_HOME/<name>/programs, else under
// ~/.cache; nowhere when neither is known.
std::filesystem::path ProgramCacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / ProgramName() / "programs";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / ProgramName() / "programs";
  return {};
}

std::string OverlayText(const Renderer& renderer, double frameMs, double drawMs) {
  const RenderStats& s = renderer.stats();
  char text[256];
  std::snprintf(text, sizeof text, "%.0f fps  frame %.2f ms\ndraw %.2f ms  calls %d  instances %d",
                frameMs > 0 ? 1000.0 / frameMs : 0.0, frameMs, drawMs, s.drawCalls, s.instances);
  return text;
}

}  // namespace

WindowedRun::WindowedRun(Engine& engine, const AppOptions& options, std::unique_ptr<Window> window,
                         std::unique_ptr<Renderer> renderer, std::function<bool()> done,
                         std::function<float(float)> frameTime, bool timed, Clock::time_point begin)
    : engine_(engine),
      options_(options),
      window_(std::move(window)),
      renderer_(std::move(renderer)),
      done_(std::move(done)),
      frameTime_(std::move(frameTime)),
      timed_(timed),
      begin_(begin),
      lastFrame_(Clock::now()) {
  engine_.onRender = [this] { Render(); };
}

WindowedRun::~WindowedRun() { engine_.onRender = nullptr; }

bool WindowedRun::Frame() {
  if (done_() || stopAfterShot_) return false;
  if (!window_->PumpEvents(engine_.input())) return false;
  const auto now = Clock::now();
  // Real frame time, held to a sane range so a stall does not fling the bodies.
  float dt = std::chrono::duration<float>(now - lastFrame_).count();
  if (window_->resumed()) dt = 1.0f / 60.0f;  // no frames ran while it was away
  lastFrame_ = now;
  dt = frameTime_(std::clamp(dt, 1.0f / 240.0f, 0.1f));
  frameMs_ = dt * 1000.0;
  Audio& audio = engine_.services().audio();
  audio.SetPaused(window_->minimized());  // hidden or minimised: nobody is listening either
  audio.Advance(dt);
  engine_.RunFrame(dt);
  if (!window_->minimized()) window_->Present();
  if (timed_ && shown_++ == 0) TellFirstFrameShown();
  return true;
}

int WindowedRun::Finish() const {
  if (screenshotFailed_) return 1;
  if (options_.screenshotFile.empty() || screenshotTaken_) return 0;
  char when[96];
  std::snprintf(when, sizeof when, "the run ended at %.1f s, before --at %g", static_cast<double>(Time::time()),
                options_.screenshotAt);
  ReportStop("the screenshot " + options_.screenshotFile + " was not taken: " + when);
  return 1;
}

void WindowedRun::Render() {
  Input& in = engine_.input();
  if (in.GetKeyDown(Key::F1)) overlay_ = !overlay_;
  if (window_->minimized() || !engine_.scene()) return;  // nothing to show: save the work
  const glm::ivec2 size = window_->drawableSize();
  renderer_->SetOverlayText(overlay_ ? OverlayText(*renderer_, frameMs_, renderer_->stats().cpuMs) : std::string());
  const auto renderStart = Clock::now();
  renderer_->Render(*engine_.scene(), size);
  if (timed_ && shown_ == 0)
    std::fprintf(stderr, "%s: first render %.2f ms\n", ProgramName().c_str(), MsSince(renderStart));
  TakeScreenshotWhenDue(size);
  if (in.GetKeyDown(Key::F12)) SaveNumberedScreenshot(size);
}

// Within half a frame, as --max-seconds counts: a shot due at the run's end is taken.
void WindowedRun::TakeScreenshotWhenDue(glm::ivec2 size) {
  if (options_.screenshotFile.empty() || screenshotTaken_ || Time::time() + 0.5 / 60.0 < options_.screenshotAt) return;
  screenshotTaken_ = true;
  std::string why;
  if (!SaveScreenshot(options_.screenshotFile, size, &why)) {
    ReportStop("cannot save the screenshot to " + options_.screenshotFile + ": " + why);
    screenshotFailed_ = true;
  }
  stopAfterShot_ = options_.exitAfterScreenshot;
}

// F12: the frame into the data folder, numbered within the run.
void WindowedRun::SaveNumberedScreenshot(glm::ivec2 size) {
  const auto file = engine_.config().dataDir / ("screenshot-" + std::to_string(++shots_) + ".png");
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (SaveScreenshot(file.string(), size)) Log::Diagnostic("saved " + file.string());
}

// The wall clock too, so whoever started the process can tell how long it took from there.
void WindowedRun::TellFirstFrameShown() const {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "%s: first frame shown %.2f ms after the window, at unix time %lld us\n", ProgramName().c_str(),
               MsSince(begin_),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()));
}

namespace {

// The first scene loads while the driver loads. Without threads (the browser) std::async would
// wait for ever, so there it loads in place, before the window opens.
std::future<void> LoadMeanwhile(std::function<void()> load) {
#ifdef __EMSCRIPTEN__
  load();
  std::promise<void> loaded;
  loaded.set_value();
  return loaded.get_future();
#else
  return std::async(std::launch::async, std::move(load));
#endif
}

}  // namespace

std::unique_ptr<WindowedRun> OpenWindowedRun(Engine& engine, const AppOptions& options,
                                             const std::function<void()>& start, std::function<bool()> done,
                                             std::function<float(float)> frameTime) {
  const bool timed = StartTimesWanted();
  const auto begin = Clock::now();
  // Opening a window is mostly the driver loading: the font bakes the glyphs the first frame
  // shows meanwhile, and the scene loads. Neither touches the window or the renderer.
  Font::PreloadDefault();
  Audio& audio = engine.services().audio();
  // The sounds are made while the driver loads too, before the scene starts, so its first sounds
  // (the music) have somewhere to go.
  std::string audioProblem;
  auto loading = LoadMeanwhile([&] {
    if (!audio.hasOutput()) StartAudio(engine, OpenDeviceOutput(audioProblem));
    start();
  });
  std::string error;
  auto window = Window::Open(options.size.x, options.size.y, error, ProgramName());
  gl::SetProgramCacheFolder(ProgramCacheFolder());
  auto renderer = std::make_unique<Renderer>();
  const double openMs = MsSince(begin);
  const bool ready = window && renderer->Init(error);
  const double initMs = MsSince(begin) - openMs;
  loading.get();
  if (!ready) {
    ReportStop(error);  // a window's message already suggests --headless
    return nullptr;
  }
  if (!audioProblem.empty()) Log::Diagnostic(audioProblem);
  if (timed)
    std::fprintf(stderr, "%s: window: open %.2f ms, renderer %.2f ms, scene ready %.2f ms after\n",
                 ProgramName().c_str(), openMs, initMs, MsSince(begin) - openMs - initMs);
  window->SetTargetFrameRate(Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60);
  engine.services().SetHaptics(window->CreateHaptics());
  return std::make_unique<WindowedRun>(engine, options, std::move(window), std::move(renderer), std::move(done),
                                       std::move(frameTime), timed, begin);
}

}  // namespace engine
