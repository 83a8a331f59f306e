/*
 * Turns shot requests into triggers, a flag or cross-fades on one Animator, and separately keeps
 * TargetTransform on the follower in use. Start points it at PlayerFollower; a speed-up lends it
 * to Player2Follower through a timed sequence whose handle both speed-up methods share. The
 * animator is a required field, so the shot methods use it without a null check.
 */
#include "camera/CameraAnimator.h"

namespace game {

namespace {
// Cross-fades last this fraction of the target shot's length.
constexpr float kShotFade = 0.1f;
constexpr float kSpeedUpSeconds = 1.0f;
}  // namespace

void CameraAnimator::Reflect(Reflector& r) {
  // Every shot request goes to the director's animator.
  r.Required("Cameraanimator", Cameraanimator)
      .Field("PlayerFollower", PlayerFollower)
      .Field("Player2Follower", Player2Follower)
      .Field("TargetTransform", TargetTransform)
      .Field("DummyPlayerFollower", DummyPlayerFollower)
      .Field("FollowSpeed", FollowSpeed)
      .Field("WalkBaseDistance", WalkBaseDistance)
      .Field("WalkBaseMultiplier", WalkBaseMultiplier)
      .Field("StartEaseTime", StartEaseTime)
      .Field("SwitchEaseTime", SwitchEaseTime)
      .Field("ComposerSwitchEaseTime", ComposerSwitchEaseTime);
}

void CameraAnimator::Awake() { Registered<CameraAnimator>::Register(this); }

void CameraAnimator::Start() { TargetTransform = PlayerFollower; }

void CameraAnimator::DoHomeToPlay() { Cameraanimator->SetTrigger("Home"); }
void CameraAnimator::DoFinishCamPlay() { Cameraanimator->SetTrigger("Finish"); }
// Fall is a flag rather than a trigger, so it stays set until DoMainCamera clears it.
void CameraAnimator::DoFallCamera() { Cameraanimator->SetBool("Fall", true); }
void CameraAnimator::DoMainCamera() { Cameraanimator->SetBool("Fall", false); }

// The fade scales with the shot: a 2 s state fades in over 0.2 s.
void CameraAnimator::CrossFadeTo(const char* state) { Cameraanimator->CrossFade(state, kShotFade); }
void CameraAnimator::OnCountDownStartsCamera() { CrossFadeTo("CountDown"); }
void CameraAnimator::OnWalkCamera() { CrossFadeTo("Walk"); }
void CameraAnimator::OnPlayCamera() { CrossFadeTo("Play"); }
void CameraAnimator::OnWinGameCamera() { CrossFadeTo("Win"); }

void CameraAnimator::SpeedUpCamera() {
  // A new call restarts the second, so the speed-up lasts until a second after the last one.
  if (SpeedUpTargetRoutine) StopSequence(*this, SpeedUpTargetRoutine);
  SpeedUpTargetRoutine = StartSequence(*this, SpeedUpTarget());
}

// With calls at 0 s and 0.6 s, the first run is stopped before its restore at 1 s, and the target
// returns at about 1.6 s.
Sequence CameraAnimator::SpeedUpTarget() {
  TargetTransform = Player2Follower;
  co_await Wait(kSpeedUpSeconds);
  TargetTransform = PlayerFollower;
  // Empties the handle so the next SpeedUpCamera does not stop a run that has already ended.
  SpeedUpTargetRoutine = {};
}

}  // namespace game
