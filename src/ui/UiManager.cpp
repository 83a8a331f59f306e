/*
 * Carries a race from the start screen to a result screen by moving currentGameState along. A
 * start tap takes it from START to TRANSITION, the countdown sequence sets PLAYING, and EndRace
 * closes it as COMPLETED or OVER. The tap and the race end test the state first, so repeated
 * requests drop out. Timed steps are coroutines that wait between screen changes. Start fills the
 * header, switches and coin texts from stored values, and Validate demands many of the scene
 * references that the other methods use without a null test.
 */
#include "ui/UiManager.h"

#include <limits>
#include <string>

#include "analytics/EventManagerSDK.h"
#include "boats/PlayerControl.h"
#include "camera/CameraAnimator.h"
#include "effects/SoundManager.h"
#include "platform/io/Prefs.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/LevelManager.h"
#include "ui/RankHendler.h"
#include "ui/ScoreManager.h"

namespace game {

namespace {
constexpr int kHeaderBlock = 5;  // levels per header row
// With three countdown steps of one second after it, the race begins about 3.2 seconds after the
// tap.
constexpr float kCountdownStartDelay = 0.2f;
constexpr float kCountdownStep = 1.0f;
constexpr int kSankTitle = 2;  // GameOverScreenOn's argument when the boat sank

// Entries are used without a null test; Validate requires the entries of the three lists passed
// here to be set.
void SetAll(const std::vector<Ref<GameObject>>& objects, bool on) {
  for (const auto& obj : objects) obj->SetActive(on);
}

int StoredLevel() { return LevelManager::Instance()->CurrentLevelIndex(); }
}  // namespace

// Haptics count as on until a value has been stored.
int UiManager::isHapticOn() { return Prefs::GetInt(kHapticKey, 1); }
void UiManager::SetisHapticOn(int value) { Prefs::SetInt(kHapticKey, value); }

void UiManager::Reflect(Reflector& r) {
  r.Field("StartScreen", StartScreen)
      .Field("GameWinScreen", GameWinScreen)
      .Field("GamePlayScreen", GamePlayScreen)
      .Field("GameOverScreen", GameOverScreen)
      .Field("SettingScreen", SettingScreen)
      .Field("currentStartButton", currentStartButton, Range{0, 1})
      .Field("startBtnObjectSimple", startBtnObjectSimple)
      .Field("startBtnObjectSlide", startBtnObjectSlide)
      .Required("CountDownScreen", CountDownScreen)
      .Required("CountDowntext", CountDowntext)
      .Required("HapticImg", HapticImg)
      .Field("HapticOnSprite", HapticOnSprite)
      .Field("HapticOffSprite", HapticOffSprite)
      .Field("SoundImg", SoundImg)
      .Field("SoundOnSprite", SoundOnSprite)
      .Field("SoundOffSprite", SoundOffSprite)
      .Field("MusicImg", MusicImg)
      .Field("MusicOnSprite", MusicOnSprite)
      .Field("MusicOffSprite", MusicOffSprite)
      .Field("coinAnimtor", coinAnimtor)
      .Field("CoinTxtHeader", CoinTxtHeader)
      .Field("CoinTxtScreen", CoinTxtScreen)
      .Field("textUpdateAnimationDelay", textUpdateAnimationDelay)
      .Field("RestartSceneDelay", RestartSceneDelay)
      .Field("WinParticleObject", WinParticleObject)
      .Field("winScreenParant", winScreenParant)
      .Field("lossScreenParant", lossScreenParant)
      .Field("winTemplate", winTemplate)
      .Field("lossScreenTitel", lossScreenTitel)
      .Field("levelHeader", levelHeader)
      .Required("LevelTxt", LevelTxt)
      .Field("CurrentLevelColor", CurrentLevelColor)
      .Field("RegularLevelColor", RegularLevelColor);
}

namespace {
// A screen the manager shows (and, with `animated`, plays an animation on) must name both.
void RequireScreen(const Validator& v, const UIScreenClass& screen, const char* objectField,
                   const char* animatorField) {
  v.Require(static_cast<bool>(screen.ScreenObject), objectField, std::string("\"") + objectField + "\" must be set");
  // A null animatorField means the screen plays no clip, so its animator may stay empty.
  if (animatorField)
    v.Require(static_cast<bool>(screen.ScreenAnimatior), animatorField,
              std::string("\"") + animatorField + "\" must be set");
}
}  // namespace

void UiManager::Validate(Validator& v) const {
  // The start screen is only switched off here, never animated, so it needs no animator.
  RequireScreen(v, StartScreen, "StartScreen/ScreenObject", nullptr);
  RequireScreen(v, GamePlayScreen, "GamePlayScreen/ScreenObject", "GamePlayScreen/ScreenAnimatior");
  RequireScreen(v, SettingScreen, "SettingScreen/ScreenObject", "SettingScreen/ScreenAnimatior");
  v.RequireEntriesSet(startBtnObjectSimple, "startBtnObjectSimple");
  v.RequireEntriesSet(startBtnObjectSlide, "startBtnObjectSlide");
  v.RequireEntriesSet(CoinTxtHeader, "CoinTxtHeader");
  v.RequireEntriesSet(WinParticleObject, "WinParticleObject");
  // Only a boat race ends on the win and loss screens, listing its racers there: a scene whose
  // own objects hold a racer's boat.
  if (!v.FindLoaded<PlayerControl>()) return;
  const std::string race = " (a boat race ends on it)";
  RequireScreen(v, GameWinScreen, "GameWinScreen/ScreenObject", "GameWinScreen/ScreenAnimatior");
  RequireScreen(v, GameOverScreen, "GameOverScreen/ScreenObject", "GameOverScreen/ScreenAnimatior");
  v.Require(static_cast<bool>(winScreenParant), "winScreenParant", "\"winScreenParant\" must be set" + race);
  v.Require(static_cast<bool>(lossScreenParant), "lossScreenParant", "\"lossScreenParant\" must be set" + race);
  v.Require(static_cast<bool>(winTemplate), "winTemplate", "\"winTemplate\" must be set" + race);
  v.Require(static_cast<bool>(lossScreenTitel), "lossScreenTitel", "\"lossScreenTitel\" must be set" + race);
}

void UiManager::Awake() { Registered<UiManager>::Register(this); }

void UiManager::Start() {
  ShowLevelHeader();
  SetUpStartControl();
  OnGameStartHapticIcons();
  OnGameStartSoundIcons();
  UpdateCointxtHeader(ScoreManager::TotalCoins());
}

void UiManager::ShowLevelHeader() {
  const int level = StoredLevel();
  LevelTxt->text = "Level " + std::to_string(level);
  // The header shows the block of five that holds the level (C++ % keeps the dividend's sign).
  // Counted in 64 bits: the last block of a stored index near the int limit runs past it.
  const long long first = static_cast<long long>(level) - ((level - 1) % kHeaderBlock);
  // Level 7 gives first = 7 - (6 % 5) = 6, so five slots read 6 to 10. Every slot gets the regular
  // sprite first, and the loop further down repaints the reached ones.
  for (size_t i = 0; i < levelHeader.size(); ++i) {
    levelHeader[i].levelImage->sprite = RegularLevelColor;
    levelHeader[i].leveltext->text = std::to_string(first + static_cast<long long>(i));
  }
  // Level 7 leaves 2 and marks the first two slots; level 10 leaves 0 and marks the whole row. A
  // negative remainder marks none.
  const int reached = level % kHeaderBlock;
  Log::Info("RawLevel : " + std::to_string(reached));
  // 0 means the level closes its block: every slot is reached.
  const size_t marked = reached == 0 ? levelHeader.size() : reached > 0 ? static_cast<size_t>(reached) : 0;
  // The second bound matters when the scene has fewer slots than levels reached in the block:
  // level 9 asks for 4 marks, but a row of three gets 3.
  for (size_t i = 0; i < marked && i < levelHeader.size(); ++i) levelHeader[i].levelImage->sprite = CurrentLevelColor;
}

void UiManager::SetUpStartControl() {
  if (currentStartButton == StartButton::SIMPLE) {
    SetAll(startBtnObjectSimple, true);
    SetAll(startBtnObjectSlide, false);
  } else if (currentStartButton == StartButton::SLIDE) {
    SetAll(startBtnObjectSimple, false);
    SetAll(startBtnObjectSlide, true);
  }
}

// Reached from the start button and from InputManager's slide, which can fire on many frames of
// one drag.
void UiManager::TapToPlay() {
  GameManager* gm = GameManager::Instance();
  if (gm->currentGameState != GameStat::START) return;
  // Set before the sequence starts, so a second tap or slide during the countdown fails the test
  // above and cannot start another countdown.
  gm->currentGameState = GameStat::TRANSITION;
  Log::Error("Tap ToPlay");
  StartSequence(*this, StarWithSomeDelay());
}

Sequence UiManager::StarWithSomeDelay() {
  co_await Wait(kCountdownStartDelay);
  CountDowntext->text = "3";
  SoundManager::Play("countdown");
  StartScreen.ScreenObject->SetActive(false);
  // Level setup runs as a sequence of its own beside the countdown, which does not wait for it to
  // finish. A scene without LevelDetails or CameraAnimator still counts down.
  if (LevelDetails* details = LevelDetails::Instance()) StartSequence(*this, details->SetUp());
  if (CameraAnimator* cam = CameraAnimator::Instance()) cam->DoHomeToPlay();
  CountDownScreen->SetActive(true);
  co_await Wait(kCountdownStep);
  CountDowntext->text = "2";
  SoundManager::Play("countdown");
  co_await Wait(kCountdownStep);
  CountDowntext->text = "1";
  SoundManager::Play("countdown");
  co_await Wait(kCountdownStep);
  CountDownScreen->SetActive(false);
  GameManager* gm = GameManager::Instance();
  // From here on EndRace accepts a result; during the countdown it refuses one. The state changes
  // before playerSetup runs, so each racer is set up with the race already under way.
  gm->currentGameState = GameStat::PLAYING;
  SoundManager::Play("start");
  for (const auto& player : gm->allPlayers)
    if (player) player->GetComponent<PlayerControl>()->playerSetup();
  GamePlayScreen.ScreenObject->SetActive(true);
}

// Places are simply positions in allPlayers counted from 1, so the list must already be in
// finishing order. Rows are added and old ones are not cleared, which works because EndRace lets
// only one result through per race.
void UiManager::FillResultList(Transform* parent) {
  const auto& players = GameManager::Instance()->allPlayers;
  int place = 0;
  for (const auto& player : players) {
    ++place;
    GameObject* row = Instantiate(*winTemplate, parent);
    auto* rank = row->GetComponentInChildren<RankHendler>(true);
    rank->palyerRank->text = std::to_string(place);
    // A racer may carry no name label; its row then shows no name.
    const auto* racer = player->GetComponent<PlayerControl>();
    rank->palyerName->text = racer && racer->NameText ? racer->NameText->text : std::string();
  }
}

// The first caller wins: if the finish sets COMPLETED, a sinking reported afterwards finds the
// state is no longer PLAYING, gets false and must leave the screens alone.
bool UiManager::EndRace(GameStat outcome) {
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->currentGameState != GameStat::PLAYING) return false;
  gm->currentGameState = outcome;
  return true;
}

void UiManager::SwapPlayScreenFor(UIScreenClass& result, const char* clip) {
  GamePlayScreen.ScreenObject->SetActive(false);
  result.ScreenObject->SetActive(true);
  result.ScreenAnimatior->Play(clip);
}

Sequence UiManager::GameWinScreenOn() {
  if (!EndRace(GameStat::COMPLETED)) co_return;
  // Stored before any screen shows, so quitting on the win screen still keeps the progress.
  // At the largest index the count stays put instead of wrapping to a negative level.
  const int stored = StoredLevel();
  // Winning level 7 stores 8. This comes after the EndRace test, so a refused second call cannot
  // raise the level again.
  LevelManager::Instance()->SetCurrentLevelIndex(stored == std::numeric_limits<int>::max() ? stored : stored + 1);
  GamePlayScreen.ScreenAnimatior->Play("GamePlayOff");
  const Ref<UiManager> self(this);  // the racer hosts this sequence, not the screen manager
  co_await Wait(GamePlayScreen.EndDelay);
  // The manager may be destroyed during the wait while the racer's sequence lives on; going
  // further would then touch its members after their end.
  if (!self) co_return;
  SwapPlayScreenFor(GameWinScreen, "GameWinOn");
  SoundManager::Play("win");
  SetAll(WinParticleObject, true);
  FillResultList(winScreenParant->transform());
  // The index was already raised above, so after a win on level 7 the event carries 8.
  if (EventManagerSDK* events = EventManagerSDK::Instance()) events->SSGameWinEventCall(std::to_string(StoredLevel()));
}

Sequence UiManager::GameOverScreenOn(int num) {
  Log::Info("Game Over");
  if (!EndRace(GameStat::OVER)) co_return;
  // Written only once EndRace has accepted the loss, so a late call with another num cannot change
  // the title.
  lossScreenTitel->text = num == kSankTitle ? "FAIL" : "LOSS";
  GamePlayScreen.ScreenAnimatior->Play("GamePlayOff");
  const Ref<UiManager> self(this);
  co_await Wait(GamePlayScreen.EndDelay);
  if (!self) co_return;
  SwapPlayScreenFor(GameOverScreen, "GameOverOn");
  SoundManager::Play("loss");
  FillResultList(lossScreenParant->transform());
  // A loss leaves the stored index alone, so the event carries the level just played.
  if (EventManagerSDK* events = EventManagerSDK::Instance()) events->SSGameOverEventCall(std::to_string(StoredLevel()));
}

void UiManager::TapToSetting() {
  SettingScreen.ScreenObject->SetActive(true);
  SettingScreen.ScreenAnimatior->Play("SettingPopUpOn");
}

void UiManager::TapToSettingClose() { StartSequence(*this, IETapToSettingClose()); }

Sequence UiManager::IETapToSettingClose() {
  SettingScreen.ScreenAnimatior->Play("SettingPopUpoff");
  // The popup stays active for EndDelay, half a second unless the scene sets another value, so
  // that its closing clip can be seen before the object is hidden.
  co_await Wait(SettingScreen.EndDelay);
  SettingScreen.ScreenObject->SetActive(false);
}

void UiManager::OnPressedRestart() {
  // The flag is not cleared again in this class, so one manager starts the restart sequence at
  // most once, however often the button is pressed.
  if (isPressed) return;
  isPressed = true;
  StartSequence(*this, CoinAnim());
}

Sequence UiManager::CoinAnim() {
  Log::Info("CoinAnim");
  SoundManager::Play("coin");
  if (ScoreManager* score = ScoreManager::Instance()) {
    UpdateCointxtHeader(score->DisplayCoinHeader);
    // With 120 in the header and 30 from the scene the texts end at 150. Only the texts change;
    // the stored total is not written here.
    UpdateCointxtHeader(score->DisplayCoinHeader + score->DisplayCoinScreens);
  }
  Engine::Get().RequestSceneLoad(scene()->buildIndex());
  // The reload ends this sequence first; the wait only matters if the load is refused.
  co_await Wait(RestartSceneDelay);
}

// Writes the CoinTxtHeader labels only; CoinTxtScreen is left as it is.
void UiManager::UpdateCointxtHeader(int amount) {
  const std::string text = std::to_string(amount);
  for (const auto& coinText : CoinTxtHeader) coinText->text = text;
}

void UiManager::OnGameStartHapticIcons() {
  // While haptics are on the switch shows the sprite named for "off" (a press turns them off); the
  // scene gives that sprite the on state's art, so the switch reads as its state.
  HapticImg->sprite = isHapticOn() != 0 ? HapticOffSprite : HapticOnSprite;
}

void UiManager::OnGameStartSoundIcons() {
  // Both images are optional, so a scene may leave out either switch. The press handlers flip the
  // setting first and then call this, which reads the new state back.
  if (SoundImg) SoundImg->sprite = SoundManager::isSoundOn() ? SoundOnSprite : SoundOffSprite;
  if (MusicImg) MusicImg->sprite = SoundManager::isMusicOn() ? MusicOnSprite : MusicOffSprite;
}

void UiManager::OnSoundPressed() {
  SoundManager::SetSoundOn(!SoundManager::isSoundOn());
  OnGameStartSoundIcons();
}

void UiManager::OnMusicPressed() {
  SoundManager::SetMusicOn(!SoundManager::isMusicOn());
  OnGameStartSoundIcons();
}

void UiManager::OnHapticPressed() {
  // Any non-zero value counts as on, and a press stores exactly 0 or 1. The sprites are crossed
  // just as in OnGameStartHapticIcons; change both places together, or the icon would switch at
  // the next scene start.
  if (isHapticOn() != 0) {
    HapticImg->sprite = HapticOnSprite;
    SetisHapticOn(0);
    Log::Info("Haptic on");
  } else {
    HapticImg->sprite = HapticOffSprite;
    SetisHapticOn(1);
    Log::Info("Haptic off");
  }
}

}  // namespace game
