#pragma once
// The program: command line, headless or windowed run, report and exit codes.
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <span>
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
