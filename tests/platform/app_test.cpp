// The program's command line: exit codes, messages, and the headless report.
#include "platform/app/App.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "game/GameRegistry.h"
#include "platform/app/DomKeys.h"
#include "platform/app/UrlArguments.h"
#include "platform/core/DataError.h"
#include "platform/core/Program.h"
#include "platform/input/Input.h"
#include "support/GameFixture.h"

namespace {

struct Result {
  int code = -1;
  std::string out;
};

// Both output streams together.
Result RunProgram(const std::string& args) {
  const auto r = testing_support::RunProgram(args + " 2>&1");
  return {r.code, r.output};
}

class AppTest : public ::testing::Test {
 protected:
  testing_support::TempDir data;
  std::string DataArg() const { return "--data-dir " + data.path().string(); }
};

TEST_F(AppTest, HelpAndVersionExitZero) {
  EXPECT_EQ(RunProgram("--help").code, 0);
  const Result v = RunProgram("--version");
  EXPECT_EQ(v.code, 0);
  EXPECT_NE(v.out.find("boatrace "), std::string::npos);
}

// The game's flags come in through its hooks; the program's --help must read as it always has.
TEST_F(AppTest, HelpListsTheEngineAndGameFlagsInTheirPlaces) {
  const Result help = RunProgram("--help");
  ASSERT_EQ(help.code, 0);
  EXPECT_EQ(help.out, R"(usage: boatrace [options]
  --headless              run with no window or GPU (fixed frame time)
  --scene NAME|INDEX      scene to start (default: build index 0)
  --data-dir DIR          where prefs.json and the event logs live
                          (default: $XDG_DATA_HOME/boatrace)
  --assets-dir DIR        game data folder (default: the installed assets)
  --seed N                seed of the game's random numbers
  --bot[=SKILL]           an autopilot plays through the pointer (headless: one race):
                          expert (the default), regular or casual (plays like a person)
  --input FILE            timed pointer/key events (JSON), or a recording to replay; a
                          headless run ends after the last one (a recording: at its
                          last frame) unless --bot or --max-seconds is given
  --record FILE           write the run's input as a recording (an --input file)
  --audio-out FILE        write the run's sound as a WAV file (22050 Hz mono)
  --races N               with --bot: restart until N races are decided
  --max-seconds T         stop after T seconds of game time
  --realtime              pace a headless run to the clock
  --report FILE|-         write a JSON summary of the run
  --screenshot FILE       save the frame at --at SECONDS as PNG
  --at SECONDS            game time of the screenshot
  --exit-after-screenshot stop once the screenshot is saved
  --size WxH              window size (default 540x960)
  --log                   keep the game's log on
  --check [LEVEL...]      check levels (numbers or level files; none: all) without
                          playing: one line per finding, exit 1 when any
  --help, --version
)");
}

// A game's own row, read by the engine's parser: placed where the game says, its value kept in
// the game's options, stray words after it its own, its clash rule asked before the engine's.
TEST(GameFlagsTest, AGameRowIsParsedListedAndCheckedLikeTheEnginesOwn) {
  struct Laps {
    int laps = 0;
    std::vector<std::string> tracks;
  };
  engine::GameHooks hooks;
  hooks.programName = "boatrace";
  auto laps = [](engine::AppOptions& o) -> Laps& {
    if (!o.game.has_value()) o.game = Laps{};
    return std::any_cast<Laps&>(o.game);
  };
  hooks.flags.push_back(
      {"--laps", "--laps N", "laps to drive", "--seed", [laps](engine::FlagArgs& args, engine::AppOptions& o) {
         long long n = 0;
         std::string problem = engine::ReadWholeNumber(args, 1, 9, n);
         laps(o).laps = static_cast<int>(n);
         return problem;
       }});
  hooks.flags.push_back({"--tracks", "--tracks [T...]", "tracks to drive", "--nowhere",
                         [](engine::FlagArgs&, engine::AppOptions&) { return std::string(); }, false,
                         [laps](const std::string& word, engine::AppOptions& o) { laps(o).tracks.push_back(word); }});
  hooks.flagsThatClash = [](const engine::AppOptions& o) {
    const bool seven = o.game.has_value() && std::any_cast<const Laps&>(o.game).laps == 7;
    return seven ? std::string("--laps 7 is unlucky") : std::string();
  };
  engine::SetProgramName(hooks.programName);

  const std::string help = engine::UsageText(hooks);
  const size_t seed = help.find("  --seed N"), lapsRow = help.find("  --laps N"), input = help.find("  --input FILE");
  EXPECT_TRUE(seed < lapsRow && lapsRow < input) << "the row is not right after --seed:\n" << help;
  EXPECT_GT(help.find("  --tracks [T...]"), help.find("  --help, --version")) << "a row after no row goes last";

  struct Case {
    std::vector<std::string> args;
    int laps;
    std::vector<std::string> tracks;
    const char* refused;  // nullptr: taken
  } cases[] = {
      {{"--laps", "3", "--tracks", "a", "--log", "b"}, 3, {"a", "b"}, nullptr},
      {{"--laps", "10"}, 0, {}, "boatrace: --laps needs a whole number from 1 to 9"},
      {{"a", "--tracks"}, 0, {}, "unknown option \"a\""},
      // The game's rule comes first, though the engine's (no end to a headless run) holds too.
      {{"--headless", "--laps", "7"}, 0, {}, "boatrace: --laps 7 is unlucky"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"boatrace"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    int exitCode = -1;
    testing::internal::CaptureStderr();
    auto options = engine::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), hooks, exitCode);
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string shown = testing::PrintToString(c.args);
    if (c.refused) {
      EXPECT_FALSE(options) << shown;
      EXPECT_EQ(exitCode, 2) << shown;
      EXPECT_NE(told.find(c.refused), std::string::npos) << shown << ": " << told;
      continue;
    }
    ASSERT_TRUE(options) << shown << ": " << told;
    EXPECT_EQ(laps(*options).laps, c.laps) << shown;
    EXPECT_EQ(laps(*options).tracks, c.tracks) << shown;
  }

  // Another program's flags are not the engine's.
  std::vector<std::string> words = {"boatrace", "--laps", "3"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), words[2].data()};
  int exitCode = -1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine::ParseCommandLine(3, argv.data(), engine::GameHooks{}, exitCode));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option \"--laps\""), std::string::npos);
}

// The README's "Command line" section is where a player learns the flags: a flag added to the
// parser and not written up there fails here, named.
TEST(CommandLineDocs, ReadmeNamesEveryFlag) {
  std::ifstream file(std::string(BOATRACE_TEST_ASSETS) + "/../README.md");
  ASSERT_TRUE(file) << "README.md not found beside the assets";
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const size_t start = readme.find("\n## Command line\n");
  ASSERT_NE(start, std::string::npos) << "README.md has no \"Command line\" section";
  const size_t end = readme.find("\n## ", start + 1);
  const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const engine::GameHooks hooks = game::Hooks();
  const std::vector<std::string> flags = engine::CommandLineFlagNames(hooks);
  ASSERT_GE(flags.size(), 2u);
  for (const std::string& flag : flags) {
    // Whole flags only: "--at" is not written up by "--attach".
    const std::regex named("(^|[^-\\w])" + flag + "($|[^-\\w])");
    EXPECT_TRUE(std::regex_search(section, named)) << flag << " is missing from README.md's Command line section";
    EXPECT_TRUE(std::regex_search(engine::UsageText(hooks), named)) << flag << " is missing from --help";
  }
}

TEST_F(AppTest, BadCommandLinesExitTwoWithOneMessage) {
  struct Case {
    const char* args;
    const char* expected;
  };
  const char* seedRange = "boatrace: --seed needs a whole number from 0 to 18446744073709551615";
  const char* secondsRange = "boatrace: --max-seconds needs seconds from 0 to 10000000";
  for (const Case c : {Case{"--bogus", "unknown option \"--bogus\""}, Case{"--seed -3", seedRange},
                       Case{"--seed 18446744073709551616", seedRange}, Case{"--seed 1e3", seedRange},
                       Case{"--max-seconds abc", secondsRange}, Case{"--max-seconds 1e8", secondsRange},
                       Case{"--max-seconds -1", secondsRange}, Case{"--size 12", "--size needs"},
                       Case{"--races 3", "--races needs --bot"}, Case{"--scene", "--scene needs"},
                       Case{"--record", "--record needs a file"},
                       Case{"--bot=genius", "--bot= needs a skill: one of expert, regular, casual"},
                       Case{"--bot=", "--bot= needs a skill"},
                       Case{"--headless --max-seconds 1 --scene Nowhere", "no scene named \"Nowhere\""},
                       Case{"--headless --input /nonexistent/input.json", "/nonexistent/input.json: cannot be read"},
                       // Nothing would tap play: the run would wait for ever.
                       Case{"--headless", "boatrace: --headless needs --bot, --input or --max-seconds to end"},
                       Case{"--headless --seed 4 --realtime", "--headless needs --bot, --input or --max-seconds"},
                       // A screenshot due after the run's end could never be taken.
                       Case{"--screenshot shot.png --at 1000 --max-seconds 3",
                            "boatrace: --at 1000 is after the run's end at --max-seconds 3"}}) {
    const Result r = RunProgram(std::string(c.args) + " " + DataArg());
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.rfind("boatrace: ", 0), 0u) << c.args << "\n" << r.out;
  }
}

// The whole range of a seed is a seed, and no time limit is a run of no frames.
TEST_F(AppTest, FlagValuesAtTheEndsOfTheirRangesAreTaken) {
  for (const char* args : {"--seed 18446744073709551615 --max-seconds 0", "--seed 0 --max-seconds 10000000 --bot"}) {
    const auto r =
        testing_support::RunProgram(std::string("--headless --report - ") + args + " " + DataArg() + " 2>/dev/null");
    ASSERT_EQ(r.code, 0) << args << "\n" << r.output;
    EXPECT_TRUE(nlohmann::json::parse(r.output, nullptr, false).is_object()) << args << "\n" << r.output;
  }
}

// Typed by a new user, the autopilot plays one race and says how it went; with a report asked
// for, the report says it instead.
TEST_F(AppTest, AHeadlessBotRunPlaysOneRaceAndEndsWithASummaryLine) {
  const auto quiet = testing_support::RunProgram("--headless --bot --seed 3 " + DataArg() + " 2>&1 >/dev/null");
  ASSERT_EQ(quiet.code, 0) << quiet.output;
  EXPECT_TRUE(
      std::regex_match(quiet.output, std::regex("boatrace: level 1: (win|loss), rank [1-9], [0-9]+\\.[0-9] s\n")))
      << quiet.output;
  EXPECT_EQ(testing_support::ReadJsonLines(data.path() / "analytics.jsonl").size(), 2u);  // one start, one result

  testing_support::TempDir again;
  const auto reported =
      testing_support::RunProgram("--headless --bot --seed 3 --report - --data-dir " + again.path().string() + " 2>&1");
  ASSERT_EQ(reported.code, 0) << reported.output;
  const auto report = nlohmann::json::parse(reported.output, nullptr, false);
  ASSERT_TRUE(report.is_object()) << "stderr got more than the report:\n" << reported.output;
  EXPECT_EQ(report["races"].size(), 1u);
}

// The other scenes have no result and no restart: a bot's run ends once their one run is over.
TEST_F(AppTest, AHeadlessBotRunOfTheOtherScenesEndsWhenTheirRunIsOver) {
  struct Case {
    const char* scene;
    const char* summary;
    const char* field;
  } cases[] = {
      {"Runner", "boatrace: gate runner: [0-9]+ items, stopped, [0-9]+\\.[0-9] s\n", "ended"},
      {"DragRide", "boatrace: drag ride: [0-9]+\\.[0-9], arrived, [0-9]+\\.[0-9] s\n", "arrived"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    testing_support::TempDir dir;
    const std::string args = std::string("--headless --bot --seed 3 --max-seconds 600 --scene ") + c.scene +
                             " --data-dir " + dir.path().string();
    const auto quiet = testing_support::RunProgram(args + " 2>&1 >/dev/null");
    ASSERT_EQ(quiet.code, 0) << quiet.output;
    EXPECT_TRUE(std::regex_match(quiet.output, std::regex(c.summary))) << quiet.output;
    const auto reported = testing_support::RunProgram(args + " --report -");
    const auto report = nlohmann::json::parse(reported.output, nullptr, false);
    ASSERT_TRUE(report.is_object()) << reported.output;
    ASSERT_EQ(report["races"].size(), 1u);
    EXPECT_TRUE(report["races"][0][c.field] == "stopped" || report["races"][0][c.field] == true) << report.dump();
    EXPECT_LT(report["seconds"].get<double>(), 600.0);  // ended by its run, not by the time limit
  }
}

// A headless script with nothing else to end the run ends with its last event.
TEST_F(AppTest, AHeadlessScriptedRunEndsAfterItsLastEvent) {
  struct Case {
    const char* script;
    int frames;
  } cases[] = {
      {R"([{"t": 0.5, "type": "down", "x": 270, "y": 800}, {"t": 1.0, "type": "up", "x": 270, "y": 800}])", 60},
      {"[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto script = data.Write("taps.json", c.script);
    const auto r = testing_support::RunProgram("--headless --input " + script.string() + " --report - " + DataArg());
    ASSERT_EQ(r.code, 0) << r.output;
    const auto report = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.output;
    EXPECT_NEAR(report["frames"].get<int>(), c.frames, 1);
  }
}

TEST_F(AppTest, ABrokenDataFileExitsTwoNamingTheFile) {
  struct Case {
    const char* extra;
    const char* expected;
  };
  for (const Case c :
       {Case{R"("colour": 1)", "assets/project.json at /colour: unknown field \"colour\""},
        Case{R"("attribution": {"appId": 7})", "assets/project.json at /attribution/appId: expected"},
        Case{R"("attribution": {"key": "x"})", "assets/project.json at /attribution/key: unknown field"}}) {
    testing_support::TempDir assets;
    assets.Write("project.json",
                 std::string(R"({"layers": {"0": "Default"}, "scenes": ["scenes/X"], )") + c.extra + "}");
    const Result r = RunProgram("--headless --max-seconds 1 --assets-dir " + assets.path().string() + " " + DataArg());
    EXPECT_EQ(r.code, 2) << c.extra;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

TEST_F(AppTest, HeadlessRunPrintsItsReport) {
  testing_support::TempDir assets;
  assets.Write("project.json", R"({"scenes": ["scenes/Tiny"]})");
  assets.Write("scenes/Tiny.json", R"({"objects": [{"name": "Empty"}]})");
  const Result r = RunProgram("--headless --max-seconds 2 --report - --seed 7 --assets-dir " + assets.path().string() +
                              " " + DataArg());
  ASSERT_EQ(r.code, 0) << r.out;
  const auto report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report["scene"], "Tiny");
  EXPECT_EQ(report["frames"], 120);
  EXPECT_DOUBLE_EQ(report["seconds"].get<double>(), 2.0);
}

// The run in the program's own process, driven a frame at a time as a browser drives it.
class AppRunTest : public ::testing::Test {
 protected:
  AppRunTest() {
    assets.Write("project.json", R"({"scenes": ["scenes/Tiny"]})");
    assets.Write("scenes/Tiny.json", R"({"objects": [{"name": "Empty"}]})");
  }

  // What the hooks saw; shared with them, so it outlives the hooks StartApp was given.
  struct Calls {
    int starts = 0, doneAsked = 0, finishes = 0;
    int doneAt = 0;  // isDone says true on this call (0: never)
    // What the test adds to the hooks: at the start, once a frame (in isDone), at the end.
    std::function<void()> onStart, onFinish;
    std::function<void(engine::Engine&)> onFrame;
    std::string reportRounds;
  };

  // A browser's frame callback runs after whoever started the run has returned: the arguments
  // and the hooks handed to StartApp are gone (and their memory written over) before the first
  // frame here.
  engine::AppStart StartFromAFunctionThatReturns(const std::string& args) {
    std::vector<std::string> words = {"boatrace"};
    std::istringstream split(args + " --assets-dir " + assets.path().string() + " --data-dir " + data.path().string());
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    engine::GameHooks hooks;
    hooks.programName = "boatrace";
    hooks.onStart = [calls = calls](engine::Engine&, const engine::AppOptions&) {
      ++calls->starts;
      if (calls->onStart) calls->onStart();
    };
    hooks.reportRounds = calls->reportRounds;
    hooks.isDone = [calls = calls](engine::Engine& engine, const engine::AppOptions&) {
      if (calls->onFrame) calls->onFrame(engine);
      return ++calls->doneAsked == calls->doneAt;
    };
    hooks.onFinish = [calls = calls](engine::Engine& engine) {
      ++calls->finishes;
      if (calls->onFinish) calls->onFinish();
      engine.report["finishedBy"] = "game";
    };
    engine::AppStart started = engine::StartApp(static_cast<int>(argv.size()), argv.data(), hooks);
    for (std::string& word : words) word.assign(word.size(), '#');
    hooks = {};
    return started;
  }

  // Frames played before Frame() said the run is over.
  static int PlayToTheEnd(engine::AppRun& run) {
    int frames = 0;
    while (run.Frame()) ++frames;
    return frames;
  }

  nlohmann::json ReadReport() const {
    std::ifstream file(data.path() / "report.json");
    return nlohmann::json::parse(file, nullptr, false);
  }
  std::string ReportArg() const { return " --report " + (data.path() / "report.json").string(); }

  testing_support::TempDir assets, data;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(AppRunTest, FramesPlayUntilTheRunIsDoneAndFinishWritesTheReportOnce) {
  struct Case {
    const char* args;
    int doneAt;
    int frames;
  } cases[] = {{"--headless --max-seconds 2", 0, 120}, {"--headless --max-seconds 60", 31, 30}};
  for (const Case& c : cases) {
    *calls = {};
    calls->doneAt = c.doneAt;
    engine::AppStart started = StartFromAFunctionThatReturns(c.args + ReportArg());
    ASSERT_TRUE(started.run) << c.args << ": exit code " << started.exitCode;
    EXPECT_EQ(calls->starts, 1) << c.args;
    EXPECT_EQ(PlayToTheEnd(*started.run), c.frames) << c.args;
    EXPECT_FALSE(started.run->Frame()) << c.args << ": a frame was played after the run's end";
    EXPECT_EQ(calls->finishes, 0) << c.args << ": the run ended before Finish";
    EXPECT_EQ(started.run->Finish(), 0) << c.args;
    const nlohmann::json report = ReadReport();
    EXPECT_EQ(report.value("frames", -1), c.frames) << c.args;
    EXPECT_EQ(report.value("finishedBy", ""), "game") << c.args;
    EXPECT_EQ(report.value("scene", ""), "Tiny") << c.args;
    EXPECT_EQ(started.run->Finish(), 0) << c.args;
    EXPECT_EQ(calls->finishes, 1) << c.args;
  }
}

// The game names its report's list of rounds; each entry it adds is stamped with the memory held
// then, and no other list is touched.
TEST_F(AppRunTest, EachRoundTheGameReportsIsStampedWithTheMemoryHeld) {
  calls->reportRounds = "laps";
  calls->onFrame = [this](engine::Engine& engine) {
    if (calls->doneAsked == 3 || calls->doneAsked == 7) {
      engine.report["laps"].push_back({{"lap", calls->doneAsked}});
      engine.report["other"].push_back({{"lap", calls->doneAsked}});
    }
  };
  engine::AppStart started = StartFromAFunctionThatReturns("--headless --max-seconds 1" + ReportArg());
  ASSERT_TRUE(started.run);
  PlayToTheEnd(*started.run);
  ASSERT_EQ(started.run->Finish(), 0);
  const nlohmann::json report = ReadReport();
  ASSERT_EQ(report["laps"].size(), 2u) << report.dump();
  for (const nlohmann::json& lap : report["laps"]) {
    ASSERT_TRUE(lap.contains("rssKb") && lap["rssKb"].is_number_integer()) << report.dump();
    EXPECT_GT(lap["rssKb"].get<long>(), 0);
  }
  for (const nlohmann::json& entry : report["other"]) EXPECT_FALSE(entry.contains("rssKb")) << report.dump();
}

// The run keeps its data folder to itself from its start to its Finish, not just while StartApp
// runs: a second game on the folder meanwhile would save over its progress.
TEST_F(AppRunTest, TheDataFolderIsHeldUntilTheRunIsFinished) {
  engine::AppStart first = StartFromAFunctionThatReturns("--headless --max-seconds 1");
  ASSERT_TRUE(first.run);
  ASSERT_TRUE(first.run->Frame());
  testing::internal::CaptureStderr();
  const engine::AppStart second = StartFromAFunctionThatReturns("--headless --max-seconds 1");
  const std::string refused = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(second.run);
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_NE(refused.find("is in use by another boatrace"), std::string::npos) << refused;
  PlayToTheEnd(*first.run);
  EXPECT_EQ(first.run->Finish(), 0);
  const engine::AppStart third = StartFromAFunctionThatReturns("--headless --max-seconds 1");
  ASSERT_TRUE(third.run) << "the folder was still held after Finish";
}

// What the game throws at any step ends the run with one line and the exit code its kind gives
// (refused data: 2), and no report: it would describe a run that was not played to its end.
TEST_F(AppRunTest, AThrowAtTheStartInAFrameOrAtTheEndStopsTheRunWithItsExitCode) {
  auto refuse = [] { throw engine::DataError("assets/scenes/Tiny.json", "/objects", "refused"); };
  struct Case {
    const char* where;
    std::function<void(Calls&)> arm;
    int frames;  // played before the run stopped
    int code;
    const char* told;
  } cases[] = {
      {"start", [&](Calls& c) { c.onStart = refuse; }, 0, 2, "assets/scenes/Tiny.json at /objects: refused"},
      {"frame",
       [](Calls& c) {
         c.onFrame = [&c](engine::Engine&) {
           if (c.doneAsked == 10) throw std::runtime_error("frame eleven broke");
         };
       },
       10, 1, "boatrace: frame eleven broke"},
      {"end", [&](Calls& c) { c.onFinish = refuse; }, 120, 2, "assets/scenes/Tiny.json at /objects: refused"},
  };
  for (const Case& c : cases) {
    *calls = {};
    c.arm(*calls);
    testing::internal::CaptureStderr();
    engine::AppStart started = StartFromAFunctionThatReturns("--headless --max-seconds 2" + ReportArg());
    int frames = 0, code = started.exitCode;
    if (started.run) {
      frames = PlayToTheEnd(*started.run);
      code = started.run->Finish();
      EXPECT_EQ(started.run->Finish(), code) << c.where;
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, c.frames) << c.where;
    EXPECT_EQ(code, c.code) << c.where << ": " << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << c.where << ": " << told;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "report.json")) << c.where;
  }
}

}  // namespace

namespace {

// The page's query string is the browser's command line: each parameter one flag, read by the
// same parser as the desktop's.
TEST(UrlArguments, EachParameterIsOneFlag) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* query;
    Args args;
  } cases[] = {
      {"", {}},
      {"?", {}},
      {"?bot&races=1&seed=5&report", {"--bot", "--races", "1", "--seed", "5", "--report", "-"}},
      {"bot", {"--bot"}},  // without the "?"
      {"?report=out.json", {"--report", "out.json"}},
      {"?seed=", {"--seed"}},  // an empty value is none: the parser says the flag needs one
      {"?&&max-seconds=2&", {"--max-seconds", "2"}},
      {"?size=390x844&scene=Game%20Two", {"--size", "390x844", "--scene", "Game Two"}},
      {"?scene=a+b%2Bc%3D", {"--scene", "a b+c="}},
      {"?input=a=b", {"--input", "a=b"}},  // only the first "=" splits
      {"?seed=-1", {"--seed", "-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const engine::UrlArguments parsed = engine::ArgumentsFromQuery(c.query);
    EXPECT_EQ(parsed.problem, "");
    EXPECT_EQ(parsed.args, c.args);
  }
}

TEST(UrlArguments, AnUnreadableQueryIsRefusedWhole) {
  struct Case {
    const char* query;
    const char* problem;
  } cases[] = {
      {"?bot&seed=%2", "the page address has a broken %-escape in \"seed=%2\""},
      {"?seed=%zz1", "the page address has a broken %-escape in \"seed=%zz1\""},
      {"?b%g1t", "the page address has a broken %-escape in \"b%g1t\""},
      {"?bot&=5", "the page address has a value without a name: \"=5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const engine::UrlArguments parsed = engine::ArgumentsFromQuery(c.query);
    EXPECT_EQ(parsed.problem, c.problem);
    EXPECT_TRUE(parsed.args.empty());
  }
}

// What the mapping gives is what the flags would say: a bad value gets the flag's own message.
TEST(UrlArguments, TheParserReadsWhatTheQueryGives) {
  struct Case {
    const char* query;
    const char* message;  // "": parsed
  } cases[] = {
      {"?seed=5&max-seconds=2.5&report", ""},
      {"?max-seconds=-1", "--max-seconds needs seconds from 0 to 10000000"},
      {"?seed=&report", "--seed needs a whole number from 0 to 18446744073709551615"},
      {"?nosuchflag", "unknown option \"--nosuchflag\""},
  };
  const engine::GameHooks hooks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> args = {"boatrace"};
    for (auto& a : engine::ArgumentsFromQuery(c.query).args) args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    int exitCode = -1;
    const auto options = engine::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), hooks, exitCode);
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.message) {
      EXPECT_FALSE(options);
      EXPECT_EQ(exitCode, 2);
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      continue;
    }
    ASSERT_TRUE(options) << said;
    EXPECT_EQ(options->seed, 5u);
    EXPECT_EQ(options->maxSeconds, 2.5);
    EXPECT_EQ(options->reportFile, "-");
  }
}

}  // namespace

namespace {

// A browser's keys reach the game with the codes the desktop's keys have.
TEST(DomKeys, KeysGetTheDesktopsCodes) {
  struct Case {
    const char* key;
    const char* code;
    int location;
    int expected;
  } cases[] = {
      {"ArrowLeft", "ArrowLeft", 0, engine::Key::Left},
      {"ArrowUp", "ArrowUp", 0, engine::Key::Up},
      {"Escape", "Escape", 0, engine::Key::Escape},
      {"Enter", "NumpadEnter", 3, engine::Key::Return},
      {" ", "Space", 0, engine::Key::Space},
      {"F1", "F1", 0, engine::Key::F1},
      {"F12", "F12", 0, engine::Key::F12},
      {"F13", "F13", 0, 0},
      {"Fn", "Fn", 0, 0},
      {"Shift", "ShiftLeft", 1, 304},
      {"Shift", "ShiftRight", 2, 303},
      {"Control", "ControlLeft", 1, 306},
      {"Alt", "AltRight", 2, 307},
      {"a", "KeyA", 0, 'a'},
      {"A", "KeyA", 0, 'a'},  // with Shift or Caps Lock
      {"!", "Digit1", 0, '1'},
      {"q", "KeyA", 0, 'a'},  // another layout: the key's place counts, as SDL's codes do
      {"-", "Minus", 0, '-'},
      {"é", "Quote", 0, 0},
      {"Unidentified", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.code);
    EXPECT_EQ(engine::EngineKeyFromDom(c.key, c.code, c.location), c.expected);
  }
  EXPECT_EQ(engine::EngineKeyFromDom(nullptr, nullptr, 0), 0);
}

}  // namespace
