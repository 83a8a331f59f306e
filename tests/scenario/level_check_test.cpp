// The level checker: the shipped levels pass it, and a copy of a level broken one way at a time
// draws the line a designer needs (file, JSON pointer, what is wrong) and exit code 1.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

testing_support::ProgramResult Check(const std::string& args) {
  return testing_support::RunProgram("--check " + args + " 2>&1");
}

TEST(LevelCheckTest, TheShippedLevelsAreClean) {
  const auto r = Check(std::string("--assets-dir ") + BOATRACE_TEST_ASSETS);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

// Level 3 of a copy of the assets, edited by `breakIt`, which returns the line it expects from the
// JSON pointer on. The pieces of the course are under /children/1, the swimmers and rocks under
// /children/2, the rivals' starts under /children/0; the first piece is the pool the race starts
// on (surface at y 0, walls 6 to either side).
struct Broken {
  const char* kind;
  std::function<std::string(json&)> breakIt;
};

json& Course(json& level) { return level["children"][1]["children"]; }
json& Items(json& level) { return level["children"][2]["children"]; }
std::string At(const std::string& group, size_t i) { return "at " + group + "/children/" + std::to_string(i) + ": "; }
size_t IndexOf(const json& list, const std::string& key, const std::string& value, size_t nth = 0) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].value(key, "") == value && nth-- == 0) return i;
  ADD_FAILURE() << "no " << key << " " << value;
  return 0;
}

TEST(LevelCheckTest, EachKindOfFaultIsReportedWithFileAndPointer) {
  const Broken cases[] = {
      {"no finish line",
       [](json& l) {
         Course(l).erase(IndexOf(Course(l), "name", "FinishLine"));
         return std::string("at /: the course has no finish line");
       }},
      {"rocks across the pool",
       [](json& l) {
         const size_t first = Items(l).size();
         for (double x : {-4.5, -3.0, -1.5, 0.0, 1.5, 3.0, 4.5})
           Items(l).push_back(
               {{"template", "templates/Rock"}, {"name", "Rock"}, {"transform", {{"position", {x, 0, 12}}}}});
         return At("/children/2", first) + "rocks close every lane at z 11.0: Rock (/children/2/children/" +
                std::to_string(first) + "), Rock (/children/2/children/" + std::to_string(first + 1) + ")";
       }},
      {"a wall across the pool",
       [](json& l) {
         const size_t dam = Course(l).size();
         Course(l).push_back(
             {{"template", "templates/Breakwater"},
              {"name", "Dam"},
              {"transform", {{"position", {0, 0, 12}}}},
              {"overrides", {{{"type", "BoxCollider"}, {"size", {12.0, 3.0, 1.0}}, {"center", {0, 1, 0}}}}}});
         return At("/children/1", dam) + "the racers cannot reach the finish line: Dam (/children/1/children/" +
                std::to_string(dam) + ") closes every lane at z 12.0";
       }},
      {"no sea to land in after the last ramp",
       [](json& l) {
         Course(l).erase(IndexOf(Course(l), "name", "Sea"));
         size_t lastRamp = 0;
         for (size_t i = 0; i < Course(l).size(); ++i)
           if (Course(l)[i].value("template", "") == "templates/Ramp") lastRamp = i;
         return At("/children/1", lastRamp) + "the racers cannot reach the finish line: no ground under any lane at z";
       }},
      {"a finish line hung above the course",
       [](json& l) {
         const size_t finish = IndexOf(Course(l), "name", "FinishLine");
         Course(l)[finish]["transform"]["position"][1] =
             Course(l)[finish]["transform"]["position"][1].get<double>() + 20;
         return At("/children/1", finish) + "no racer passes through the finish line";
       }},
      {"a swimmer beside the pool",
       [](json& l) {
         const size_t swimmer = IndexOf(Items(l), "template", "templates/Swimmer");
         Items(l)[swimmer]["transform"]["position"] = {9.0, 0.0, 2.0};
         return At("/children/2", swimmer) + "swimmer out of reach of the boat's lane: at x 9.0";
       }},
      {"a swimmer in the air",
       [](json& l) {
         const size_t swimmer = IndexOf(Items(l), "template", "templates/Swimmer", 1);
         Items(l)[swimmer]["transform"]["position"] = {0.0, 6.0, 2.0};
         return At("/children/2", swimmer) + "swimmer out of reach above the course: 5.7 above a boat on Pool1";
       }},
      {"a rival in the basin's wall",
       [](json& l) {
         l["children"][0]["children"][0]["transform"]["position"] = {-5.8, 0.3, 1.5};
         return std::string("at /children/0/children/0: rival 1 starts inside Basin1");
       }},
      {"a course far below the fall reference",
       [](json& l) {
         for (json& group : l["children"]) group["transform"] = {{"position", {0, -700, 0}}};
         return At("/children/1", 0) + "a landing here falls 700.0 below the fall reference and throws 10 " +
                "passengers overboard: every one of the 10 seats";
       }},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.kind);
    testing_support::TempDir dir;
    const fs::path assets = dir.path() / "assets";
    fs::copy(BOATRACE_TEST_ASSETS, assets, fs::copy_options::recursive);
    const fs::path file = assets / "AllLevels/Level3.json";
    json level = json::parse(std::ifstream(file));
    const std::string expected = c.breakIt(level);
    std::ofstream(file) << level.dump();

    const auto r = Check(file.string());  // a level file: its assets folder is the one it lies in
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(file.string() + " " + expected), std::string::npos) << expected << "\n" << r.output;
    EXPECT_EQ(r.output.find("Level1.json"), std::string::npos) << "only the level asked for is checked";
  }
}

TEST(LevelCheckTest, WhatIsNotALevelIsRefused) {
  const std::string assets = std::string("--assets-dir ") + BOATRACE_TEST_ASSETS;
  const auto word = Check("three " + assets);
  EXPECT_EQ(word.code, 2) << word.output;
  EXPECT_NE(word.output.find("--check three: expected a level number or a level file"), std::string::npos)
      << word.output;
  const auto missing = Check("99 " + assets);
  EXPECT_EQ(missing.code, 2) << missing.output;
  EXPECT_NE(missing.output.find("Level99"), std::string::npos) << missing.output;
  // A level file of other game data than the data checked: its course would be built from
  // templates it was not made with.
  const auto elsewhere = Check("/tmp/other/assets/AllLevels/Level3.json " + assets);
  EXPECT_EQ(elsewhere.code, 2) << elsewhere.output;
  EXPECT_NE(elsewhere.output.find("is not a level of the game data at"), std::string::npos) << elsewhere.output;
}

}  // namespace
