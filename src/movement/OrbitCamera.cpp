/*
 * Keeps a camera at a set distance from a centre transform, with its pose rebuilt each LateUpdate
 * from yaw, pitch and distance. Pointer motion only changes the angles, through Orbit, so code
 * that sets them directly moves the camera just the same.
 */
#include "movement/OrbitCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/input/Input.h"

namespace game {

void OrbitCamera::Reflect(Reflector& r) {
  r.Field("target", target)
      .Field("cameraRoot", cameraRoot)
      .Field("yaw", yaw)
      .Field("pitch", pitch)
      .Field("minPitch", minPitch)
      .Field("maxPitch", maxPitch)
      .Field("distance", distance)
      .Field("turnSpeed", turnSpeed)
      .Field("followPointer", followPointer);
  if (r.loading() && minPitch > maxPitch) r.Fail(r.PointerOf("minPitch"), "\"minPitch\" is above \"maxPitch\"");
}

Transform* OrbitCamera::CameraTransform() const { return cameraRoot ? cameraRoot.get() : transform(); }

glm::vec3 OrbitCamera::GetFacingDirection() const {
  const float rad = glm::radians(yaw);
  return glm::vec3(std::sin(rad), 0.0f, std::cos(rad));
}

void OrbitCamera::Orbit(float yawDegrees, float pitchDegrees) {
  // Yaw wraps while pitch stops at its limits. The inner min keeps the lower bound from passing
  // the upper one, which std::clamp requires.
  yaw = NormalizeAngle360(yaw + yawDegrees);
  pitch = std::clamp(pitch + pitchDegrees, std::min(minPitch, maxPitch), maxPitch);
}

void OrbitCamera::LateUpdate() {
  if (followPointer && CurrentInput().GetMouseButton(0)) {
    const float step = turnSpeed * Time::deltaTime();
    Orbit(CurrentInput().GetAxisRaw("Mouse X") * step, -CurrentInput().GetAxisRaw("Mouse Y") * step);
  }
  Transform* centre = target ? target.get() : transform()->parent();
  Transform* cam = CameraTransform();
  // A camera that was its own centre would back away from itself every frame.
  if (!centre || cam == centre) return;
  const glm::quat rot = QuatFromEuler(glm::vec3(pitch, yaw, 0.0f));
  cam->SetPositionAndRotation(centre->position() - rot * glm::vec3(0.0f, 0.0f, distance), rot);
}

}  // namespace game
