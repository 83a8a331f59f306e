#pragma once
// The walker that moves every racer once per physics step: a six-state machine over the mover's
// ground probe, momentum under gravity and friction, the racer's forward and steering velocity
// and a transient push after bumps and rock hits.
#include <functional>
#include <string>
#include <vector>

#include "game/Common.h"
#include "platform/input/Input.h"

namespace engine {
class Mover;
struct Collision;
}  // namespace engine

namespace game {

class PlayerControl;
class OrbitCamera;

enum class ControllerState : int { Grounded = 0, Sliding = 1, Falling = 2, Rising = 3, Jumping = 4, Colliding = 5 };

// A callback taking one vector.
using VectorEvent = std::function<void(const glm::vec3&)>;

// Subscribers of a vector event; a token returned by Add removes that subscriber again.
class VectorEventList {
 public:
  int Add(VectorEvent callback);
  bool Remove(int token);
  // Calls every subscriber with `v`; a callback may subscribe or unsubscribe while this runs.
  void Fire(const glm::vec3& v) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int token;
    VectorEvent callback;
  };
  std::vector<Entry> entries_;
  int nextToken_ = 1;
};

class BasicWalkerController : public Behaviour {
  ENGINE_COMPONENT(BasicWalkerController)

 public:
  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;

  // The player's finger drag (pixels of the reference screen per frame).
  void PlayerMoveInput(glm::vec2 magnitude);

  bool IsGrounded() const;
  glm::vec3 GetVelocity() const { return savedVelocity; }
  glm::vec3 GetMovementVelocity() const { return savedMovementVelocity; }
  glm::vec3 GetMomentum() const { return momentum; }
  void AddMomentum(const glm::vec3& v) { momentum += v; }

  // Push sequences, to be started by the caller on a behaviour of its choice.
  Sequence AddAdditionalForce(Transform* opponene);
  Sequence AddRockCollideForceForce(Transform* opponene);

  // Scene values, in declaration order.
  Ref<PlayerControl> pc;

 protected:
  Ref<Transform> tr;
  Ref<Mover> mover;

 public:
  std::string horizontalInputAxis = "Horizontal";
  std::string verticalInputAxis = "Vertical";
  bool useRawInput = false;
  int jumpKey = Key::Space;

 private:
  bool jumpKeyWasPressed = false;
  bool jumpKeyWasLetGo = false;
  bool jumpKeyIsPressed = false;

 public:
  float movementSpeed = 7.0f;
  float airControl = 0.4f;
  float jumpSpeed = 10.0f;
  float jumpDuration = 0.2f;

 private:
  float currentJumpStartTime = 0.0f;

 public:
  float airFriction = 0.5f;
  float groundFriction = 100.0f;

 private:
  glm::vec3 momentum{0.0f};

 public:
  glm::vec3 AdditionalForce{0.0f};
  float AdditionForceMultiplier = 50.0f;
  float AdditionForceRockMultiplier = 50.0f;

 private:
  glm::vec3 savedVelocity{0.0f};
  glm::vec3 savedMovementVelocity{0.0f};

 public:
  float gravity = 30.0f;
  float slideGravity = 30.0f;
  float slopeLimit = 80.0f;
  glm::vec3 targetvector{0.0f};
  float currentSensitivity = 1.0f;
  bool isPlayer = false;
  ControllerState currentControllerState = ControllerState::Falling;
  glm::vec3 movementVectorInput{0.0f};
  float MovementLerpSpeed = 0.0f;
  float EditorMovementLerpSpeed = 0.0f;
  VectorEventList OnJump;
  VectorEventList OnLand;
  // When set, the walker takes the finger-drag event itself (the scene's drag binding).
  bool listenToDrag = false;

  // The class's direction query; the movement step does not use it.
  virtual glm::vec3 CalculateMovementDirection();

 protected:
  virtual void Setup() {}
  virtual bool IsJumpKeyPressed();

  glm::vec3 CalculateMovementVelocity();
  void HandleJumpKeyInput();
  ControllerState HandleState();
  void HandleMomentum();
  void HandleJumping();
  void OnJumpStart();
  void OnGroundContactLost();
  void OnGroundContactRegained(const glm::vec3& collisionVelocity);
  bool IsRisingOrFalling() const;

  // Reads an input axis by name, smoothed or raw by `useRawInput`.
  float ReadAxis(const std::string& name) const;
  // Limits a direction to length 1 (lengths of 1e-5 or less give zero).
  static glm::vec3 LimitToUnit(const glm::vec3& v);

 private:
  // One push away from `opponene`: a direction times a strength tweened from its multiplier to 0
  // over its time, then zero. Everything is read when the push runs, not when it is asked for.
  // Both parties are held weakly: either may be gone by the time a push runs.
  static Sequence PushSequence(Ref<BasicWalkerController> pushed, Ref<Transform> opponene, bool rock);
  void FireOnLand() { OnLand.Fire(momentum); }

  int dragToken_ = 0;
};

// The walker every racer carries: steering comes in along world x.
class CharacterWalkerController : public BasicWalkerController {
  ENGINE_COMPONENT(CharacterWalkerController)

 public:
  glm::vec3 CalculateMovementDirection() override;
};

// A walker steered relative to an orbit camera on it or among its children.
class CameraWalkerController : public BasicWalkerController {
  ENGINE_COMPONENT(CameraWalkerController)

 public:
  glm::vec3 CalculateMovementDirection() override;
  OrbitCamera* GetCameraControls() const { return cameraControls.get(); }

 protected:
  void Setup() override;

 private:
  Ref<OrbitCamera> cameraControls;
};

}  // namespace game
