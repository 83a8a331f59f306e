/*
 * Drives a walker by setting its mover's velocity once per physics step. Drags and the jump key
 * are gathered as they come; FixedUpdate then senses the ground, advances the state, updates
 * momentum, starts a jump if one is asked for and sends the sum of steering, momentum and outside
 * push to the mover. That order matters, because each stage reads the state or momentum the one
 * before it left. A collision between racers starts a sequence that fades AdditionalForce to zero,
 * and the step picks it up from there.
 */
#include "movement/WalkerController.h"

#include <algorithm>
#include <cmath>

#include "boats/PlayerControl.h"
#include "effects/HapticManager.h"
#include "movement/MovementMath.h"
#include "movement/OrbitCamera.h"
#include "platform/input/Input.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Mover.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"

namespace game {

// ---- VectorEventList --------------------------------------------------------------------------

int VectorEventList::Add(VectorEvent callback) {
  // Tokens count up and are not reused, so a stale token cannot remove a later subscriber.
  const int token = nextToken_++;
  entries_.push_back({token, std::move(callback)});
  return token;
}

bool VectorEventList::Remove(int token) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [token](const Entry& e) { return e.token == token; });
  // An unknown or already removed token changes nothing.
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void VectorEventList::Fire(const glm::vec3& v) const {
  // A copy, so a subscriber that adds or removes callbacks does not disturb this round.
  const std::vector<Entry> round = entries_;
  // A callback removed during the round is still called this once, and one added waits for the
  // next Fire.
  for (const Entry& e : round)
    if (e.callback) e.callback(v);
}

// ---- Set-up -----------------------------------------------------------------------------------

void BasicWalkerController::Reflect(Reflector& r) {
  r.Field("pc", pc)
      .Field("horizontalInputAxis", horizontalInputAxis)
      .Field("verticalInputAxis", verticalInputAxis)
      .Field("useRawInput", useRawInput)
      .Field("jumpKey", jumpKey)
      .Field("movementSpeed", movementSpeed)
      .Field("airControl", airControl)
      .Field("jumpSpeed", jumpSpeed)
      .Field("jumpDuration", jumpDuration)
      .Field("airFriction", airFriction)
      .Field("groundFriction", groundFriction)
      .Field("AdditionalForce", AdditionalForce)
      .Field("AdditionForceMultiplier", AdditionForceMultiplier)
      .Field("AdditionForceRockMultiplier", AdditionForceRockMultiplier)
      .Field("gravity", gravity)
      .Field("slideGravity", slideGravity)
      .Field("slopeLimit", slopeLimit)
      .Field("targetvector", targetvector)
      .Field("currentSensitivity", currentSensitivity)
      .Field("isPlayer", isPlayer)
      .Field("currentControllerState", currentControllerState)
      .Field("movementVectorInput", movementVectorInput)
      .Field("MovementLerpSpeed", MovementLerpSpeed)
      .Field("EditorMovementLerpSpeed", EditorMovementLerpSpeed)
      .Field("listenToDrag", listenToDrag);
}

void BasicWalkerController::Validate(Validator& v) const {
  // The step reads the racer's forward speed and drives the mover every physics step.
  v.Require(static_cast<bool>(pc), "pc", "the walker needs its racer (\"pc\") set");
  v.Require(gameObject()->GetComponent<Mover>() != nullptr, "pc",
            "the walker's object \"" + gameObject()->name() + "\" has no Mover component");
  const int state = static_cast<int>(currentControllerState);
  v.Require(state >= 0 && state <= static_cast<int>(ControllerState::Colliding), "currentControllerState",
            "\"currentControllerState\" must be 0 to 5, is " + std::to_string(state));
}

void BasicWalkerController::Awake() {
  mover.Reset(GetComponent<Mover>());
  tr.Reset(transform());
  // Setup comes last so that an override finds mover and tr already set.
  Setup();
}

void BasicWalkerController::OnEnable() {
  // The token doubles as the subscribed flag: OnDisable puts it back to 0, and a second enable
  // without that does not subscribe again.
  if (listenToDrag && dragToken_ == 0)
    dragToken_ = CurrentInput().SubscribeDrag([this](glm::vec2 d) { PlayerMoveInput(d); });
}

void BasicWalkerController::OnDisable() {
  if (dragToken_ != 0) CurrentInput().UnsubscribeDrag(dragToken_);
  dragToken_ = 0;
}

// ---- Input ------------------------------------------------------------------------------------

void BasicWalkerController::PlayerMoveInput(glm::vec2 magnitude) {
  if (CurrentGameStat() != GameStat::PLAYING || glm::length(magnitude) < 0.2f) return;
  // The PLAYING test above also ensures there is a race manager, since CurrentGameStat gives START
  // without one.
  const float lean = GameManager::Instance()->MobileLEanMuliplier;
  // Each drag replaces the last instead of adding to it, and the value then holds until another
  // drag or until the finger lifts. A drag of 0.5 with sensitivity 1 and a lean multiplier of 2
  // steers at 1.
  targetvector = glm::vec3(magnitude.x * currentSensitivity * lean, magnitude.y * currentSensitivity * lean, 0.0f);
}

void BasicWalkerController::Update() {
  // A lifted finger stops steering whatever the race is doing.
  if (CurrentInput().GetMouseButtonUp(0)) targetvector = glm::vec3(0.0f);
  if (CurrentGameStat() != GameStat::PLAYING) return;
  HandleJumpKeyInput();
}

void BasicWalkerController::HandleJumpKeyInput() {
  const bool now = IsJumpKeyPressed();
  // The press is latched until a physics step clears it, so a tap that begins and ends between two
  // steps still reaches HandleJumping.
  if (now && !jumpKeyIsPressed) jumpKeyWasPressed = true;
  if (!now && !jumpKeyIsPressed) jumpKeyWasLetGo = true;
  jumpKeyIsPressed = now;
}

bool BasicWalkerController::IsJumpKeyPressed() { return CurrentInput().GetKey(jumpKey); }

float BasicWalkerController::ReadAxis(const std::string& name) const {
  return useRawInput ? CurrentInput().GetAxisRaw(name) : CurrentInput().GetAxis(name);
}

glm::vec3 BasicWalkerController::LimitToUnit(const glm::vec3& v) {
  const float len = glm::length(v);
  // Shorter vectors pass unchanged, so a half-pushed axis keeps its half strength; (1, 0, 1),
  // about 1.41 long, becomes roughly (0.71, 0, 0.71).
  if (len <= 1.0f) return v;
  return len > 1e-5f ? v / len : glm::vec3(0.0f);
}

glm::vec3 BasicWalkerController::CalculateMovementDirection() {
  const glm::vec3 dir = tr->right() * ReadAxis(horizontalInputAxis) + tr->forward() * ReadAxis(verticalInputAxis);
  return LimitToUnit(dir);
}

glm::vec3 CharacterWalkerController::CalculateMovementDirection() {
  const glm::vec3 dir(ReadAxis(horizontalInputAxis), 0.0f, 0.0f);
  (void)ReadAxis(verticalInputAxis);  // racers steer sideways only
  if (Log::IsEnabled()) Log::Info(VectorText(dir));
  return LimitToUnit(dir);
}

void CameraWalkerController::Setup() {
  OrbitCamera* found = GetComponent<OrbitCamera>();
  // A rig on the walker itself takes precedence over one among its children.
  if (!found) found = GetComponentInChildren<OrbitCamera>(true);
  cameraControls.Reset(found);
}

glm::vec3 CameraWalkerController::CalculateMovementDirection() {
  // Without a camera rig there is no frame to steer in.
  if (!cameraControls) return glm::vec3(0.0f);
  const Transform* cam = cameraControls->CameraTransform();
  // Forward comes from the yaw alone, so a camera pitched down does not slow the walk or aim it
  // into the ground.
  const glm::vec3 dir =
      cameraControls->GetFacingDirection() * ReadAxis(verticalInputAxis) + cam->right() * ReadAxis(horizontalInputAxis);
  return LimitToUnit(dir);
}

// ---- Movement step ----------------------------------------------------------------------------

void BasicWalkerController::FixedUpdate() {
  const GameStat stat = CurrentGameStat();
  // In these states the mover is left untouched and momentum keeps its value. A scene without a
  // race manager reads as START, so its walkers do not step either.
  if (stat == GameStat::START || stat == GameStat::TRANSITION) return;
  mover->CheckForGround();
  // The state is settled first because HandleMomentum chooses gravity and friction by it.
  // HandleJumping follows, since the Grounded branch of HandleMomentum would wipe out a jump speed
  // added earlier.
  currentControllerState = HandleState();
  HandleMomentum();
  HandleJumping();
  const glm::vec3 velocity = CalculateMovementVelocity() + (momentum + AdditionalForce);
  // Read after HandleJumping, so the step that starts a jump already counts as off the ground.
  mover->SetExtendedSensorRange(IsGrounded());
  mover->SetVelocity(velocity);
  savedVelocity = velocity;
  jumpKeyWasPressed = false;
  jumpKeyWasLetGo = false;
  // Only momentum is taken out, so what remains is steering plus AdditionalForce.
  // OnGroundContactLost carries this into the air on a later step.
  savedMovementVelocity = velocity - momentum;
}

bool BasicWalkerController::IsGrounded() const {
  return currentControllerState == ControllerState::Grounded || currentControllerState == ControllerState::Sliding;
}

bool BasicWalkerController::IsRisingOrFalling() const {
  const glm::vec3 vertical = VerticalPart(momentum, tr->up());
  return glm::length(vertical) > 0.001f;
}

ControllerState BasicWalkerController::HandleState() {
  const glm::vec3 up = tr->up();
  const glm::vec3 vertical = VerticalPart(momentum, up);
  const bool rising = glm::length(vertical) > 0.001f && glm::dot(vertical, up) > 0.0f;
  const bool grounded = mover->isGrounded();
  // The slope is judged only with ground under the walker, so tooSteep implies grounded in the
  // cases below.
  const bool tooSteep = grounded && AngleBetween(mover->GetGroundNormal(), up) > slopeLimit;

  switch (currentControllerState) {
    case ControllerState::Grounded:
      // Upward momentum ends ground contact even while the sensor still finds ground. The flag was
      // taken before OnGroundContactLost rewrites momentum, so the returned state rests on the
      // value from before.
      if (rising || !grounded) {
        OnGroundContactLost();
        return rising ? ControllerState::Rising : ControllerState::Falling;
      }
      return tooSteep ? ControllerState::Sliding : ControllerState::Grounded;
    case ControllerState::Sliding:
      if (rising) {
        OnGroundContactLost();
        return ControllerState::Rising;
      }
      if (!grounded) return ControllerState::Falling;
      if (tooSteep) return ControllerState::Sliding;
      // Reaching walkable ground from a slide counts as a landing, though the walker never left
      // the ground.
      FireOnLand();
      return ControllerState::Grounded;
    case ControllerState::Falling:
      if (rising) return ControllerState::Rising;
      if (tooSteep || grounded) {
        FireOnLand();
        return tooSteep ? ControllerState::Sliding : ControllerState::Grounded;
      }
      return ControllerState::Falling;
    case ControllerState::Rising:
      if (rising) return ControllerState::Rising;
      // Going from Rising to Sliding fires no landing; that comes once the slide reaches walkable
      // ground.
      if (tooSteep) return ControllerState::Sliding;
      if (!grounded) return ControllerState::Falling;
      FireOnLand();
      return ControllerState::Grounded;
    case ControllerState::Jumping:
      if (Time::time() - currentJumpStartTime > jumpDuration || jumpKeyWasLetGo) return ControllerState::Rising;
      return ControllerState::Jumping;
    case ControllerState::Colliding:
      return ControllerState::Colliding;
  }
  return currentControllerState;
}

void BasicWalkerController::HandleMomentum() {
  const glm::vec3 up = tr->up();
  const float dt = Time::deltaTime();
  glm::vec3 vertical(0.0f), horizontal(0.0f);
  // Momentum shorter than 0.00001 is treated as none, which ends tiny leftovers.
  if (glm::dot(momentum, momentum) >= 1e-10f) {
    vertical = VerticalPart(momentum, up);
    horizontal = momentum - vertical;
  }

  // Clearing the vertical part on the ground keeps gravity from building up while standing. In the
  // other states it grows each step: a gravity of 30 over 0.02 s adds 0.6 downward.
  if (currentControllerState == ControllerState::Grounded) {
    vertical = glm::vec3(0.0f);
  } else {
    const float g = currentControllerState == ControllerState::Sliding ? slideGravity : gravity;
    vertical -= up * g * dt;
  }

  const float friction = IsGrounded() ? groundFriction : airFriction;
  // Friction takes off a fixed amount of speed, not a share: 100 over 0.02 s removes 2, so 5
  // becomes 3 and 1 becomes 0, without reversing.
  horizontal = ShortenBy(horizontal, friction * dt);
  momentum = vertical + horizontal;

  // Removes the part of momentum that points into the slope, leaving gravity to pull the walker
  // along its surface.
  if (currentControllerState == ControllerState::Sliding) momentum = ProjectOnPlane(momentum, mover->GetGroundNormal());
  // The vertical part is replaced, not added to, so the climb holds at jumpSpeed for as long as
  // the state lasts and gravity shows only afterwards.
  if (currentControllerState == ControllerState::Jumping)
    momentum = momentum - VerticalPart(momentum, up) + up * jumpSpeed;
}

void BasicWalkerController::HandleJumping() {
  if (currentControllerState != ControllerState::Grounded) return;
  // A held key counts as well as a latched press, so keeping it down jumps again on the next
  // grounded step.
  if (!jumpKeyIsPressed && !jumpKeyWasPressed) return;
  // This must precede OnJumpStart: it shortens the whole momentum vector and would eat into the
  // jump speed if that were already added.
  OnGroundContactLost();
  OnJumpStart();
  currentControllerState = ControllerState::Jumping;
}

void BasicWalkerController::OnJumpStart() {
  momentum += tr->up() * jumpSpeed;
  currentJumpStartTime = Time::time();
  OnJump.Fire(momentum);
}

glm::vec3 BasicWalkerController::CalculateMovementVelocity() {
  // Sideways steering applies only while PLAYING; the forward part still follows the racer's speed
  // in the other states that step.
  const float side = CurrentGameStat() == GameStat::PLAYING ? targetvector.x : 0.0f;
  const glm::vec3 v(side * movementSpeed, 0.0f, pc->ForwardSpeed * movementSpeed);
  switch (currentControllerState) {
    case ControllerState::Grounded:
      return v;
    case ControllerState::Sliding: {
      const float angle = AngleBetween(tr->up(), mover->GetGroundNormal());
      // Steering fades with the slope: full on the flat, (45 - 90) / -90 = 0.5 at 45 degrees, and
      // nothing from 90 degrees up.
      return v * std::clamp((angle - 90.0f) / -90.0f, 0.0f, 1.0f);
    }
    default:
      return v * airControl;
  }
}

void BasicWalkerController::OnGroundContactLost() {
  const glm::vec3 up = tr->up();
  const float h = glm::length(momentum - VerticalPart(momentum, up));
  // The walking velocity may only fill the room left below movementSpeed. With a movementSpeed of
  // 7 and horizontal momentum of 5, at most 2 is carried over; at 7 or more, nothing is.
  const float limit = std::max(0.0f, std::min(movementSpeed - h, movementSpeed));
  const glm::vec3 carry = ClampLength(savedMovementVelocity, limit);
  const glm::vec3 sum = momentum + carry;
  const float len = glm::length(sum);
  const glm::vec3 direction = len > 0.0f ? sum / len : glm::vec3(0.0f);
  // In the air CalculateMovementVelocity still adds steering scaled by airControl on top of
  // momentum, so that share is taken off here. With movementSpeed 7, airControl 0.5 and a sum of
  // 7, momentum keeps 3.5 and full steering the same way supplies the other 3.5.
  const float loss = movementSpeed * airControl;
  const float kept = len < loss ? 0.0f : len - loss;
  momentum = direction * kept;
}

void BasicWalkerController::OnGroundContactRegained(const glm::vec3& collisionVelocity) {
  OnLand.Fire(collisionVelocity);
}

// ---- Push-backs -------------------------------------------------------------------------------

void BasicWalkerController::OnCollisionEnter(const Collision& collision) {
  if (!collision.gameObject || !collision.gameObject->CompareTag(TagHandler::PlayerTag)) return;
  auto* other = collision.gameObject->GetComponent<BasicWalkerController>();
  // The racer ahead is the one pushed; the one behind is the other party.
  const bool behind = transform()->position().z < collision.transform->position().z;
  if (behind && !other) return;  // a player-tagged object without a walker has nothing to push
  BasicWalkerController* pushed = behind ? other : this;
  Transform* party = behind ? transform() : collision.transform;
  // The sequence belongs to this walker even when the other one is pushed, so the pushed walker
  // can disappear while it runs.
  StartSequence(*this, pushed->AddAdditionalForce(party));
  if (HapticManager* haptics = HapticManager::Instance()) haptics->SoftHapticCalled();
}

Sequence BasicWalkerController::AddAdditionalForce(Transform* opponene) {
  // The parties go in as Refs because the coroutine holds its parameters across the wait, where a
  // raw pointer could be left dangling.
  return PushSequence(Ref<BasicWalkerController>(this), Ref<Transform>(opponene), false);
}

Sequence BasicWalkerController::AddRockCollideForceForce(Transform* opponene) {
  return PushSequence(Ref<BasicWalkerController>(this), Ref<Transform>(opponene), true);
}

Sequence BasicWalkerController::PushSequence(Ref<BasicWalkerController> pushed, Ref<Transform> opponene, bool rock) {
  // A push started later than it was asked for shoves the walker by where both parties are now.
  if (rock) Log::Info("AddRockCollideForceForce");
  if (!pushed || !opponene) co_return;  // nobody left to push, or nothing to push away from
  const bool right = pushed->transform()->position().x > opponene->position().x;
  const glm::vec2 level = !right ? glm::vec2(1.0f, 1.0f) : rock ? glm::vec2(-1.0f, -1.0f) : glm::vec2(-1.0f, 1.0f);
  // The strength eases from the multiplier to nothing; each step of it sets the push. The tween
  // lives on the walker's object, so its setter never outlives the walker. Pushes are level, so
  // the setter keeps only x and z of the direction (small enough to need no heap storage).
  BasicWalkerController* walker = pushed.get();
  const float strength = rock ? walker->AdditionForceRockMultiplier : walker->AdditionForceMultiplier;
  const GameManager* gm = GameManager::Instance();
  const float duration = rock ? gm->AdditionalRockCollideForceTime : gm->AdditionalForceTime;
  const auto get = [strength] { return strength; };
  const auto set = [walker, level](float v) { walker->AdditionalForce = glm::vec3(level.x, 0.0f, level.y) * v; };
  tween::To(walker->gameObject(), get, set, 0.0f, duration);
  co_await Wait(duration);
  // The wait lasts as long as the tween, so this clears the push as the fade ends; a walker gone
  // by then is skipped.
  if (pushed) pushed->AdditionalForce = glm::vec3(0.0f);
}

}  // namespace game
