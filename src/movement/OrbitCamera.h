#pragma once
// A camera rig that orbits a walker: yaw and pitch around the target at a fixed distance.
// Walkers steered relative to the camera read its facing direction.
#include "game/Common.h"

namespace game {

class OrbitCamera : public Behaviour {
  ENGINE_COMPONENT(OrbitCamera)

 public:
  void Reflect(Reflector& r) override;
  void LateUpdate() override;

  // The horizontal direction the camera looks in (unit length), from its yaw.
  glm::vec3 GetFacingDirection() const;
  // Turns the rig by the given degrees; pitch stays within [minPitch, maxPitch].
  void Orbit(float yawDegrees, float pitchDegrees);

  Ref<Transform> target;      // what the rig circles; none = its parent
  Ref<Transform> cameraRoot;  // the transform moved around the target; none = its own
  float yaw = 0.0f;
  float pitch = 20.0f;
  float minPitch = -10.0f;
  float maxPitch = 80.0f;
  float distance = 8.0f;
  float turnSpeed = 180.0f;  // degrees per second per unit of the "Mouse X"/"Mouse Y" axes
  bool followPointer = false;

  Transform* CameraTransform() const;
};

}  // namespace game
