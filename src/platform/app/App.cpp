#include "platform/app/App.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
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
#include "platform/io/WholeFile.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Resources.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Services.h"

namespace engine {

namespace fs = std::filesystem;

std::string UsageText() {
  const std::string& name = ProgramName();
  return "usage: " + name +
         " [options]\n"
         "  --headless              run with no window or GPU (fixed frame time)\n"
         "  --scene NAME|INDEX      scene to start (default: build index 0)\n"
         "  --data-dir DIR          where prefs.json and the event logs live\n"
         "                          (default: $XDG_DATA_HOME/" +
         name +
         ")\n"
         "  --assets-dir DIR        game data folder (default: the installed assets)\n"
         "  --seed N                seed of the game's random numbers\n"
         "  --bot[=SKILL]           an autopilot plays through the pointer (headless: one race):\n"
         "                          expert (the default), regular or casual (plays like a person)\n"
         "  --input FILE            timed pointer/key events (JSON), or a recording to replay; a\n"
         "                          headless run ends after the last one (a recording: at its\n"
         "                          last frame) unless --bot or --max-seconds is given\n"
         "  --record FILE           write the run's input as a recording (an --input file)\n"
         "  --audio-out FILE        write the run's sound as a WAV file (22050 Hz mono)\n"
         "  --races N               with --bot: restart until N races are decided\n"
         "  --max-seconds T         stop after T seconds of game time\n"
         "  --realtime              pace a headless run to the clock\n"
         "  --report FILE|-         write a JSON summary of the run\n"
         "  --screenshot FILE       save the frame at --at SECONDS as PNG\n"
         "  --at SECONDS            game time of the screenshot\n"
         "  --exit-after-screenshot stop once the screenshot is saved\n"
         "  --size WxH              window size (default 540x960)\n"
         "  --log                   keep the game's log on\n"
         "  --check [LEVEL...]      check levels (numbers or level files; none: all) without\n"
         "                          playing: one line per finding, exit 1 when any\n"
         "  --help, --version\n";
}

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

}  // namespace

std::optional<AppOptions> ParseCommandLine(int argc, char** argv, int& exitCode) {
  AppOptions o;
  exitCode = 2;
  auto bad = [&](const std::string& msg) -> std::optional<AppOptions> {
    std::fprintf(stderr, "%s: %s\n(see %s --help)\n", Name(), Printable(msg).c_str(), Name());
    exitCode = 2;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      exitCode = 0;
      return std::nullopt;
    } else if (arg == "--version") {
      std::printf("%s %s\n", Name(), BOATRACE_VERSION);
      exitCode = 0;
      return std::nullopt;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--bot") {
      o.bot = true;
    } else if (arg.rfind("--bot=", 0) == 0) {
      const std::string skill = arg.substr(6);
      if (std::find(BotSkills().begin(), BotSkills().end(), skill) == BotSkills().end()) {
        std::string names;
        for (const char* name : BotSkills()) names += std::string(names.empty() ? "" : ", ") + name;
        return bad("--bot= needs a skill: one of " + names);
      }
      o.bot = true;
      o.botSkill = skill;
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--log") {
      o.log = true;
    } else if (arg == "--check") {
      o.check = true;
      while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.checkItems.push_back(argv[++i]);
    } else if (arg == "--exit-after-screenshot") {
      o.exitAfterScreenshot = true;
    } else if (arg == "--scene") {
      if (!value(o.scene) || o.scene.empty()) return bad("--scene needs a scene name or index");
    } else if (arg == "--data-dir") {
      if (!value(o.dataDir) || o.dataDir.empty()) return bad("--data-dir needs a folder");
    } else if (arg == "--assets-dir") {
      if (!value(o.assetsDir) || o.assetsDir.empty()) return bad("--assets-dir needs a folder");
    } else if (arg == "--input") {
      if (!value(o.inputFile) || o.inputFile.empty()) return bad("--input needs a file");
    } else if (arg == "--record") {
      if (!value(o.recordFile) || o.recordFile.empty()) return bad("--record needs a file");
    } else if (arg == "--audio-out") {
      if (!value(o.audioOutFile) || o.audioOutFile.empty()) return bad("--audio-out needs a file");
    } else if (arg == "--report") {
      if (!value(o.reportFile) || o.reportFile.empty()) return bad("--report needs a file or -");
    } else if (arg == "--screenshot") {
      if (!value(o.screenshotFile) || o.screenshotFile.empty()) return bad("--screenshot needs a file");
    } else if (arg == "--seed") {
      if (!value(v) || !ParseUnsigned(v, o.seed))
        return bad("--seed needs a whole number from 0 to 18446744073709551615");
      o.seedGiven = true;
    } else if (arg == "--races") {
      long long n = 0;
      if (!value(v) || !ParseInt(v, 1, 1000000, n)) return bad("--races needs a whole number from 1 to 1000000");
      o.races = static_cast<int>(n);
    } else if (arg == "--max-seconds") {
      double t = 0;
      if (!value(v) || !ParseNumber(v, t) || t < 0 || t > 1e7)
        return bad("--max-seconds needs seconds from 0 to 10000000");
      o.maxSeconds = t;
    } else if (arg == "--at") {
      double t = 0;
      if (!value(v) || !ParseNumber(v, t) || t < 0 || t > 1e7) return bad("--at needs seconds from 0 to 10000000");
      o.screenshotAt = t;
    } else if (arg == "--size") {
      long long w = 0, h = 0;
      if (!value(v)) return bad("--size needs WIDTHxHEIGHT");
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 64, 8192, w) || !ParseInt(v.substr(x + 1), 64, 8192, h))
        return bad("--size needs WIDTHxHEIGHT, each 64 to 8192");
      o.size = {static_cast<int>(w), static_cast<int>(h)};
    } else if (o.check && arg.rfind("--", 0) != 0) {
      o.checkItems.push_back(arg);  // what to check may follow other options too
    } else {
      return bad("unknown option \"" + arg + "\"");
    }
  }
  if (o.races > 0 && !o.bot) return bad("--races needs --bot (someone has to press restart)");
  if (o.exitAfterScreenshot && o.screenshotFile.empty()) return bad("--exit-after-screenshot needs --screenshot");
  if (!o.screenshotFile.empty() && o.headless) return bad("--screenshot needs a window (drop --headless)");
  if (!o.screenshotFile.empty() && o.maxSeconds && o.screenshotAt > *o.maxSeconds)
    return bad("--at " + Seconds(o.screenshotAt) + " is after the run's end at --max-seconds " +
               Seconds(*o.maxSeconds) + ": the screenshot could never be taken");
  // Headless, nobody is there to tap play or close a window: something must end the run.
  if (o.headless && !o.bot && o.inputFile.empty() && !o.maxSeconds)
    return bad("--headless needs --bot, --input or --max-seconds to end (nothing else would tap play)");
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
    if (std::getenv("BOATRACE_LOAD_TIMES"))
      std::fprintf(stderr, "%s: sounds synthesised in %.2f ms\n", Name(), bank->synthesisMs);
    audio.SetBank(std::move(bank));
  }
  audio.SetOutput(std::move(output));
}

int RunApp(int argc, char** argv, const GameHooks& hooks) {
  SetProgramName(hooks.programName);
  int exitCode = 0;
  const auto parsed = ParseCommandLine(argc, argv, exitCode);
  if (!parsed) return exitCode;
  const AppOptions& o = *parsed;

  RegisterPlatformComponents();
  if (hooks.registerComponents) hooks.registerComponents();
  if (o.log) Log::SetForcedOn(true);

  EngineConfig config;
  config.assetsDir = o.assetsDir.empty() ? DefaultAssetsDir(argv[0]) : fs::path(o.assetsDir);
  config.dataDir = o.dataDir.empty() ? DefaultDataDir() : fs::path(o.dataDir);
  config.seed =
      o.seedGiven ? o.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (!fs::exists(config.assetsDir / "project.json")) {
    ReportStop("no game data at " + config.assetsDir.string() + " (assets/project.json is missing)");
    return 2;
  }
  if (o.check) {
    if (!hooks.checkData) {
      ReportStop("--check: this program has nothing to check");
      return 2;
    }
    return hooks.checkData(config, o);
  }
  // Refused before anything runs: a race whose progress cannot be kept, or whose report,
  // recording or screenshot has nowhere to go, would otherwise be played to the end and then lost.
  if (std::string problem = UnusableDataDir(config.dataDir); !problem.empty()) {
    ReportStop("data folder " + config.dataDir.string() + " " + problem);
    return 2;
  }
  std::string lockProblem;
  const auto dataLock = DataLock::Take(config.dataDir, lockProblem);
  if (!dataLock) {
    ReportStop("data folder " + config.dataDir.string() + " " + lockProblem);
    return 2;
  }
  for (const auto& [flag, file] : {std::pair{"--report", o.reportFile}, std::pair{"--record", o.recordFile},
                                   std::pair{"--screenshot", o.screenshotFile},
                                   std::pair{"--audio-out", o.audioOutFile}}) {
    if (file.empty() || file == "-") continue;
    if (std::string problem = MissingOutputFolder(flag, file); !problem.empty()) {
      ReportStop(problem);
      return 2;
    }
  }
  CatchStopSignals();
  try {
    const auto script = o.inputFile.empty() ? nullptr : ScriptedInput::FromFile(o.inputFile);
    const ReplayHeader* replay = script && script->replay() ? &*script->replay() : nullptr;
    if (replay && replay->seed) {
      if (o.seedGiven && o.seed != *replay->seed) {
        ReportStop("--seed " + std::to_string(o.seed) + " differs from the seed " + o.inputFile +
                   " was recorded with (" + std::to_string(*replay->seed) + ")");
        return 2;
      }
      config.seed = *replay->seed;
    }
    Engine engine(config);
    if (o.headless) engine.services().SetHaptics(std::make_unique<SilentHaptics>());
    if (!o.audioOutFile.empty()) StartAudio(engine, std::make_unique<WavOutput>(o.audioOutFile));
    if (replay) engine.prefs().KeepInMemory(replay->prefs);
    if (script) engine.input().AddSource(script);
    std::unique_ptr<InputRecorder> recorder;
    if (!o.recordFile.empty())
      recorder = std::make_unique<InputRecorder>(engine.input(), config.seed, engine.prefs().values());
    // A replay lasts as many frames as its recording, each as long as it was then.
    auto frameTime = [replay](float measured) { return replay ? replay->FrameTime(Time::frameCount()) : measured; };
    // Headless with neither an autopilot nor a time limit, a plain script is all there is to play.
    const bool endsWithScript = o.headless && script && !replay && !o.bot && !o.maxSeconds;
    CheckProjectScenes(engine.resources(), engine.project());
    auto start = [&] {
      engine.LoadScene(o.scene.empty() ? std::string("0") : o.scene);
      if (hooks.onStart) hooks.onStart(engine, o);
    };

    size_t racesStamped = 0;
    auto done = [&] {
      if (StopSignal() != 0) return true;
      if (!engine.dataFault().empty()) return true;  // a level or template was refused mid-run
      if (replay && Time::frameCount() >= replay->frames) return true;
      if (endsWithScript && script->remaining() == 0) return true;
      if (o.maxSeconds && Time::time() + 0.5 / 60.0 >= *o.maxSeconds) return true;  // within half a frame
      const bool gameDone = hooks.isDone && hooks.isDone(engine, o);
      StampNewRaces(engine.report, racesStamped);
      return gameDone;
    };
    int code = 0;
    if (o.headless) {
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
    } else {
      code = RunWindowed(engine, o, start, done, frameTime);
    }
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
  } catch (const DataError& e) {
    ReportStop(e.what());
    return 2;
  } catch (const std::exception& e) {
    ReportStop(e.what());
    return 1;
  }
}

}  // namespace engine
