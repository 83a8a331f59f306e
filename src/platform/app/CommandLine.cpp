#include "platform/app/App.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BuildInfo.h"
#include "platform/core/Log.h"
#include "platform/core/Program.h"

// The command line: one table of flags gives the parser, --help and the README's list.
namespace engine {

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

}  // namespace engine
