#include "camera/CameraFollower.h"

#include <algorithm>

#include "race/GameManager.h"

namespace game {

void CameraFollower::Reflect(Reflector& r) {
  // Both are moved or read every physics step while racing.
  r.Required("cameraTransform", cameraTransform)
      .Required("targettransform", targettransform)
      .Field("targetOffset", targetOffset)
      .Field("Speed", Speed)
      .Field("tSpeed", tSpeed)
      .Field("SpeedDownSpeed", SpeedDownSpeed)
      .Field("speedDownTime", speedDownTime);
}

void CameraFollower::Awake() {
  Registered<CameraFollower>::Register(this);
  tSpeed = Speed;
}

void CameraFollower::FixedUpdate() {
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->currentGameState != GameStat::PLAYING) return;
  const glm::vec3 goal = targettransform->position() + targetOffset;
  const float t = std::clamp(tSpeed * Time::deltaTime(), 0.0f, 1.0f);
  const glm::vec3 current = cameraTransform->position();
  cameraTransform->SetPosition(current + (goal - current) * t);
}

void CameraFollower::SpeedUpCamera() {
  // Each dip runs its own tween; overlapping dips all write tSpeed and the last write wins.
  // The tween lives on this object, so its setter never outlives `this`.
  const float from = SpeedDownSpeed;
  tween::To(
      gameObject(), [from] { return from; }, [this](float v) { tSpeed = v; }, Speed, speedDownTime);
}

}  // namespace game
