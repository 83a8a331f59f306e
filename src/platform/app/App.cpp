#include "platform/app/App.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "BuildInfo.h"
#include "platform/app/PlatformComponents.h"
#include "platform/app/StopSignal.h"
#include "platform/app/WindowRun.h"
#include "platform/audio/WavOutput.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/InputRecorder.h"
#include "platform/io/DataError.h"
#include "platform/io/DataLock.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/WholeFile.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Services.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

fs::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / ProgramName();
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share" / ProgramName();
  return fs::path("." + ProgramName());
}

fs::path DefaultAssetsDir(const char* argv0) {
  if (const char* env = std::getenv(ProgramEnvVar("ASSETS").c_str()); env && *env) return env;
  // Installed beside the program, else the source tree it was built from.
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (!ec && fs::exists(exe.parent_path() / "assets" / "project.json")) return exe.parent_path() / "assets";
  (void)argv0;
  return BOATRACE_SOURCE_ASSETS_DIR;
}

// Why the data folder cannot hold the player's files (created when missing), or "".
std::string UnusableDataDir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return "cannot be created (" + ec.message() + ")";
  }
  if (!fs::is_directory(dir, ec)) return "is not a folder";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "cannot be written";
  return "";
}

// Why an output asked for with `flag` could not be written where it is to go, or "".
std::string MissingOutputFolder(const char* flag, const std::string& file) {
  const fs::path folder = fs::absolute(fs::path(file)).parent_path();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return "";
  return std::string(flag) + " " + file + ": folder " + folder.string() + " does not exist";
}

// Why the text did not all reach stdout, or "".
std::string WriteStdout(const std::string& text) {
  errno = 0;
  const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  return ok ? "" : errno ? std::strerror(errno) : "write error";
}

bool WriteReport(const AppOptions& o, const nlohmann::json& report) {
  if (o.reportFile.empty()) return true;
  const std::string text = report.dump(2) + "\n";
  const std::string error = o.reportFile == "-" ? WriteStdout(text) : WriteWholeFile(o.reportFile, text);
  if (error.empty()) return true;
  ReportStop("cannot write the report to " + (o.reportFile == "-" ? std::string("stdout") : o.reportFile) + ": " +
             error);
  return false;
}

// Resident memory right now in kB (the pages actually held, not the peak), or -1 when the
// system does not say.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return -1;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Stamps each entry the game has added to the report's list `field` since the last call
// (`stamped` entries ago) with the memory held at this moment.
void StampNewRounds(nlohmann::json& report, const std::string& field, size_t& stamped) {
  if (field.empty()) return;
  const auto rounds = report.find(field);
  if (rounds == report.end() || !rounds->is_array()) return;
  for (; stamped < rounds->size(); ++stamped) {
    nlohmann::json& round = (*rounds)[stamped];
    if (round.is_object()) round["rssKb"] = ResidentKb();
  }
}

// A headless run has no motor to drive. It keeps nothing either: the recording stand-in the
// engine starts with would grow by every bump for as long as the run lasts.
class SilentHaptics : public Haptics {
 public:
  void Play(Pattern) override {}
  void PlayPattern(const Request&) override {}
};

// Exit code of a run that played to its end: a refused data file outranks an output not
// written, which outranks a stop asked for by a signal.
int ExitCode(const Engine& engine, int runCode, bool reportWritten) {
  if (!engine.dataFault().empty()) return 2;
  if (!reportWritten || runCode != 0) return 1;
  if (const int signal = StopSignal()) return 128 + signal;
  return 0;
}

}  // namespace

void ReportStop(const std::string& message) {
  const std::string line = ProgramName() + ": " + Printable(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void StartAudio(Engine& engine, std::unique_ptr<AudioOutput> output) {
  if (!output) return;
  Audio& audio = engine.services().audio();
  const char* file = "audio/sounds";
  // Game data without sounds (a test's tiny assets folder) plays silent; broken sounds are refused.
  if (const auto path = engine.resources().Locate(file); !path || !fs::exists(*path)) {
    Log::Diagnostic("assets/audio/sounds.json does not exist: the game runs silent");
  } else {
    auto bank =
        std::make_shared<SoundBank>(BuildSoundBank(engine.resources().ReadJson(file), "assets/audio/sounds.json"));
    if (std::getenv(ProgramEnvVar("LOAD_TIMES").c_str()))
      std::fprintf(stderr, "%s: sounds synthesised in %.2f ms\n", ProgramName().c_str(), bank->synthesisMs);
    audio.SetBank(std::move(bank));
  }
  audio.SetOutput(std::move(output));
}

namespace {

int StopBeforeRun(const std::string& message) {
  ReportStop(message);
  return 2;
}

EngineConfig ConfigFor(const AppOptions& o, const char* argv0) {
  EngineConfig config;
  config.assetsDir = o.assetsDir.empty() ? DefaultAssetsDir(argv0) : fs::path(o.assetsDir);
  config.dataDir = o.dataDir.empty() ? DefaultDataDir() : fs::path(o.dataDir);
  config.seed =
      o.seedGiven ? o.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return config;
}

// Why an output asked for has nowhere to go, or "".
std::string MissingOutputFolders(const AppOptions& o) {
  for (const auto& [flag, file] :
       {std::pair{"--report", o.reportFile}, std::pair{"--record", o.recordFile},
        std::pair{"--screenshot", o.screenshotFile}, std::pair{"--audio-out", o.audioOutFile}}) {
    if (file.empty() || file == "-") continue;
    if (std::string problem = MissingOutputFolder(flag, file); !problem.empty()) return problem;
  }
  return "";
}

// Where a run's input comes from besides the window: a script or recording, and what a
// recording says of the run it was made in.
struct RunInput {
  std::shared_ptr<ScriptedInput> script;
  const ReplayHeader* replay = nullptr;
};

RunInput LoadRunInput(const AppOptions& o) {
  RunInput in;
  if (!o.inputFile.empty()) in.script = ScriptedInput::FromFile(o.inputFile);
  if (in.script && in.script->replay()) in.replay = &*in.script->replay();
  return in;
}

// The seed a recording was made with is the run's; another one asked for is refused.
std::string TakeRecordedSeed(const RunInput& in, const AppOptions& o, EngineConfig& config) {
  if (!in.replay || !in.replay->seed) return "";
  if (o.seedGiven && o.seed != *in.replay->seed)
    return "--seed " + std::to_string(o.seed) + " differs from the seed " + o.inputFile + " was recorded with (" +
           std::to_string(*in.replay->seed) + ")";
  config.seed = *in.replay->seed;
  return "";
}

// Connects the engine to the run's input and services; the recorder, when one is asked for.
std::unique_ptr<InputRecorder> PrepareEngine(Engine& engine, const RunInput& in, const AppOptions& o, uint64_t seed) {
  if (o.headless) engine.services().SetHaptics(std::make_unique<SilentHaptics>());
  if (!o.audioOutFile.empty()) StartAudio(engine, std::make_unique<WavOutput>(o.audioOutFile));
  if (in.replay) engine.prefs().KeepInMemory(in.replay->prefs);
  if (in.script) engine.input().AddSource(in.script);
  if (o.recordFile.empty()) return nullptr;
  return std::make_unique<InputRecorder>(engine.input(), seed, engine.prefs().values());
}

// What a run's step throws ends the run: exit code 2 for game data refused, 1 for anything else.
int FailureCode(const std::exception& e) { return dynamic_cast<const DataError*>(&e) ? 2 : 1; }

AppStart Stopped(int exitCode) { return {nullptr, exitCode}; }

}  // namespace

// Everything a run uses from its start to its end, kept together on the heap: a browser's frame
// callback returns to the page between frames, so nothing may live on the stack of whoever
// started the run. Its members go in the reverse of their order here: the window first, then the
// recorder and the engine (which saves as it goes), the data folder's lock last.
struct AppRun::State {
  State(AppOptions o, GameHooks h, EngineConfig c, DataLock lock)
      : options(std::move(o)), hooks(std::move(h)), config(std::move(c)), dataLock(std::move(lock)) {}

  std::string Open();
  bool Frame();
  int Finish();

  const AppOptions options;
  const GameHooks hooks;
  EngineConfig config;
  DataLock dataLock;
  RunInput input;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<InputRecorder> recorder;
  std::unique_ptr<WindowedRun> window;
  size_t roundsStamped = 0;
  // Headless with neither an autopilot nor a time limit, a plain script is all there is to play.
  bool endsWithScript = false;
  std::chrono::steady_clock::time_point nextRealtimeFrame;

 private:
  void Start();
  bool Done();
  float FrameTime(float measured) const;
  bool HeadlessFrame();
  bool SaveRecordingAndSound();
  void CompleteReport();
};

// Makes the engine and starts the first scene (in its window unless headless); why the run
// cannot start, or "".
std::string AppRun::State::Open() {
  input = LoadRunInput(options);
  if (std::string problem = TakeRecordedSeed(input, options, config); !problem.empty()) return problem;
  engine = std::make_unique<Engine>(config);
  recorder = PrepareEngine(*engine, input, options, config.seed);
  CheckProjectScenes(engine->resources(), engine->project());
  endsWithScript = options.headless && input.script && !input.replay && !options.bot && !options.maxSeconds;
  if (!options.headless) {
    window = OpenWindowedRun(
        *engine, options, [this] { Start(); }, [this] { return Done(); },
        [this](float measured) { return FrameTime(measured); });
    return "";
  }
  Start();
  engine->input().SetScreenSize(options.size.x, options.size.y);
  nextRealtimeFrame = std::chrono::steady_clock::now();
  return "";
}

void AppRun::State::Start() {
  engine->LoadScene(options.scene.empty() ? std::string("0") : options.scene);
  if (hooks.onStart) hooks.onStart(*engine, options);
}

bool AppRun::State::Done() {
  if (StopSignal() != 0) return true;
  if (!engine->dataFault().empty()) return true;  // a scene or template was refused mid-run
  if (input.replay && Time::frameCount() >= input.replay->frames) return true;
  if (endsWithScript && input.script->remaining() == 0) return true;
  if (options.maxSeconds && Time::time() + 0.5 / 60.0 >= *options.maxSeconds) return true;  // within half a frame
  const bool gameDone = hooks.isDone && hooks.isDone(*engine, options);
  StampNewRounds(engine->report, hooks.reportRounds, roundsStamped);
  return gameDone;
}

// A replay lasts as many frames as its recording, each as long as it was then.
float AppRun::State::FrameTime(float measured) const {
  return input.replay ? input.replay->FrameTime(Time::frameCount()) : measured;
}

bool AppRun::State::Frame() {
  if (!options.headless) return window && window->Frame();  // no window: it would not open
  return HeadlessFrame();
}

bool AppRun::State::HeadlessFrame() {
  if (Done()) return false;
  const float dt = FrameTime(1.0f / 60.0f);
  engine->services().audio().Advance(dt);
  engine->RunFrame(dt);
  if (options.realtime) {
    nextRealtimeFrame += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(nextRealtimeFrame);
  }
  return true;
}

// Closes the window, saves the recording and the sound, completes and writes the report; the
// run's exit code.
int AppRun::State::Finish() {
  int code = options.headless ? 0 : window ? window->Finish() : 1;
  window.reset();
  if (hooks.onFinish) hooks.onFinish(*engine);
  if (!SaveRecordingAndSound()) code = 1;
  CompleteReport();
  if (!engine->dataFault().empty()) ReportStop(engine->dataFault());
  const bool reportWritten = WriteReport(options, engine->report);
  if (options.headless && options.bot && options.reportFile.empty() && engine->dataFault().empty() && hooks.summary)
    ReportStop(hooks.summary());
  // A lost event was said when it was lost; it fails a run that would otherwise succeed.
  if (code == 0 && engine->services().eventsLost()) code = 1;
  return ExitCode(*engine, code, reportWritten);
}

// False when either could not be written (told on stderr).
bool AppRun::State::SaveRecordingAndSound() {
  bool saved = true;
  if (recorder) {
    if (const std::string problem = recorder->Save(options.recordFile); !problem.empty()) {
      ReportStop("--record " + options.recordFile + " " + problem);
      saved = false;
    }
    recorder.reset();
  }
  if (const std::string problem = engine->services().audio().Finish(); !problem.empty()) {
    ReportStop("--audio-out " + options.audioOutFile + " " + problem);
    saved = false;
  }
  return saved;
}

void AppRun::State::CompleteReport() {
  StampNewRounds(engine->report, hooks.reportRounds, roundsStamped);
  engine->report["scene"] = engine->scene() ? engine->scene()->name() : "";
  engine->report["frames"] = Time::frameCount();
  engine->report["seconds"] = std::round(static_cast<double>(Time::time()) * 1000.0) / 1000.0;
  if (engine->faultCount() > 0) engine->report["faults"] = engine->faultCount();
}

AppRun::AppRun(std::unique_ptr<State> state) : state_(std::move(state)) {}

AppRun::~AppRun() = default;

bool AppRun::Frame() {
  if (!state_ || over_) return false;
  try {
    if (state_->Frame()) return true;
  } catch (const std::exception& e) {
    Fail(e);
  }
  over_ = true;
  return false;
}

int AppRun::Finish() {
  if (!state_) return exitCode_;
  try {
    exitCode_ = state_->Finish();
    state_.reset();
  } catch (const std::exception& e) {
    Fail(e);
  }
  return exitCode_;
}

// As when the exception unwound a run played on the stack: the window and the engine go, then
// the message is told.
void AppRun::Fail(const std::exception& e) {
  const std::string message = e.what();
  exitCode_ = FailureCode(e);
  state_.reset();
  ReportStop(message);
}

AppStart StartApp(int argc, char** argv, const GameHooks& hooks) {
  SetProgramName(hooks.programName);
  int exitCode = 0;
  auto parsed = ParseCommandLine(argc, argv, hooks, exitCode);
  if (!parsed) return Stopped(exitCode);
  const AppOptions& o = *parsed;

  RegisterPlatformComponents();
  if (hooks.registerComponents) hooks.registerComponents();
  if (o.log) Log::SetForcedOn(true);

  EngineConfig config = ConfigFor(o, argv[0]);
  if (!fs::exists(config.assetsDir / "project.json"))
    return Stopped(StopBeforeRun("no game data at " + config.assetsDir.string() + " (assets/project.json is missing)"));
  if (hooks.runInstead)
    if (const std::optional<int> code = hooks.runInstead(config, o)) return Stopped(*code);
  // Refused before anything runs: a run whose progress cannot be kept, or whose report,
  // recording or screenshot has nowhere to go, would otherwise be played to the end and then lost.
  if (std::string problem = UnusableDataDir(config.dataDir); !problem.empty())
    return Stopped(StopBeforeRun("data folder " + config.dataDir.string() + " " + problem));
  std::string lockProblem;
  auto dataLock = DataLock::Take(config.dataDir, lockProblem);
  if (!dataLock) return Stopped(StopBeforeRun("data folder " + config.dataDir.string() + " " + lockProblem));
  if (std::string problem = MissingOutputFolders(o); !problem.empty()) return Stopped(StopBeforeRun(problem));
  CatchStopSignals();
  try {
    auto state = std::make_unique<AppRun::State>(o, hooks, std::move(config), std::move(*dataLock));
    if (std::string problem = state->Open(); !problem.empty()) {
      state.reset();
      return Stopped(StopBeforeRun(problem));
    }
    return {std::unique_ptr<AppRun>(new AppRun(std::move(state))), 0};
  } catch (const std::exception& e) {
    ReportStop(e.what());
    return Stopped(FailureCode(e));
  }
}

int RunApp(int argc, char** argv, const GameHooks& hooks) {
  AppStart started = StartApp(argc, argv, hooks);
  if (!started.run) return started.exitCode;
  while (started.run->Frame()) {
  }
  return started.run->Finish();
}

}  // namespace engine
