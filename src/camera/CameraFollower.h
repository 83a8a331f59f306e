#pragma once
// Follow camera: eases the camera rig toward the player's racer every physics step of the race;
// after any pickup its rate dips so the camera trails a little further behind for a moment.
#include "game/Common.h"

namespace game {

class CameraFollower : public Behaviour {
  ENGINE_COMPONENT(CameraFollower)
 public:
  static CameraFollower* Instance() { return Registered<CameraFollower>::Get(); }

  Ref<Transform> cameraTransform;
  Ref<Transform> targettransform;
  glm::vec3 targetOffset{0.0f};
  float Speed = 10.0f;
  float tSpeed = 10.0f;
  float SpeedDownSpeed = 8.0f;
  float speedDownTime = 2.0f;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void FixedUpdate() override;

  // The follow-rate dip after a passenger boards any racer.
  void SpeedUpCamera();
};

}  // namespace game
