#pragma once
// The game's visual effects: floating texts, splashes, heart bursts and coins flying to the
// coin counter. Callers reach it through Instance().
#include "effects/Effectclass.h"
#include "game/Common.h"
#include "platform/anim/Animator.h"
#include "platform/ui/Graphics.h"

namespace game {

class EffectManager : public Behaviour {
  ENGINE_COMPONENT(EffectManager)
 public:
  static EffectManager* Instance() { return Registered<EffectManager>::Get(); }

  // "White FX"
  Ref<GameObject> WhiteFX;
  Ref<GameObject> PickUpParts;
  // "Default Particles"
  Effectclass TextUpEffect;
  Effectclass TextUpFullEffect;
  Effectclass ConfettiBlast;
  Effectclass currencyEffect;
  Effectclass currencyEffectSingle;
  Ref<GameObject> WinParticleEffect;
  // "Water Effects"
  Effectclass WaterSplashSharpEffect;
  Effectclass WaterSplashSoftEffect;
  Effectclass waterdripEffect;
  // "Particles"
  Effectclass HeartSliderEffect;
  Effectclass HeartHeartEffect;
  Effectclass HeartMinusSliderEffect;
  Effectclass HeartMinusHeartEffect;
  // "Animation Effect"
  std::vector<AnimationEffectclass> Animationeffects;
  Ref<Animator> playerAnimator;
  // "UI Text Update"
  std::vector<Ref<UiText>> tottleCoinText;
  // "Game Play"
  Effectclass CharacterCaughtEffect;
  Effectclass CharacterStepsEffect;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;

  // Named spawners.
  void ExecuteCharacterCaughtEffect(glm::vec3 Position);
  void ExecuteCharacterStepEffect(glm::vec3 Position, glm::quat rotation);
  // The text shown is the one the template carries; `s` is kept for callers' readability.
  void ExecuteTextUpEffect(glm::vec3 Position, const std::string& s, Transform* parent);
  void ExecuteTextUpFullEffect(glm::vec3 Position, const std::string& s, Transform* parent);
  void ExecuteWaterSplashSharpEffect(glm::vec3 Position, float scale);
  void ExecuteWaterSplashSoftEffect(glm::vec3 Position, float scale);
  void ExecutewaterdripEffect(glm::vec3 Position);

  void ExecuteConfettiBlastEffect(glm::vec3 /*Position*/) {}
  void ExecuteWinEffectFallParticle();
  void ExecuteHeartSliderEffect();
  void ExecuteHeartHeartEffect();
  void ExecuteHeartMinusSliderEffect();
  void ExecuteHeartMinusHeartEffect();

  // Generic spawner; each returns the instance, or null when the record has no template.
  GameObject* ExecuterEffect(const Effectclass& ec, glm::vec3 pos, Transform* parent);
  GameObject* ExecuterEffect(const Effectclass& ec, glm::vec3 pos);
  // Writes "-$ <amount>" on the instance's first 3D text label.
  GameObject* ExecuterEffect(const Effectclass& ec, glm::vec3 pos, int amount);

  // Coin flights toward a point in the coin item parent's local space (z unused).
  void ExecuteSingleDiamondEffect(glm::vec3 startpos, glm::vec3 endPos);
  // Launches FlightCount(TotalDiamondCount) flights in its first frame; the caller hosts it.
  Sequence DiamondAnimationWithDiamondCount(int TotalDiamondCount, glm::vec3 startpos, glm::vec3 endPos);
  static int FlightCount(int TotalDiamondCount);
  // A coin arrived: pulse the coin texts.
  void DiamondCallback(int _diamond);
  // Builds the effects a race with this many passenger figures spawns, ahead of the race.
  void ReserveRaceEffects(size_t passengers);

 private:
  GameObject* Spawn(const Effectclass& ec, glm::vec3 position, const glm::quat& rotation, Transform* parent);
  void LaunchFlight(const Effectclass& ec, glm::vec3 startpos, glm::vec3 endPos);
  static void WriteAmount(GameObject* instance, int amount);
};

}  // namespace game
