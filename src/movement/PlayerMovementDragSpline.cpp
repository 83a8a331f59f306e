/*
 * Slides an object sideways by drag input. Each accepted drag is added to a running target, and
 * Update eases a second vector toward that target and writes its clamped x to the local position,
 * both only while the race is PLAYING. Drags come from a subscription held between OnEnable and
 * OnDisable. Turning the model and playing the flourish act on the turn body and do not affect the
 * slide.
 */
#include "movement/PlayerMovementDragSpline.h"

#include <algorithm>

#include "movement/MovementMath.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/RotationTween.h"

namespace game {

namespace {
constexpr float kSideLimit = 7.0f;  // half the width the mover may slide across
}  // namespace

void PlayerMovementDragSpline::Reflect(Reflector& r) {
  r.Field("movementVectorInput", movementVectorInput)
      .Field("rb", rb)
      .Field("MovementLerpSpeed", MovementLerpSpeed)
      .Field("EditorMovementLerpSpeed", EditorMovementLerpSpeed)
      .Field("targetvector", targetvector)
      .Field("currentSensitivity", currentSensitivity)
      .Field("sensitivity", sensitivity)
      .Field("EditorSensitivity", EditorSensitivity)
      .Field("PlayermovementSpeed", PlayermovementSpeed)
      .Field("isRotationOn", isRotationOn)
      .Field("dragSestivity", dragSestivity)
      .Field("PlayerWalkBody", PlayerWalkBody)
      .Field("PlayerTurnBody", PlayerTurnBody)
      .Field("PlayerRotateanimation", PlayerRotateanimation)
      .Field("RotateSensitivity", RotateSensitivity)
      .Field("zDistance", zDistance)
      .Field("joystick", joystick)
      .Field("listenToDrag", listenToDrag);
}

void PlayerMovementDragSpline::Validate(Validator& v) const {
  v.Require(static_cast<bool>(PlayerWalkBody), "PlayerWalkBody", "\"PlayerWalkBody\" must be set");
  v.Require(static_cast<bool>(PlayerTurnBody), "PlayerTurnBody", "\"PlayerTurnBody\" must be set");
  v.Require(static_cast<bool>(PlayerRotateanimation), "PlayerRotateanimation",
            "\"PlayerRotateanimation\" must name a RotationTween");
}

void PlayerMovementDragSpline::Awake() { Registered<PlayerMovementDragSpline>::Register(this); }

void PlayerMovementDragSpline::OnEnable() {
  // A token of 0 means not subscribed, so enabling twice adds one callback. The callback captures
  // this object, which is why OnDisable must remove it.
  if (listenToDrag && dragToken_ == 0)
    dragToken_ = CurrentInput().SubscribeDrag([this](glm::vec2 d) { PlayerMoveInput(d); });
}

void PlayerMovementDragSpline::OnDisable() {
  if (dragToken_ != 0) CurrentInput().UnsubscribeDrag(dragToken_);
  dragToken_ = 0;
}

void PlayerMovementDragSpline::Update() {
  if (CurrentGameStat() == GameStat::PLAYING) DoMovement();
}

void PlayerMovementDragSpline::PlayerMoveInput(glm::vec2 magnitude) {
  // Drags shorter than 0.2 are ignored and add nothing to the target.
  if (CurrentGameStat() != GameStat::PLAYING || glm::length(magnitude) < 0.2f) return;
  // Drags accumulate: the offset follows the finger's total travel, not its last step.
  targetvector.x += magnitude.x * currentSensitivity;
  targetvector.y += magnitude.y * currentSensitivity;
}

void PlayerMovementDragSpline::DoMovement() {
  // The clamp stops a long frame from overshooting: at speed 10, a 0.02 s frame covers a fifth of
  // the remaining way, and a 0.2 s frame lands on the target instead of going twice as far.
  const float t = std::clamp(MovementLerpSpeed * Time::deltaTime(), 0.0f, 1.0f);
  movementVectorInput += (targetvector - movementVectorInput) * t;
  const glm::vec3 local = transform()->localPosition();
  transform()->SetLocalPosition(
      glm::vec3(std::clamp(movementVectorInput.x, -kSideLimit, kSideLimit), local.y, local.z));
}

void PlayerMovementDragSpline::DoRotateTowardsMovement() {
  const glm::vec3 walk = PlayerWalkBody->localPosition();
  // The look point lies zDistance ahead of the walk body, so a larger zDistance turns the model
  // less for the same drag. With the defaults, an axis value of 0.4 shifts it 0.4 * 5 * 0.5 = 1
  // sideways for 1 ahead, a heading of 45 degrees when the walk body is a direct child of this
  // unrotated object.
  glm::vec3 local(walk.x, walk.y, walk.z + zDistance);
  const bool held = CurrentInput().GetMouseButton(0);
  if (held) {
    const float dx = CurrentInput().GetAxisRaw("Mouse X") * dragSestivity * 0.5f;
    if (Log::IsEnabled()) Log::Info("Mouse drag:" + VectorText(glm::vec3(dx, 0.0f, 0.0f)));
    local.x += dx;
  }
  const glm::vec3 look = transform()->TransformPoint(local);
  if (held && Log::IsEnabled()) Log::Info(VectorText(look));
  const glm::vec3 p = PlayerWalkBody->position();
  const glm::vec3 flat(look.x - p.x, 0.0f, look.z - p.z);
  // A look point straight above the walk body has no heading; face ahead then.
  const glm::quat target = glm::dot(flat, flat) < 1e-12f ? glm::quat(1, 0, 0, 0) : LookRotation(flat);
  PlayerTurnBody->SetRotation(QuatLerp(PlayerTurnBody->rotation(), target, RotateSensitivity * Time::deltaTime()));
}

void PlayerMovementDragSpline::DoRoundRotate() {
  // Stopping the earlier run also cancels its pending reset, which would otherwise snap the model
  // straight partway through the new flourish.
  if (CRDoRoundRotate) StopSequence(*this, CRDoRoundRotate);
  CRDoRoundRotate = StartSequence(*this, IEDoRoundRotate());
}

Sequence PlayerMovementDragSpline::IEDoRoundRotate() {
  PlayerRotateanimation->Restart();
  const float seconds = PlayerRotateanimation->duration;
  co_await Wait(seconds);
  // The turn body may have gone during the wait, so it is tested again here.
  if (PlayerTurnBody) PlayerTurnBody->SetLocalRotation(glm::quat(1, 0, 0, 0));
}

}  // namespace game
