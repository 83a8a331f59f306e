// Every object reference in the shipped scenes, templates and first level, taken out one at a time
// from a copy of assets/: the program either refuses the copy at load, naming the file and the
// field (exit 2), or plays it through (exit 0). It never crashes on a reference it used unchecked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Removal {
  std::string file;     // under assets/, e.g. "scenes/Game.json"
  std::string pointer;  // of the removed field
  std::string type;     // the component holding it
  std::string key;      // the field's name
};

bool IsReference(const json& v) {
  auto single = [](const json& e) { return e.is_object() && (e.contains("ref") || e.contains("template")); };
  if (single(v)) return true;
  return v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), single);
}

// The references inside one component's data, records and lists of records included.
void CollectInComponent(const json& node, const std::string& at, const Removal& base, std::vector<Removal>& out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      const std::string p = at + "/" + it.key();
      if (IsReference(*it))
        out.push_back({base.file, p, base.type, it.key()});
      else if (it->is_structured())
        CollectInComponent(*it, p, base, out);
    }
  } else if (node.is_array()) {
    for (size_t i = 0; i < node.size(); ++i) CollectInComponent(node[i], at + "/" + std::to_string(i), base, out);
  }
}

void CollectInObject(const json& obj, const std::string& at, const std::string& file, std::vector<Removal>& out) {
  if (auto comps = obj.find("components"); comps != obj.end())
    for (size_t i = 0; i < comps->size(); ++i) {
      const json& c = (*comps)[i];
      CollectInComponent(c, at + "/components/" + std::to_string(i), {file, "", c.value("type", ""), ""}, out);
    }
  if (auto children = obj.find("children"); children != obj.end())
    for (size_t i = 0; i < children->size(); ++i)
      CollectInObject((*children)[i], at + "/children/" + std::to_string(i), file, out);
}

json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

std::vector<Removal> AllReferences(const fs::path& assets) {
  std::vector<Removal> out;
  std::vector<std::string> files;
  for (const char* folder : {"scenes", "templates"})
    for (const auto& e : fs::recursive_directory_iterator(assets / folder))
      if (e.is_regular_file() && e.path().extension() == ".json")
        files.push_back(fs::relative(e.path(), assets).string());
  files.push_back("AllLevels/Level1.json");
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const json data = ReadJson(assets / file);
    if (auto objects = data.find("objects"); objects != data.end())
      for (size_t i = 0; i < objects->size(); ++i)
        CollectInObject((*objects)[i], "/objects/" + std::to_string(i), file, out);
    else
      CollectInObject(data, "", file, out);
  }
  return out;
}

// The scene that loads a file: the runner's templates are met in the runner, every other template
// and the level in the boat race.
std::string SceneFor(const std::string& file) {
  if (file == "scenes/Runner.json" || file.rfind("templates/runner/", 0) == 0) return "Runner";
  if (file == "scenes/DragRide.json") return "DragRide";
  return "Game";
}

struct Outcome {
  int code = -1;
  std::string err;
};

// Runs the removals a batch at a time, each batch in parallel, every run in a copy of assets/ of
// its own.
std::vector<Outcome> RunAll(const std::vector<Removal>& removals, const fs::path& assets,
                            const testing_support::TempDir& dir) {
  constexpr size_t kAtOnce = 8;
  std::vector<fs::path> copies;
  for (size_t s = 0; s < kAtOnce; ++s) {
    copies.push_back(dir.path() / ("assets" + std::to_string(s)));
    fs::copy(assets, copies.back(), fs::copy_options::recursive);
  }
  std::vector<Outcome> outcomes(removals.size());
  for (size_t first = 0; first < removals.size(); first += kAtOnce) {
    std::vector<FILE*> running;
    for (size_t s = 0; s < kAtOnce && first + s < removals.size(); ++s) {
      const Removal& r = removals[first + s];
      json data = ReadJson(assets / r.file);
      data.at(json::json_pointer(r.pointer).parent_pointer()).erase(r.key);
      std::ofstream(copies[s] / r.file) << data.dump();
      const fs::path dataDir = dir.path() / ("data" + std::to_string(first + s));
      const std::string scene = SceneFor(r.file);
      // One race: the run ends once its result screen (its rows, the win screen) is up. The
      // other scenes' bot runs end when their one run is over; the time limit only bounds them.
      const std::string cmd = std::string(BOATRACE_BINARY) + " --headless --bot --seed 3 --scene " + scene +
                              (scene == "Game" ? " --races 1" : " --max-seconds 60") + " --assets-dir " +
                              copies[s].string() + " --data-dir " + dataDir.string() + " 2>&1 >/dev/null";
      running.push_back(popen(cmd.c_str(), "r"));
    }
    for (size_t s = 0; s < running.size(); ++s) {
      Outcome& o = outcomes[first + s];
      if (!running[s]) continue;
      char buf[4096];
      while (size_t n = fread(buf, 1, sizeof buf, running[s])) o.err.append(buf, n);
      const int status = pclose(running[s]);
      o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const Removal& r = removals[first + s];
      fs::copy_file(assets / r.file, copies[s] / r.file, fs::copy_options::overwrite_existing);
    }
  }
  return outcomes;
}

TEST(DataReferencesTest, EveryReferenceRemovedIsRefusedNamingItOrPlayedThrough) {
  const fs::path assets = BOATRACE_TEST_ASSETS;
  const std::vector<Removal> removals = AllReferences(assets);
  ASSERT_GT(removals.size(), 100u);  // the walk found the shipped references
  testing_support::TempDir dir;
  const std::vector<Outcome> outcomes = RunAll(removals, assets, dir);
  std::map<std::string, int> refusedByField;  // "Type.field" -> refusals
  for (size_t i = 0; i < removals.size(); ++i) {
    const Removal& r = removals[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(r.file + " " + r.pointer + "\n" + o.err);
    ASSERT_TRUE(o.code == 0 || o.code == 2) << "exit " << o.code;
    if (o.code != 2) continue;
    // The message names a file and the removed field (by its pointer in that file).
    EXPECT_NE(o.err.find("assets/"), std::string::npos);
    EXPECT_NE(o.err.find("/" + r.key + ": "), std::string::npos);
    ++refusedByField[r.type + "." + r.key];
  }
  // The references the game cannot run without, removing any of which used to crash it.
  for (const char* field : {"CameraFollower.targettransform", "CameraFollower.cameraTransform",
                            "CameraAnimator.Cameraanimator", "UiManager.LevelTxt", "UiManager.CountDowntext",
                            "UiManager.CountDownScreen", "UiManager.HapticImg", "UiManager.winTemplate",
                            "UiManager.winScreenParant", "RankHendler.palyerRank", "GameManager.HumanObjectTemplate"})
    EXPECT_GT(refusedByField[field], 0) << field << " was not refused";
}

}  // namespace
