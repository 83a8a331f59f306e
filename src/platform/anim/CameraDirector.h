#pragma once
// A camera director: an animation state machine whose states are camera shots. Each shot places
// the camera relative to a target (an offset and a look point, world axes unless the shot turns
// with the target) with a field of view; a transition blends from wherever the camera was to the
// new shot over its duration, eased in and out, following the target while it blends.
//
// In data: {"type": "CameraDirector", "controller": "anim/CameraDirector", "target": {"ref": "Player/Follow"},
//           "camera": {"ref": "Main Camera"}} — "camera" defaults to the director's own object.
// States without a "shot" leave the camera where it is. The field of view goes to the camera
// object's Camera, when it has one.
#include <glm/glm.hpp>

#include "platform/anim/Animator.h"

namespace engine {

class CameraDirector : public Animator {
  ENGINE_COMPONENT(CameraDirector)
 public:
  Ref<Transform> target;
  Ref<Transform> camera;

  void Reflect(Reflector& r) override;

  void SetTarget(Transform* t) { target = t; }
  Transform* cameraTransform() const;
  // The last pose written (look point in world space, vertical field of view in degrees).
  glm::vec3 lookPoint() const { return last_.look; }
  float fieldOfView() const { return last_.fov; }

 protected:
  void OnTransitionStarted() override;
  void OnMachineReset() override { hasLast_ = false; }
  void WriteExtra(float dt) override;

 private:
  struct Pose {
    glm::vec3 position{0.0f};
    glm::vec3 look{0.0f, 0.0f, 1.0f};
    float fov = 60.0f;
  };
  glm::vec3 TargetPosition() const;
  Pose ShotPose(const CameraShot& shot) const;
  Pose CurrentPose() const;
  void Apply(const Pose& pose);

  Pose source_;  // pose when the blend began, relative to the target's position
  Pose last_;
  bool hasLast_ = false;
};

}  // namespace engine
