// What a race sounds like, played headless with the autopilot: the sequence the audio service
// was asked for, and the samples its mixer made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "boats/PlayerControl.h"
#include "bot/Bot.h"
#include "effects/SoundManager.h"
#include "game/GameRegistry.h"
#include "platform/app/App.h"
#include "platform/audio/WavOutput.h"
#include "platform/io/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/services/Services.h"
#include "platform/ui/Button.h"
#include "race/GameManager.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"
#include "support/GameFixture.h"
#include "ui/UiManager.h"

namespace {

using game::GameManager;
using game::GameStat;
using game::SoundManager;

// The engine step, and the unit of the timing tolerances below: 1.5f * kFrame is 25 ms, enough for
// an event to land one frame early or late.
constexpr float kFrame = 1.0f / 60.0f;

class SoundTest : public testing_support::GameFixture {
 protected:
  engine::Audio& audio() { return engine().services().audio(); }
  const engine::WavOutput* wav() const { return wav_; }

  // The game scene at `level`, the autopilot playing, the mixer writing into memory.
  void StartRace(int level, bool soundOn, bool musicOn) {
    // The preferences go in before the audio starts and the scene loads, so everything that reads
    // them on the way up sees this level and these switches.
    engine::Prefs::SetInt("CurrentLevelIndex", level);
    engine::Prefs::SetInt(SoundManager::kSoundKey, soundOn ? 1 : 0);
    engine::Prefs::SetInt(SoundManager::kMusicKey, musicOn ? 1 : 0);
    auto output = std::make_unique<engine::WavOutput>(dataDir_.path() / "run.wav");
    // The next call gives the output away, so the pointer is taken first. It is only borrowed, and
    // must not be read once Restart() has replaced the engine.
    wav_ = output.get();
    engine::StartAudio(engine(), std::move(output));
    engine().LoadScene("Game");
    engine::AppOptions options;
    options.bot = true;
    game::Hooks().onStart(engine(), options);
  }

  // One frame as the program runs it: the sound up to the frame's end, then the frame.
  void Frame() {
    // Both calls get the same step, so the samples written keep pace with game time. Peak() relies
    // on that when it turns times into sample positions.
    audio().Advance(kFrame);
    engine().RunFrame(kFrame);
  }

  // Needs a loaded game scene, since the GameManager instance is used without a null check.
  bool Decided() const {
    const GameStat s = GameManager::Instance()->currentGameState;
    return s == GameStat::COMPLETED || s == GameStat::OVER;
  }

  // Null until the game manager has its player object, so tests step frames until this returns
  // something.
  game::PlayerControl* Player() {
    auto* gm = GameManager::Instance();
    return gm->playerObject ? gm->playerObject->gameObject()->GetComponent<game::PlayerControl>() : nullptr;
  }

  // The matching requests in the order they were asked for, as copies, so they stay valid while
  // later frames add to the list.
  std::vector<engine::SoundRequest> Named(const std::string& name) const {
    std::vector<engine::SoundRequest> out;
    for (const auto& r : engine_->services().audio().requests())
      if (r.name == name) out.push_back(r);
    return out;
  }

  // The loudest sample between two game times.
  int Peak(float from, float to) const {
    const auto& s = wav_->samples();
    // Both ends are clamped to what has been recorded. A window past the end is cut short, and an
    // empty one gives 0, so the frames must have run before a loudness is checked.
    const size_t a = std::min(s.size(), static_cast<size_t>(from * engine::kAudioSampleRate));
    const size_t b = std::min(s.size(), static_cast<size_t>(to * engine::kAudioSampleRate));
    int peak = 0;
    // Widened to int before abs, because the lowest 16-bit value, -32768, has no positive
    // counterpart in 16 bits.
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
  }

  const engine::WavOutput* wav_ = nullptr;
};

// Steps through a race and compares what changed in the game during each frame with the sounds
// asked for in that same frame, then checks the order and spacing of the whole list.
TEST_F(SoundTest, ARaceIsHeardInOrder) {
  StartRace(3, true, false);
  size_t crew = 0;
  float lastBoardingPitch = 0.0f;
  size_t lastBoardingCrew = 0;
  int boardingsHeard = 0, landingsHeard = 0;
  while (!Player() && engine::Time::time() < 10.0f) Frame();
  // The wait above gives up after ten seconds of game time, so a player that never appears fails
  // here and does not hang the test.
  ASSERT_NE(Player(), nullptr);
  // At most 9000 frames, or 150 seconds of race. The assertion after the loop tells a decided race
  // from one that ran out of frames.
  for (int frame = 0; frame < 150 * 60 && !Decided(); ++frame) {
    // Nothing clears the list during the race, so its size before the frame marks where the
    // frame's own requests begin.
    const size_t asked = audio().requests().size();
    // Copied before the frame: a different value afterwards is what counts as a landing below.
    const glm::vec3 landedFrom = Player()->DifferancePos;
    Frame();
    const std::vector<engine::SoundRequest> fresh(audio().requests().begin() + static_cast<long>(asked),
                                                  audio().requests().end());
    auto heard = [&](const std::string& name) {
      return std::find_if(fresh.begin(), fresh.end(), [&](const auto& r) { return r.name == name; });
    };
    // The player's own boardings rise in pitch with the crew they make.
    const size_t nowCrew = Player()->CreatedHumans.size();
    // Only growth by exactly one is checked. A crew that shrinks or jumps by more within a frame
    // just moves the baseline.
    if (GameManager::Instance()->currentGameState == GameStat::PLAYING && nowCrew == crew + 1) {
      // The pitch is matched along with the name, which tells this boarding from others heard in
      // the same frame. Exact comparison needs the sound to be asked for with BoardingPitch() of
      // this very crew size.
      const auto board = std::find_if(fresh.begin(), fresh.end(), [&](const auto& r) {
        return r.name == "board" && r.pitch == SoundManager::BoardingPitch(static_cast<int>(nowCrew));
      });
      ASSERT_NE(board, fresh.end()) << "a boarding at crew " << nowCrew << " went unheard";
      // The comparison is with the last boarding heard, not with the previous crew. If a boarding
      // made 4, the crew then fell to 1 and the next one makes 2, the pitch must be lower than at
      // 4. Equal sizes are not compared, and the first boarding only has to beat the starting 0.
      if (nowCrew > lastBoardingCrew) {
        EXPECT_GT(board->pitch, lastBoardingPitch);
      } else if (nowCrew < lastBoardingCrew) {
        EXPECT_LT(board->pitch, lastBoardingPitch);
      }
      lastBoardingPitch = board->pitch;
      lastBoardingCrew = nowCrew;
      ++boardingsHeard;
    }
    // Updated on every frame, losses included, so the next boarding is measured from the crew as
    // it stands.
    crew = nowCrew;
    // A landing from high enough to splash sounds the same kind of splash the water shows.
    if (Player()->DifferancePos != landedFrom && Player()->DifferancePos.y > 10.0f) {
      // Heights above 10 and below 50 are soft, 50 and up sharp: a landing from 30 expects
      // splash_soft, one from exactly 50 splash_sharp.
      const bool sharp = Player()->DifferancePos.y >= 50.0f;
      EXPECT_NE(heard(sharp ? "splash_sharp" : "splash_soft"), fresh.end()) << "from " << Player()->DifferancePos.y;
      EXPECT_EQ(heard(sharp ? "splash_soft" : "splash_sharp"), fresh.end());
      ++landingsHeard;
    }
  }
  ASSERT_TRUE(Decided());
  for (int i = 0; i < 5 * 60; ++i) Frame();  // the result screen comes after the race's end
  // These counts keep the checks inside the loop from passing merely because nothing happened.
  EXPECT_GT(boardingsHeard, 1);
  EXPECT_GT(landingsHeard, 0) << "pick a level whose course makes the player land from a height";

  const auto countdown = Named("countdown");
  ASSERT_EQ(countdown.size(), 3u);
  const auto start = Named("start");
  ASSERT_EQ(start.size(), 1u);
  // Request times fall on frames, so a gap of one second can be off by a frame; the start signal
  // follows the last beep at the same spacing.
  for (size_t i = 1; i < 3; ++i) EXPECT_NEAR(countdown[i].time - countdown[i - 1].time, 1.0f, 1.5f * kFrame);
  EXPECT_NEAR(start[0].time - countdown[2].time, 1.0f, 1.5f * kFrame);
  const size_t results = Named("win").size() + Named("loss").size();
  EXPECT_EQ(results, 1u) << "the result jingle plays once";
  const auto finish = Named("finish");
  ASSERT_FALSE(finish.empty());
  const float resultAt = (Named("win").empty() ? Named("loss") : Named("win"))[0].time;
  // The finish sound may be asked for more than once, so the result is held against the first.
  EXPECT_GT(resultAt, finish[0].time);
  EXPECT_FALSE(Named("oar").empty()) << "the oars are heard while the player rows";
}

TEST_F(SoundTest, TheMixIsSilentUntilTheCountDownAndHeardAtEachSecond) {
  // Music stays off, as a tune would fill the stretch that has to be silent.
  StartRace(1, true, false);
  while (Named("start").empty() && engine::Time::time() < 20.0f) Frame();
  // Half a second more, so the 0.2 second window after the start signal is fully mixed before it
  // is measured.
  for (int i = 0; i < 30; ++i) Frame();
  const auto countdown = Named("countdown");
  ASSERT_EQ(countdown.size(), 3u);
  // Requests are kept in the order asked, so the front one is the earliest sound of the run.
  const auto firstAsked = audio().requests().front().time;  // the start button's click
  EXPECT_EQ(Peak(0.0f, firstAsked), 0) << "nothing was asked for yet";
  for (const auto& beep : countdown) EXPECT_GT(Peak(beep.time, beep.time + 0.2f), 3000) << "at " << beep.time;
  EXPECT_GT(Peak(Named("start")[0].time, Named("start")[0].time + 0.2f), 3000);
}

TEST_F(SoundTest, SwitchesOffMeanSilence) {
  StartRace(1, false, false);
  for (int i = 0; i < 10 * 60; ++i) Frame();
  // Shows that the race really was under way, so the silence below comes from the switches and not
  // from a game that never started.
  EXPECT_EQ(GameManager::Instance()->currentGameState, GameStat::PLAYING);
  // The message is evaluated only when the expectation fails, and then the list has a front
  // element.
  EXPECT_TRUE(audio().requests().empty()) << audio().requests().front().name;
  EXPECT_EQ(Peak(0.0f, 10.0f), 0);
}

// Sound effects are off throughout, so whatever the mix holds is the tune.
TEST_F(SoundTest, TheMusicSwitchStartsAndStopsTheTuneAtOnce) {
  StartRace(1, false, true);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_GT(Peak(0.0f, 1.0f), 500) << "music from the start screen on";
  SoundManager::SetMusicOn(false);
  const float off = engine::Time::time();
  for (int i = 0; i < 60; ++i) Frame();
  // The window skips one frame after the switch and ends where the 60 frames just run end.
  EXPECT_EQ(Peak(off + kFrame, off + 1.0f), 0);
  // A new engine on the same data folder, so the choice has to come back from what was saved.
  Restart();
  EXPECT_FALSE(SoundManager::isMusicOn()) << "the choice is remembered";
}

}  // namespace

namespace {

// Runs the built program through its command line, so option handling, exit code and the finished
// file are covered too.
TEST(AudioOut, TheProgramWritesARunsSoundAsAWavFile) {
  const testing_support::TempDir dir;
  const auto wav = dir.path() / "run.wav";
  const auto run = testing_support::RunProgram("--headless --bot --races 1 --seed 5 --data-dir " + dir.path().string() +
                                               " --audio-out " + wav.string() + " 2>&1");
  ASSERT_EQ(run.code, 0) << run.output;
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 bytes of header, then two bytes per sample for ten seconds.
  ASSERT_GT(bytes.size(), 44u + 2u * engine::kAudioSampleRate * 10u) << "a race lasts more than ten seconds";
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // With a 44-byte header the data chunk's name stands at byte 36, its size at 40 and the samples
  // from 44, where the next check starts looking for a byte that is not zero.
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_NE(bytes.find_first_not_of('\0', 44), std::string::npos) << "the race was heard";

  // The folder of this output path does not exist; the program must exit with 2 and name the
  // option at fault.
  const auto refused =
      testing_support::RunProgram("--headless --max-seconds 1 --data-dir " + dir.path().string() + " --audio-out " +
                                  (dir.path() / "no/such/run.wav").string() + " 2>&1");
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.output.find("--audio-out"), std::string::npos) << refused.output;
}

TEST(AudioOut, BrokenSoundsAreRefusedAndMissingOnesPlaySilent) {
  const testing_support::TempDir assets, data;
  // The smallest project that runs: one scene with one empty object, and no sounds file yet.
  assets.Write("project.json", R"({"scenes": ["scenes/Tiny"]})");
  assets.Write("scenes/Tiny.json", R"({"objects": [{"name": "Empty"}]})");
  const std::string run = "--headless --max-seconds 0.5 --data-dir " + data.path().string() + " --assets-dir " +
                          assets.path().string() + " --audio-out " + (data.path() / "run.wav").string() + " 2>&1";
  const auto silent = testing_support::RunProgram(run);
  EXPECT_EQ(silent.code, 0) << silent.output;
  EXPECT_NE(silent.output.find("assets/audio/sounds.json does not exist: the game runs silent"), std::string::npos)
      << silent.output;
  EXPECT_TRUE(std::filesystem::exists(data.path() / "run.wav")) << "a silent run still writes its (silent) sound";

  assets.Write("audio/sounds.json", R"({"effects": {"board": {"wave": "whistle"}}})");
  // The same command as before, so the sounds file just written is the only difference. The error
  // has to give both the file and the place inside it.
  const auto refused = testing_support::RunProgram(run);
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.output.find("assets/audio/sounds.json at /effects/board/wave: must be one of"), std::string::npos)
      << refused.output;
}

}  // namespace

namespace {

class SoundSwitchTest : public SoundTest {
 protected:
  // Looks the switch up by its full path, so the game scene must be loaded first.
  engine::Button& Switch(const std::string& name) {
    engine::GameObject* object = scene().Find("Canvas/SettingScreen/Panel/" + name);
    EXPECT_NE(object, nullptr) << name;
    return *object->GetComponent<engine::Button>();
  }
};

TEST_F(SoundSwitchTest, TheSettingsSwitchesTurnSoundAndMusicOffAtOnceAndStay) {
  // A preferences file from before the switches existed: both read as on.
  dataDir_.Write("prefs.json", R"({"CurrentLevelIndex": 2, "TotalCoins": 5, "isHapticOn": 1})");
  Restart();
  EXPECT_TRUE(SoundManager::isSoundOn());
  EXPECT_TRUE(SoundManager::isMusicOn());
  // The steps of StartRace() without its preference writes, which would set the very switches
  // whose defaults are being tested.
  auto output = std::make_unique<engine::WavOutput>(dataDir_.path() / "run.wav");
  wav_ = output.get();
  engine::StartAudio(engine(), std::move(output));
  engine().LoadScene("Game");
  game::Hooks().onStart(engine(), engine::AppOptions{});
  Frame();
  auto* ui = game::UiManager::Instance();
  EXPECT_EQ(ui->SoundImg->sprite, ui->SoundOnSprite);
  EXPECT_EQ(ui->MusicImg->sprite, ui->MusicOnSprite);

  Switch("MusicButton").Click();
  EXPECT_EQ(ui->MusicImg->sprite, ui->MusicOffSprite);
  EXPECT_FALSE(audio().mixer().musicPlaying()) << "the tune stops with the press";
  // Clears what was asked for while sound was still on, so the loop below judges only what
  // follows.
  audio().ClearRequests();
  Switch("SoundButton").Click();
  EXPECT_EQ(ui->SoundImg->sprite, ui->SoundOffSprite);
  Switch("MusicButton").Click();  // the press of a switch, with sound now off, is silent too
  EXPECT_TRUE(audio().mixer().musicPlaying());
  // Turning the music back on may ask for the tune, so music requests are allowed and everything
  // else is not.
  for (const auto& r : audio().requests()) EXPECT_TRUE(r.music) << r.name << " was heard with sound off";

  Restart();
  EXPECT_FALSE(SoundManager::isSoundOn()) << "remembered after a restart";
  EXPECT_TRUE(SoundManager::isMusicOn());
}

}  // namespace

namespace {

class RivalDistanceTest : public testing_support::GameFixture {};

TEST_F(RivalDistanceTest, ARivalIsQuieterWithDistanceFromTheCameraThePlayerNever) {
  engine::GameObject* camera = Make("Main Camera");
  camera->AddComponent<engine::Camera>();
  // Away from the origin, so a volume worked out from the world's centre would not match: a
  // distance of 50 puts the boat at z 40.
  camera->transform()->SetPosition({0.0f, 5.0f, -10.0f});
  struct Case {
    bool isPlayer;
    float distance;
    float volume;
  };
  // The rival volumes fit 25 / distance held between 0.15 and 1: 25 / 50 is 0.5 and 25 / 100 is
  // 0.25, while 25 / 1000 would be 0.025 and is raised to 0.15.
  const Case cases[] = {
      {true, 400.0f, 1.0f}, {false, 10.0f, 1.0f},   {false, 25.0f, 1.0f},
      {false, 50.0f, 0.5f}, {false, 100.0f, 0.25f}, {false, 1000.0f, 0.15f},  // a floor: still heard
  };
  for (const Case& c : cases) {
    engine().services().audio().ClearRequests();
    SoundManager::PlayFromBoat("bump", c.isPlayer, camera->transform()->position() + glm::vec3(0, 0, c.distance));
    const auto& asked = engine().services().audio().requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0].volume, c.volume, 1e-4f) << (c.isPlayer ? "player" : "rival") << " at " << c.distance;
  }
}

}  // namespace

namespace {

class RunnerSoundTest : public testing_support::GameFixture {
 protected:
  // Plays a scene with the bot as an input source. `seconds` is a point in game time, as
  // RunUntil() takes it, not a length added to the current time.
  void Run(const std::string& sceneName, float seconds) {
    engine().input().SetScreenSize(540, 960);
    engine().LoadScene(sceneName);
    engine().input().AddSource(std::make_shared<game::Bot>());
    RunUntil(seconds);
  }
  int Count(std::string_view prefix) const {
    int n = 0;
    // rfind with position 0 matches only at the start of the name, so "gate_" counts every kind of
    // gate sound together.
    for (const auto& r : engine_->services().audio().requests()) n += r.name.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(RunnerSoundTest, EveryGateSoundsItsSignAndTheCountChangeIsHeard) {
  Run("Runner", 60.0f);
  int completed = 0;
  for (const auto& object : scene().objects())
    if (auto* gate = object->GetComponent<game::Mainblock>()) completed += gate->isCompleted ? 1 : 0;
  // Without a completed gate the next check would pass as 0 == 0.
  ASSERT_GT(completed, 0);
  EXPECT_EQ(Count("gate_"), completed) << "one sign per gate passed, none for its other panels";
  EXPECT_GE(Count("count_change"), 1);
}

// The gate run is over once the runner has come to rest against the course's end wall: the end is
// heard then, once, after every gate and count change, and not while the runner is still running.
TEST_F(RunnerSoundTest, TheGateRunEndsWithOneSoundWhenTheRunnerComesToRestAtTheEnd) {
  Run("Runner", 8.0f);
  EXPECT_EQ(Count("runner_end"), 0) << "the runner is still on its way";
  game::PlayerController* runner = game::PlayerController::Instance();
  ASSERT_NE(runner, nullptr);
  EXPECT_FALSE(runner->hasRunEnded());

  float endHeardAt = -1.0f;
  // Goes frame by frame so the state checked next is that of the frame the sound came in; -1 means
  // not heard yet, and 80 seconds is the limit.
  while (engine::Time::time() < 80.0f && endHeardAt < 0.0f) {
    Step();
    for (const auto& r : engine().services().audio().requests())
      if (r.name == "runner_end") endHeardAt = r.time;
  }
  ASSERT_GE(endHeardAt, 0.0f) << "no end sound; the runner stopped at z " << runner->transform()->position().z;
  EXPECT_TRUE(runner->hasRunEnded());
  // Rest is noticed on a frame, so the tolerance is a little over one frame of about 0.0167
  // seconds.
  EXPECT_NEAR(endHeardAt - runner->lastMovedAt(), game::PlayerController::kRestSeconds, 0.02f);
  EXPECT_GT(runner->transform()->position().z, scene().Find("Course/Finish")->transform()->position().z);
  float lastOtherAt = 0.0f;
  for (const auto& r : engine().services().audio().requests())
    if (r.name.rfind("gate_", 0) == 0 || r.name == "count_change") lastOtherAt = std::max(lastOtherAt, r.time);
  EXPECT_LT(lastOtherAt, endHeardAt);
  // Five more seconds at rest, in which a sound repeated on each frame would show up in the count.
  RunUntil(engine::Time::time() + 5.0f);
  EXPECT_EQ(Count("runner_end"), 1) << "said once, not every frame at rest";
}

// The ride scene shares the gate run's end sound; by 90 seconds it must have been heard exactly
// once.
TEST_F(RunnerSoundTest, TheRideEndsWithOneSound) {
  Run("DragRide", 90.0f);
  EXPECT_EQ(Count("runner_end"), 1);
}

}  // namespace
