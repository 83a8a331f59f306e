// Race manager: ranking, speed tables, rival names, the log switch; level loading; rival spawning.
#include <fstream>
#include <map>
#include <set>

#include "analytics/EventManagerSDK.h"
#include "boats/PlayerControl.h"
#include "game/Common.h"
#include "movement/PlatfromController.h"
#include "movement/WalkerController.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/services/Services.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/LevelManager.h"
#include "race/SceneObjectUtils.h"
#include "support/GameFixture.h"

namespace {

using namespace engine;
using game::GameManager;
using game::GameStat;
using game::PlayerControl;

// Runs the race manager, the level manager and the rival spawner in a stepped scene and reads the
// outcome from racer fields, labels, the log, stored preferences and the analytics file. The
// fixtures build on one another: this one makes managers and passive racers, the level fixture
// adds an asset folder written for the tests, and the spawn fixture adds a player, a level and a
// rival template held in memory. Managers are tuned while their object is inactive, because
// activating it wakes them with whatever values they have then. After that a test changes state,
// steps the scene and checks what the managers did.
class RaceTest : public testing_support::GameFixture {
 protected:
  GameManager* MakeManager(bool debug = true) {
    GameObject* go = Make("GameManager");
    go->SetActive(false);  // tuning is set before the manager wakes, as a scene file would
    auto* gm = go->AddComponent<GameManager>();
    gm->isDebugEnable = debug;
    gm->StartingCharacter = 0;
    gm->StartingAiCharacter = 0;
    go->SetActive(true);
    return gm;
  }
  // A racer whose own behaviour stays asleep, so only the race manager acts on it.
  PlayerControl* MakeIdleRacer(const std::string& name, float z, GameManager* gm) {
    GameObject* go = Make(name);
    go->transform()->SetPosition({0, 0, z});
    auto* pc = go->AddComponent<PlayerControl>();
    pc->SetEnabled(false);
    GameObject* label = Make(name + "Rank", go->transform());
    pc->RankText = label->AddComponent<TextMesh>();
    // Entered by hand because the disabled behaviour does not enter itself; the ranking works on
    // this list.
    gm->allPlayers.emplace_back(go);
    return pc;
  }
};

TEST_F(RaceTest, RanksRacersByDistanceWithPositionalSuffixes) {
  auto* gm = MakeManager();
  gm->currentGameState = GameStat::PLAYING;
  const std::vector<float> distances = {50, 80, 20, 65};
  std::vector<PlayerControl*> racers;
  for (size_t i = 0; i < distances.size(); ++i)
    racers.push_back(MakeIdleRacer("R" + std::to_string(i), distances[i], gm));
  Step(1);
  // Sorted from the farthest, the distances read 80, 65, 50, 20, so the racer at 50 is third, 80
  // first, 20 fourth and 65 second.
  const std::vector<int> ranks = {3, 1, 4, 2};
  const std::vector<std::string> labels = {"3<sup>rd</sup> ", "1<sup>st</sup> ", "4<sup>th</sup> ", "2<sup>nd</sup> "};
  for (size_t i = 0; i < racers.size(); ++i) {
    EXPECT_EQ(racers[i]->Rank, ranks[i]) << "racer at " << distances[i];
    EXPECT_EQ(racers[i]->RankText->text, labels[i]);
  }
  ASSERT_EQ(gm->allPlayers.size(), 4u);
  // Ranking reorders the manager's own list, leader first, so callers must not rely on the order
  // in which racers were added.
  EXPECT_EQ(gm->allPlayers.front().get(), racers[1]->gameObject());
}

TEST_F(RaceTest, SuffixFollowsPositionNotEnglishUsage) {
  auto* gm = MakeManager();
  gm->currentGameState = GameStat::PLAYING;
  std::vector<PlayerControl*> racers;
  // The positions fall from 100 to 78, so racer i takes place i + 1; the lookups below use rank -
  // 1 for that reason.
  for (int i = 0; i < 23; ++i) racers.push_back(MakeIdleRacer("R" + std::to_string(i), 100.0f - i, gm));
  Step(1);
  const std::map<int, std::string> expected = {
      {1, "1<sup>st</sup> "},   {2, "2<sup>nd</sup> "},   {3, "3<sup>rd</sup> "},   {4, "4<sup>th</sup> "},
      {11, "11<sup>th</sup> "}, {12, "12<sup>th</sup> "}, {13, "13<sup>th</sup> "}, {21, "21<sup>th</sup> "},
      {22, "22<sup>th</sup> "}, {23, "23<sup>th</sup> "}};
  // Only places 1 to 3 have a suffix of their own. From 4 on it is "th", so place 21 reads "21th"
  // and not "21st".
  for (const auto& [rank, label] : expected) {
    EXPECT_EQ(racers[static_cast<size_t>(rank - 1)]->Rank, rank);
    EXPECT_EQ(racers[static_cast<size_t>(rank - 1)]->RankText->text, label);
  }
}

TEST_F(RaceTest, TiedRacersSwapPlacesEveryFrame) {
  auto* gm = MakeManager();
  gm->currentGameState = GameStat::PLAYING;
  auto* a = MakeIdleRacer("A", 30, gm);
  auto* b = MakeIdleRacer("B", 30, gm);
  Step(1);
  // Which of the two leads first is left open. What is pinned is the pattern: equal racers are
  // turned over by each ranking pass, so a place changes after one frame and is back after two.
  const int first = a->Rank;
  EXPECT_NE(a->Rank, b->Rank);
  Step(1);
  EXPECT_NE(a->Rank, first);
  Step(1);
  EXPECT_EQ(a->Rank, first);
}

// 4th and 5th share their suffix: a label checked by its suffix alone would keep the old number.
TEST_F(RaceTest, LabelsFollowAPlaceChangeThatKeepsTheSuffix) {
  auto* gm = MakeManager();
  gm->currentGameState = GameStat::PLAYING;
  std::vector<PlayerControl*> racers;
  // The racers stand at 100, 90, 80, 70 and 60.
  for (int i = 0; i < 5; ++i) racers.push_back(MakeIdleRacer("R" + std::to_string(i), 100.0f - 10.0f * i, gm));
  Step(1);
  ASSERT_EQ(racers[3]->RankText->text, "4<sup>th</sup> ");
  ASSERT_EQ(racers[4]->RankText->text, "5<sup>th</sup> ");
  // 75 lies between the third racer at 80 and the fourth at 70, so just the last two places change
  // hands.
  racers[4]->transform()->SetPosition({0, 0, 75});  // passes the 4th
  Step(1);
  EXPECT_EQ(racers[4]->Rank, 4);
  EXPECT_EQ(racers[4]->RankText->text, "4<sup>th</sup> ");
  EXPECT_EQ(racers[3]->Rank, 5);
  EXPECT_EQ(racers[3]->RankText->text, "5<sup>th</sup> ");
  racers[0]->transform()->SetPosition({0, 0, 0});  // the leader drops to last: every label moves
  Step(1);
  // The order is now 90, 80, 75, 70, 0, held by racers 1, 2, 4, 3 and 0. Read by racer index, that
  // gives places 5, 1, 2, 4, 3.
  const std::vector<std::string> labels = {"5<sup>th</sup> ", "1<sup>st</sup> ", "2<sup>nd</sup> ", "4<sup>th</sup> ",
                                           "3<sup>rd</sup> "};
  for (size_t i = 0; i < racers.size(); ++i) EXPECT_EQ(racers[i]->RankText->text, labels[i]) << "racer " << i;
}

TEST_F(RaceTest, RankingRunsOnlyWhilePlaying) {
  auto* gm = MakeManager();
  auto* a = MakeIdleRacer("A", 10, gm);
  auto* b = MakeIdleRacer("B", 20, gm);
  Step(2);
  // A new manager is not in the PLAYING state, so two frames leave the rank at its initial 0 and
  // the label empty.
  EXPECT_EQ(a->Rank, 0);
  EXPECT_EQ(a->RankText->text, "");
  gm->currentGameState = GameStat::PLAYING;
  Step(1);
  EXPECT_EQ(a->Rank, 2);
  gm->currentGameState = GameStat::OVER;
  // A jumps from 10 to 90, well past B at 20, and would take first place if ranking still ran.
  a->transform()->SetPosition({0, 0, 90});
  Step(2);
  EXPECT_EQ(a->Rank, 2);
  EXPECT_EQ(b->Rank, 1);
  EXPECT_EQ(gm->allPlayers.front().get(), b->gameObject()) << "result rows keep the last PLAYING order";
}

TEST_F(RaceTest, SortByDistanceIsStableAndLeavesInputAlone) {
  std::vector<Ref<GameObject>> input;
  // Distances from the origin are 5, 3, 5 and 1. A and C tie at 5 on opposite sides, which tests
  // both that the sign is ignored and that a tie keeps the input order, A before C.
  for (const auto& [name, x] : std::vector<std::pair<std::string, float>>{{"A", 5}, {"B", -3}, {"C", -5}, {"D", 1}}) {
    GameObject* go = Make(name);
    go->transform()->SetPosition({x, 0, 0});
    input.emplace_back(go);
  }
  const auto sorted = game::SceneObjectUtils::SortByDistance(input, glm::vec3(0.0f));
  std::vector<std::string> names;
  for (const auto& o : sorted) names.push_back(o->name());
  EXPECT_EQ(names, (std::vector<std::string>{"D", "B", "A", "C"}));
  // The result is a separate list; the caller's vector must still start with A and end with D.
  EXPECT_EQ(input[0]->name(), "A");
  EXPECT_EQ(input[3]->name(), "D");
}

struct SpeedCase {
  std::string about;
  std::vector<std::pair<int, int>> rows;  // afterPlayrcount -> Speed
  int count;
  float pitch;     // turn body x rotation, degrees
  float expected;  // walker speed afterwards (7 = unchanged)
  friend void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.about; }
};

class SpeedTableTest : public RaceTest, public testing::WithParamInterface<SpeedCase> {};

// Rows are tried in table order and a later match replaces an earlier one, whatever its threshold.
// With rows 6, 0, 3 and a count of 7 all three match, and the row for 3 stands last, so the speed
// is 6 and not 8. A turn body pitched beyond 10 degrees adds 2 to the chosen speed.
TEST_P(SpeedTableTest, LastMatchingRowDecidesWithSlideBonus) {
  const SpeedCase& c = GetParam();
  auto* gm = MakeManager();
  for (const auto& [after, speed] : c.rows) gm->playerSpeedSetup.push_back({"", after, speed});
  // An asleep racer: only its fields are read.
  GameObject* boat = Make("Boat");
  boat->SetActive(false);
  auto* walker = boat->AddComponent<game::CharacterWalkerController>();
  // No row in the cases sets a speed of 7, so with a level body a final 7 means that no row
  // matched and the field was left alone.
  walker->movementSpeed = 7.0f;
  auto* platform = boat->AddComponent<game::PlatfromController>();
  GameObject* body = Make("TurnBody", boat->transform());
  body->transform()->SetLocalEulerAngles({c.pitch, 0, 0});
  // The slide bonus is judged by the pitch of this transform, not by that of the boat itself.
  platform->PlayerTurnBody = body->transform();
  auto* pc = boat->AddComponent<PlayerControl>();
  pc->CW = walker;
  gm->GetBoatSpeed(c.count, pc);
  EXPECT_FLOAT_EQ(walker->movementSpeed, c.expected) << c.about;
}

// The pitch cases mark the edge of the bonus: at exactly 10 the speed stays 5, at 10.5 it becomes
// 5 + 2 = 7. A pitch of -0.5 counts as an angle just below 360, so it is also above 10 and earns
// the bonus.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpeedTableTest,
    testing::Values(SpeedCase{"ascending rows, count 4", {{0, 5}, {3, 6}, {6, 8}}, 4, 0, 6},
                    SpeedCase{"unordered rows, count 4", {{6, 8}, {0, 5}, {3, 6}}, 4, 0, 6},
                    SpeedCase{"unordered rows, count 7: last match wins", {{6, 8}, {0, 5}, {3, 6}}, 7, 0, 6},
                    SpeedCase{"count exactly at a threshold: its row applies", {{0, 5}, {3, 6}, {6, 8}}, 3, 0, 6},
                    SpeedCase{"count one below a threshold: the row before", {{0, 5}, {3, 6}, {6, 8}}, 2, 0, 5},
                    SpeedCase{"count 0 at a threshold of 0", {{0, 5}}, 0, 0, 5},
                    SpeedCase{"below every threshold: unchanged", {{3, 6}, {6, 8}}, 1, 0, 7},
                    SpeedCase{"one below the only threshold: unchanged", {{3, 6}}, 2, 0, 7},
                    SpeedCase{"pitch exactly 10: no bonus", {{0, 5}}, 1, 10.0f, 5},
                    SpeedCase{"pitch 10.5: bonus", {{0, 5}}, 1, 10.5f, 7},
                    SpeedCase{"nose up, just below 360: bonus", {{0, 5}}, 1, -0.5f, 7}));

TEST_F(RaceTest, RivalsUseTheirOwnTable) {
  auto* gm = MakeManager();
  // The two tables hold different speeds for the same threshold, so the result shows which one was
  // read.
  gm->playerSpeedSetup = {{"", 0, 4}};
  gm->aiSpeedSetup = {{"", 0, 9}};
  GameObject* boat = Make("Rival");
  boat->SetActive(false);
  auto* walker = boat->AddComponent<game::CharacterWalkerController>();
  auto* pc = boat->AddComponent<PlayerControl>();
  pc->CW = walker;
  // This flag sends the lookup to the rivals' table; the manager also keeps the speed it found, as
  // the last check shows.
  pc->isPlayer = false;
  pc->RefreshSpeedpeed();
  EXPECT_FLOAT_EQ(walker->movementSpeed, 9.0f);
  EXPECT_FLOAT_EQ(gm->currentBoatSpeed, 9.0f);
}

TEST_F(RaceTest, CreationSetsFrameRateAndLogSwitch) {
  MakeManager(false);
  // The manager sets the frame rate as it wakes, so no step is needed before reading it.
  EXPECT_EQ(Time::targetFrameRate(), 60);
  Log::Info("after quiet manager");
  EXPECT_FALSE(LogContains("after quiet manager"));
}

TEST_F(RaceTest, SecondManagerKeepsFirstInstanceButStillSwitchesLog) {
  auto* first = MakeManager(true);
  Log::Info("still talking");
  EXPECT_TRUE(LogContains("still talking"));
  auto* second = MakeManager(false);
  // The first manager stays the shared instance, yet the log obeys the one created last. Its
  // switch covers errors too, not just information.
  EXPECT_EQ(GameManager::Instance(), first);
  EXPECT_NE(second, first);
  Log::Error("silenced");
  EXPECT_FALSE(LogContains("silenced"));
}

TEST_F(RaceTest, UniqueNamesUntilThePoolRunsOut) {
  auto* gm = MakeManager();
  gm->NameStrings = {"Ada", "Bo", "Cy", "Di", "Ed"};
  std::set<int> seen;
  // Five draws must fill a set of five indices, which is possible only if none repeats. The empty
  // error channel shows that the pool was used up without complaint.
  for (int i = 0; i < 5; ++i) seen.insert(gm->GiveMeUniqueNameIndex());
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(LogLines(Log::Channel::Error).empty());
  // Past the pool the manager must not spin forever; a name repeats and the fault is logged.
  const int extra = gm->GiveMeUniqueNameIndex();
  EXPECT_GE(extra, 0);
  EXPECT_LT(extra, 5);
  EXPECT_TRUE(LogContains("NameStrings"));
}

// ---- Level loading -----------------------------------------------------------------------------

// Levels that break the spawner's limits, each named by the field the refusal must name.
std::vector<std::pair<std::string, std::string>> BadLevels() {
  // An entry holds the field that must appear in the refusal and the level text; the field also
  // serves as the file name. Other parts of a level are filled in as far as needed to reach the
  // rule under test. In the AiStartPos entry, for example, there are positions enough for two
  // rivals, but the second is null.
  return {
      {"aiPlayerTemplate", R"({"name": "L", "children": [{"name": "S0"}, {"name": "S1"}],
           "components": [{"type": "LevelDetails", "aiNumber": 2,
                           "AiStartPos": [{"ref": "S0"}, {"ref": "S1"}], "AiProbablities": [{}]}]})"},
      {"AiProbablities", R"({"name": "L", "children": [{"name": "S0"}, {"name": "S1"}],
           "components": [{"type": "LevelDetails", "aiNumber": 2, "aiPlayerTemplate": {"template": "templates/R"},
                           "AiStartPos": [{"ref": "S0"}, {"ref": "S1"}], "AiProbablities": []}]})"},
      {"AiStartPos", R"({"name": "L", "children": [{"name": "S0"}],
           "components": [{"type": "LevelDetails", "aiNumber": 2, "aiPlayerTemplate": {"template": "templates/R"},
                           "AiStartPos": [{"ref": "S0"}, null, {"ref": "S0"}], "AiProbablities": [{}]}]})"},
      {"NameStrings", R"({"name": "L", "children": [{"name": "S0"}, {"name": "S1"}],
           "components": [{"type": "LevelDetails", "aiNumber": 2, "aiPlayerTemplate": {"template": "templates/R"},
                           "AiStartPos": [{"ref": "S0"}, {"ref": "S1"}], "AiProbablities": [{"SpeedUpPercentage": 5}]},
                          {"type": "GameManager", "NameStrings": [], "icons": []}]})"},
      {"aiPlayerColors", R"({"name": "L", "children": [{"name": "S0"}, {"name": "S1"}],
           "components": [{"type": "LevelDetails", "aiNumber": 2, "aiPlayerTemplate": {"template": "templates/R"},
                           "AiStartPos": [{"ref": "S0"}, {"ref": "S1"}], "AiProbablities": [{}]},
                          {"type": "LevelManager", "aiPlayerColors": [{"color": [1, 0, 0]}]}]})"},
      {"HumanTransforms", R"({"name": "L", "components": [{"type": "PlayerControl"},
                          {"type": "GameManager", "FullBoatAmount": 3, "BoatRankLocalOffset": [[0,0,0],[0,0,0],[0,0,0]]}]})"},
      {"BoatRankLocalOffset", R"({"name": "L", "components": [{"type": "GameManager", "FullBoatAmount": 3}]})"},
  };
}

// The folder and the flag are static, so the files are written once per process and shared by the
// tests that use them. Tests must therefore treat the folder as read-only.
std::filesystem::path LevelAssets() {
  static testing_support::TempDir dir;
  static bool written = false;
  if (!written) {
    std::ifstream project(std::filesystem::path(BOATRACE_TEST_ASSETS) / "project.json");
    dir.Write("project.json", std::string(std::istreambuf_iterator<char>(project), {}));
    // The course is named after its number, so the name of the loaded object tells which file was
    // read. The raw string ends right after "Course"; the number and the closing quote are joined
    // on outside it.
    for (int n = 1; n <= 20; ++n)
      dir.Write("AllLevels/Level" + std::to_string(n) + ".json", R"({"name": "Course)" + std::to_string(n) + "\"}");
    // The field name is misspelt on purpose: the loader must refuse an unknown field and name it.
    dir.Write("AllLevels/Level21.json",
              R"({"name": "Broken", "components": [{"type": "LevelDetails", "aiNumbr": 2}]})");
    dir.Write("templates/R.json", R"({"name": "R"})");
    for (const auto& [name, text] : BadLevels()) dir.Write("AllLevels/" + name + ".json", text);
    written = true;
  }
  return dir.path();
}

class LevelLoadingTest : public RaceTest {
 protected:
  // Set in the constructor, which GoogleTest runs before SetUp, so the folder is already chosen
  // when the base SetUp begins.
  LevelLoadingTest() { assetsDir_ = LevelAssets(); }
  void SetUp() override {
    RaceTest::SetUp();
    Make("Analytics")->AddComponent<game::EventManagerSDK>();
  }
  game::LevelManager* MakeLevelManager(int maxLevels, bool test = false, int testNumber = 1) {
    GameObject* go = Make("LevelManager");
    go->SetActive(false);
    auto* lm = go->AddComponent<game::LevelManager>();
    lm->Maxlevels = maxLevels;
    lm->isLevelTest = test;
    lm->LevelTestNumber = testNumber;
    // The course is placed under this transform, so it has to be set before the object is
    // activated below.
    lm->levelParent = Make("Levels")->transform();
    go->SetActive(true);
    return lm;
  }
  // An old course can still be listed as a child while it is being destroyed, so such children are
  // passed over. Returns an empty string when no course is left.
  std::string LoadedCourse(const game::LevelManager& lm) const {
    for (Transform* child : lm.levelParent->children())
      if (!child->gameObject()->IsDestroying()) return child->gameObject()->name();
    return "";
  }
  std::string AnalyticsText() {
    CurrentServices().analytics().Initialize();
    std::ifstream in(CurrentServices().analytics().file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

struct LevelCase {
  // Empty means that nothing is stored at all, as on a first start, which is a different case from
  // a stored 0.
  std::optional<int> stored;
  int maxLevels;
  // Inclusive bounds for the template number. They are equal where the choice is fixed and apart
  // where the level is drawn at random.
  int lowestTemplate, highestTemplate;
  std::string startEvent;
};

class LevelWrapTest : public LevelLoadingTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelWrapTest, LoadsTemplateForStoredIndex) {
  const LevelCase& c = GetParam();
  if (c.stored) Prefs::SetInt("CurrentLevelIndex", *c.stored);
  auto* lm = MakeLevelManager(c.maxLevels);
  Step(1);
  EXPECT_GE(lm->loadedTemplateNumber(), c.lowestTemplate);
  EXPECT_LE(lm->loadedTemplateNumber(), c.highestTemplate);
  // Ties the reported number to the course really placed in the scene.
  EXPECT_EQ(LoadedCourse(*lm), "Course" + std::to_string(lm->loadedTemplateNumber()));
  // The search includes the opening quote, so "1Level_Start" is not found inside "11Level_Start".
  EXPECT_NE(AnalyticsText().find("\"" + c.startEvent + "\""), std::string::npos) << AnalyticsText();
  EXPECT_TRUE(LogContains("Level :  "));
}

// Below the maximum of 20 an index picks its own template, so 19 loads 19. From 20 on, the
// template is drawn from 1 to 19, while the start event keeps the stored number, as in
// "37Level_Start". Nothing stored, 0 and -4 all play level 1 and report it as such.
INSTANTIATE_TEST_SUITE_P(
    Indices, LevelWrapTest,
    testing::Values(LevelCase{std::nullopt, 20, 1, 1, "1Level_Start"}, LevelCase{19, 20, 19, 19, "19Level_Start"},
                    LevelCase{20, 20, 1, 19, "20Level_Start"}, LevelCase{37, 20, 1, 19, "37Level_Start"},
                    LevelCase{0, 20, 1, 1, "1Level_Start"}, LevelCase{-4, 20, 1, 1, "1Level_Start"}));

TEST_F(LevelLoadingTest, WrappedLevelsAreDrawnAnewAndReplaceTheOldCourse) {
  Prefs::SetInt("CurrentLevelIndex", 37);
  auto* lm = MakeLevelManager(20);
  Step(1);
  std::set<int> drawn = {lm->loadedTemplateNumber()};
  // With the first load this makes 31 draws from 19 courses. Asking for more than three different
  // ones keeps a chance failure out of reach, yet catches a draw that sticks to one value.
  for (int i = 0; i < 30; ++i) {
    lm->LoadLevel(37);
    drawn.insert(lm->loadedTemplateNumber());
    // The old course goes away during the step, so the children are counted after it.
    Step(1);
    EXPECT_EQ(lm->levelParent->childCount(), 1) << "the old course is cleared";
  }
  EXPECT_GT(drawn.size(), 3u);
  EXPECT_GE(*drawn.begin(), 1);
  EXPECT_LE(*drawn.rbegin(), 19);
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 37) << "loading never changes the stored index";
}

TEST_F(LevelLoadingTest, DamagedStoredIndexIsReported) {
  Prefs::SetInt("CurrentLevelIndex", 0);
  MakeLevelManager(20);
  Step(1);
  EXPECT_TRUE(LogContains("below 1"));
}

TEST_F(LevelLoadingTest, TestModePlaysItsLevelWhateverIsStored) {
  Prefs::SetInt("CurrentLevelIndex", 12);
  auto* lm = MakeLevelManager(20, true, 5);
  Step(1);
  EXPECT_EQ(LoadedCourse(*lm), "Course5");
  // The setter writes 5 + 1 = 6 to the preferences, but in test mode the getter goes on returning
  // the test number.
  lm->SetCurrentLevelIndex(lm->CurrentLevelIndex() + 1);
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 6);
  EXPECT_EQ(lm->CurrentLevelIndex(), 5);
}

// A missing level file is a broken install, like a broken one: left alone, the race would wait on
// an empty course for ever.
TEST_F(LevelLoadingTest, MissingTemplateIsRefusedNamingThePath) {
  ExpectFaults();
  Prefs::SetInt("CurrentLevelIndex", 50);
  // A maximum of 100 keeps index 50 below the wrapping point, so the missing file itself is asked
  // for and no other level is drawn in its place.
  auto* lm = MakeLevelManager(100);
  Step(1);
  EXPECT_EQ(lm->levelParent->childCount(), 0);
  EXPECT_NE(engine().dataFault().find("assets/AllLevels/Level50.json: does not exist"), std::string::npos)
      << engine().dataFault();
  // The start event must not be sent for a level that never loaded.
  EXPECT_EQ(AnalyticsText().find("Level_Start"), std::string::npos);
}

TEST_F(LevelLoadingTest, BrokenTemplateIsRefusedWithItsFieldNamed) {
  ExpectFaults();  // the refusal ends the run: the engine records it as a data fault
  Prefs::SetInt("CurrentLevelIndex", 21);
  // As the maximum is above 21, the broken file is loaded directly and not replaced by a drawn
  // one.
  auto* lm = MakeLevelManager(100);
  Step(1);
  EXPECT_EQ(lm->levelParent->childCount(), 0);
  EXPECT_NE(engine().dataFault().find("aiNumbr"), std::string::npos);
  // Kept for the program to stop with, as its one message: not told on the way as well.
  EXPECT_FALSE(LogContains("aiNumbr"));
  EXPECT_EQ(AnalyticsText().find("Level_Start"), std::string::npos);
}

TEST_F(LevelLoadingTest, LevelsBreakingTheirLimitsAreRefusedNamingTheField) {
  for (const auto& [field, text] : BadLevels()) {
    try {
      // Goes straight to the resources, without a level manager, so the exception arrives here. It
      // may come from loading or from instantiating; either counts as a refusal, as long as the
      // message names the field.
      const auto tmpl = engine().resources().LoadTemplate("AllLevels/" + field);
      ASSERT_NE(tmpl, nullptr) << field;
      Instantiate(*tmpl);
      ADD_FAILURE() << "accepted a level that breaks " << field;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
    }
  }
}

// ---- Rival spawning ----------------------------------------------------------------------------

TEST_F(RaceTest, LoadGroundLaysCopiesOneOffSetApartAlongTheLevelParentsForwardAxis) {
  GameObject* level = Make("Level");
  level->transform()->SetPosition({0, 0, 10});
  level->transform()->SetRotation(QuatFromEuler({0, 90, 0}));  // its forward axis is world +x
  GameObject* ground = Make("GroundPiece");
  ground->transform()->SetPosition({1, -2, 3});
  Make("Deck", ground->transform());
  auto* details = Make("Details")->AddComponent<game::LevelDetails>();
  details->LevelParent = level;
  details->OffSet = 40.0f;
  details->Ground = ground;
  // The loop runs without a step in between, so the copy and the change of Ground have to be
  // complete when LoadGround returns.
  for (int k = 1; k <= 3; ++k) {
    details->LoadGround();
    ASSERT_EQ(level->transform()->childCount(), k);
    Transform* copy = level->transform()->GetChild(k - 1);
    EXPECT_EQ(details->Ground.get(), copy->gameObject()) << "the next copy is made from this one";
    const glm::vec3 at = copy->position();
    // Each copy stands 40 beyond the one before it, and that one has become Ground, so x runs 41,
    // 81, 121 from a start of 1. Height and z stay those of the original; the parent's own
    // position at z 10 adds nothing.
    EXPECT_NEAR(at.x, 1.0f + 40.0f * k, 1e-3f) << "copy " << k;
    EXPECT_NEAR(at.y, -2.0f, 1e-3f) << "copy " << k;
    EXPECT_NEAR(at.z, 3.0f, 1e-3f) << "copy " << k;
    EXPECT_NE(copy->Find("Deck"), nullptr) << "a whole copy, children included";
  }
  EXPECT_EQ(ground->transform()->parent(), nullptr) << "the original stays where it was";
  // With no ground set the call does nothing, so the child count stays at 3.
  details->Ground = nullptr;
  details->LoadGround();
  EXPECT_EQ(level->transform()->childCount(), 3) << "nothing to copy";
}

// Sets up all that the spawner reaches for: names, icons, colours, a parent for the rivals, a
// player to name and a small pool of tuning records. Tests then choose the rival count and start
// positions and start the SetUp sequence themselves.
class RivalSpawnTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    gm_ = MakeManager();
    gm_->NameStrings = {"Ada", "Bo", "Cy", "Di", "Ed", "Fay"};
    // The bare rival below has no seats: a boat with no room and no crew passes the seat checks.
    gm_->FullBoatAmount = 0;
    gm_->StartingAiCharacter = 0;
    gm_->icons = {Sprite::Badge({1, 0, 0, 1}, Sprite::Shape::Circle), Sprite::Badge({0, 1, 0, 1}, Sprite::Shape::Star)};
    GameObject* lmObject = Make("LevelManager");
    lmObject->SetActive(false);
    lm_ = lmObject->AddComponent<game::LevelManager>();
    lm_->Maxlevels = 0;
    lm_->levelParent = Make("Levels")->transform();
    for (int i = 0; i < 6; ++i) lm_->aiPlayerColors.push_back(Material::Make({0.1f * i, 0, 0, 1}));
    lmObject->SetActive(true);  // no course exists under this index: rivals spawn into an empty one
    player_ = MakePlayer();
    details_ = Make("Details")->AddComponent<game::LevelDetails>();
    // The template is built in memory, so no asset file is involved. Its references name the
    // children Hull, Name and Icon, whose components the spawner fills with the colour, the name
    // and the icon.
    nlohmann::json rival = {{"name", "Rival"},
                            {"components",
                             {{{"type", "PlayerControl"},
                               {"isPlayer", false},
                               {"BoatEffectPosition", nlohmann::json::array({nlohmann::json::object()})},
                               {"SMR", {{"ref", "Hull"}}},
                               {"NameText", {{"ref", "Name"}}},
                               {"PlayerIcon", {{"ref", "Icon"}}}}}},
                            {"children",
                             {{{"name", "Hull"}, {"components", {{{"type", "SkinnedMeshRenderer"}}}}},
                              {{"name", "Name"}, {"components", {{{"type", "TextMesh"}}}}},
                              {{"name", "Icon"}, {"components", {{{"type", "SpriteRenderer"}}}}}}}};
    details_->aiPlayerTemplate.path = "templates/Rival";
    // The template is put in place by hand next to its path, as there is no file to load it from.
    details_->aiPlayerTemplate.tmpl = std::make_shared<Template>("templates/Rival", "Rival.json", rival);
    for (int i = 0; i < 2; ++i) {
      auto tuning = std::make_shared<game::AiCapability>();
      tuning->SpeedUpPercentage = 10.0f + i;
      // The same pointers go into the fixture's list and the level's, so a test can tell by
      // identity which record a rival was given.
      pool_.push_back(tuning);
      details_->AiProbablities.push_back(tuning);
    }
    Step(1);  // the level manager and the player start before the countdown
  }
  PlayerControl* MakePlayer() {
    GameObject* go = Make("Player");
    auto* pc = go->AddComponent<PlayerControl>();
    // The spawner writes "You" into this label once it is done with the rivals.
    pc->NameText = Make("PlayerName", go->transform())->AddComponent<TextMesh>();
    return pc;
  }
  void SetStartPositions(int n) {
    details_->AiStartPos.clear();
    for (int i = 0; i < n; ++i) {
      GameObject* p = Make("Start" + std::to_string(i));
      // No two positions are alike, so a rival put at the wrong index would be noticed.
      p->transform()->SetPosition({2.0f * i, 0, 5.0f + i});
      details_->AiStartPos.emplace_back(p->transform());
    }
  }
  // Looks only under the level parent, so the player, who stands at the root, is not counted.
  // Children come in spawn order, which lets tests match them by index to positions and colours.
  std::vector<PlayerControl*> Rivals() const {
    std::vector<PlayerControl*> out;
    for (Transform* t : lm_->levelParent->children())
      if (auto* pc = t->gameObject()->GetComponent<PlayerControl>()) out.push_back(pc);
    return out;
  }
  GameManager* gm_ = nullptr;
  game::LevelManager* lm_ = nullptr;
  game::LevelDetails* details_ = nullptr;
  PlayerControl* player_ = nullptr;
  std::vector<std::shared_ptr<const game::AiCapability>> pool_;
};

TEST_F(RivalSpawnTest, RivalCountFollowsTheLoweringRule) {
  struct Case {
    int aiNumber, positions, spawned;
  };
  // More rivals than positions lowers the count to one less than the positions: 5 with 4 gives 3,
  // while 4 with 4 stays 4.
  for (const Case c : {Case{5, 4, 3}, Case{4, 4, 4}, Case{3, 0, 0}, Case{0, 3, 0}}) {
    details_->aiNumber = c.aiNumber;
    SetStartPositions(c.positions);
    // The rule itself can go below zero, since no positions give 0 - 1 = -1, so the result is
    // clamped before it is compared with a number of spawned boats.
    EXPECT_EQ(std::max(0, game::LevelDetails::RivalCount(c.aiNumber, static_cast<size_t>(c.positions))), c.spawned)
        << c.aiNumber << " rivals, " << c.positions << " positions";
  }
  details_->aiNumber = 3;
  SetStartPositions(0);
  StartSequence(*details_, details_->SetUp());
  // Read without a step in between: the sequence stores the lowered count before its first wait.
  EXPECT_EQ(details_->aiNumber, -1);
}

TEST_F(RivalSpawnTest, SpawnsRivalsAtTheirPositionsWithUniqueNamesThenNamesThePlayer) {
  // Five rivals for four positions are lowered to three, which is the number the loop below waits
  // for.
  details_->aiNumber = 5;
  SetStartPositions(4);
  StartSequence(*details_, details_->SetUp());
  std::vector<float> spawnTimes;
  size_t seen = 0;
  // The frame limit ends the loop if rivals stop appearing; the count is then checked by the
  // ASSERT below.
  for (int frame = 0; frame < 400 && seen < 3; ++frame) {
    Step(1);
    if (Rivals().size() > seen) {
      seen = Rivals().size();
      spawnTimes.push_back(Time::time());
    }
  }
  // Steps on well past the last spawn, so that a surplus fourth rival would show up and the
  // player's name has time to be set.
  Step(120);
  const auto rivals = Rivals();
  ASSERT_EQ(rivals.size(), 3u);
  EXPECT_EQ(details_->aiNumber, 3);
  std::set<std::string> names;
  for (size_t i = 0; i < rivals.size(); ++i) {
    auto* r = rivals[i];
    EXPECT_FALSE(r->isPlayer);
    EXPECT_EQ(r->transform()->position(), details_->AiStartPos[i]->position());
    names.insert(r->NameText->text);
    EXPECT_NE(r->PlayerIcon->sprite, nullptr);
    EXPECT_TRUE(r->aiProprties == pool_[0] || r->aiProprties == pool_[1]);
    // The rival's colour goes into the second material slot, so there must be at least two before
    // index 1 is read.
    ASSERT_GE(r->SMR->materials().size(), 2u);
    EXPECT_EQ(r->SMR->materials()[1], lm_->aiPlayerColors[i]);
  }
  EXPECT_EQ(names.size(), 3u);
  // Three rivals share three seconds, so a wait is at most 1 second. One frame is added because
  // spawns are noticed only at frame ends.
  for (size_t i = 1; i < spawnTimes.size(); ++i) EXPECT_LE(spawnTimes[i] - spawnTimes[i - 1], 1.0f + 1.0f / 60);
  EXPECT_EQ(player_->NameText->text, "You");
  EXPECT_EQ(gm_->allPlayers.size(), 4u) << "the player and every rival join the race";
}

// Each rival draws its tuning from the whole pool: over many spawns every record comes up.
TEST_F(RivalSpawnTest, EveryTuningRecordIsDrawn) {
  auto third = std::make_shared<game::AiCapability>();
  third->SpeedUpPercentage = 30.0f;
  pool_.push_back(third);
  details_->AiProbablities = pool_;
  // Twelve rounds of four rivals use 48 names, so 64 entries keep the name pool from running out.
  // Repeated text does no harm, since it is the index that must be unique.
  gm_->NameStrings.resize(64, "Rival");
  SetStartPositions(5);
  std::map<const game::AiCapability*, int> draws;
  for (int round = 0; round < 12; ++round) {
    // The last round's rivals are destroyed and stepped away first, or they would be counted with
    // the new ones.
    for (PlayerControl* r : Rivals()) Destroy(r->gameObject());
    Step(1);
    // Four rivals for five positions are not lowered, so the full number is expected in each
    // round.
    details_->aiNumber = 4;
    StartSequence(*details_, details_->SetUp());
    // At 60 frames a second this is about 3.3 seconds, just beyond the three that the spawns may
    // take together.
    Step(200);
    const auto rivals = Rivals();
    ASSERT_EQ(rivals.size(), 4u) << "round " << round;
    for (PlayerControl* r : rivals) ++draws[r->aiProprties.get()];
  }
  // With 48 draws from three records, an even draw would practically never miss one. Looking up a
  // record also enters it in the map with 0, so the size check afterwards can fail only through a
  // record from outside the pool.
  for (const auto& record : pool_)
    EXPECT_GT(draws[record.get()], 0) << "record with SpeedUpPercentage " << record->SpeedUpPercentage;
  EXPECT_EQ(draws.size(), pool_.size()) << "nothing but the pool's records";
}

TEST_F(RivalSpawnTest, WaitsStayWithinThreeSecondsShared) {
  details_->aiNumber = 4;
  SetStartPositions(4);
  StartSequence(*details_, details_->SetUp());
  // Starting the clock here means that the wait before the first rival is measured as well.
  float last = Time::time();
  size_t seen = 0;
  float longest = 0.0f;
  for (int frame = 0; frame < 400 && seen < 4; ++frame) {
    Step(1);
    if (Rivals().size() > seen) {
      seen = Rivals().size();
      longest = std::max(longest, Time::time() - last);
      last = Time::time();
    }
  }
  EXPECT_EQ(seen, 4u);
  // Four rivals share three seconds, which leaves at most 3 / 4 = 0.75 for a single wait; two
  // frames are allowed on top for stepping.
  EXPECT_LE(longest, 0.75f + 2.0f / 60);
  EXPECT_LT(last, 3.0f);
}

TEST_F(RivalSpawnTest, NoRivalsNamesThePlayerAtOnce) {
  details_->aiNumber = 0;
  SetStartPositions(3);
  StartSequence(*details_, details_->SetUp());
  // A single frame has to be enough: with no rivals there is no wait before the player is named,
  // even though start positions exist.
  Step(1);
  EXPECT_TRUE(Rivals().empty());
  EXPECT_EQ(player_->NameText->text, "You");
}

}  // namespace
