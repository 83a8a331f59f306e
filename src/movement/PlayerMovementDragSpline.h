#pragma once
// An alternative player mover: slides its object sideways in its parent's frame after the
// accumulated finger drag, turns a child model toward the drag and plays a round-rotate flourish.
#include "game/Common.h"

namespace engine {
class Rigidbody;
class RotationTween;
}  // namespace engine

namespace game {

class PlayerMovementDragSpline : public Behaviour {
  ENGINE_COMPONENT(PlayerMovementDragSpline)

 public:
  static PlayerMovementDragSpline* Instance() { return Registered<PlayerMovementDragSpline>::Get(); }

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void PlayerMoveInput(glm::vec2 magnitude);
  void DoRoundRotate();
  // The flourish as a sequence, not started.
  Sequence IEDoRoundRotate();

  glm::vec3 movementVectorInput{0.0f};
  Ref<Rigidbody> rb;
  float MovementLerpSpeed = 0.0f;
  float EditorMovementLerpSpeed = 0.0f;
  glm::vec3 targetvector{0.0f};
  float currentSensitivity = 1.0f;
  float sensitivity = 0.0f;
  float EditorSensitivity = 0.0f;
  float PlayermovementSpeed = 5.0f;
  bool isRotationOn = false;
  float dragSestivity = 5.0f;
  Ref<Transform> PlayerWalkBody;
  Ref<Transform> PlayerTurnBody;
  Ref<RotationTween> PlayerRotateanimation;
  float RotateSensitivity = 1.0f;
  float zDistance = 1.0f;
  Ref<GameObject> joystick;
  // When set, this mover takes the finger-drag event itself (the scene's drag binding).
  bool listenToDrag = false;

 private:
  // Reachable by name only (animation events, data bindings).
  void DoRotateTowardsMovement();
  void DoMovement();
  friend void RegisterMovementComponents();

  SequenceHandle CRDoRoundRotate;
  int dragToken_ = 0;
};

}  // namespace game
