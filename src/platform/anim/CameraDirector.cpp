/*
 * Moves a camera to the shot of the state machine's current state. When a transition starts, the
 * last written pose is stored relative to the target; WriteExtra blends from it to the new shot.
 * Apply then writes the camera and remembers the result, which is where the next blend begins.
 */
#include "platform/anim/CameraDirector.h"

#include <glm/gtx/norm.hpp>

#include "platform/anim/Anim.h"
#include "platform/core/GameObject.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"
#include "platform/render/Camera.h"

namespace engine {

void RegisterAnimComponents() {
  ComponentRegistry::Get().Add<Animator>();
  ComponentRegistry::Get().Add<CameraDirector>();
}

void CameraDirector::Reflect(Reflector& r) {
  Animator::Reflect(r);
  r.Field("target", target);
  r.Field("camera", camera);
}

Transform* CameraDirector::cameraTransform() const { return camera ? camera.get() : transform(); }

glm::vec3 CameraDirector::TargetPosition() const { return target ? target->position() : glm::vec3(0.0f); }

CameraDirector::Pose CameraDirector::ShotPose(const CameraShot& shot) const {
  const glm::vec3 base = TargetPosition();
  // The identity turn keeps offsets on world axes. With a target yawed 90 degrees about +Y, a
  // turned offset of (0, 5, -10) becomes (-10, 5, 0).
  const glm::quat turn = (shot.rotateWithTarget && target) ? target->rotation() : glm::quat(1, 0, 0, 0);
  return Pose{base + turn * shot.offset, base + turn * shot.lookAt, shot.fieldOfView};
}

CameraDirector::Pose CameraDirector::CurrentPose() const {
  if (hasLast_) return last_;
  // Nothing written yet: the camera as the scene placed it, looking ahead.
  const Transform* cam = cameraTransform();
  const Camera* lens = cam->gameObject()->GetComponent<Camera>();
  return Pose{cam->position(), cam->position() + cam->forward() * 10.0f, lens ? lens->fieldOfView : last_.fov};
}

void CameraDirector::OnTransitionStarted() {
  // Kept relative to the target so a blend away from a moving target does not drag behind it.
  Pose p = CurrentPose();
  const glm::vec3 base = TargetPosition();
  p.position -= base;
  p.look -= base;
  source_ = p;
}

void CameraDirector::Apply(const Pose& pose) {
  Transform* cam = cameraTransform();
  cam->SetPosition(pose.position);
  const glm::vec3 dir = pose.look - pose.position;
  // A look point on top of the camera gives no direction to normalize, so the rotation is left
  // alone.
  if (glm::length2(dir) > 1e-8f) cam->SetRotation(LookRotation(glm::normalize(dir)));
  if (auto* lens = cam->gameObject()->GetComponent<Camera>()) lens->fieldOfView = pose.fov;
  last_ = pose;
  hasLast_ = true;
}

void CameraDirector::WriteExtra(float) {
  const AnimatorState* state = StateAt(current().state);
  // Returning before Apply leaves last_ untouched, so a later blend still starts from the last
  // pose written.
  if (!state || !state->hasShot) return;
  Pose to = ShotPose(state->shot);
  if (IsInTransition()) {
    const float u = fadeWeight();
    // For example, u = 0.25 gives 0.0625 * 2.5 = 0.156, and u = 0.5 gives 0.5.
    const float w = u * u * (3.0f - 2.0f * u);  // eased in and out
    const glm::vec3 base = TargetPosition();
    Pose from{source_.position + base, source_.look + base, source_.fov};
    to.position = glm::mix(from.position, to.position, w);
    to.look = glm::mix(from.look, to.look, w);
    to.fov = from.fov + (to.fov - from.fov) * w;
  }
  Apply(to);
}

}  // namespace engine
