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
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/InputRecorder.h"
#include "platform/io/DataLock.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/WholeFile.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Services.h"

namespace engine {

namespace fs = std::filesystem;

std::span<const char* const> BotSkills() {
  static constexpr const char* kSkills[] = {"expert", "regular", "casual"};
  return kSkills;
}

namespace {

bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

bool ParseInt(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0' && out >= min && out <= max;
}

// Digits only: strtoull would take "-1" as the largest value.
bool ParseUnsigned(const std::string& text, uint64_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  out = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// The program's name for printf-style messages.
const char* Name() { return ProgramName().c_str(); }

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

std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", t);
  return text;
}

// The arguments as a flag sees them. A flag's value is the next argument unless that is another
// flag, so a forgotten value is reported as missing rather than eating the next option.
class ArgCursor {
 public:
  ArgCursor(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool AtEnd() const { return next_ >= argc_; }
  std::string Take() { return argv_[next_++]; }
  bool NextIsValue() const { return !AtEnd() && !IsFlag(argv_[next_]); }
  bool Value(std::string& out) {
    if (!NextIsValue()) return false;
    out = Take();
    return true;
  }
  static bool IsFlag(const std::string& arg) { return arg.rfind("--", 0) == 0; }

  std::string flag;                     // the flag being read, as its row names it
  std::optional<std::string> attached;  // the text after "=" in --flag=VALUE

 private:
  int argc_;
  char** argv_;
  int next_ = 1;
};

// What reading one flag came to: go on, refuse the command line, or stop with success
// (--help and --version have said all there is to say).
struct FlagOutcome {
  enum Kind { kRead, kBad, kDone } kind = kRead;
  std::string message;  // kBad: what is wrong, naming the flag
};
FlagOutcome Read() { return {}; }
FlagOutcome Bad(std::string message) { return {FlagOutcome::kBad, std::move(message)}; }
FlagOutcome Done() { return {FlagOutcome::kDone, ""}; }

using FlagReader = std::function<FlagOutcome(ArgCursor&, AppOptions&)>;

// One row of the command line: how the flag is spelt, what it reads and sets, and its lines in
// --help. The README's "Command line" section names every row (a test holds the two together).
struct Flag {
  const char* name;
  const char* usage;  // left column of --help; nullptr: named on another row's line
  const char* help;   // right column; each "\n" starts a continuation line
  FlagReader read;
  bool takesAttached = false;  // also spelt --name=VALUE
  const char* alias = nullptr;
};

FlagReader Switch(bool AppOptions::*field) {
  return [field](ArgCursor&, AppOptions& o) {
    o.*field = true;
    return Read();
  };
}

// A value that may be any text but empty; `what` completes "--flag needs …".
FlagReader Text(std::string AppOptions::*field, std::string what) {
  return [field, what](ArgCursor& args, AppOptions& o) {
    if (!args.Value(o.*field) || (o.*field).empty()) return Bad(args.flag + " needs " + what);
    return Read();
  };
}

FlagReader WholeNumber(int AppOptions::*field, long long min, long long max) {
  return [field, min, max](ArgCursor& args, AppOptions& o) {
    std::string v;
    long long n = 0;
    if (!args.Value(v) || !ParseInt(v, min, max, n))
      return Bad(args.flag + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    o.*field = static_cast<int>(n);
    return Read();
  };
}

// Game time up to 10^7 s (about four months): far beyond any run, short of float's last second.
template <class Field>
FlagReader GameSeconds(Field AppOptions::*field) {
  return [field](ArgCursor& args, AppOptions& o) {
    std::string v;
    double t = 0;
    if (!args.Value(v) || !ParseNumber(v, t) || t < 0 || t > 1e7)
      return Bad(args.flag + " needs seconds from 0 to 10000000");
    o.*field = t;
    return Read();
  };
}

FlagOutcome ReadBot(ArgCursor& args, AppOptions& o) {
  if (args.attached) {
    const std::string& skill = *args.attached;
    if (std::find(BotSkills().begin(), BotSkills().end(), skill) == BotSkills().end()) {
      std::string names;
      for (const char* name : BotSkills()) names += std::string(names.empty() ? "" : ", ") + name;
      return Bad("--bot= needs a skill: one of " + names);
    }
    o.botSkill = skill;
  }
  o.bot = true;
  return Read();
}

FlagOutcome ReadSeed(ArgCursor& args, AppOptions& o) {
  std::string v;
  if (!args.Value(v) || !ParseUnsigned(v, o.seed))
    return Bad("--seed needs a whole number from 0 to 18446744073709551615");
  o.seedGiven = true;
  return Read();
}

FlagOutcome ReadSize(ArgCursor& args, AppOptions& o) {
  std::string v;
  long long w = 0, h = 0;
  if (!args.Value(v)) return Bad("--size needs WIDTHxHEIGHT");
  const size_t x = v.find('x');
  if (x == std::string::npos || !ParseInt(v.substr(0, x), 64, 8192, w) || !ParseInt(v.substr(x + 1), 64, 8192, h))
    return Bad("--size needs WIDTHxHEIGHT, each 64 to 8192");
  o.size = {static_cast<int>(w), static_cast<int>(h)};
  return Read();
}

FlagOutcome ReadCheck(ArgCursor& args, AppOptions& o) {
  o.check = true;
  while (args.NextIsValue()) o.checkItems.push_back(args.Take());
  return Read();
}

FlagOutcome PrintHelp(ArgCursor&, AppOptions&) {
  std::fputs(UsageText().c_str(), stdout);
  return Done();
}

FlagOutcome PrintVersion(ArgCursor&, AppOptions&) {
  std::printf("%s %s\n", Name(), BOATRACE_VERSION);
  return Done();
}

// In the order --help lists them. A new flag is one row here (and its field in AppOptions).
const std::vector<Flag>& Flags() {
  using O = AppOptions;
  static const std::vector<Flag> kFlags = {
      {"--headless", "--headless", "run with no window or GPU (fixed frame time)", Switch(&O::headless)},
      {"--scene", "--scene NAME|INDEX", "scene to start (default: build index 0)",
       Text(&O::scene, "a scene name or index")},
      {"--data-dir", "--data-dir DIR",
       "where prefs.json and the event logs live\n"
       "(default: $XDG_DATA_HOME/<name>)",
       Text(&O::dataDir, "a folder")},
      {"--assets-dir", "--assets-dir DIR", "game data folder (default: the installed assets)",
       Text(&O::assetsDir, "a folder")},
      {"--seed", "--seed N", "seed of the game's random numbers", ReadSeed},
      {"--bot", "--bot[=SKILL]",
       "an autopilot plays through the pointer (headless: one race):\n"
       "expert (the default), regular or casual (plays like a person)",
       ReadBot, /*takesAttached=*/true},
      {"--input", "--input FILE",
       "timed pointer/key events (JSON), or a recording to replay; a\n"
       "headless run ends after the last one (a recording: at its\n"
       "last frame) unless --bot or --max-seconds is given",
       Text(&O::inputFile, "a file")},
      {"--record", "--record FILE", "write the run's input as a recording (an --input file)",
       Text(&O::recordFile, "a file")},
      {"--audio-out", "--audio-out FILE", "write the run's sound as a WAV file (22050 Hz mono)",
       Text(&O::audioOutFile, "a file")},
      {"--races", "--races N", "with --bot: restart until N races are decided", WholeNumber(&O::races, 1, 1000000)},
      {"--max-seconds", "--max-seconds T", "stop after T seconds of game time", GameSeconds(&O::maxSeconds)},
      {"--realtime", "--realtime", "pace a headless run to the clock", Switch(&O::realtime)},
      {"--report", "--report FILE|-", "write a JSON summary of the run", Text(&O::reportFile, "a file or -")},
      {"--screenshot", "--screenshot FILE", "save the frame at --at SECONDS as PNG",
       Text(&O::screenshotFile, "a file")},
      {"--at", "--at SECONDS", "game time of the screenshot", GameSeconds(&O::screenshotAt)},
      {"--exit-after-screenshot", "--exit-after-screenshot", "stop once the screenshot is saved",
       Switch(&O::exitAfterScreenshot)},
      {"--size", "--size WxH", "window size (default 540x960)", ReadSize},
      {"--log", "--log", "keep the game's log on", Switch(&O::log)},
      {"--check", "--check [LEVEL...]",
       "check levels (numbers or level files; none: all) without\n"
       "playing: one line per finding, exit 1 when any",
       ReadCheck},
      {"--help", "--help, --version", "", PrintHelp, false, "-h"},
      {"--version", nullptr, "", PrintVersion},
  };
  return kFlags;
}

// The row `arg` names, with any "=VALUE" it carries left in `args.attached`; null when none does.
const Flag* FindFlag(const std::string& arg, ArgCursor& args) {
  args.attached.reset();
  for (const Flag& flag : Flags()) {
    const std::string name = flag.name;
    if (arg == name || (flag.alias && arg == flag.alias)) {
      args.flag = name;
      return &flag;
    }
    if (flag.takesAttached && arg.rfind(name + "=", 0) == 0) {
      args.flag = name;
      args.attached = arg.substr(name.size() + 1);
      return &flag;
    }
  }
  return nullptr;
}

// Flags each fine alone that make no sense together, or "".
std::string FlagsThatClash(const AppOptions& o) {
  if (o.races > 0 && !o.bot) return "--races needs --bot (someone has to press restart)";
  if (o.exitAfterScreenshot && o.screenshotFile.empty()) return "--exit-after-screenshot needs --screenshot";
  if (!o.screenshotFile.empty() && o.headless) return "--screenshot needs a window (drop --headless)";
  if (!o.screenshotFile.empty() && o.maxSeconds && o.screenshotAt > *o.maxSeconds)
    return "--at " + Seconds(o.screenshotAt) + " is after the run's end at --max-seconds " + Seconds(*o.maxSeconds) +
           ": the screenshot could never be taken";
  // Headless, nobody is there to tap play or close a window: something must end the run.
  if (o.headless && !o.bot && o.inputFile.empty() && !o.maxSeconds)
    return "--headless needs --bot, --input or --max-seconds to end (nothing else would tap play)";
  return "";
}

std::nullopt_t RefuseCommandLine(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n(see %s --help)\n", Name(), Printable(message).c_str(), Name());
  return std::nullopt;
}

}  // namespace

std::string UsageText() {
  constexpr size_t kHelpColumn = 24;  // after the two-space indent
  std::string text = "usage: " + ProgramName() + " [options]\n";
  for (const Flag& flag : Flags()) {
    if (!flag.usage) continue;
    std::string line = std::string("  ") + flag.usage;
    std::string_view help = flag.help;
    if (!help.empty()) line.resize(std::max(line.size() + 1, kHelpColumn + 2), ' ');
    for (size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1))
      line += std::string(help.substr(0, end)) + "\n" + std::string(kHelpColumn + 2, ' ');
    text += line + std::string(help) + "\n";
  }
  // The help names the program's own folders.
  for (size_t at; (at = text.find("<name>")) != std::string::npos;) text.replace(at, 6, ProgramName());
  return text;
}

std::vector<std::string> CommandLineFlagNames() {
  std::vector<std::string> names;
  for (const Flag& flag : Flags()) names.push_back(flag.name);
  return names;
}

std::optional<AppOptions> ParseCommandLine(int argc, char** argv, int& exitCode) {
  AppOptions o;
  exitCode = 2;
  ArgCursor args(argc, argv);
  while (!args.AtEnd()) {
    const std::string arg = args.Take();
    FlagOutcome outcome;
    if (const Flag* flag = FindFlag(arg, args))
      outcome = flag->read(args, o);
    else if (o.check && !ArgCursor::IsFlag(arg))
      o.checkItems.push_back(arg);  // what to check may follow other options too
    else
      outcome = Bad("unknown option \"" + arg + "\"");
    if (outcome.kind == FlagOutcome::kBad) return RefuseCommandLine(outcome.message);
    if (outcome.kind == FlagOutcome::kDone) {
      exitCode = 0;
      return std::nullopt;
    }
  }
  if (const std::string clash = FlagsThatClash(o); !clash.empty()) return RefuseCommandLine(clash);
  if (o.headless && o.bot && o.races == 0) o.races = 1;
  exitCode = 0;
  return o;
}

namespace {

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

// The game appends one entry to report["races"] as each race ends. Stamping each new entry with
// the memory held at that moment lets a long run of restarts show whether a scene reload leaks.
void StampNewRaces(nlohmann::json& report, size_t& stamped) {
  const auto races = report.find("races");
  if (races == report.end() || !races->is_array()) return;
  for (; stamped < races->size(); ++stamped) {
    nlohmann::json& race = (*races)[stamped];
    if (race.is_object()) race["rssKb"] = ResidentKb();
  }
}

// A headless run has no motor to drive. It keeps nothing either: the recording stand-in the
// engine starts with would grow by every bump of every race for as long as the run lasts.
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
      std::fprintf(stderr, "%s: sounds synthesised in %.2f ms\n", Name(), bank->synthesisMs);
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

int CheckData(const EngineConfig& config, const AppOptions& o, const GameHooks& hooks) {
  if (!hooks.checkData) return StopBeforeRun("--check: this program has nothing to check");
  return hooks.checkData(config, o);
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

// Plays frames until the run is done; the windowed run's exit code (a headless one's is 0).
int PlayFrames(Engine& engine, const RunInput& in, const AppOptions& o, const GameHooks& hooks, size_t& racesStamped) {
  const ReplayHeader* replay = in.replay;
  // A replay lasts as many frames as its recording, each as long as it was then.
  auto frameTime = [replay](float measured) { return replay ? replay->FrameTime(Time::frameCount()) : measured; };
  // Headless with neither an autopilot nor a time limit, a plain script is all there is to play.
  const bool endsWithScript = o.headless && in.script && !replay && !o.bot && !o.maxSeconds;
  auto start = [&] {
    engine.LoadScene(o.scene.empty() ? std::string("0") : o.scene);
    if (hooks.onStart) hooks.onStart(engine, o);
  };
  auto done = [&] {
    if (StopSignal() != 0) return true;
    if (!engine.dataFault().empty()) return true;  // a level or template was refused mid-run
    if (replay && Time::frameCount() >= replay->frames) return true;
    if (endsWithScript && in.script->remaining() == 0) return true;
    if (o.maxSeconds && Time::time() + 0.5 / 60.0 >= *o.maxSeconds) return true;  // within half a frame
    const bool gameDone = hooks.isDone && hooks.isDone(engine, o);
    StampNewRaces(engine.report, racesStamped);
    return gameDone;
  };
  if (!o.headless) return RunWindowed(engine, o, start, done, frameTime);
  start();
  engine.input().SetScreenSize(o.size.x, o.size.y);
  auto next = std::chrono::steady_clock::now();
  while (!done()) {
    const float dt = frameTime(1.0f / 60.0f);
    engine.services().audio().Advance(dt);
    engine.RunFrame(dt);
    if (o.realtime) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  }
  return 0;
}

// Saves the recording, completes and writes the report; the run's exit code.
int FinishRun(Engine& engine, std::unique_ptr<InputRecorder> recorder, const AppOptions& o, const GameHooks& hooks,
              size_t& racesStamped, int code) {
  if (hooks.onFinish) hooks.onFinish(engine);
  if (recorder) {
    if (const std::string problem = recorder->Save(o.recordFile); !problem.empty()) {
      ReportStop("--record " + o.recordFile + " " + problem);
      code = 1;
    }
    recorder.reset();
  }
  if (const std::string problem = engine.services().audio().Finish(); !problem.empty()) {
    ReportStop("--audio-out " + o.audioOutFile + " " + problem);
    code = 1;
  }
  StampNewRaces(engine.report, racesStamped);
  engine.report["scene"] = engine.scene() ? engine.scene()->name() : "";
  engine.report["frames"] = Time::frameCount();
  engine.report["seconds"] = std::round(static_cast<double>(Time::time()) * 1000.0) / 1000.0;
  if (engine.faultCount() > 0) engine.report["faults"] = engine.faultCount();
  if (!engine.dataFault().empty()) ReportStop(engine.dataFault());
  const bool reportWritten = WriteReport(o, engine.report);
  if (o.headless && o.bot && o.reportFile.empty() && engine.dataFault().empty() && hooks.summary)
    ReportStop(hooks.summary());
  // A lost event was said when it was lost; it fails a run that would otherwise succeed.
  if (code == 0 && engine.services().eventsLost()) code = 1;
  return ExitCode(engine, code, reportWritten);
}

int PlayRun(EngineConfig config, const AppOptions& o, const GameHooks& hooks) {
  const RunInput in = LoadRunInput(o);
  if (std::string problem = TakeRecordedSeed(in, o, config); !problem.empty()) return StopBeforeRun(problem);
  Engine engine(config);
  auto recorder = PrepareEngine(engine, in, o, config.seed);
  CheckProjectScenes(engine.resources(), engine.project());
  size_t racesStamped = 0;
  const int code = PlayFrames(engine, in, o, hooks, racesStamped);
  return FinishRun(engine, std::move(recorder), o, hooks, racesStamped, code);
}

}  // namespace

int RunApp(int argc, char** argv, const GameHooks& hooks) {
  SetProgramName(hooks.programName);
  int exitCode = 0;
  const auto parsed = ParseCommandLine(argc, argv, exitCode);
  if (!parsed) return exitCode;
  const AppOptions& o = *parsed;

  RegisterPlatformComponents();
  if (hooks.registerComponents) hooks.registerComponents();
  if (o.log) Log::SetForcedOn(true);

  const EngineConfig config = ConfigFor(o, argv[0]);
  if (!fs::exists(config.assetsDir / "project.json"))
    return StopBeforeRun("no game data at " + config.assetsDir.string() + " (assets/project.json is missing)");
  if (o.check) return CheckData(config, o, hooks);
  // Refused before anything runs: a race whose progress cannot be kept, or whose report,
  // recording or screenshot has nowhere to go, would otherwise be played to the end and then lost.
  if (std::string problem = UnusableDataDir(config.dataDir); !problem.empty())
    return StopBeforeRun("data folder " + config.dataDir.string() + " " + problem);
  std::string lockProblem;
  const auto dataLock = DataLock::Take(config.dataDir, lockProblem);
  if (!dataLock) return StopBeforeRun("data folder " + config.dataDir.string() + " " + lockProblem);
  if (std::string problem = MissingOutputFolders(o); !problem.empty()) return StopBeforeRun(problem);
  CatchStopSignals();
  try {
    return PlayRun(config, o, hooks);
  } catch (const DataError& e) {
    ReportStop(e.what());
    return 2;
  } catch (const std::exception& e) {
    ReportStop(e.what());
    return 1;
  }
}

}  // namespace engine
