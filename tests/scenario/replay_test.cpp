// Recorded runs played back: a bot's races recorded with --record and replayed from the file
// alone must play the same races (report and analytics events); the same file on changed game
// data must not (so the comparison can fail), and another build's recording is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The report without what a run cannot repeat: the memory held when each race ended.
json Comparable(const fs::path& report) {
  json r = json::parse(ReadText(report), nullptr, false);
  if (r.contains("races"))
    for (json& race : r["races"]) race.erase("rssKb");
  return r;
}

// The analytics events in order, without the wall clock and the process's session.
std::vector<std::string> Events(const fs::path& dataDir) {
  std::vector<std::string> out;
  std::istringstream lines(ReadText(dataDir / "analytics.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    const json e = json::parse(line, nullptr, false);
    out.push_back(e.value("status", "?") + " " + e.value("name", "?"));
  }
  return out;
}

class ReplayTest : public ::testing::Test {
 protected:
  // Two bot races from level 2 (stored in the data folder, so the replay must carry it).
  void SetUp() override {
    dir_.Write("rec/prefs.json", R"({"CurrentLevelIndex": 2, "TotalCoins": 40, "isHapticOn": 1})");
    const auto r = Run("--headless --bot --races 2 --seed 11 --record " + recording().string() + " --data-dir " +
                       (dir_.path() / "rec").string() + " --report " + (dir_.path() / "rec.json").string());
    ASSERT_EQ(r.code, 0) << r.output;
    recorded_ = Comparable(dir_.path() / "rec.json");
    ASSERT_EQ(recorded_["races"].size(), 2u) << recorded_.dump();
  }

  testing_support::ProgramResult Run(const std::string& args) { return testing_support::RunProgram(args + " 2>&1"); }
  // Replays the recording without the bot into a fresh data folder `name`; returns the report.
  json Replay(const std::string& name, const std::string& extra = "") {
    const auto r = Run("--headless --input " + recording().string() + " --data-dir " + (dir_.path() / name).string() +
                       " --report " + (dir_.path() / (name + ".json")).string() + " " + extra);
    EXPECT_EQ(r.code, 0) << r.output;
    return Comparable(dir_.path() / (name + ".json"));
  }
  fs::path recording() const { return dir_.path() / "race.replay.json"; }

  testing_support::TempDir dir_;
  json recorded_;
};

TEST_F(ReplayTest, ABotsRacesReplayedWithoutTheBotAreTheSameRacesAndEvents) {
  const json replayed = Replay("play");
  EXPECT_EQ(replayed, recorded_);
  EXPECT_EQ(recorded_["races"][0].value("level", 0), 2) << "the recording did not start from the stored level";
  const auto events = Events(dir_.path() / "rec");
  EXPECT_GE(events.size(), 3u);
  EXPECT_EQ(Events(dir_.path() / "play"), events);
  // The replay played from the recorded progress and kept none of its own: the folder it ran
  // in holds no progress file.
  EXPECT_FALSE(fs::exists(dir_.path() / "play/prefs.json"));
}

TEST_F(ReplayTest, TheSameRecordingOnChangedRivalTuningPlaysAnotherRace) {
  // A copy of the game's data in which level 2's rivals hurry far more when behind.
  const fs::path assets = dir_.path() / "assets";
  fs::copy(BOATRACE_TEST_ASSETS, assets, fs::copy_options::recursive);
  const fs::path level = assets / "AllLevels/Level2.json";
  json data = json::parse(ReadText(level));
  for (json& component : data["components"])
    if (component.value("type", "") == "LevelDetails")
      for (json& rival : component["AiProbablities"]) rival["SpeedUpPercentage"] = 60.0;
  std::ofstream(level) << data.dump();

  const json replayed = Replay("changed", "--assets-dir " + assets.string());
  EXPECT_NE(replayed["races"], recorded_["races"]) << "the rivals' tuning made no difference to the replay";
}

TEST_F(ReplayTest, ARecordingOfAnotherBuildOrSeedIsRefusedNamingTheFileAndField) {
  json rec = json::parse(ReadText(recording()));
  EXPECT_EQ(rec.value("seed", 0), 11);
  rec["version"] = "0.0.1-elsewhere";
  const fs::path other = dir_.path() / "other.json";
  std::ofstream(other) << rec.dump();
  const auto r = Run("--headless --input " + other.string() + " --data-dir " + (dir_.path() / "x").string());
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_NE(r.output.find(other.string() + " at /version: was recorded by boatrace 0.0.1-elsewhere"), std::string::npos)
      << r.output;

  const auto seed =
      Run("--headless --seed 12 --input " + recording().string() + " --data-dir " + (dir_.path() / "y").string());
  EXPECT_EQ(seed.code, 2) << seed.output;
  EXPECT_NE(seed.output.find("--seed 12 differs from the seed"), std::string::npos) << seed.output;
}

}  // namespace
