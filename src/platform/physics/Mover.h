#pragma once
// Ground-following mover for walkers: probes the ground below the body each step and holds the
// body's collider a step height above it through the velocity it hands to the body.
//
// The probe starts at the centre of the object's solid collider and runs down the object's up axis.
// "Hold height" is the distance from that centre to the collider's bottom plus stepHeight: the body is
// grounded when ground lies within hold height + stepHeight (+ extendedRange while extended), and the
// adjustment velocity moves it, within one step, to exactly the hold height.
#include <cstdint>
#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/io/Reflect.h"

namespace engine {

class Collider;
class Rigidbody;

class Mover : public Behaviour {
  ENGINE_COMPONENT(Mover)
 public:
  enum class ProbeShape { Ray = 0, Sphere = 1 };

  ProbeShape probeShape = ProbeShape::Ray;
  float probeRadius = 0.2f;    // sphere probes only
  float stepHeight = 0.25f;    // gap kept between the collider's bottom and the ground
  float extendedRange = 0.5f;  // extra reach while the extended probe is on
  LayerMask groundLayers{~(1u << 2)};

  // Probes the ground now (the walker calls it once per physics step).
  void CheckForGround();
  bool isGrounded() const { return grounded_; }
  glm::vec3 GetGroundNormal() const { return groundNormal_; }
  glm::vec3 GetGroundPoint() const { return groundPoint_; }
  Collider* GetGroundCollider() const { return groundCollider_.get(); }
  // Distance from the probe start to the ground, along -up (0 when not grounded).
  float GetGroundDistance() const { return groundDistance_; }
  // The longer probe keeps a grounded body on descending ground.
  void SetExtendedSensorRange(bool on) { extended_ = on; }
  bool extendedSensorRange() const { return extended_; }
  // Sets the body's velocity to v plus the ground adjustment of the last probe.
  void SetVelocity(const glm::vec3& v);
  glm::vec3 GetAdjustmentVelocity() const { return adjustment_; }

  void Reflect(Reflector& r) override;
  void Awake() override;

 private:
  // World-space probe start (the collider's centre) and the collider's reach below it along up.
  void ProbeGeometry(const glm::vec3& up, glm::vec3& origin, float& centreToBottom) const;

  Ref<Rigidbody> body_;
  Ref<Collider> collider_;
  bool grounded_ = false;
  bool extended_ = false;
  glm::vec3 groundNormal_{0.0f, 1.0f, 0.0f};
  glm::vec3 groundPoint_{0.0f};
  float groundDistance_ = 0.0f;
  glm::vec3 adjustment_{0.0f};
  Ref<Collider> groundCollider_;
};

}  // namespace engine
