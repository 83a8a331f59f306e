#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BuildInfo.h"
#include "platform/app/App.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"

// The command line: one table of flags gives the parser, --help and the README's list.
namespace engine {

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

std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", t);
  return text;
}

// What reading one flag came to: go on, refuse the command line, or stop with success
// (--help and --version have said all there is to say).
struct FlagOutcome {
  enum Kind { kRead, kBad, kHelp, kVersion } kind = kRead;
  std::string message = "";  // kBad: what is wrong, naming the flag
};
FlagOutcome Read() { return {}; }
FlagOutcome Bad(std::string message) { return {FlagOutcome::kBad, std::move(message)}; }

using FlagReader = std::function<FlagOutcome(FlagArgs&, AppOptions&)>;

// One row of the command line: how the flag is spelt, what it reads and sets, and its lines in
// --help. The README's "Command line" section names every row (a test holds the two together).
struct Flag {
  const char* name;
  const char* usage;  // left column of --help; nullptr: named on another row's line
  const char* help;   // right column; each "\n" starts a continuation line
  FlagReader read;
  bool takesAttached = false;  // also spelt --name=VALUE
  const char* alias = nullptr;
  std::function<void(const std::string&, AppOptions&)> takeStrayWord = nullptr;  // see GameFlag
};

FlagReader Switch(bool AppOptions::*field) {
  return [field](FlagArgs&, AppOptions& o) {
    o.*field = true;
    return Read();
  };
}

// A value that may be any text but empty; `what` completes "--flag needs …".
FlagReader Text(std::string AppOptions::*field, std::string what) {
  return [field, what](FlagArgs& args, AppOptions& o) {
    if (!args.Value(o.*field) || (o.*field).empty()) return Bad(args.flag + " needs " + what);
    return Read();
  };
}

// Game time up to 10^7 s (about four months): far beyond any run, short of float's last second.
template <class Field>
FlagReader GameSeconds(Field AppOptions::*field) {
  return [field](FlagArgs& args, AppOptions& o) {
    std::string v;
    double t = 0;
    if (!args.Value(v) || !ParseNumber(v, t) || t < 0 || t > 1e7)
      return Bad(args.flag + " needs seconds from 0 to 10000000");
    o.*field = t;
    return Read();
  };
}

FlagOutcome ReadSeed(FlagArgs& args, AppOptions& o) {
  std::string v;
  if (!args.Value(v) || !ParseUnsigned(v, o.seed))
    return Bad("--seed needs a whole number from 0 to 18446744073709551615");
  o.seedGiven = true;
  return Read();
}

FlagOutcome ReadSize(FlagArgs& args, AppOptions& o) {
  std::string v;
  long long w = 0, h = 0;
  if (!args.Value(v)) return Bad("--size needs WIDTHxHEIGHT");
  const size_t x = v.find('x');
  if (x == std::string::npos || !ParseInt(v.substr(0, x), 64, 8192, w) || !ParseInt(v.substr(x + 1), 64, 8192, h))
    return Bad("--size needs WIDTHxHEIGHT, each 64 to 8192");
  o.size = {static_cast<int>(w), static_cast<int>(h)};
  return Read();
}

// The engine's rows, in the order --help lists them. A new flag is one row here (and its field
// in AppOptions); the game's rows go in among them (GameFlag::after).
const std::vector<Flag>& EngineFlags() {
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
      {"--input", "--input FILE",
       "timed pointer/key events (JSON), or a recording to replay; a\n"
       "headless run ends after the last one (a recording: at its\n"
       "last frame) unless --bot or --max-seconds is given",
       Text(&O::inputFile, "a file")},
      {"--record", "--record FILE", "write the run's input as a recording (an --input file)",
       Text(&O::recordFile, "a file")},
      {"--audio-out", "--audio-out FILE", "write the run's sound as a WAV file (22050 Hz mono)",
       Text(&O::audioOutFile, "a file")},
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
      {"--help", "--help, --version", "", [](FlagArgs&, AppOptions&) { return FlagOutcome{FlagOutcome::kHelp}; }, false,
       "-h"},
      {"--version", nullptr, "", [](FlagArgs&, AppOptions&) { return FlagOutcome{FlagOutcome::kVersion}; }},
  };
  return kFlags;
}

Flag RowOf(const GameFlag& flag) {
  auto read = [read = flag.read](FlagArgs& args, AppOptions& o) {
    const std::string problem = read(args, o);
    return problem.empty() ? Read() : Bad(problem);
  };
  return {flag.name, flag.usage, flag.help, read, flag.takesAttached, nullptr, flag.takeStrayWord};
}

// The engine's rows with the game's among them, each after the row it names (at the end when
// that row is not there).
std::vector<Flag> Flags(const GameHooks& hooks) {
  std::vector<Flag> flags = EngineFlags();
  for (const GameFlag& flag : hooks.flags) {
    auto after = std::find_if(flags.begin(), flags.end(),
                              [&](const Flag& row) { return flag.after && std::string_view(row.name) == flag.after; });
    flags.insert(after == flags.end() ? after : after + 1, RowOf(flag));
  }
  return flags;
}

// The row `arg` names, with any "=VALUE" it carries left in `args.attached`; null when none does.
const Flag* FindFlag(const std::vector<Flag>& flags, const std::string& arg, FlagArgs& args) {
  args.attached.reset();
  for (const Flag& flag : flags) {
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

// Flags each fine alone that make no sense together, or "": the game's rules first.
std::string FlagsThatClash(const AppOptions& o, const GameHooks& hooks) {
  if (hooks.flagsThatClash)
    if (std::string clash = hooks.flagsThatClash(o); !clash.empty()) return clash;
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

std::string ReadWholeNumber(FlagArgs& args, long long min, long long max, long long& out) {
  std::string v;
  if (!args.Value(v) || !ParseInt(v, min, max, out))
    return args.flag + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  return "";
}

std::string UsageText(const GameHooks& hooks) {
  constexpr size_t kHelpColumn = 24;  // after the two-space indent
  std::string text = "usage: " + ProgramName() + " [options]\n";
  for (const Flag& flag : Flags(hooks)) {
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

std::vector<std::string> CommandLineFlagNames(const GameHooks& hooks) {
  std::vector<std::string> names;
  for (const Flag& flag : Flags(hooks)) names.push_back(flag.name);
  return names;
}

std::optional<AppOptions> ParseCommandLine(int argc, char** argv, const GameHooks& hooks, int& exitCode) {
  const std::vector<Flag> flags = Flags(hooks);
  AppOptions o;
  exitCode = 2;
  FlagArgs args(argc, argv);
  const Flag* takesStrayWords = nullptr;  // the last row read that does
  while (!args.AtEnd()) {
    const std::string arg = args.Take();
    FlagOutcome outcome;
    if (const Flag* flag = FindFlag(flags, arg, args)) {
      outcome = flag->read(args, o);
      if (flag->takeStrayWord) takesStrayWords = flag;
    } else if (takesStrayWords && !FlagArgs::IsFlag(arg)) {
      takesStrayWords->takeStrayWord(arg, o);
    } else {
      outcome = Bad("unknown option \"" + arg + "\"");
    }
    if (outcome.kind == FlagOutcome::kBad) return RefuseCommandLine(outcome.message);
    if (outcome.kind == FlagOutcome::kHelp) std::fputs(UsageText(hooks).c_str(), stdout);
    if (outcome.kind == FlagOutcome::kVersion) std::printf("%s %s\n", Name(), BOATRACE_VERSION);
    if (outcome.kind == FlagOutcome::kHelp || outcome.kind == FlagOutcome::kVersion) {
      exitCode = 0;
      return std::nullopt;
    }
  }
  if (const std::string clash = FlagsThatClash(o, hooks); !clash.empty()) return RefuseCommandLine(clash);
  exitCode = 0;
  return o;
}

}  // namespace engine
