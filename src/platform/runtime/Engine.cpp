/*
 * Runs the game: an Engine owns the project, resources, preferences, input, services and one
 * active scene, and RunFrame drives that scene through a fixed order of phases. Modules reach
 * these objects through Current pointers, which LendToModules sets and which have to follow each
 * change of engine or scene. Scenes change through ActivateScene; a change asked for with
 * RequestSceneLoad waits until the frame's other phases are over. Faults are counted and logged,
 * except that the first data fault is kept instead of logged.
 */
#include "platform/runtime/Engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/Current.h"
#include "platform/core/DataError.h"
#include "platform/core/FrameProfile.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/PointerPicking.h"
#include "platform/io/Prefs.h"
#include "platform/io/Project.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/sequence/Scheduler.h"
#include "platform/services/Services.h"
#include "platform/tween/Tween.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
// With a step of 0.02 s, a frame of 0.5 s runs 8 steps, or 0.16 s, and the other 0.34 s are
// dropped.
constexpr int kMaxFixedStepsPerFrame = 8;

// With <NAME>_LOAD_TIMES set, the engine's start, each scene load and the frame after it tell
// on stderr how long their steps took: where start-up and restart time goes.
bool LoadTimesWanted() {
  // Read once; a variable that is set but empty counts as on.
  static const bool wanted = std::getenv(ProgramEnvVar("LOAD_TIMES").c_str()) != nullptr;
  return wanted;
}

// Does nothing unless switched on, so the frame loop can keep one at no cost.
class StepTimer {
 public:
  using Clock = std::chrono::steady_clock;
  StepTimer(bool on, const char* what, std::string_view detail = {}) : on_(on) {
    if (!on_) return;
    what_ = std::string(what) + std::string(detail);
    start_ = last_ = Clock::now();
  }
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;
  void Step(const char* name) {
    if (!on_) return;
    const auto now = Clock::now();
    char part[96];
    std::snprintf(part, sizeof part, "%s %.2f ms, ", name, Ms(now - last_));
    steps_ += part;
    last_ = now;
  }
  // Prints on any way out of the scope, an exception included. The total runs from construction,
  // so it also covers time after the last Step.
  ~StepTimer() {
    if (on_)
      std::fprintf(stderr, "%s: %s: %stotal %.2f ms\n", ProgramName().c_str(), what_.c_str(), steps_.c_str(),
                   Ms(Clock::now() - start_));
  }

 private:
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  bool on_;
  std::string what_, steps_;
  Clock::time_point start_, last_;
};
}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), previous_(g_current) {
  StepTimer timer(LoadTimesWanted(), "engine start");
  g_current = this;
  LendToModules();  // nothing of the previous engine stays reachable while this one starts
  Time::Reset();
  Random::Seed(config_.seed);
  const auto projectFile = config_.assetsDir / "project.json";
  project_ = std::make_unique<Project>(std::filesystem::exists(projectFile) ? Project::Load(projectFile) : Project());
  Time::state().fixedDeltaTime = project_->fixedTimestep;
  timer.Step("project");
  resources_ = std::make_unique<Resources>(config_.assetsDir);
  prefs_ = std::make_unique<PrefsStore>(config_.dataDir);
  input_ = std::make_unique<Input>();
  services_ = std::make_unique<Services>(config_.dataDir);
  // The first call lent null pointers, since these members did not exist yet; now modules get the
  // real ones.
  LendToModules();
  timer.Step("prefs and services");
}

Engine::~Engine() {
  // Ends the scene while the stores and input it may use still exist.
  ClearScene();
  // An engine that is not the current one leaves the pointers to the one that is.
  if (g_current != this) return;
  g_current = previous_;
  if (previous_) {
    previous_->LendToModules();
  } else {
    // Current<Scene> needs no reset here, as ClearScene has already done it.
    engine::Current<FaultSink>::Set(nullptr);
    engine::Current<Project>::Set(nullptr);
    engine::Current<Resources>::Set(nullptr);
    engine::Current<PrefsStore>::Set(nullptr);
    engine::Current<Input>::Set(nullptr);
    engine::Current<const Screen>::Set(nullptr);
    engine::Current<Services>::Set(nullptr);
  }
}

void Engine::LendToModules() {
  engine::Current<FaultSink>::Set(this);
  engine::Current<Scene>::Set(scene_.get());
  engine::Current<Project>::Set(project_.get());
  engine::Current<Resources>::Set(resources_.get());
  engine::Current<PrefsStore>::Set(prefs_.get());
  engine::Current<Input>::Set(input_.get());
  // The screen is a part of Input, so there is none to lend before Input exists.
  engine::Current<const Screen>::Set(input_ ? &input_->screen() : nullptr);
  engine::Current<Services>::Set(services_.get());
}

// The old scene ends while no scene is active, as it did when the engine's pointer was reset.
void Engine::ClearScene() {
  if (g_current == this) engine::Current<Scene>::Set(nullptr);
  scene_.reset();
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Get() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}

namespace {
// A scene the loop runs has its timed systems from the start, ahead of every other module, so
// the first sequences and tweens of play take prepared spares; and presses reach its colliders.
std::unique_ptr<Scene> NewScene(std::string name, int buildIndex) {
  auto scene = std::make_unique<Scene>(std::move(name), buildIndex);
  scene->Module<SequenceScheduler>();
  scene->Module<TweenManager>();
  scene->Module<PointerPicking>();
  return scene;
}
}  // namespace

Scene& Engine::NewEmptyScene(std::string name) {
  ActivateScene(NewScene(std::move(name), -1));
  return *scene_;
}

void Engine::ActivateScene(std::unique_ptr<Scene> scene) {
  ClearScene();  // the old scene ends completely before the new one starts
  // Otherwise drags in the new scene could still be delivered to subscribers from the old one.
  input_->ClearDragSubscribers();
  scene_ = std::move(scene);
  if (g_current == this) engine::Current<Scene>::Set(scene_.get());
}

void Engine::LoadScene(int buildIndex) {
  // Checked before anything changes, so a bad index leaves the running scene as it was.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(project_->scenes.size()))
    throw DataError("assets/project.json", "/scenes", "no scene with build index " + std::to_string(buildIndex));
  const std::string& path = project_->scenes[static_cast<size_t>(buildIndex)];
  StepTimer timer(LoadTimesWanted(), "load ", path);
  const auto data = resources_->LoadScene(path);  // read and expanded once; a reload builds from memory
  timer.Step("read");
  // "scenes/Level1" gives "Level1"; without a slash npos + 1 wraps to 0 and the whole path is the
  // name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  // Build into a fresh scene first, so a broken file leaves the running scene untouched.
  auto fresh = NewScene(name, buildIndex);
  const std::vector<GameObject*> created = BuildScene(*fresh, *data);
  timer.Step("build");
  ActivateScene(std::move(fresh));  // the old scene ends completely first
  timer.Step("old scene ended");
  // Comes after activation, so code that wakes here already finds the new scene as the current
  // one.
  scene_->EndLoad(created);
  timer.Step("wake");
  if (onSceneLoaded) onSceneLoaded(*scene_);
  timeNextFrame_ = LoadTimesWanted();
}

void Engine::LoadScene(const std::string& nameOrIndex) {
  const int index = project_->SceneIndex(nameOrIndex);
  // Only picks the wording of the error: "12" is reported as an index, "Menu" as a name.
  const bool numeric = !nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string::npos;
  if (index < 0)
    throw DataError("assets/project.json", "/scenes",
                    numeric ? "no scene with build index " + nameOrIndex : "no scene named \"" + nameOrIndex + "\"");
  LoadScene(index);
}

void Engine::RequestSceneLoad(int buildIndex) {
  // The first request of a frame wins; later ones are dropped until RunFrame has taken it.
  if (!pendingLoad_) pendingLoad_ = buildIndex;
}

void Engine::ReportFault(const std::string& where, const std::string& what) {
  ++faultCount_;
  Log::Diagnostic("fault in " + where + ": " + what);
}

void Engine::ReportDataFault(const std::string& message) {
  ++faultCount_;
  // The first message is kept and not logged here; later ones go to the log, and all are counted.
  if (dataFault_.empty())
    dataFault_ = message;
  else
    Log::Diagnostic(message);
}

void Engine::RunFixedSteps(float dt) {
  auto& t = Time::state();
  t.fixedAccumulator += dt;
  int steps = 0;
  // Time short of a step carries over: 0.05 s at a step of 0.02 s runs two and leaves 0.01 s. The
  // 1e-6 lets a sum that rounding left just under a full step still count.
  while (t.fixedAccumulator + 1e-6f >= t.fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    t.fixedAccumulator -= t.fixedDeltaTime;
    ++steps;
    t.inFixedStep = true;
    t.fixedTime += t.fixedDeltaTime;
    scene_->RunFixedUpdate();
    MarkFramePhase(FramePhase::FixedUpdate);
    scene_->RunModulesFixedStep(t.fixedDeltaTime);
    MarkFramePhase(FramePhase::FixedModules);
    scene_->Module<SequenceScheduler>().ResumePhysicsStep();
    MarkFramePhase(FramePhase::FixedSequences);
    t.inFixedStep = false;
  }
  // A frame that falls far behind drops the backlog instead of spiralling.
  if (steps == kMaxFixedStepsPerFrame && t.fixedAccumulator > t.fixedDeltaTime) t.fixedAccumulator = 0.0f;
}

void Engine::RunFrame(float dt) {
  if (!scene_) NewEmptyScene();
  StepTimer timer(timeNextFrame_, "first frame");
  timeNextFrame_ = false;
  auto& t = Time::state();
  t.deltaTime = dt;
  t.time += dt;
  ++t.frameCount;
  // Used almost to the end of the frame, so the scene must not be replaced before then; code
  // running inside asks through RequestSceneLoad.
  Scene& scene = *scene_;
  MarkFramePhase(FramePhase::FrameBegin);

  input_->Poll(t.time, dt);  // 1
  if (input_->GetMouseButtonDown()) scene.DispatchPointerPressed(input_->mousePosition());
  MarkFramePhase(FramePhase::Input);
  // Pending starts run before the fixed steps and RunUpdate, so those find them done.
  scene.RunPendingStarts();  // 2
  MarkFramePhase(FramePhase::Starts);
  timer.Step("starts");
  RunFixedSteps(dt);      // 3
  input_->DeliverDrag();  // 4
  MarkFramePhase(FramePhase::Drag);
  scene.RunUpdate();
  MarkFramePhase(FramePhase::Update);
  scene.Module<SequenceScheduler>().ResumeFrame(t.time);  // 5
  MarkFramePhase(FramePhase::Sequences);
  scene.RunInvokes(t.time);
  MarkFramePhase(FramePhase::Invokes);
  // Before RunLateUpdate and rendering, so both see this frame's tweened values.
  scene.Module<TweenManager>().Update(dt);  // 6
  MarkFramePhase(FramePhase::Tweens);
  scene.RunModulesAnimate(dt);
  MarkFramePhase(FramePhase::Animate);
  scene.RunLateUpdate();  // 7
  MarkFramePhase(FramePhase::LateUpdate);
  if (onRender) onRender();
  MarkFramePhase(FramePhase::Render);
  scene.Module<SequenceScheduler>().ResumeEndOfFrame();  // 8
  MarkFramePhase(FramePhase::EndOfFrame);
  scene.FlushDestroyed(t.time);  // 9
  MarkFramePhase(FramePhase::Destroy);
  if (pendingLoad_) {
    const int index = *pendingLoad_;
    // Cleared before loading, so a request made while the new scene wakes is kept for the end of
    // the next frame.
    pendingLoad_.reset();
    LoadScene(index);
    MarkFramePhase(FramePhase::SceneLoad);
  }
}

}  // namespace engine
