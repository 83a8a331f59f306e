#pragma once
// The program: command line, headless or windowed run, report and exit codes.
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <span>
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
  bool bot = false;
  std::string botSkill = "expert";  // --bot=NAME: one of BotSkills()
  std::string inputFile;
  std::string recordFile;    // the run's input, written as an --input file that replays it
  std::string audioOutFile;  // the run's mixed sound, written as a WAV file
  int races = 0;
  std::optional<double> maxSeconds;
  bool realtime = false;
  std::string reportFile;  // "-" for stdout
  std::string screenshotFile;
  double screenshotAt = 0.0;
  bool exitAfterScreenshot = false;
  glm::ivec2 size{540, 960};
  bool log = false;
  bool check = false;                   // check the game's data instead of playing
  std::vector<std::string> checkItems;  // what --check was given to check (none: everything)
};

// What the game adds to the program: its components, and its say in when a run is done.
struct GameHooks {
  // How the program calls itself in messages, and the name of its data and cache folders.
  std::string programName;
  std::function<void()> registerComponents;
  // After the first scene is loaded (the bot attaches here).
  std::function<void(Engine&, const AppOptions&)> onStart;
  // Asked every frame; true ends the run (say, once --races N races are decided).
  std::function<bool(Engine&, const AppOptions&)> isDone;
  // When the run ends, before the report is written.
  std::function<void(Engine&)> onFinish;
  // --check: checks the game's data without playing and returns the exit code.
  std::function<int(const EngineConfig&, const AppOptions&)> checkData;
  // After onFinish: one line on how the run went, told on stderr when an autopilot's headless
  // run writes no report.
  std::function<std::string()> summary;
  // What the game is doing right now, as one JSON object (the browser's page shows it to tests).
  std::function<std::string()> stateJson;
};

// Parses the command line; on a bad one prints a message and returns nothing (exit code 2).
// `exitCode` is set to 0 for --help / --version, which also return nothing.
std::optional<AppOptions> ParseCommandLine(int argc, char** argv, int& exitCode);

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
// --headless). Returns at once with no run for --help, --version, --check, a bad command line or a
// refused start (told on stderr). Never plays a frame.
AppStart StartApp(int argc, char** argv, const GameHooks& hooks);
// StartApp, then every frame in a loop, then Finish: the desktop's whole program.
int RunApp(int argc, char** argv, const GameHooks& hooks);
std::string UsageText();
// Every flag ParseCommandLine knows, as spelt on the command line (the README names each).
std::vector<std::string> CommandLineFlagNames();
// Tells why the run stops (or how it went): one line on stderr, the program's name first, control
// bytes written out.
void ReportStop(const std::string& message);
// The autopilot's skills, the default first.
std::span<const char* const> BotSkills();
// Gives the audio service its sounds (synthesised from assets/audio/sounds.json) and where its
// mixed samples go; with no output nothing is synthesised and nothing mixed.
void StartAudio(Engine& engine, std::unique_ptr<AudioOutput> output);

}  // namespace engine
