#pragma once
// The game in a window, one frame per call: a desktop loops over Frame(), a browser calls it from
// its own frame callback and returns to the page in between. All a frame needs lives in the run.
#include <chrono>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>

namespace engine {

class Engine;
class Renderer;
class Window;
struct AppOptions;

class WindowedRun {
 public:
  ~WindowedRun();  // closes the window; the engine no longer draws
  WindowedRun(const WindowedRun&) = delete;
  WindowedRun& operator=(const WindowedRun&) = delete;

  // Pumps the window's events and plays and shows one frame; false, with nothing played, once
  // `done` says so, the window closes, or a screenshot that ends the run has been taken. Call it
  // no more after that.
  bool Frame();
  // The window's part of the run's exit code: 1 when a screenshot asked for was not saved, else 0.
  int Finish() const;

  using Clock = std::chrono::steady_clock;
  // Takes over an open window and its renderer; OpenWindowedRun makes them. `timed`: the first
  // frame tells on stderr how long it took from `begin`.
  WindowedRun(Engine& engine, const AppOptions& options, std::unique_ptr<Window> window,
              std::unique_ptr<Renderer> renderer, std::function<bool()> done, std::function<float(float)> frameTime,
              bool timed, Clock::time_point begin);

 private:
  void Render();
  void TakeScreenshotWhenDue(glm::ivec2 size);
  void SaveNumberedScreenshot(glm::ivec2 size);
  void TellFirstFrameShown() const;

  Engine& engine_;
  const AppOptions& options_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::function<bool()> done_;
  std::function<float(float)> frameTime_;
  const bool timed_;
  const Clock::time_point begin_;
  Clock::time_point lastFrame_;
  bool overlay_ = false;
  bool screenshotTaken_ = false;
  bool screenshotFailed_ = false;
  bool stopAfterShot_ = false;
  double frameMs_ = 0.0;
  int shots_ = 0;
  int shown_ = 0;
};

// Opens the window and its renderer while `start` (which loads the first scene) runs on another
// thread where there are threads; null, with the reason told on stderr, when either cannot open.
// What `start` throws comes out of here, ahead of any window error. Every frame then asks `done`
// whether the run is over, and lasts frameTime(the clock's measure) of game time (a replay gives
// back its recorded ones). `engine` and `options` must outlive the run.
std::unique_ptr<WindowedRun> OpenWindowedRun(Engine& engine, const AppOptions& options,
                                             const std::function<void()>& start, std::function<bool()> done,
                                             std::function<float(float)> frameTime);

}  // namespace engine
