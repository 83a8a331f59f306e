// The shipped data: every scene, template, level and animation controller loads through the
// engine's strict loader, and the game scene plays from the start screen into a race that the
// autopilot finishes on every level.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "boats/PlayerControl.h"
#include "bot/Bot.h"
#include "game/RaceReport.h"
#include "game/Snapshot.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/DataError.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/runtime/Engine.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "support/GameFixture.h"
#include "ui/UiManager.h"

namespace {

namespace fs = std::filesystem;
using game::GameManager;
using game::GameStat;

// Resource paths ("templates/Rock") of every JSON file under a folder of the assets.
std::vector<std::string> ResourcesUnder(const fs::path& assets, const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(assets / folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    fs::path rel = fs::relative(entry.path(), assets);
    rel.replace_extension();
    out.push_back(rel.generic_string());
  }
  return out;
}

class ContentTest : public testing_support::GameFixture {
 protected:
  GameStat State() { return GameManager::Instance()->currentGameState; }
  game::PlayerControl* Player() {
    auto* gm = GameManager::Instance();
    return gm && gm->playerObject ? gm->playerObject->gameObject()->GetComponent<game::PlayerControl>() : nullptr;
  }
  void StartWithBot(int level) {
    engine::Prefs::SetInt("CurrentLevelIndex", level);
    engine().LoadScene("Game");
    engine().input().AddSource(std::make_shared<game::Bot>(0));
  }
  // Steps until the state is one of `wanted` or `seconds` of game time have passed.
  bool RunUntilState(std::initializer_list<GameStat> wanted, float seconds) {
    const float end = engine::Time::time() + seconds;
    while (engine::Time::time() < end) {
      Step(30);
      for (GameStat s : wanted)
        if (State() == s) return true;
    }
    return false;
  }
};

TEST_F(ContentTest, EveryDataFileLoads) {
  for (const auto& path : ResourcesUnder(assetsDir_, "scenes")) {
    try {
      engine().LoadScene(fs::path(path).filename().string());
    } catch (const engine::DataError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // With the game scene live, templates and levels are also checked against its managers
  // (enough rival colours and names, seats for a full boat).
  try {
    engine().LoadScene("Game");
  } catch (const engine::DataError& e) {
    FAIL() << e.what();
  }
  std::vector<std::string> templates;
  for (const char* folder : {"templates", "AllLevels"})
    for (const auto& path : ResourcesUnder(assetsDir_, folder)) templates.push_back(path);
  ASSERT_GE(templates.size(), 20u);
  for (const auto& path : templates) {
    try {
      EXPECT_NE(engine().resources().LoadTemplate(path), nullptr) << path;
    } catch (const engine::DataError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  for (const auto& path : ResourcesUnder(assetsDir_, "anim")) {
    if (path.find("/clips/") != std::string::npos) continue;  // clips load through their controllers
    try {
      engine::AnimatorController::Load(path);
    } catch (const engine::DataError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST_F(ContentTest, EveryLevelHasRivalsAStartAndAFinish) {
  engine().LoadScene("Game");
  for (int level = 1; level <= 10; ++level) {
    const std::string path = "AllLevels/Level" + std::to_string(level);
    auto tmpl = engine().resources().LoadTemplate(path);
    ASSERT_NE(tmpl, nullptr) << path;
    const auto& root = tmpl->root();
    const auto& details = root["components"][0];
    EXPECT_EQ(details["type"], "LevelDetails") << path;
    const int rivals = details["aiNumber"].get<int>();
    EXPECT_GE(rivals, 3) << path;
    EXPECT_LE(rivals, 5) << path;
    EXPECT_EQ(details["AiStartPos"].size(), static_cast<size_t>(rivals)) << path;
    const std::string text = root.dump();
    EXPECT_NE(text.find("templates/FinishLine"), std::string::npos) << path;
    EXPECT_NE(text.find("templates/Swimmer"), std::string::npos) << path;
  }
}

TEST_F(ContentTest, ATapStartsTheRaceAndTheBoatsSetOff) {
  StartWithBot(1);
  EXPECT_EQ(State(), GameStat::START);
  ASSERT_TRUE(RunUntilState({GameStat::PLAYING}, 10.0f)) << "the bot's tap did not start the race";
  game::PlayerControl* player = Player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(GameManager::Instance()->allPlayers.size(), 4u) << "the player and level 1's three rivals";
  const float startZ = player->transform()->position().z;
  Step(600);
  EXPECT_GT(player->transform()->position().z - startZ, 60.0f) << "ten seconds of racing";
  EXPECT_GE(player->Rank, 1);
}

// Passenger figures and the race's effects come from instances built with the level: boarding
// and splashing through a whole race builds no more (building one from data mid-race costs a
// hundred-odd allocations).
TEST_F(ContentTest, ARaceTakesItsPassengersAndEffectsFromInstancesBuiltWithTheLevel) {
  StartWithBot(10);
  ASSERT_TRUE(RunUntilState({GameStat::PLAYING}, 10.0f));
  auto& pool = scene().Module<engine::ObjectPool>();
  const char* const kinds[] = {"templates/Human", "templates/fx/SplashSoft", "templates/fx/TextSpeedUp"};
  std::vector<size_t> built, idle;
  for (const char* kind : kinds) {
    const auto& tmpl = *engine().resources().RequireTemplate(kind);
    built.push_back(pool.BuiltCount(tmpl));
    idle.push_back(pool.IdleCount(tmpl));
    EXPECT_GT(idle.back(), 0u) << kind;
  }
  RunUntilState({GameStat::COMPLETED, GameStat::OVER}, 150.0f);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const auto& tmpl = *engine().resources().RequireTemplate(kinds[i]);
    EXPECT_EQ(pool.BuiltCount(tmpl), built[i]) << kinds[i] << ": none built during the race";
  }
  const auto& human = *engine().resources().RequireTemplate("templates/Human");
  EXPECT_LT(pool.IdleCount(human), idle[0]) << "passengers boarded";
}

// One test per level, so the levels race side by side and a slow sanitizer build stays far
// inside the per-test time limit.
class BotOnEveryLevel : public ContentTest, public testing::WithParamInterface<int> {};

TEST_P(BotOnEveryLevel, ReachesADecision) {
  const int level = GetParam();
  StartWithBot(level);
  ASSERT_TRUE(RunUntilState({GameStat::PLAYING}, 10.0f)) << "level " << level;
  EXPECT_TRUE(RunUntilState({GameStat::COMPLETED, GameStat::OVER}, 150.0f))
      << "level " << level << ": no result after 150 s";
}

INSTANTIATE_TEST_SUITE_P(Levels, BotOnEveryLevel, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace

namespace {

// The browser's tests steer by touch and read the game back from this snapshot: it has to follow
// the game scene from the start screen through the count-down into a race the drag steers.
TEST_F(ContentTest, TheSnapshotFollowsTheStartTheCountdownTheRaceAndTheDrag) {
  engine::Prefs::SetInt("CurrentLevelIndex", 2);
  engine().LoadScene("Game");
  game::RaceRecorder recorder;
  nlohmann::json s;
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Step();
      recorder.Observe(engine());
    }
    s = game::GameSnapshot(recorder);
  };
  step(5);
  EXPECT_EQ(s["screen"], "start");
  EXPECT_EQ(s["state"], "START");
  EXPECT_EQ(s["playing"], false);
  EXPECT_EQ(s["level"], 2);
  EXPECT_EQ(s["countdown"], 0);
  EXPECT_EQ(s["raceTime"], 0.0);
  EXPECT_EQ(s["frames"], engine::Time::frameCount());

  game::UiManager::Instance()->TapToPlay();
  std::vector<int> counted;
  for (int frame = 0; frame < 600 && !s["playing"].get<bool>(); ++frame) {
    step(1);
    const int shown = s["countdown"];
    if (shown != 0) {
      EXPECT_EQ(s["screen"], "countdown");
    }
    if (shown != 0 && (counted.empty() || counted.back() != shown)) counted.push_back(shown);
  }
  EXPECT_EQ(counted, (std::vector<int>{3, 2, 1}));
  ASSERT_EQ(s["playing"], true) << s.dump();
  EXPECT_EQ(s["screen"], "play");
  EXPECT_EQ(s["countdown"], 0);
  step(60);
  EXPECT_NEAR(s["raceTime"].get<double>(), 1.0, 0.05);

  // A finger dragged across the screen moves the boat the same way, as the screen shows it.
  struct Drag {
    float dx;
    int sign;
  } drags[] = {{+300.0f, +1}, {-300.0f, -1}};
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.dx);
    const double before = s["playerX"];
    glm::vec2 at(270.0f, 700.0f);
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::PointerDown;
    e.position = at;
    engine().input().Push(e);
    e.type = engine::InputEvent::Type::PointerMove;
    for (int i = 0; i < 20; ++i) {
      at.x += drag.dx / 20.0f;
      e.position = at;
      engine().input().Push(e);
      step(1);
    }
    e.type = engine::InputEvent::Type::PointerUp;
    engine().input().Push(e);
    step(20);
    EXPECT_GT((s["playerX"].get<double>() - before) * drag.sign, 0.1) << s.dump();
  }
}

}  // namespace
