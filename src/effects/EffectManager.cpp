#include "effects/EffectManager.h"

#include <algorithm>
#include <cstdio>

#include "effects/AnimateItem.h"
#include "platform/render/TextMesh.h"

namespace game {

namespace {
constexpr float kPulseScale = 1.2f;
constexpr float kPulseSeconds = 0.05f;

std::string FormatPosition(glm::vec3 p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return buf;
}
}  // namespace

void EffectManager::Reflect(Reflector& r) {
  r.Field("WhiteFX", WhiteFX)
      .Field("PickUpParts", PickUpParts)
      .Field("TextUpEffect", TextUpEffect)
      .Field("TextUpFullEffect", TextUpFullEffect)
      .Field("ConfettiBlast", ConfettiBlast)
      .Field("currencyEffect", currencyEffect)
      .Field("currencyEffectSingle", currencyEffectSingle)
      .Field("WinParticleEffect", WinParticleEffect)
      .Field("WaterSplashSharpEffect", WaterSplashSharpEffect)
      .Field("WaterSplashSoftEffect", WaterSplashSoftEffect)
      .Field("waterdripEffect", waterdripEffect)
      .Field("HeartSliderEffect", HeartSliderEffect)
      .Field("HeartHeartEffect", HeartHeartEffect)
      .Field("HeartMinusSliderEffect", HeartMinusSliderEffect)
      .Field("HeartMinusHeartEffect", HeartMinusHeartEffect)
      .Field("Animationeffects", Animationeffects)
      .Field("playerAnimator", playerAnimator)
      .Field("tottleCoinText", tottleCoinText)
      .Field("CharacterCaughtEffect", CharacterCaughtEffect)
      .Field("CharacterStepsEffect", CharacterStepsEffect);
}

void EffectManager::Validate(Validator& v) const {
  // The racers' pickups and splashes spawn these four; the other records are spawned only
  // where a template is set.
  const std::pair<const Effectclass*, const char*> spawned[] = {
      {&TextUpEffect, "TextUpEffect/EffectTemplate"},
      {&TextUpFullEffect, "TextUpFullEffect/EffectTemplate"},
      {&WaterSplashSharpEffect, "WaterSplashSharpEffect/EffectTemplate"},
      {&WaterSplashSoftEffect, "WaterSplashSoftEffect/EffectTemplate"},
  };
  for (const auto& [effect, field] : spawned)
    v.Require(static_cast<bool>(effect->EffectTemplate), field, std::string("\"") + field + "\" must be set");
}

void EffectManager::Awake() { Registered<EffectManager>::Register(this); }

GameObject* EffectManager::Spawn(const Effectclass& ec, glm::vec3 position, const glm::quat& rotation,
                                 Transform* parent) {
  if (!ec.EffectTemplate) return nullptr;
  GameObject* instance = Pool().Take(*ec.EffectTemplate, position + ec.EffectOffset, rotation, parent);
  Destroy(instance, ec.DestroyTime);
  return instance;
}

// A few of each at once (boats pick up and land about together), and a soft splash per passenger
// figure: every figure in the water splashes as it bobs out of it.
void EffectManager::ReserveRaceEffects(size_t passengers) {
  constexpr size_t kAtOnce = 8;
  for (const Effectclass* ec : {&TextUpEffect, &TextUpFullEffect, &WaterSplashSharpEffect})
    if (ec->EffectTemplate) Pool().Reserve(*ec->EffectTemplate, kAtOnce);
  if (WaterSplashSoftEffect.EffectTemplate)
    Pool().Reserve(*WaterSplashSoftEffect.EffectTemplate, std::max(kAtOnce, passengers));
}

void EffectManager::ExecuteCharacterCaughtEffect(glm::vec3 Position) {
  Spawn(CharacterCaughtEffect, Position, glm::quat(1, 0, 0, 0), CharacterCaughtEffect.EffectParent);
}

void EffectManager::ExecuteCharacterStepEffect(glm::vec3 Position, glm::quat rotation) {
  Spawn(CharacterStepsEffect, Position, rotation, CharacterStepsEffect.EffectParent);
}

void EffectManager::ExecuteTextUpEffect(glm::vec3 Position, const std::string& /*s*/, Transform* parent) {
  Spawn(TextUpEffect, Position, glm::quat(1, 0, 0, 0), parent);
}

void EffectManager::ExecuteTextUpFullEffect(glm::vec3 Position, const std::string& /*s*/, Transform* parent) {
  Spawn(TextUpFullEffect, Position, glm::quat(1, 0, 0, 0), parent);
}

void EffectManager::ExecuteWaterSplashSharpEffect(glm::vec3 Position, float scale) {
  Log::Info("Water Sharp Effect");
  GameObject* splash =
      Spawn(WaterSplashSharpEffect, Position, glm::quat(1, 0, 0, 0), WaterSplashSharpEffect.EffectParent);
  if (splash) splash->transform()->SetLocalScale(glm::vec3(scale));
}

void EffectManager::ExecuteWaterSplashSoftEffect(glm::vec3 Position, float scale) {
  Log::Info("Water Soft Effect");
  GameObject* splash =
      Spawn(WaterSplashSoftEffect, Position, glm::quat(1, 0, 0, 0), WaterSplashSoftEffect.EffectParent);
  if (splash) splash->transform()->SetLocalScale(glm::vec3(scale));
}

void EffectManager::ExecutewaterdripEffect(glm::vec3 Position) {
  Spawn(waterdripEffect, Position, glm::quat(1, 0, 0, 0), waterdripEffect.EffectParent);
}

void EffectManager::ExecuteWinEffectFallParticle() {
  // The falling win particles live in the scene (under the camera), so they are switched on
  // rather than spawned; a scene event may call this whether or not the scene names any.
  if (WinParticleEffect) WinParticleEffect->SetActive(true);
}

void EffectManager::ExecuteHeartSliderEffect() {
  Transform* anchor = HeartSliderEffect.EffectParent;
  if (!anchor) return;  // the scene names no slider to burst at
  ExecuterEffect(HeartSliderEffect, anchor->position(), anchor);
}

void EffectManager::ExecuteHeartHeartEffect() {
  Transform* anchor = HeartHeartEffect.EffectParent;
  if (!anchor) return;
  ExecuterEffect(HeartHeartEffect, anchor->position(), anchor);
}

// The loss bursts share the anchors of their gain twins; their own parents are not read.
void EffectManager::ExecuteHeartMinusSliderEffect() {
  Transform* anchor = HeartSliderEffect.EffectParent;
  if (!anchor) return;
  ExecuterEffect(HeartMinusSliderEffect, anchor->position(), anchor);
}

void EffectManager::ExecuteHeartMinusHeartEffect() {
  Transform* anchor = HeartHeartEffect.EffectParent;
  if (!anchor) return;
  ExecuterEffect(HeartMinusHeartEffect, anchor->position(), anchor);
}

GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, glm::vec3 pos) {
  if (!ec.EffectTemplate) return nullptr;
  // Built at the root first so the template's own rotation becomes its world rotation.
  GameObject* instance = Pool().Take(*ec.EffectTemplate);
  instance->transform()->SetPosition(pos + ec.EffectOffset);
  Destroy(instance, ec.DestroyTime);
  return instance;
}

GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, glm::vec3 pos, Transform* parent) {
  GameObject* instance = ExecuterEffect(ec, pos);
  if (instance) instance->transform()->SetParent(parent, true);
  return instance;
}

GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, glm::vec3 pos, int amount) {
  GameObject* instance = ExecuterEffect(ec, pos);
  if (instance) WriteAmount(instance, amount);
  return instance;
}

void EffectManager::WriteAmount(GameObject* instance, int amount) {
  TextMesh* label = instance->GetComponentInChildren<TextMesh>();
  label->SetText("-$ " + std::to_string(amount));
}

void EffectManager::ExecuteSingleDiamondEffect(glm::vec3 startpos, glm::vec3 endPos) {
  LaunchFlight(currencyEffectSingle, startpos, endPos);
}

void EffectManager::LaunchFlight(const Effectclass& ec, glm::vec3 startpos, glm::vec3 endPos) {
  if (!ec.EffectTemplate) return;
  // Coins start exactly at startpos (no offset) and are destroyed by the flight, not by a timer.
  GameObject* coin = Instantiate(*ec.EffectTemplate, startpos, glm::quat(1, 0, 0, 0), ec.EffectParent);
  auto* flight = coin->GetComponent<AnimateItem>();
  const Ref<EffectManager> self(this);
  auto arrived = [self] {
    if (self) self->DiamondCallback(0);
  };
  StartSequence(*this, flight->StartAnimateIngredient(Ref<GameObject>(coin), glm::vec2(endPos.x, endPos.y), arrived));
}

int EffectManager::FlightCount(int TotalDiamondCount) {
  const int n = TotalDiamondCount;
  if (n <= 0) return 0;
  if (n <= 5) return n;
  if (n % 10 == 0) return 10;
  return 11;
}

Sequence EffectManager::DiamondAnimationWithDiamondCount(int TotalDiamondCount, glm::vec3 startpos, glm::vec3 endPos) {
  Log::Error("Position : " + FormatPosition(endPos));
  const int flights = FlightCount(TotalDiamondCount);
  for (int i = 0; i < flights; ++i) LaunchFlight(currencyEffect, startpos, endPos);
  co_await EndOfFrame();
}

void EffectManager::DiamondCallback(int /*_diamond*/) {
  // Pulses only; the coin total itself belongs to the score manager.
  for (const auto& text : tottleCoinText) {
    Transform* t = text->transform();
    t->SetLocalScale(glm::vec3(kPulseScale));
    tween::Scale(t, glm::vec3(1.0f), kPulseSeconds).SetEase(Ease::InOutQuad);
  }
}

}  // namespace game
