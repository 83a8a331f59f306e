// The preference store: defaults, atomic saves, and recovery from damaged or half-written files.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/io/Prefs.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::vector<Log::Entry> log;
  void SetUp() override { Log::SetCapture(&log); }
  void TearDown() override { Log::SetCapture(nullptr); }
  fs::path File() const { return dir.path() / "prefs.json"; }
  std::string Read(const fs::path& p) const {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int CorruptCopies() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) ++n;
    return n;
  }
};

TEST_F(PrefsTest, MissingFileMeansDefaultsAndWritesLandAtOnce) {
  PrefsStore store(dir.path());
  EXPECT_EQ(store.GetInt("CurrentLevelIndex", 1), 1);
  store.SetInt("CurrentLevelIndex", 4);
  store.SetInt("TotalCoins", 1500);
  EXPECT_EQ(Read(File()), "{\"CurrentLevelIndex\":4,\"TotalCoins\":1500}\n");
  PrefsStore again(dir.path());
  EXPECT_EQ(again.GetInt("CurrentLevelIndex", 1), 4);
  EXPECT_EQ(again.GetInt("TotalCoins"), 1500);
}

TEST_F(PrefsTest, DamagedFilesAreMovedAsideReportedOnceAndDefaultsUsed) {
  for (const char* damaged : {"{\"CurrentLevelIndex\": 3", "", "[1, 2]", "{\"CurrentLevelIndex\": \"three\"}",
                              "{\"CurrentLevelIndex\": 2.5}", "{\"TotalCoins\": 99999999999}"}) {
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    dir.Write("prefs.json", damaged);
    log.clear();
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("CurrentLevelIndex", 1), 1) << damaged;
    EXPECT_EQ(CorruptCopies(), 1) << damaged;
    ASSERT_EQ(log.size(), 1u) << damaged;
    EXPECT_NE(log[0].text.find("prefs.json"), std::string::npos);
    store.SetInt("CurrentLevelIndex", 2);  // the game goes on and saves a good file
    EXPECT_EQ(PrefsStore(dir.path()).GetInt("CurrentLevelIndex"), 2);
  }
}

TEST_F(PrefsTest, ACrashBetweenTheTempWriteAndTheRenameKeepsTheLastGoodValue) {
  {
    PrefsStore store(dir.path());
    store.SetInt("CurrentLevelIndex", 5);
  }
  // What a kill mid-save leaves behind: a half-written temp file beside the good one.
  dir.Write("prefs.json.tmp", "{\"CurrentLevelIndex\": 6");
  EXPECT_EQ(PrefsStore(dir.path()).GetInt("CurrentLevelIndex"), 5);
}

TEST_F(PrefsTest, ADamagedFileFallsBackToThePreviousSave) {
  {
    PrefsStore store(dir.path());
    store.SetInt("CurrentLevelIndex", 3);
    store.SetInt("CurrentLevelIndex", 4);  // .bak now holds 3
  }
  dir.Write("prefs.json", "garbage");
  PrefsStore store(dir.path());
  EXPECT_EQ(store.GetInt("CurrentLevelIndex", 1), 3);
}

}  // namespace
