#pragma once
// Front of the camera director: racers and screens ask for shots by name, never touching the
// director's state machine themselves.
#include "game/Common.h"
#include "platform/anim/Animator.h"

namespace game {

class CameraAnimator : public Behaviour {
  ENGINE_COMPONENT(CameraAnimator)
 public:
  static CameraAnimator* Instance() { return Registered<CameraAnimator>::Get(); }

  Ref<Animator> Cameraanimator;
  Ref<Transform> PlayerFollower;
  Ref<Transform> Player2Follower;
  Ref<Transform> TargetTransform;
  Ref<Transform> DummyPlayerFollower;
  float FollowSpeed = 5.0f;
  float WalkBaseDistance = 45.0f;
  float WalkBaseMultiplier = 0.1f;
  float StartEaseTime = 0.5f;
  float SwitchEaseTime = 0.5f;
  float ComposerSwitchEaseTime = 0.5f;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;

  void DoHomeToPlay();
  void DoFinishCamPlay();
  void DoFallCamera();
  void DoMainCamera();
  void OnCountDownStartsCamera();
  void OnWalkCamera();
  void OnPlayCamera();
  void OnWinGameCamera();
  void OnRailCamera() {}
  void UpdateCameraDistance(int /*amount*/) {}
  // Follows Player2Follower for one second after the latest call.
  void SpeedUpCamera();

 private:
  Sequence SpeedUpTarget();
  void CrossFadeTo(const char* state);

  SequenceHandle SpeedUpTargetRoutine;
};

}  // namespace game
