// Several bot races in one run of the program: every restart reloads the scene, and the report
// keeps one entry per race, stamped with the memory held when that race ended (what bench/soak
// compares over hundreds of races). A run ends once its last race is fully told, or when a signal
// asks it to, and says then what it has.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/GameFlags.h"
#include "game/GameRegistry.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "race/GameManager.h"
#include "support/EngineFixture.h"
#include "ui/UiManager.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

int StoredLevel(const fs::path& dataDir) { return ReadJson(dataDir / "prefs.json").value("CurrentLevelIndex", 0); }

// The decision event a race's result leads to: a win reports the level it unlocked.
std::string DecisionEvent(const nlohmann::json& race) {
  const int level = race.value("level", 0);
  return race.value("result", "") == "win" ? std::to_string(level + 1) + "Level_Complete"
                                           : std::to_string(level) + "Level_Fail";
}

TEST(RepeatRacesTest, EachRaceOfOneRunIsReportedWithTheLevelItPlayedAndItsMemory) {
  testing_support::TempDir data, out;
  const auto report = out.path() / "report.json";
  const auto r = testing_support::RunProgram("--headless --bot --races 2 --seed 3 --report " + report.string() +
                                             " --data-dir " + data.path().string() + " 2>&1");
  ASSERT_EQ(r.code, 0) << r.output;

  const auto summary = ReadJson(report);
  ASSERT_TRUE(summary.is_object()) << "the report is not a JSON object";
  const auto& races = summary["races"];
  ASSERT_EQ(races.size(), 2u) << summary.dump();
  int expectedLevel = 1;  // a fresh data folder starts at level 1; only a win moves it on
  for (size_t i = 0; i < races.size(); ++i) {
    const auto& race = races[i];
    SCOPED_TRACE("race " + std::to_string(i + 1) + ": " + race.dump());
    const std::string result = race.value("result", "");
    ASSERT_TRUE(result == "win" || result == "loss");
    EXPECT_EQ(race.value("level", 0), expectedLevel) << "the reloaded scene did not play the stored level";
    ASSERT_TRUE(race.contains("rssKb") && race["rssKb"].is_number_integer());
    EXPECT_GT(race["rssKb"].get<long>(), 0);
    if (result == "win") ++expectedLevel;
  }
  // What the last race decided is what the next run starts from.
  EXPECT_EQ(StoredLevel(data.path()), expectedLevel);
}

// A bot run of `races` races from `level`: checks that its event log holds exactly a start and a
// decision per race, in order, and nothing after the last, and that the stored level is the one
// reached. Returns the races' results.
std::vector<std::string> CheckRunEvents(int level, int seed, int races, const std::string& bot = "--bot") {
  SCOPED_TRACE(bot + " level " + std::to_string(level) + ", seed " + std::to_string(seed) + ", " +
               std::to_string(races) + " races");
  testing_support::TempDir data;
  data.Write("prefs.json", "{\"CurrentLevelIndex\": " + std::to_string(level) + "}");
  const auto report = data.path() / "report.json";
  const auto r = testing_support::RunProgram("--headless " + bot + " --races " + std::to_string(races) + " --seed " +
                                             std::to_string(seed) + " --report " + report.string() + " --data-dir " +
                                             data.path().string() + " 2>&1");
  EXPECT_EQ(r.code, 0) << r.output;
  const auto reported = ReadJson(report)["races"];
  EXPECT_EQ(reported.size(), static_cast<size_t>(races)) << reported.dump();
  if (!reported.is_array() || reported.empty()) return {};

  std::vector<std::string> expected, seen, results;
  for (const auto& race : reported) {
    expected.push_back(std::to_string(race.value("level", 0)) + "Level_Start");
    expected.push_back(DecisionEvent(race));
    results.push_back(race.value("result", ""));
  }
  for (const auto& event : testing_support::ReadJsonLines(data.path() / "analytics.jsonl"))
    seen.push_back(event.is_object() ? event.value("name", "(no name)") : "(not an event)");
  EXPECT_EQ(seen, expected);
  const auto& last = reported.back();
  EXPECT_EQ(StoredLevel(data.path()), last.value("level", 0) + (last.value("result", "") == "win" ? 1 : 0));
  return results;
}

// The run used to stop in the frame the last race was decided, half a second before its result
// sequence sent the race's event. Level 1 is a win for the expert autopilot with this seed, level
// 10 a loss for the casual one with these; the test only needs to see both kinds.
TEST(RepeatRacesTest, ARunOfOneRaceEndsOnlyOnceItsResultEventIsSent) {
  bool sawWin = false, sawLoss = false;
  struct Case {
    const char* bot;
    int level, seed;
  } cases[] = {{"--bot", 1, 3}, {"--bot=casual", 10, 2}, {"--bot=casual", 10, 4}};
  for (const auto& c : cases)
    for (const std::string& result : CheckRunEvents(c.level, c.seed, 1, c.bot))
      (result == "win" ? sawWin : sawLoss) = true;
  EXPECT_TRUE(sawWin && sawLoss) << "the cases no longer hold both a win and a loss: pick other levels or seeds";
}

TEST(RepeatRacesTest, ARunOfThreeRacesLeavesThreeStartsAndDecisionsInOrder) {
  for (const auto& [level, seed] : {std::pair{1, 3}, std::pair{7, 1}}) CheckRunEvents(level, seed, 3);
}

// In the game itself: the run is done in the frame its result screen comes up, not before.
class RunEndTest : public testing_support::EngineFixture {};

TEST_F(RunEndTest, ARaceIsToldOnceItsResultScreenIsUp) {
  const engine::GameHooks hooks = game::Hooks();
  engine::AppOptions options;
  options.headless = options.bot = true;
  game::RunOptionsIn(options).races = 1;
  engine().input().SetScreenSize(540, 960);
  engine().LoadScene("Game");
  hooks.onStart(engine(), options);
  float decidedAt = -1.0f;
  while (!hooks.isDone(engine(), options) && engine::Time::time() < 300.0f) {
    const auto state = game::GameManager::Instance()->currentGameState;
    if (decidedAt < 0.0f && (state == game::GameStat::COMPLETED || state == game::GameStat::OVER))
      decidedAt = engine::Time::time();
    Step();
  }
  ASSERT_GE(decidedAt, 0.0f) << "no race was decided";
  const game::UiManager* ui = game::UiManager::Instance();
  const bool won = game::GameManager::Instance()->currentGameState == game::GameStat::COMPLETED;
  const game::UIScreenClass& result = won ? ui->GameWinScreen : ui->GameOverScreen;
  EXPECT_TRUE(result.ScreenObject->activeSelf());
  EXPECT_FALSE(ui->GamePlayScreen.ScreenObject->activeSelf());
  EXPECT_GE(engine::Time::time() - decidedAt, ui->GamePlayScreen.EndDelay - 1.0f / 60.0f);
  const auto events = testing_support::ReadJsonLines(dataDir_.path() / "data/analytics.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("status", ""), won ? "Complete" : "Fail");
}

// The program as a child of this test, its output in a file.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // Whatever this test was started with, the child hears both signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void Signal(int signal) const { kill(pid_, signal); }
  // The exit code; -1 when it did not exit by itself within a minute (then it is killed).
  int Wait() {
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

int DecisionEvents(const fs::path& log) {
  int n = 0;
  for (const auto& event : testing_support::ReadJsonLines(log))
    n += event.is_object() && event.value("status", "") != "Start";  // a line being written is no event yet
  return n;
}

// A long run stopped by Ctrl-C or a polite kill used to leave no report at all.
TEST(RepeatRacesTest, ASignalEndsALongRunWithTheRacesDecidedSoFarReported) {
  for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    testing_support::TempDir data;
    data.Write("prefs.json", R"({"CurrentLevelIndex": 3})");
    const fs::path report = data.path() / "report.json", events = data.path() / "analytics.jsonl";
    Child game({BOATRACE_BINARY, "--headless", "--bot", "--races", "300", "--seed", "3", "--report", report.string(),
                "--data-dir", data.path().string()},
               data.path() / "program.log");
    ASSERT_TRUE(game.started());
    for (int i = 0; i < 600 && DecisionEvents(events) < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(DecisionEvents(events), 2) << "two races were not decided within a minute";
    game.Signal(signal);
    ASSERT_EQ(game.Wait(), code);

    const auto races = ReadJson(report)["races"];
    ASSERT_TRUE(races.is_array()) << "no report";
    ASSERT_GE(races.size(), 2u);
    ASSERT_LT(races.size(), 300u);
    int decided = 0, level = 3;
    for (const auto& race : races) {
      if (race.value("result", "") == "undecided") {
        EXPECT_EQ(&race, &races.back()) << "only the race under way can be undecided";
        continue;
      }
      ++decided;
      EXPECT_EQ(race.value("level", 0), level);
      level += race.value("result", "") == "win" ? 1 : 0;
    }
    // Every event is a whole line; the last race decided may have been stopped before its event.
    for (const auto& event : testing_support::ReadJsonLines(events)) EXPECT_FALSE(event.is_discarded());
    EXPECT_GE(decided, DecisionEvents(events));
    EXPECT_LE(decided, DecisionEvents(events) + 1);
    // Nothing lost: the stored level is the one the run reached.
    EXPECT_EQ(StoredLevel(data.path()), level);
  }
}

// A person's skill draws its chance from the run's seed: the same seed plays the same race, and
// another seed another one.
TEST(RepeatRacesTest, APersonsRaceIsTheSameForItsSeedAndAnotherForAnotherSeed) {
  const auto race = [](int seed) {
    testing_support::TempDir data, out;
    const auto report = out.path() / "report.json";
    const auto r =
        testing_support::RunProgram("--headless --bot=casual --races 1 --seed " + std::to_string(seed) + " --report " +
                                    report.string() + " --data-dir " + data.path().string() + " 2>&1");
    EXPECT_EQ(r.code, 0) << r.output;
    nlohmann::json entry = ReadJson(report)["races"][0];
    entry.erase("rssKb");  // the memory held is the process's, not the race's
    return entry;
  };
  const nlohmann::json first = race(11);
  ASSERT_TRUE(first.contains("seconds")) << first.dump();
  EXPECT_EQ(race(11), first);
  const nlohmann::json other = race(12);
  EXPECT_NE(other, first);
}

}  // namespace
