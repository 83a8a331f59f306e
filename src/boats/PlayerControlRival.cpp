// What only rivals do each frame of the race: keep pace with the player and steer for pickups.
#include "boats/PlayerControl.h"
#include "movement/WalkerController.h"
#include "platform/physics/TriggerSensor.h"
#include "race/GameManager.h"

namespace game {

namespace {
// A rival placed by hand, without a tuning record from the spawner, races with the defaults.
const AiCapability& TuningOf(const PlayerControl& pc) {
  static const AiCapability kDefaults;
  return pc.aiProprties ? *pc.aiProprties : kDefaults;
}
}  // namespace

void PlayerControl::RivalStep() {
  const auto* gm = GameManager::Instance();
  const AiCapability& tuning = TuningOf(*this);
  const Transform* player = gm->playerObject.get();
  const float z = transform()->position().z;
  if (player) {
    // A request while a push runs would end at once; skip starting it at all.
    const float lead = z - player->position().z;
    if (!isSppedModOn) {
      if (lead < tuning.speedUpMinDistance)
        StartSequence(*this, SpeedUpDownTheBoat(1));
      else if (lead > tuning.speedDownMinDistance)
        StartSequence(*this, SpeedUpDownTheBoat(-1));
    }
    isPlayerBehind = z > player->position().z;
  }
  ChooseTarget();
  SteerToTarget();
}

void PlayerControl::ChooseTarget() {
  if (!sensor) return;
  const auto& detected = sensor->DetectedObjects();
  if (detected.empty()) return;
  GameObject* first = detected.front();
  if (first != LastDetected.get()) {
    const AiCapability& tuning = TuningOf(*this);
    const int draw = Random::Range(0, 100);
    const float chance = isPlayerBehind ? tuning.BehindPickUpItemChance : tuning.FrontPickUpItemChance;
    currentTarget = static_cast<float>(draw) <= chance ? first : nullptr;
  }
  if (first && first->IsAlive()) LastDetected = first;
}

void PlayerControl::SteerToTarget() {
  if (!CW) return;
  glm::vec3 steer(0.0f);
  if (currentTarget) {
    const glm::vec3 to = currentTarget->transform()->position() - transform()->position();
    const float distance = glm::length(to);
    if (distance > 1e-5f) steer = to / distance;
  }
  CW->targetvector = steer;
}

Sequence PlayerControl::SpeedUpDownTheBoat(int UpDown) {
  if (isSppedModOn) co_return;
  isSppedModOn = true;
  const float T = GameManager::Instance()->AdditionalSpeedUpDownTime;
  const AiCapability& tuning = TuningOf(*this);
  const bool up = UpDown >= 1;
  const float end = up ? tuning.SpeedUpPercentage : tuning.SpeedDownPercentage;
  // The push starts from nothing and is left at its full value afterwards, until the next push
  // or a bump overwrites it. The tween lives on this racer's object, so its setter never
  // outlives `this`.
  const auto nothing = [] { return 0.0f; };
  const auto set = [this, up](float v) {
    if (CW) CW->AdditionalForce = glm::vec3(0.0f, 0.0f, up ? v : -v);
  };
  tween::To(gameObject(), nothing, set, end, T);
  co_await Wait(T);
  const float hold = Random::Range(0.0f, 2.0f);
  co_await Wait(hold);
  isSppedModOn = false;
}

}  // namespace game
