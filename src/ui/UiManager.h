#pragma once
// The screen manager: start, countdown, game-play, win, loss and settings screens, the coin
// texts, the level header and the haptics switch. It makes every change of the game state.
#include "game/Common.h"
#include "platform/anim/Animator.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/RectTransform.h"
#include "race/GameStat.h"
#include "ui/LevelHeaderClass.h"
#include "ui/StartButton.h"
#include "ui/UIScreenClass.h"

namespace game {

class UiManager : public Behaviour {
  ENGINE_COMPONENT(UiManager)
 public:
  static UiManager* Instance() { return Registered<UiManager>::Get(); }

  UIScreenClass StartScreen;
  UIScreenClass GameWinScreen;
  UIScreenClass GamePlayScreen;
  UIScreenClass GameOverScreen;
  UIScreenClass SettingScreen;
  StartButton currentStartButton = StartButton::SIMPLE;
  std::vector<Ref<GameObject>> startBtnObjectSimple;
  std::vector<Ref<GameObject>> startBtnObjectSlide;
  Ref<GameObject> CountDownScreen;
  Ref<UiText> CountDowntext;
  Ref<UiImage> HapticImg;
  std::shared_ptr<const Sprite> HapticOnSprite;
  std::shared_ptr<const Sprite> HapticOffSprite;
  // The sound and music switches show the sprite of their state (on while on).
  Ref<UiImage> SoundImg;
  std::shared_ptr<const Sprite> SoundOnSprite;
  std::shared_ptr<const Sprite> SoundOffSprite;
  Ref<UiImage> MusicImg;
  std::shared_ptr<const Sprite> MusicOnSprite;
  std::shared_ptr<const Sprite> MusicOffSprite;
  Ref<Animator> coinAnimtor;
  std::vector<Ref<UiText>> CoinTxtHeader;
  std::vector<Ref<UiText>> CoinTxtScreen;
  float textUpdateAnimationDelay = 1.0f;
  float RestartSceneDelay = 1.0f;
  std::vector<Ref<GameObject>> WinParticleObject;
  Ref<RectTransform> winScreenParant;
  Ref<RectTransform> lossScreenParant;
  TemplateRef winTemplate;
  Ref<UiText> lossScreenTitel;
  std::vector<LevelHeaderClass> levelHeader;
  Ref<UiText> LevelTxt;
  std::shared_ptr<const Sprite> CurrentLevelColor;
  std::shared_ptr<const Sprite> RegularLevelColor;

  static constexpr const char* kHapticKey = "isHapticOn";
  // The stored haptics switch: non-zero is on.
  static int isHapticOn();
  static void SetisHapticOn(int value);

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void Start() override;

  // Buttons.
  void TapToPlay();
  void TapToSetting();
  void TapToSettingClose();
  void OnPressedRestart();
  void OnSoundPressed();
  void OnMusicPressed();
  void OnGameStartSoundIcons();
  void OnHapticPressed();

  // Win and loss sequences; the player's racer hosts them.
  Sequence GameWinScreenOn();
  // num 2: the boat sank ("FAIL"); anything else: finished too far back ("LOSS").
  Sequence GameOverScreenOn(int num);

  void UpdateCointxtHeader(int amount);
  void OnGameStartHapticIcons();

 private:
  Sequence StarWithSomeDelay();
  Sequence IETapToSettingClose();
  Sequence CoinAnim();
  void ShowLevelHeader();
  void SetUpStartControl();
  void FillResultList(Transform* parent);
  // The race ends in `outcome` unless it has already ended (the finish and a sinking can both ask).
  bool EndRace(GameStat outcome);
  // After the play screen's closing clip: hides it and opens a result screen with its clip.
  void SwapPlayScreenFor(UIScreenClass& result, const char* clip);

  bool isPressed = false;
};

}  // namespace game
