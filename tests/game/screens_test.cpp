/*
 * Drives the start, result, settings and haptics screens through their own button methods and
 * end-of-race sequences, moves game time forward, then compares game state, active flags, animator
 * state names, stored preferences, log lines and the analytics event file. The fixture builds a
 * bare scene in which nothing has run a frame yet, so a test can store preferences or add racers
 * before the first step and have start-up see them. Tests that need a race let the countdown run
 * out and then start the win or loss sequence on a racer's component. Table tests that need a
 * clean start per case rebuild the scene, which replaces the fixture's pointers.
 */
#include <limits>
// Screen flow: start controls, countdown, win and loss screens with their result rows and
// events, settings pop-up, restart, level header, coin texts and the haptics switch.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "analytics/EventManagerSDK.h"
#include "boats/PlayerControl.h"
#include "platform/input/Input.h"
#include "platform/io/Prefs.h"
#include "platform/io/Template.h"
#include "platform/render/TextMesh.h"
#include "platform/services/Services.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "support/GameFixture.h"
#include "ui/InputManager.h"
#include "ui/RankHendler.h"
#include "ui/ScoreManager.h"
#include "ui/UiManager.h"

using namespace engine;
using namespace game;

namespace {

// The states carry nothing but a name, since the tests only ask an animator which state it is in.
// The names must match those the checks expect letter for letter, including the small "off" in
// "SettingPopUpoff".
std::shared_ptr<const AnimatorController> ScreenMachine() {
  auto machine = std::make_shared<AnimatorController>();
  for (const char* name : {"Idle", "GamePlayOff", "GameWinOn", "GameOverOn", "SettingPopUpOn", "SettingPopUpoff"}) {
    AnimatorState s;
    s.name = name;
    machine->states.push_back(s);
  }
  return machine;
}

// Builds the result row from inline JSON. The two "ref" entries name the children "Rank" and
// "Name", so renaming a child means changing its reference as well, and RowTexts() then reads both
// labels through the row's RankHendler.
TemplateRef RowTemplate() {
  const nlohmann::json root = {
      {"name", "Row"},
      {"components", {{{"type", "RankHendler"}, {"palyerRank", {{"ref", "Rank"}}}, {"palyerName", {{"ref", "Name"}}}}}},
      {"children",
       {{{"name", "Rank"}, {"components", {{{"type", "UiText"}}}}},
        {{"name", "Name"}, {"components", {{{"type", "UiText"}}}}}}}};
  TemplateRef ref;
  ref.path = "test/Row";
  ref.tmpl = std::make_shared<Template>(ref.path, "Row.json", root);
  return ref;
}

InputEvent Pointer(InputEvent::Type type, glm::vec2 at) {
  InputEvent e;
  e.type = type;
  e.position = at;
  return e;
}

// Parses each non-empty line as a JSON document of its own. A file that cannot be opened gives an
// empty list, so "no events" and "no file" look the same to the caller, while a malformed line
// throws and fails the test.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// A screen manager with every screen, text and sprite set, as the game scene has it.
class ScreensTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Events() later reads the file that this service names.
    engine().services().analytics().Initialize();
    gm = Make("GameManager")->AddComponent<GameManager>();
    // Many checks count or compare log lines, so logging has to be on before a test runs its first
    // frame.
    Log::SetEnabled(true);
    levels = Make("LevelManager")->AddComponent<LevelManager>();
    levels->SetEnabled(false);  // the screens read the stored index; no level is loaded here
    events = Make("Events")->AddComponent<EventManagerSDK>();
    score = Make("Score")->AddComponent<ScoreManager>();
    input = Make("Input")->AddComponent<InputManager>();
    ui = Make("UiManager")->AddComponent<UiManager>();
    ui->StartScreen = Screen("Start", true);
    ui->GamePlayScreen = Screen("GamePlay", false);
    ui->GameWinScreen = Screen("Win", false);
    ui->GameOverScreen = Screen("Over", false);
    ui->SettingScreen = Screen("Settings", false);
    // The pop-up test checks on both sides of this value, at 0.2 and 0.45 seconds after the close.
    // The other screens keep the delay they are constructed with.
    ui->SettingScreen.EndDelay = 0.4f;
    ui->CountDownScreen = Make("CountDown");
    ui->CountDownScreen->SetActive(false);
    ui->CountDowntext = Text("CountDownText");
    ui->HapticImg = Make("HapticIcon")->AddComponent<UiImage>();
    ui->HapticOnSprite = Sprite::Badge({0, 1, 0, 1}, Sprite::Shape::Circle, "ON");
    ui->HapticOffSprite = Sprite::Badge({1, 0, 0, 1}, Sprite::Shape::Circle, "OFF");
    ui->CurrentLevelColor = Sprite::Badge({1, 1, 0, 1}, Sprite::Shape::RoundedSquare);
    ui->RegularLevelColor = Sprite::Badge({0.5f, 0.5f, 0.5f, 1}, Sprite::Shape::RoundedSquare);
    ui->LevelTxt = Text("LevelText");
    // Five slots, because the header shows levels in blocks of five and its test reads slots 0 to
    // 4.
    for (int i = 0; i < 5; ++i) {
      LevelHeaderClass slot;
      slot.MainObject = Make("Slot" + std::to_string(i));
      slot.leveltext = slot.MainObject->AddComponent<UiText>();
      slot.levelImage = slot.MainObject->AddComponent<UiImage>();
      ui->levelHeader.push_back(slot);
    }
    ui->CoinTxtHeader = {Text("Coins1"), Text("Coins2")};
    // Both result lists are children of their screen's object, so they stay hidden until that
    // screen is activated.
    ui->winScreenParant = Make("WinList", ui->GameWinScreen.ScreenObject->transform())->AddComponent<RectTransform>();
    ui->lossScreenParant =
        Make("LossList", ui->GameOverScreen.ScreenObject->transform())->AddComponent<RectTransform>();
    // This is the only row template set here; the loss list gets its rows without one of its own.
    ui->winTemplate = RowTemplate();
    ui->lossScreenTitel = Text("LossTitle");
    ui->WinParticleObject = {Make("Confetti1"), Make("Confetti2")};
    // Confetti starts switched off, so a win has to turn it on and a loss can be shown to leave it
    // alone.
    for (auto& fx : ui->WinParticleObject) fx->SetActive(false);
  }

  // A new run of the program for the next case of a table: same stored values, empty log and
  // event file.
  void Fresh() {
    // SetUp() assigns the scene pointers again, so racers and components obtained before this call
    // must not be used after it. The log is cleared after SetUp() so that a case counts only its
    // own lines.
    Restart();
    SetUp();
    ClearLog();
    // Events() returns the whole file, so events left from an earlier case would break the checks
    // that expect exactly one.
    std::filesystem::remove(engine().services().analytics().file());
  }

  // The object's active flag is set last, once the animator is in place. All screens share one
  // state machine, which holds the states of every screen.
  UIScreenClass Screen(const std::string& name, bool shown) {
    UIScreenClass s;
    s.About = name;
    GameObject* root = Make(name + "Screen");
    s.ScreenObject = root;
    auto* anim = root->AddComponent<Animator>();
    anim->controller = machine;
    s.ScreenAnimatior = anim;
    root->SetActive(shown);
    return s;
  }
  UiText* Text(const std::string& name) { return Make(name)->AddComponent<UiText>(); }

  // A racer at distance z from the start, with its name label.
  GameObject* Racer(const std::string& name, float z) {
    // The object and its label carry the same name, so result rows can be compared with the name
    // passed in.
    GameObject* boat = Make(name);
    boat->transform()->SetPosition({0, 0, z});
    auto* label = Make("NameLabel", boat->transform())->AddComponent<TextMesh>();
    label->text = name;
    auto* pc = boat->AddComponent<PlayerControl>();
    pc->SetEnabled(false);  // its own race logic is not under test here
    pc->NameText = label;
    // Added by hand because the control is disabled. The late rival in the countdown test keeps
    // its control enabled and turns up in this list without such a line.
    gm->allPlayers.push_back(boat);
    return boat;
  }

  // Gives one "rank name" string per child, in child order, so comparing the result checks the
  // order of the rows as well as their text. Every child of the list must carry a RankHendler.
  std::vector<std::string> RowTexts(Transform* list) {
    std::vector<std::string> rows;
    for (Transform* row : list->children()) {
      auto* r = row->gameObject()->GetComponent<RankHendler>();
      rows.push_back(r->palyerRank->text + " " + r->palyerName->text);
    }
    return rows;
  }

  std::vector<nlohmann::json> Events() { return ReadJsonLines(engine().services().analytics().file()); }

  // Counts whole-line matches only; a line that merely contains the text adds nothing.
  int CountLog(Log::Channel channel, const std::string& text) {
    int n = 0;
    for (const auto& line : LogLines(channel)) n += line == text;
    return n;
  }

  // Starts the race and runs the countdown to PLAYING.
  void RaceUnderway() {
    // The first frame lets the components start before the tap. The countdown ends about 3.2
    // seconds after the tap, so waiting 3.3 leaves roughly six frames to spare at 60 frames per
    // second.
    Step(1);
    ui->TapToPlay();
    RunUntil(Time::time() + 3.3f);
    // A fatal assertion in a helper leaves only the helper: the test is marked as failed, but its
    // body carries on after the call.
    ASSERT_EQ(gm->currentGameState, GameStat::PLAYING);
  }

  // Initialised with the fixture object itself, so it is ready before SetUp() hands it to the
  // animators.
  std::shared_ptr<const AnimatorController> machine = ScreenMachine();
  GameManager* gm = nullptr;
  LevelManager* levels = nullptr;
  EventManagerSDK* events = nullptr;
  ScoreManager* score = nullptr;
  InputManager* input = nullptr;
  UiManager* ui = nullptr;
};

TEST_F(ScreensTest, CountdownShowsThreeTwoOneAndStartsRaceAfterThreePointTwoSeconds) {
  Racer("Player", 0);
  Racer("Rival", 0);
  Step(1);
  const float tap = Time::time();
  ui->TapToPlay();
  EXPECT_EQ(gm->currentGameState, GameStat::TRANSITION);
  // Compares the whole channel, so any other line logged there up to this point would fail the
  // test too.
  EXPECT_EQ(LogLines(Log::Channel::Error), std::vector<std::string>{"Tap ToPlay"});

  struct Check {
    float at;
    const char* text;
    bool startShown, countdownShown;
    GameStat state;
  };
  // A wait ends on a frame, not at an exact time, so checks after a change allow two frames, about
  // 0.033 seconds. The start screen gives way at 0.2, the digits change at 1.2 and 2.2, and play
  // begins at 3.2. The checks at 0.15, 1.15 and 3.15 sit just before a change. The last digit
  // stays in the text after the countdown object is hidden.
  const float frame = 1.0f / 60.0f;
  for (const Check c : {Check{0.15f, "", true, false, GameStat::TRANSITION},
                        Check{0.2f + 2 * frame, "3", false, true, GameStat::TRANSITION},
                        Check{1.15f, "3", false, true, GameStat::TRANSITION},
                        Check{1.2f + 2 * frame, "2", false, true, GameStat::TRANSITION},
                        Check{2.2f + 2 * frame, "1", false, true, GameStat::TRANSITION},
                        Check{3.15f, "1", false, true, GameStat::TRANSITION},
                        Check{3.2f + 2 * frame, "1", false, false, GameStat::PLAYING}}) {
    RunUntil(tap + c.at);
    EXPECT_EQ(ui->CountDowntext->text, c.text) << "at " << c.at;
    EXPECT_EQ(ui->StartScreen.ScreenObject->activeSelf(), c.startShown) << "at " << c.at;
    EXPECT_EQ(ui->CountDownScreen->activeSelf(), c.countdownShown) << "at " << c.at;
    EXPECT_EQ(gm->currentGameState, c.state) << "at " << c.at;
  }
  EXPECT_TRUE(ui->GamePlayScreen.ScreenObject->activeSelf());
  EXPECT_EQ(CountLog(Log::Channel::Error, "playerSetup"), 2) << "every racer gets its race start once";
  // A rival that joins once the race is on (awake, so it registers itself) gets no race start.
  gm->StartingAiCharacter = 0;
  GameObject* late = Make("Late");
  auto* rival = late->AddComponent<PlayerControl>();
  rival->isPlayer = false;
  RunUntil(Time::time() + 2.0f);
  // Proves that the rival really joined; otherwise the unchanged count below would also hold if it
  // had never been registered.
  ASSERT_EQ(gm->allPlayers.back().get(), late);
  EXPECT_EQ(CountLog(Log::Channel::Error, "playerSetup"), 2);
}

// The second tap falls one second into the countdown and the third about four seconds after the
// first, when the race is on. A countdown started twice would show up as a second "playerSetup"
// for the single racer.
TEST_F(ScreensTest, SecondTapDoesNothing) {
  Racer("Player", 0);
  Step(1);
  ui->TapToPlay();
  RunUntil(Time::time() + 1.0f);
  ui->TapToPlay();
  RunUntil(Time::time() + 3.0f);
  EXPECT_EQ(CountLog(Log::Channel::Error, "Tap ToPlay"), 1);
  EXPECT_EQ(CountLog(Log::Channel::Error, "playerSetup"), 1);
  ui->TapToPlay();
  EXPECT_EQ(gm->currentGameState, GameStat::PLAYING);
}

TEST_F(ScreensTest, SlideStartsOnlyInSlideModeAndOnlyBeyondPointOne) {
  struct Case {
    StartButton mode;
    glm::vec2 drag;
    GameStat before;
    GameStat after;
  };
  // The limit applies to the length of the drag and is exclusive: (0.06, 0.08) has length 0.1 and
  // does not start, although its parts add up to 0.14, while (0, -0.11) does, whatever its
  // direction. The cases share one scene. Each sets the state it needs, and no frame runs in
  // between, so a countdown begun by one case cannot advance into the next.
  for (const Case c : {Case{StartButton::SLIDE, {0.1f, 0}, GameStat::START, GameStat::START},
                       Case{StartButton::SLIDE, {0.06f, 0.08f}, GameStat::START, GameStat::START},
                       Case{StartButton::SLIDE, {0.11f, 0}, GameStat::START, GameStat::TRANSITION},
                       Case{StartButton::SLIDE, {0, -0.11f}, GameStat::START, GameStat::TRANSITION},
                       Case{StartButton::SIMPLE, {50, 0}, GameStat::START, GameStat::START},
                       Case{StartButton::SLIDE, {50, 0}, GameStat::PLAYING, GameStat::PLAYING}}) {
    ui->currentStartButton = c.mode;
    gm->currentGameState = c.before;
    input->DragInput(c.drag);
    EXPECT_EQ(gm->currentGameState, c.after) << "drag (" << c.drag.x << ", " << c.drag.y << ")";
  }
}

TEST_F(ScreensTest, RealFingerSlideStartsTheRaceInSlideMode) {
  ui->currentStartButton = StartButton::SLIDE;
  Step(1);
  auto& in = engine().input();
  // Press and move are pushed in separate frames, so the state can be checked after the press
  // alone. Unlike the table above, this goes through the engine's input queue instead of calling
  // DragInput directly.
  in.Push(Pointer(InputEvent::Type::PointerDown, {270, 800}));
  Step(1);
  EXPECT_EQ(gm->currentGameState, GameStat::START) << "pressing is not sliding";
  in.Push(Pointer(InputEvent::Type::PointerMove, {276, 800}));
  Step(1);
  EXPECT_EQ(gm->currentGameState, GameStat::TRANSITION);
}

TEST_F(ScreensTest, StartControlFollowsMode) {
  struct Case {
    int mode;
    bool simpleShown, slideShown;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{5, false, true}}) {
    // Has to come before the objects are made and assigned, because it replaces the scene and the
    // ui pointer. The first step then applies the mode to them.
    Fresh();
    GameObject* simple = Make("TapButton");
    GameObject* slide = Make("SlideHint");
    // Scene data as stored: the slide hint on, the button off; mode 5 must leave both alone.
    simple->SetActive(false);
    slide->SetActive(true);
    ui->startBtnObjectSimple = {simple};
    ui->startBtnObjectSlide = {slide};
    // The cast lets the table use 5, a mode that gets neither the simple nor the slide treatment.
    ui->currentStartButton = static_cast<StartButton>(c.mode);
    Step(1);
    EXPECT_EQ(simple->activeSelf(), c.simpleShown) << "mode " << c.mode;
    EXPECT_EQ(slide->activeSelf(), c.slideShown) << "mode " << c.mode;
  }
}

// Adding one to the largest int would overflow, which is undefined for signed numbers, so a win
// here must leave the stored index as it is.
TEST_F(ScreensTest, AWinAtTheLargestLevelIndexKeepsIt) {
  Prefs::SetInt("CurrentLevelIndex", std::numeric_limits<int>::max());
  GameObject* player = Racer("Player", 10);
  RaceUnderway();
  StartSequence(*player->GetComponent<PlayerControl>(), ui->GameWinScreenOn());
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), std::numeric_limits<int>::max());
}

TEST_F(ScreensTest, WinningLevelFourStoresFiveAndReportsFive) {
  Prefs::SetInt("CurrentLevelIndex", 4);
  GameObject* player = Racer("Player", 10);
  RaceUnderway();
  auto* host = player->GetComponent<PlayerControl>();
  // The sequence runs up to its first wait as soon as it is started, which is why the checks
  // before the next RunUntil need no frame in between.
  StartSequence(*host, ui->GameWinScreenOn());
  EXPECT_EQ(gm->currentGameState, GameStat::COMPLETED);
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 5) << "stored at once";
  EXPECT_EQ(ui->GamePlayScreen.ScreenAnimatior->currentStateName(), "GamePlayOff");
  // The two waits bracket the gameplay screen's delay: still shown 0.45 seconds after the win,
  // gone and replaced by the win screen at 0.55.
  RunUntil(Time::time() + 0.45f);
  EXPECT_TRUE(ui->GamePlayScreen.ScreenObject->activeSelf()) << "hidden only after its EndDelay";
  RunUntil(Time::time() + 0.1f);
  EXPECT_FALSE(ui->GamePlayScreen.ScreenObject->activeSelf());
  EXPECT_TRUE(ui->GameWinScreen.ScreenObject->activeSelf());
  EXPECT_EQ(ui->GameWinScreen.ScreenAnimatior->currentStateName(), "GameWinOn");
  for (auto& fx : ui->WinParticleObject) EXPECT_TRUE(fx->activeSelf());
  EXPECT_FALSE(ui->GameOverScreen.ScreenObject->activeSelf());
  const auto sent = Events();
  ASSERT_EQ(sent.size(), 1u);
  // The index is raised before the event is sent, so winning level 4 reports 5. A loss leaves the
  // index alone and reports 4.
  EXPECT_EQ(sent[0]["name"], "5Level_Complete");
  EXPECT_EQ(sent[0]["status"], "Complete");
}

TEST_F(ScreensTest, LosingLevelFourKeepsFourAndTitlesByCause) {
  struct Case {
    int num;
    const char* title;
  };
  // Only cause 2 gives "FAIL"; 0 and 1 both give "LOSS".
  for (const Case c : {Case{0, "LOSS"}, Case{2, "FAIL"}, Case{1, "LOSS"}}) {
    Fresh();
    Prefs::SetInt("CurrentLevelIndex", 4);
    GameObject* player = Racer("Player", 10);
    RaceUnderway();
    StartSequence(*player->GetComponent<PlayerControl>(), ui->GameOverScreenOn(c.num));
    EXPECT_EQ(gm->currentGameState, GameStat::OVER);
    EXPECT_EQ(ui->lossScreenTitel->text, c.title);
    RunUntil(Time::time() + 0.6f);
    EXPECT_TRUE(ui->GameOverScreen.ScreenObject->activeSelf());
    EXPECT_EQ(ui->GameOverScreen.ScreenAnimatior->currentStateName(), "GameOverOn");
    EXPECT_FALSE(ui->GamePlayScreen.ScreenObject->activeSelf());
    for (auto& fx : ui->WinParticleObject) EXPECT_FALSE(fx->activeSelf()) << "no celebration on a loss";
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 4);
    const auto sent = Events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["name"], "4Level_Fail");
    EXPECT_EQ(sent[0]["status"], "Fail");
    EXPECT_TRUE(LogContains("Game Over"));
  }
}

TEST_F(ScreensTest, SecondDecisionChangesNothing) {
  Prefs::SetInt("CurrentLevelIndex", 2);
  GameObject* player = Racer("Player", 10);
  RaceUnderway();
  auto* host = player->GetComponent<PlayerControl>();
  StartSequence(*host, ui->GameWinScreenOn());
  // Drops the lines of the first win, so the log check at the end sees only what the two later
  // sequences write.
  ClearLog();
  StartSequence(*host, ui->GameOverScreenOn(2));  // sinking after the win
  StartSequence(*host, ui->GameWinScreenOn());
  RunUntil(Time::time() + 1.0f);
  EXPECT_EQ(gm->currentGameState, GameStat::COMPLETED);
  EXPECT_EQ(ui->lossScreenTitel->text, "");
  EXPECT_FALSE(ui->GameOverScreen.ScreenObject->activeSelf());
  EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex"), 3) << "raised once";
  // One racer makes one row, so a list filled twice would hold two.
  EXPECT_EQ(ui->winScreenParant->transform()->childCount(), 1) << "one result list";
  EXPECT_EQ(Events().size(), 1u);
  // Two more sequences ran, yet there is one line: the refused loss logs before it gives up, and
  // the refused win writes nothing to this channel.
  EXPECT_EQ(LogLines(Log::Channel::Info), std::vector<std::string>{"Game Over"}) << "the loss still logs first";
}

TEST_F(ScreensTest, ResultRowsFollowTheLastRankingWithPlainNumbers) {
  Racer("Ann", 10);
  Racer("Bob", 30);
  Racer("Cat", 20);
  Racer("Dan", 5);
  RaceUnderway();
  Step(1);  // ranked while racing: farthest from the start first
  StartSequence(*gm->allPlayers.front()->GetComponent<PlayerControl>(), ui->GameWinScreenOn());
  RunUntil(Time::time() + 0.6f);
  // Distances 30, 20, 10 and 5 give ranks 1 to 4, whatever order the racers were added in. The
  // rank is a bare number with no ordinal ending.
  EXPECT_EQ(RowTexts(ui->winScreenParant->transform()), (std::vector<std::string>{"1 Bob", "2 Cat", "3 Ann", "4 Dan"}));
  EXPECT_EQ(ui->lossScreenParant->transform()->childCount(), 0);
}

TEST_F(ScreensTest, LossRowsGoUnderTheLossList) {
  Racer("Ann", 10);
  Racer("Bob", 30);
  RaceUnderway();
  Step(1);
  StartSequence(*gm->allPlayers.front()->GetComponent<PlayerControl>(), ui->GameOverScreenOn(0));
  RunUntil(Time::time() + 0.6f);
  EXPECT_EQ(RowTexts(ui->lossScreenParant->transform()), (std::vector<std::string>{"1 Bob", "2 Ann"}));
}

TEST_F(ScreensTest, PendingSettingsCloseHidesReopenedPopUp) {
  Step(1);
  ui->TapToSetting();
  EXPECT_TRUE(ui->SettingScreen.ScreenObject->activeSelf());
  EXPECT_EQ(ui->SettingScreen.ScreenAnimatior->currentStateName(), "SettingPopUpOn");
  ui->TapToSettingClose();
  EXPECT_EQ(ui->SettingScreen.ScreenAnimatior->currentStateName(), "SettingPopUpoff");
  const float closed = Time::time();
  // The close is due 0.4 seconds after its press. The pop-up is opened again at 0.2, which does
  // not cancel that pending close, so at 0.45 it is hidden.
  RunUntil(closed + 0.2f);
  EXPECT_TRUE(ui->SettingScreen.ScreenObject->activeSelf());
  ui->TapToSetting();
  RunUntil(closed + 0.45f);
  EXPECT_FALSE(ui->SettingScreen.ScreenObject->activeSelf()) << "the earlier close still lands";
  EXPECT_EQ(gm->currentGameState, GameStat::START) << "the pop-up changes no game state";
}

TEST_F(ScreensTest, TwoRestartPressesInOneFrameRequestOneReload) {
  Prefs::SetInt("TotalCoins", 70);
  score->DisplayCoinScreens = 30;
  Step(1);
  ClearLog();
  // No frame runs between the presses. A second press that took effect would log "CoinAnim" again,
  // and adding the coins twice would show 130 instead of 70 + 30 = 100.
  ui->OnPressedRestart();
  ui->OnPressedRestart();
  EXPECT_TRUE(engine().sceneLoadPending());
  EXPECT_EQ(LogLines(Log::Channel::Info), std::vector<std::string>{"CoinAnim"});
  EXPECT_EQ(ui->CoinTxtHeader[0]->text, "100") << "header total plus the screen coins";
  EXPECT_EQ(ui->CoinTxtHeader[1]->text, "100");
  EXPECT_EQ(Prefs::GetInt("TotalCoins"), 70) << "the restart shows coins, it does not store them";
}

TEST_F(ScreensTest, LevelHeaderShowsTheBlockOfFiveAndMarksReachedSlots) {
  struct Case {
    int stored;  // 0: nothing stored (a fresh install)
    std::vector<std::string> numbers;
    int marked;
    std::string log;
  };
  // Level 13 is third in the block 11 to 15, so three slots are marked and the log shows 13 % 5 =
  // 3. For a multiple of five such as 20 the remainder is 0, yet all five slots are marked.
  const std::vector<Case> cases = {
      {0, {"1", "2", "3", "4", "5"}, 1, "RawLevel : 1"},       {1, {"1", "2", "3", "4", "5"}, 1, "RawLevel : 1"},
      {5, {"1", "2", "3", "4", "5"}, 5, "RawLevel : 0"},       {6, {"6", "7", "8", "9", "10"}, 1, "RawLevel : 1"},
      {13, {"11", "12", "13", "14", "15"}, 3, "RawLevel : 3"}, {20, {"16", "17", "18", "19", "20"}, 5, "RawLevel : 0"},
  };
  for (const Case& c : cases) {
    Fresh();
    // Stored values survive Fresh(), so the case with nothing stored works only as the first in
    // the table.
    if (c.stored > 0) Prefs::SetInt("CurrentLevelIndex", c.stored);
    Step(1);
    const std::string level = std::to_string(c.stored > 0 ? c.stored : 1);
    EXPECT_EQ(ui->LevelTxt->text, "Level " + level);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(ui->levelHeader[i].leveltext->text, c.numbers[i]) << "L " << level << " slot " << i;
      // Slots already passed are marked along with the current one, so for level 13 the slots 0, 1
      // and 2 get the current-level sprite.
      const auto expected = static_cast<int>(i) < c.marked ? ui->CurrentLevelColor : ui->RegularLevelColor;
      EXPECT_EQ(ui->levelHeader[i].levelImage->sprite, expected) << "L " << level << " slot " << i;
    }
    EXPECT_EQ(CountLog(Log::Channel::Info, c.log), 1) << "L " << level;
  }
}

TEST_F(ScreensTest, FreshInstallShowsZeroCoinsAndHapticsOn) {
  Step(1);
  EXPECT_EQ(ui->CoinTxtHeader[0]->text, "0");
  EXPECT_EQ(ui->HapticImg->sprite, ui->HapticOffSprite) << "on shows the sprite named for off";
  EXPECT_EQ(UiManager::isHapticOn(), 1);
  EXPECT_EQ(score->DisplayCoinHeader, 0);
}

TEST_F(ScreensTest, CoinTotalsShownInFull) {
  // The small total comes last, so text left over from a larger one would be noticed. 1500 has to
  // appear as "1500", neither shortened nor grouped.
  for (int coins : {1500, 1234567, 7}) {
    Fresh();
    Prefs::SetInt("TotalCoins", coins);
    Step(1);
    for (const auto& text : ui->CoinTxtHeader) EXPECT_EQ(text->text, std::to_string(coins));
    EXPECT_EQ(score->DisplayCoinHeader, coins);
  }
}

TEST_F(ScreensTest, HapticsButtonTogglesStoreIconAndLogTwiceBackToStart) {
  Step(1);
  ClearLog();
  ui->OnHapticPressed();
  // The fallback of -1 tells a stored 0 apart from a missing value.
  EXPECT_EQ(Prefs::GetInt("isHapticOn", -1), 0);
  EXPECT_EQ(ui->HapticImg->sprite, ui->HapticOnSprite);
  ui->OnHapticPressed();
  EXPECT_EQ(Prefs::GetInt("isHapticOn", -1), 1);
  EXPECT_EQ(ui->HapticImg->sprite, ui->HapticOffSprite);
  // The log wording runs opposite to the stored value, as the sprites do: the press that stores 0
  // logs "Haptic on" and the one that stores 1 logs "Haptic off".
  EXPECT_EQ(LogLines(Log::Channel::Info), (std::vector<std::string>{"Haptic on", "Haptic off"}));

  // Start-up shows the stored switch.
  Prefs::SetInt("isHapticOn", 0);
  // Called directly because the first frame has already passed and the stored value was changed
  // without going through the button.
  ui->OnGameStartHapticIcons();
  EXPECT_EQ(ui->HapticImg->sprite, ui->HapticOnSprite);
}

// The registry finds methods by class and method name as text, so renaming one without updating
// its registration would go unnoticed by the compiler; this test catches it.
TEST_F(ScreensTest, ButtonsReachTheirMethodsByName) {
  Step(1);
  auto& methods = MethodRegistry::Get();
  for (const char* name : {"TapToPlay", "TapToSetting", "TapToSettingClose", "OnPressedRestart", "OnHapticPressed"})
    EXPECT_TRUE(methods.Has("UiManager", name)) << name;
  EXPECT_TRUE(methods.HasVec2("InputManager", "DragInput"));
  ui->currentStartButton = StartButton::SLIDE;
  // A drag of 0.5 is well over the 0.1 limit, so the state change shows that the named call
  // reached the real method with its argument.
  EXPECT_TRUE(methods.Call(*input, "DragInput", glm::vec2(0.5f, 0)));
  EXPECT_EQ(gm->currentGameState, GameStat::TRANSITION);
}

}  // namespace
