// Bad files and flags met at start-up: refused before anything runs, with one message naming what
// is wrong and exit code 2, and nothing in the data folder lost.
#include <gtest/gtest.h>

#include <fstream>

#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

// A short headless run keeping only what the program says on stderr.
Result RunProgram(const std::string& args) {
  const auto r = testing_support::RunProgram("--headless --max-seconds 0.5 " + args + " 2>&1 >/dev/null");
  return {r.code, r.output};
}

TEST(BadInputTest, UnusableDataFoldersAndReportFoldersAreRefusedBeforeTheRun) {
  testing_support::TempDir dir;
  const fs::path notAFolder = dir.Write("plain-file", "x");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--data-dir " + notAFolder.string(), "data folder " + notAFolder.string() + " is not a folder"},
      {"--data-dir " + (notAFolder / "below").string(), "is not a folder and cannot be made one"},
      {"--data-dir " + dir.path().string() + " --report " + (dir.path() / "no/such/r.json").string(),
       "folder " + (dir.path() / "no/such").string() + " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunProgram(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one message
  }
  std::ifstream in(notAFolder);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST(BadInputTest, AMissingDataFolderIsCreated) {
  testing_support::TempDir dir;
  const fs::path fresh = dir.path() / "a/b/boatrace";
  EXPECT_EQ(RunProgram("--data-dir " + fresh.string()).code, 0);
  EXPECT_TRUE(fs::is_directory(fresh));
}

// A prefs file holding a number no double can hold used to stop the program at start-up.
TEST(BadInputTest, APrefsFileWithAnOverflowingNumberIsSetAsideAndTheGameRuns) {
  testing_support::TempDir dir;
  dir.Write("prefs.json", "{\"CurrentLevelIndex\": 1e400}");
  const Result r = RunProgram("--data-dir " + dir.path().string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("prefs.json: is not valid JSON; moved aside as prefs.json.corrupt-"), std::string::npos)
      << r.err;
  int asideCopies = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    asideCopies += e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0;
  EXPECT_EQ(asideCopies, 1);
}

// A copy of the shipped game data with one file changed, played by the bot: every fault below is
// found before the first race is decided (the bot's race takes far longer than the checks), the
// run stops with exit 2, and the one message names the file, the pointer and the rule.
TEST(BadInputTest, BrokenGameDataIsRefusedBeforeTheFirstRace) {
  const fs::path shipped = BOATRACE_TEST_ASSETS;
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += R"({"name": "n", "children": [)";
  deep += R"({"name": "leaf"})";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  struct Case {
    std::string file, text, expected;
  } cases[] = {
      {"AllLevels/Level1.json", "{\"name\": ", "assets/AllLevels/Level1.json: is not valid JSON"},
      {"AllLevels/Level3.json", "{\"name\": \"Level\", ", "assets/AllLevels/Level3.json: is not valid JSON"},
      {"AllLevels/Level7.json", "", "assets/AllLevels/Level7.json: does not exist"},
      {"scenes/DragRide.json", "", "assets/scenes/DragRide.json: does not exist"},
      {"scenes/Runner.json", R"({"objects": [{"name": "Cam", "components": [{"type": "CameraFollower"}]}]})",
       "assets/scenes/Runner.json at /objects/0/components/0/cameraTransform: required field \"cameraTransform\" is "
       "missing"},
      {"scenes/Runner.json", R"({"objects": [)" + deep + "]}",
       "assets/scenes/Runner.json at /objects/0/children/0/children/0/children/0/children/0/children/0/children/0/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.expected);
    testing_support::TempDir dir;
    const fs::path assets = dir.path() / "assets";
    fs::copy(shipped, assets, fs::copy_options::recursive);
    if (c.text.empty())
      fs::remove(assets / c.file);
    else
      std::ofstream(assets / c.file) << c.text;
    const auto r = testing_support::RunProgram("--headless --bot --races 1 --seed 1 --assets-dir " + assets.string() +
                                               " --data-dir " + (dir.path() / "data").string() + " 2>&1 >/dev/null");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output.substr(0, 400);
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output.substr(0, 400);
  }
}

TEST(BadInputTest, ProjectGravityOutOfRangeIsRefused) {
  testing_support::TempDir dir;
  dir.Write("assets/project.json", R"({"scenes": ["scenes/A"], "physics": {"gravity": [0, 1e308, 0]}})");
  dir.Write("assets/scenes/A.json", R"({"objects": []})");
  const Result r =
      RunProgram("--assets-dir " + (dir.path() / "assets").string() + " --data-dir " + (dir.path() / "data").string());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(
      r.err.find("assets/project.json at /physics/gravity/1: \"gravity\" must be from -1000 to 1000, found 1e+308"),
      std::string::npos)
      << r.err;
}

}  // namespace
