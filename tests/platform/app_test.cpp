// The program's command line: exit codes, messages, and the headless report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/EngineFixture.h"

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

TEST_F(AppTest, BadCommandLinesExitTwoWithOneMessage) {
  struct Case {
    const char* args;
    const char* expected;
  };
  for (const Case c :
       {Case{"--bogus", "unknown option \"--bogus\""}, Case{"--seed -3", "--seed needs"},
        Case{"--max-seconds abc", "--max-seconds needs"}, Case{"--size 12", "--size needs"},
        Case{"--races 3", "--races needs --bot"}, Case{"--scene", "--scene needs"},
        Case{"--bot=genius", "--bot= needs a skill: one of expert, regular, casual"},
        Case{"--bot=", "--bot= needs a skill"}, Case{"--headless --scene Nowhere", "no scene named \"Nowhere\""},
        Case{"--headless --input /nonexistent/input.json", "/nonexistent/input.json: cannot be read"}}) {
    const Result r = RunProgram(std::string(c.args) + " " + DataArg());
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST_F(AppTest, ABrokenDataFileExitsTwoNamingTheFile) {
  testing_support::TempDir assets;
  assets.Write("project.json", R"({"layers": {"0": "Default"}, "scenes": ["scenes/X"], "colour": 1})");
  const Result r = RunProgram("--headless --max-seconds 1 --assets-dir " + assets.path().string() + " " + DataArg());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("assets/project.json at /colour: unknown field \"colour\""), std::string::npos) << r.out;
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

}  // namespace
