#pragma once
// A simulated body: the colliders at and under its object move with it as one rigid shape.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"

namespace engine {

class PhysicsWorld;
struct PhysicsAccess;

enum class ForceMode {
  Force,           // mass-scaled, spread over the next step
  Acceleration,    // ignores mass, spread over the next step
  Impulse,         // mass-scaled, at once
  VelocityChange,  // ignores mass, at once
};

// Bit flags for Rigidbody::constraints.
namespace RigidbodyConstraints {
enum : int {
  None = 0,
  FreezePositionX = 1 << 1,
  FreezePositionY = 1 << 2,
  FreezePositionZ = 1 << 3,
  FreezeRotationX = 1 << 4,
  FreezeRotationY = 1 << 5,
  FreezeRotationZ = 1 << 6,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};
}  // namespace RigidbodyConstraints

class Rigidbody : public Component {
  ENGINE_COMPONENT(Rigidbody)
 public:
  float mass() const { return mass_; }
  void SetMass(float m);
  // Linear and angular damping: the fraction of speed lost per second, roughly.
  float drag() const { return drag_; }
  void SetDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  // A kinematic body follows its transform and pushes dynamic bodies; forces do not move it.
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool on);
  int constraints() const { return constraints_; }
  void SetConstraints(int flags);
  bool freezeRotation() const { return (constraints_ & RigidbodyConstraints::FreezeRotation) != 0; }
  void SetFreezeRotation(bool on);

  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const glm::vec3& w);
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

  // The simulated pose (equal to the transform's world pose after each step).
  glm::vec3 position() const;
  glm::quat rotation() const;
  bool IsSleeping() const;
  void WakeUp();

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
  // At rest again: the velocity held while it was outside the world is dropped.
  void OnReuse() override {
    velocity_ = glm::vec3(0.0f);
    angularVelocity_ = glm::vec3(0.0f);
  }

 private:
  friend struct PhysicsAccess;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  int constraints_ = RigidbodyConstraints::None;
  // Held here while the body is outside a world, and for kinematic bodies (which physics moves).
  glm::vec3 velocity_{0.0f};
  glm::vec3 angularVelocity_{0.0f};
  PhysicsWorld* world_ = nullptr;
  void* entry_ = nullptr;
};

}  // namespace engine
