// Inputs the fuzzers found faults with, kept so the faults stay fixed. Each file must be refused
// with a message naming it (or, for preferences, set aside while the game goes on).
#include <gtest/gtest.h>

#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A number too large for a double is not a syntax error to the JSON reader but a range error,
// which used to escape every loader as an unexplained runtime failure.
const char* const kHugeNumbers[] = {
    "{\"objects\": [{\"name\": \"A\", \"transform\": {\"position\": [1e400, 0, 0]}}]}",
    "[{\"t\": 1e790, \"type\": \"down\", \"x\": 1, \"y\": 1}]",
    "{\"Chapter\": 214491e309}",
    "-1e999",
};

TEST(FuzzRegressionTest, NumbersTooLargeForADoubleAreRefusedNamingTheFile) {
  testing_support::TempDir dir;
  for (const char* text : kHugeNumbers) {
    SCOPED_TRACE(text);
    const fs::path file = dir.Write("data.json", text);
    try {
      ReadJsonFile(file, "assets/scenes/Broken.json");
      ADD_FAILURE() << "a data file was accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(e.file(), "assets/scenes/Broken.json");
    }
    try {
      ScriptedInput::FromJson(text, "taps.json");
      ADD_FAILURE() << "an input script was accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(e.file(), "taps.json");
    }
  }
}

TEST(FuzzRegressionTest, APrefsFileWithAHugeNumberIsSetAsideAndTheBackupUsed) {
  testing_support::TempDir dir;
  std::vector<Log::Entry> log;
  Log::SetCapture(&log);
  {
    PrefsStore store(dir.path());
    store.SetInt("Chapter", 3);
    store.SetInt("Chapter", 4);  // .bak holds 3
  }
  dir.Write("prefs.json", "{\"Chapter\": 214491e309}");
  const PrefsStore store(dir.path());
  Log::SetCapture(nullptr);
  EXPECT_EQ(store.GetInt("Chapter"), 3);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find("prefs.json: is not valid JSON"), std::string::npos) << log[0].text;
}

// Times past a float's range became infinity: accepted, and never due.
TEST(FuzzRegressionTest, InputEventTimesBeyondAnyRunAreRefused) {
  for (const char* t : {"1e300", "3.5e38", "10000001"}) {
    SCOPED_TRACE(t);
    const std::string text = std::string("[{\"t\": ") + t + ", \"type\": \"keydown\", \"key\": \"a\"}]";
    try {
      ScriptedInput::FromJson(text, "taps.json");
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(e.pointer(), "/0/t");
    }
  }
  EXPECT_EQ(ScriptedInput::FromJson("[{\"t\": 10000000, \"type\": \"keyup\", \"key\": 32}]", "taps.json")->remaining(),
            1u);
}

}  // namespace
