// The whole program in a real window under a (virtual) X display, played as a person would: real X
// pointer events tap the start button where the start screen draws it and drag to steer; the
// program's own screenshot must show the course and the boats, and its report, progress and
// analytics must show a race that started and ran.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "support/GameFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::Image;

constexpr int kWidth = 540, kHeight = 960;
constexpr float kScreenshotAt = 14.0f;  // game seconds: the tap, the count-down and some racing

// Runs a shell command and returns its standard output (nullopt when it fails).
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The child's environment: this one, except that a sanitized program skips its leak check at
// exit. The window's GL driver is unloaded before that check runs, so what mesa keeps for the
// process's lifetime shows up from an unnamed module that no suppression can match (the render
// test, which opens its window in-process, keeps the driver loaded and checks leaks in full).
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  bool asanOptions = false;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
#if defined(__SANITIZE_ADDRESS__)
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      entry += ":detect_leaks=0";
      asanOptions = true;
    }
#endif
    env.push_back(std::move(entry));
  }
#if defined(__SANITIZE_ADDRESS__)
  if (!asanOptions) env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  (void)asanOptions;
  return env;
}

// The game as a child process.
class Program {
 public:
  Program(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exited_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  // The exit code, or nullopt if it is still running after `limit`.
  std::optional<int> Wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    if (running()) return std::nullopt;
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// The fixture's headless engine lays out the game scene, to find where the window draws its
// buttons.
class GameE2eTest : public testing_support::GameFixture {
 protected:
  std::optional<glm::vec2> ButtonCentre(const std::string& method, glm::ivec2 window) {
    engine().LoadScene("Game");
    Step(1);
    for (const auto& obj : scene().objects()) {
      const auto* button = obj->GetComponent<engine::Button>();
      const auto* rect = obj->GetComponent<engine::RectTransform>();
      if (button && rect && button->method == method) return rect->ComputeScreenRect(window).center();
    }
    return std::nullopt;
  }
};

struct WindowGeometry {
  glm::ivec2 origin{0}, size{0};
};

std::optional<WindowGeometry> FindWindow() {
  const auto id = Output("timeout 60 xdotool search --sync --onlyvisible --name '^boatrace$' 2>/dev/null | head -n 1");
  if (!id || id->empty()) return std::nullopt;
  const auto shell = Output("xdotool getwindowgeometry --shell " + *id);
  if (!shell) return std::nullopt;
  WindowGeometry g;
  std::istringstream lines(*shell);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.origin.x = value;
    if (key == "Y") g.origin.y = value;
    if (key == "WIDTH") g.size.x = value;
    if (key == "HEIGHT") g.size.y = value;
  }
  return g;
}

// The game's log (on with --log) notes the tap that starts the race.
bool Tapped(const fs::path& log) { return ReadText(log).find("Tap ToPlay") != std::string::npos; }

// Colour classes of the rendered game (lit and tone-mapped, so loose).
bool CourseFloor(glm::vec4 c) { return c.g > 0.8f && c.b > 0.8f && c.r < 0.75f; }
bool PlayerHull(glm::vec4 c) { return c.b > 0.9f && c.r < 0.35f && c.g > 0.35f && c.g < 0.75f; }

template <class Pred>
double Share(const Image& img, Pred pred, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pred(img.Pixel(x, y)) ? 1 : 0;
  return static_cast<double>(n) / static_cast<double>((x1 - x0) * (y1 - y0));
}

TEST_F(GameE2eTest, ATapAndADragInARealWindowStartAndSteerTheRace) {
  if (!Shell("command -v xdotool >/dev/null 2>&1")) GTEST_SKIP() << "xdotool is not installed";
  if (!std::getenv("DISPLAY") || !Shell("xdotool getdisplaygeometry >/dev/null 2>&1"))
    GTEST_SKIP() << "no X display to open a window on (run under xvfb-run)";

  const std::optional<glm::vec2> button = ButtonCentre("TapToPlay", {kWidth, kHeight});
  ASSERT_TRUE(button) << "the game scene has no \"TapToPlay\" button";

  testing_support::TempDir dir;
  const fs::path data = dir.path() / "data", report = dir.path() / "report.json", shot = dir.path() / "race.png";
  const fs::path log = dir.path() / "program.log", recording = dir.path() / "race.replay.json";
  dir.Write("data/prefs.json", R"({"CurrentLevelIndex": 1, "TotalCoins": 0, "isHapticOn": 1})");
  Program game(
      {BOATRACE_BINARY, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data-dir", data.string(),
       "--report", report.string(), "--screenshot", shot.string(), "--at", std::to_string(kScreenshotAt),
       "--exit-after-screenshot", "--max-seconds", "60", "--log", "--record", recording.string()},
      log);
  ASSERT_TRUE(game.started()) << "could not start " << BOATRACE_BINARY;
  const std::optional<WindowGeometry> window = FindWindow();
  ASSERT_TRUE(window) << "no \"boatrace\" window appeared; program output:\n" << ReadText(log);
  ASSERT_EQ(window->size, glm::ivec2(kWidth, kHeight));

  // Tap the button where it is drawn; tap again if the first tap came before the screen was live.
  const glm::ivec2 tap = window->origin + glm::ivec2(*button);
  for (int attempt = 0; attempt < 4 && !Tapped(log) && game.running(); ++attempt) {
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(tap.x) + " " + std::to_string(tap.y) +
                      " sleep 0.1 mousedown 1 sleep 0.15 mouseup 1"));
    for (int i = 0; i < 40 && !Tapped(log); ++i) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(Tapped(log)) << "the taps did not reach the start button; program output:\n" << ReadText(log);

  // Through the count-down, then steer: drag right, then left, with the finger down all the way.
  std::this_thread::sleep_for(4s);
  const glm::ivec2 grip = window->origin + glm::ivec2(kWidth / 2, kHeight * 7 / 10);
  for (const int step : {8, -8}) {
    if (!game.running()) break;
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) + " mousedown 1"));
    for (int i = 0; i < 15; ++i)
      ASSERT_TRUE(Shell("xdotool mousemove_relative -- " + std::to_string(step) + " 0 sleep 0.03"));
    ASSERT_TRUE(Shell("xdotool mouseup 1"));
  }

  const std::optional<int> code = game.Wait(180s);
  ASSERT_TRUE(code) << "the program did not exit after its screenshot";
  ASSERT_EQ(*code, 0) << ReadText(log);

  // The report: a level-1 race that reached play and ran until the screenshot ended the run.
  const auto summary = nlohmann::json::parse(ReadText(report), nullptr, false);
  ASSERT_FALSE(summary.is_discarded()) << "the report is not JSON: " << ReadText(report);
  EXPECT_EQ(summary.value("scene", ""), "Game");
  ASSERT_EQ(summary["races"].size(), 1u) << summary.dump();
  const auto& race = summary["races"][0];
  EXPECT_EQ(race.value("level", 0), 1);
  EXPECT_EQ(race.value("template", 0), 1);
  EXPECT_EQ(race.value("result", ""), "undecided");
  EXPECT_GT(race.value("seconds", 0.0), 3.0) << "the race was barely running at the screenshot";

  // Progress is kept (the race is undecided) and the start event was written once.
  const auto prefs = nlohmann::json::parse(ReadText(data / "prefs.json"), nullptr, false);
  EXPECT_EQ(prefs.value("CurrentLevelIndex", 0), 1);
  std::vector<nlohmann::json> events;
  std::istringstream lines(ReadText(data / "analytics.jsonl"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) events.push_back(nlohmann::json::parse(line, nullptr, false));
  ASSERT_EQ(events.size(), 1u) << ReadText(data / "analytics.jsonl");
  EXPECT_EQ(events[0].value("name", ""), "1Level_Start");
  EXPECT_EQ(events[0].value("status", ""), "Start");

  // The person's race, replayed headless from its recording (the window's frame times with it),
  // is the same race to the frame.
  const fs::path replayReport = dir.path() / "replay.json";
  const auto replay =
      testing_support::RunProgram("--headless --input " + recording.string() + " --data-dir " +
                                  (dir.path() / "replay").string() + " --report " + replayReport.string() + " 2>&1");
  ASSERT_EQ(replay.code, 0) << replay.output;
  auto withoutMemory = [](nlohmann::json r) {
    for (auto& entry : r["races"]) entry.erase("rssKb");
    return r;
  };
  EXPECT_EQ(withoutMemory(nlohmann::json::parse(ReadText(replayReport), nullptr, false)), withoutMemory(summary));

  // The screenshot: the course's floor runs through the lower two thirds (ramps and walls cover
  // some of it), and the player's boat is in view below the horizon (where exactly depends on the
  // drags and on how far a slower sanitizer build has come, so the whole lower part is searched).
  std::string error;
  const auto img = engine::LoadImageFile(shot, error);
  ASSERT_TRUE(img) << error;
  ASSERT_EQ(img->width, kWidth);
  ASSERT_EQ(img->height, kHeight);
  EXPECT_GT(Share(*img, CourseFloor, 0, kHeight / 3, kWidth, kHeight), 0.1) << "no course on screen";
  EXPECT_GT(Share(*img, PlayerHull, 0, kHeight / 3, kWidth, kHeight), 0.005) << "no player's boat on screen";
}

// The haptics switch in the settings panel, as a person sees it: on a fresh install haptics are on
// and the switch must read "on"; after a tap on it they are off and it must read "off". The colour
// carries the reading (green for on, grey for off), so the check is a pixel count over the switch.
bool SwitchReadsOn(glm::vec4 c) { return c.g > 0.6f && c.g > c.r + 0.3f && c.g > c.b + 0.2f; }
bool SwitchReadsOff(glm::vec4 c) {
  return c.r > 0.4f && c.r < 0.75f && std::abs(c.r - c.g) < 0.08f && c.b > c.g && c.b - c.g < 0.12f;
}

TEST_F(GameE2eTest, TheHapticsSwitchReadsAsItsStateOnAFreshInstallAndAfterATap) {
  if (!Shell("command -v xdotool >/dev/null 2>&1")) GTEST_SKIP() << "xdotool is not installed";
  if (!std::getenv("DISPLAY") || !Shell("xdotool getdisplaygeometry >/dev/null 2>&1"))
    GTEST_SKIP() << "no X display to open a window on (run under xvfb-run)";
  const std::optional<glm::vec2> settings = ButtonCentre("TapToSetting", {kWidth, kHeight});
  ASSERT_TRUE(settings) << "the game scene has no settings button";
  const std::optional<glm::vec2> haptics = ButtonCentre("OnHapticPressed", {kWidth, kHeight});
  ASSERT_TRUE(haptics) << "the settings panel has no haptics switch";
  const auto tap = [](glm::ivec2 at) {
    return Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                 " sleep 0.1 mousedown 1 sleep 0.15 mouseup 1");
  };

  struct Case {
    const char* state;
    bool switchOff;
    bool (*reads)(glm::vec4);
    int storedAfter;
  };
  for (const Case c : {Case{"fresh install", false, SwitchReadsOn, 1}, Case{"switched off", true, SwitchReadsOff, 0}}) {
    SCOPED_TRACE(c.state);
    testing_support::TempDir dir;  // no prefs file: a fresh install
    const fs::path data = dir.path() / "data", shot = dir.path() / "haptics.png", log = dir.path() / "program.log";
    Program game(
        {BOATRACE_BINARY, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data-dir", data.string(),
         "--screenshot", shot.string(), "--at", "7", "--exit-after-screenshot", "--max-seconds", "60", "--log"},
        log);
    ASSERT_TRUE(game.started()) << "could not start " << BOATRACE_BINARY;
    const std::optional<WindowGeometry> window = FindWindow();
    ASSERT_TRUE(window) << "no \"boatrace\" window appeared; program output:\n" << ReadText(log);
    // Opening the panel twice is harmless, and covers a first tap that came before the screen was live.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::this_thread::sleep_for(1s);
      ASSERT_TRUE(tap(window->origin + glm::ivec2(*settings)));
    }
    if (c.switchOff) {
      std::this_thread::sleep_for(1s);
      ASSERT_TRUE(tap(window->origin + glm::ivec2(*haptics)));
      for (int i = 0; i < 30 && ReadText(log).find("Haptic on") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    }
    const std::optional<int> code = game.Wait(120s);
    ASSERT_TRUE(code) << "the program did not exit after its screenshot";
    ASSERT_EQ(*code, 0) << ReadText(log);
    if (const char* keep = std::getenv("BOATRACE_KEEP_SCREENSHOTS"))
      fs::copy_file(shot, fs::path(keep) / (std::string(c.switchOff ? "haptics-off" : "haptics-fresh") + ".png"),
                    fs::copy_options::overwrite_existing);

    const auto prefs = nlohmann::json::parse(ReadText(data / "prefs.json"), nullptr, false);
    EXPECT_EQ(prefs.is_object() ? prefs.value("isHapticOn", -1) : 1, c.storedAfter) << ReadText(data / "prefs.json");
    std::string error;
    const auto img = engine::LoadImageFile(shot, error);
    ASSERT_TRUE(img) << error;
    // The switch's face, inside its rounded corners; its letters are white and count for neither.
    const glm::ivec2 centre(*haptics);
    const int x0 = centre.x - 40, x1 = centre.x + 40, y0 = centre.y - 22, y1 = centre.y + 22;
    EXPECT_GT(Share(*img, c.reads, x0, y0, x1, y1), 0.4) << "the switch does not read as " << c.state;
    EXPECT_LT(Share(*img, c.reads == SwitchReadsOn ? SwitchReadsOff : SwitchReadsOn, x0, y0, x1, y1), 0.05);
  }
}

}  // namespace
