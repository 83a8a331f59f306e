#pragma once
// The program: command line, headless or windowed run, report and exit codes.
#include <any>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class Engine;
struct EngineConfig;
class AudioOutput;

struct AppOptions {
  bool headless = false;
  std::string scene;  // name or build index; empty: build index 0
  std::string dataDir;
  std::string assetsDir;
  uint64_t seed = 0;
  bool seedGiven = false;
  bool bot = false;  // an autopilot plays (set by the game's flag that starts one)
  std::string inputFile;
  std::string recordFile;    // the run's input, written as an --input file that replays it
  std::string audioOutFile;  // the run's mixed sound, written as a WAV file
  std::optional<double> maxSeconds;
  bool realtime = false;
  std::string reportFile;  // "-" for stdout
  std::string screenshotFile;
  double screenshotAt = 0.0;
  bool exitAfterScreenshot = false;
  glm::ivec2 size{540, 960};
  bool log = false;
  // What the game's own flags set, in a type of the game's (empty until one of them is read).
  std::any game;
};

// The words of the command line as a flag's row reads them. A flag's value is the next word
// unless that is another flag, so a forgotten value is reported as missing rather than eating
// the next option.
class FlagArgs {
 public:
  FlagArgs(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool AtEnd() const { return next_ >= argc_; }
  std::string Take() { return argv_[next_++]; }
  bool NextIsValue() const { return !AtEnd() && !IsFlag(argv_[next_]); }
  // Takes the next word when it is a value.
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

// Takes the flag's value as a whole number from `min` to `max`; "" or what is wrong, naming the
// flag ("--n needs a whole number from 1 to 9").
std::string ReadWholeNumber(FlagArgs& args, long long min, long long max, long long& out);

// A flag the game adds to the command line, shown in --help after the row named `after`.
struct GameFlag {
  const char* name;   // as spelt: "--name"
  const char* usage;  // left column of --help: the name and its value, "--name N"
  const char* help;   // right column; each "\n" starts a continuation line
  const char* after;  // the row (the engine's or the game's) --help lists it after
  // Reads the flag's value, if any, into AppOptions::game (or the engine's fields it stands
  // for); "" or what is wrong, naming the flag.
  std::function<std::string(FlagArgs&, AppOptions&)> read;
  bool takesAttached = false;  // also spelt --name=VALUE, read from FlagArgs::attached
  // Words that are no flag's value, wherever they stand after this flag, are its too.
  std::function<void(const std::string& word, AppOptions&)> takeStrayWord = nullptr;
};

// What the game adds to the program: its components, its flags, its say in when a run is done,
// and its part of the report.
struct GameHooks {
  // How the program calls itself in messages, and the name of its data and cache folders.
  std::string programName;
  std::vector<GameFlag> flags;
  // Flags of the game's that make no sense together with others, or "". Asked before the
  // engine's own such rules.
  std::function<std::string(const AppOptions&)> flagsThatClash;
  std::function<void()> registerComponents;
  // After the first scene is loaded (an autopilot attaches here).
  std::function<void(Engine&, const AppOptions&)> onStart;
  // Asked every frame; true ends the run (say, once the rounds asked for are played).
  std::function<bool(Engine&, const AppOptions&)> isDone;
  // When the run ends, before the report is written.
  std::function<void(Engine&)> onFinish;
  // Asked once the game data is found, before the data folder is taken. When the command line
  // asks for something other than playing (say, checking the game's data), does it and returns
  // the exit code the program ends with; nothing when there is a run to play.
  std::function<std::optional<int>(const EngineConfig&, const AppOptions&)> runInstead;
  // After onFinish: one line on how the run went, told on stderr when an autopilot's headless
  // run writes no report.
  std::function<std::string()> summary;
  // What the game is doing right now, as one JSON object (the browser's page shows it to tests).
  std::function<std::string()> stateJson;
  // The report's list the game adds one entry to per round played. Each new entry gets the
  // memory held at that moment ("rssKb"), so a long run of rounds shows whether a scene reload
  // leaks.
  std::string reportRounds;
};

// Parses the command line, the game's flags among the engine's; on a bad one prints a message
// and returns nothing (exit code 2). `exitCode` is set to 0 for --help / --version, which also
// return nothing.
std::optional<AppOptions> ParseCommandLine(int argc, char** argv, const GameHooks& hooks, int& exitCode);

// A started run, played one frame per call: call Frame() until it returns false, then Finish()
// once. The desktop does so in a loop (RunApp); a browser calls Frame() from its frame callback,
// which must return to the page in between. The run holds all it uses (engine, window, options,
// the game's hooks), so nothing of its starter's stack need outlive StartApp.
struct AppStart;

class AppRun {
 public:
  ~AppRun();  // without Finish(): the run is dropped, with no report or recording written
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  // Plays one frame; false once the run is over: done as the game or the command line says,
  // the window closed or never opened, a stop signal, or a failure (already told on stderr).
  bool Frame();
  // Ends the run: closes the window, saves the recording, writes the report, lets the data
  // folder go. Returns the program's exit code; later calls return it again.
  int Finish();

  struct State;  // what a run holds, in App.cpp

 private:
  friend AppStart StartApp(int argc, char** argv, const GameHooks& hooks);
  explicit AppRun(std::unique_ptr<State> state);
  void Fail(const std::exception& e);
  std::unique_ptr<State> state_;
  bool over_ = false;
  int exitCode_ = 0;
};

struct AppStart {
  std::unique_ptr<AppRun> run;  // null: there is nothing to play, and exitCode says how it went
  int exitCode = 0;
};

// Everything up to a run's first frame: parses the command line, registers the components,
// refuses what would be lost, makes the engine and loads the first scene (in its window unless
// --headless). Returns at once with no run for --help, --version, what the game does instead of
// playing (GameHooks::runInstead), a bad command line or a refused start (told on stderr). Never
// plays a frame.
AppStart StartApp(int argc, char** argv, const GameHooks& hooks);
// StartApp, then every frame in a loop, then Finish: the desktop's whole program.
int RunApp(int argc, char** argv, const GameHooks& hooks);
std::string UsageText(const GameHooks& hooks);
// Every flag ParseCommandLine knows, as spelt on the command line (the README names each).
std::vector<std::string> CommandLineFlagNames(const GameHooks& hooks);
// Tells why the run stops (or how it went): one line on stderr, the program's name first, control
// bytes written out.
void ReportStop(const std::string& message);
// Gives the audio service its sounds (synthesised from assets/audio/sounds.json) and where its
// mixed samples go; with no output nothing is synthesised and nothing mixed.
void StartAudio(Engine& engine, std::unique_ptr<AudioOutput> output);

}  // namespace engine
