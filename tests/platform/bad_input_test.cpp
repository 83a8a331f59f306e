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
      {"--data-dir " + dir.path().string() + " --record " + (dir.path() / "no/such/rec.json").string(),
       "--record " + (dir.path() / "no/such/rec.json").string() + ": folder " + (dir.path() / "no/such").string() +
           " does not exist"},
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

}  // namespace
