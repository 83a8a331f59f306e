// Several bot races in one run of the program: every restart reloads the scene, and the report
// keeps one entry per race, stamped with the memory held when that race ended (what bench/soak
// compares over hundreds of races).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/EngineFixture.h"

namespace {

nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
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
  EXPECT_EQ(ReadJson(data.path() / "prefs.json").value("CurrentLevelIndex", 0), expectedLevel);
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
