/*
 * Gives one interface to a body whether or not it is being simulated. Settings live in the fields
 * and are pushed to the Bullet body after a change; velocity is read from Bullet for a dynamic
 * body in a world and from the held fields otherwise. A null entry_ means the body is in no world,
 * so the methods check it before they touch Bullet. OnEnable adds the body to the scene's world
 * and OnDisable removes it.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/Reflect.h"
#include "platform/physics/internal/World.h"

namespace engine {
namespace {

BodyEntry* EntryOf(const Rigidbody&, void* entry) { return static_cast<BodyEntry*>(entry); }

// Pushes the body's settings into physics when it is in a world.
void SettingsChanged(Rigidbody& rb) {
  // This is a free function, so it reaches the private world and entry through PhysicsAccess, a
  // friend of the class.
  PhysicsWorld* w = PhysicsAccess::World(rb);
  if (auto* b = static_cast<BodyEntry*>(PhysicsAccess::Entry(rb)); w && b)
    PhysicsAccess::Of(*w).BodySettingsChanged(*b);
}

}  // namespace

void Rigidbody::SetMass(float m) {
  // The floor keeps force / mass_ in AddForce finite, and Bullet treats a mass of zero as a static
  // body.
  mass_ = std::max(m, 1e-4f);
  SettingsChanged(*this);
}
void Rigidbody::SetDrag(float d) {
  drag_ = std::max(d, 0.0f);
  SettingsChanged(*this);
}
void Rigidbody::SetAngularDrag(float d) {
  angularDrag_ = std::max(d, 0.0f);
  SettingsChanged(*this);
}
void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  SettingsChanged(*this);
}
void Rigidbody::SetIsKinematic(bool on) {
  if (on == isKinematic_) return;
  isKinematic_ = on;
  SettingsChanged(*this);
}
void Rigidbody::SetConstraints(int flags) {
  // Drops bits that name no axis: FreezeAll is 126, so 127 is stored as 126.
  constraints_ = flags & RigidbodyConstraints::FreezeAll;
  SettingsChanged(*this);
}
void Rigidbody::SetFreezeRotation(bool on) {
  // Position flags survive both ways: 2 (position X) becomes 2 | 112 = 114 when on and 2 again
  // when off. Switching off also clears a rotation axis that was frozen singly.
  SetConstraints(on ? constraints_ | RigidbodyConstraints::FreezeRotation
                    : constraints_ & ~RigidbodyConstraints::FreezeRotation);
}

glm::vec3 Rigidbody::velocity() const {
  const BodyEntry* b = EntryOf(*this, entry_);
  return b && !isKinematic_ ? ToGlm(b->body()->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
  // Stored in every case, since kinematic bodies and bodies outside a world have no other record
  // of it.
  velocity_ = v;
  BodyEntry* b = EntryOf(*this, entry_);
  if (!b || isKinematic_) return;
  b->body()->setLinearVelocity(ToBt(v));
  // Setting a velocity does not wake a sleeping Bullet body, so a moving one is woken here. Zero
  // is left out, so setting it repeatedly does not keep a resting body awake.
  if (glm::dot(v, v) > 0.0f) b->body()->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const {
  const BodyEntry* b = EntryOf(*this, entry_);
  return b && !isKinematic_ ? ToGlm(b->body()->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
  angularVelocity_ = w;
  BodyEntry* b = EntryOf(*this, entry_);
  if (!b || isKinematic_) return;
  b->body()->setAngularVelocity(ToBt(w));
  if (glm::dot(w, w) > 0.0f) b->body()->activate(true);
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  if (isKinematic_) return;
  BodyEntry* b = EntryOf(*this, entry_);
  if (!b) {
    // Outside a world only the instant modes mean anything: they change the held velocity.
    if (mode == ForceMode::Impulse) velocity_ += force / mass_;
    if (mode == ForceMode::VelocityChange) velocity_ += force;
    return;
  }
  btRigidBody* body = b->body();
  switch (mode) {
    case ForceMode::Force:
      body->applyCentralForce(ToBt(force));
      break;
    case ForceMode::Acceleration:
      // Bullet divides by mass, so multiplying first cancels it: mass 2 and acceleration 3 apply
      // force 6, which yields 3 again.
      body->applyCentralForce(ToBt(force * mass_));
      break;
    case ForceMode::Impulse:
      body->applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      // The linear factor is zero on frozen axes. Bullet's apply calls use it themselves, but
      // setLinearVelocity does not, so it is applied by hand.
      body->setLinearVelocity(body->getLinearVelocity() + ToBt(force) * body->getLinearFactor());
      break;
  }
  // A sleeping body is not integrated, so without this the push would have no effect until
  // something else woke it.
  body->activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  if (isKinematic_) return;
  BodyEntry* b = EntryOf(*this, entry_);
  if (!b) {
    // The other modes are dropped outside a world. An impulse would need the body's inertia, which
    // is not held here.
    if (mode == ForceMode::VelocityChange) angularVelocity_ += torque;
    return;
  }
  btRigidBody* body = b->body();
  switch (mode) {
    case ForceMode::Force:
      body->applyTorque(ToBt(torque));
      break;
    case ForceMode::Acceleration:
      body->applyTorque(ToBt(torque * mass_));
      break;
    case ForceMode::Impulse:
      body->applyTorqueImpulse(ToBt(torque));
      break;
    case ForceMode::VelocityChange:
      // As in AddForce, the factor keeps frozen rotation axes still.
      body->setAngularVelocity(body->getAngularVelocity() + ToBt(torque) * body->getAngularFactor());
      break;
  }
  body->activate(true);
}

glm::vec3 Rigidbody::position() const {
  const BodyEntry* b = EntryOf(*this, entry_);
  // Read from Bullet while in a world, so a transform just moved by code shows here only after it
  // has been pushed into physics.
  return b ? ToGlm(b->body()->getWorldTransform().getOrigin()) : transform()->position();
}

glm::quat Rigidbody::rotation() const {
  const BodyEntry* b = EntryOf(*this, entry_);
  return b ? ToGlm(b->body()->getWorldTransform().getRotation()) : transform()->rotation();
}

bool Rigidbody::IsSleeping() const {
  const BodyEntry* b = EntryOf(*this, entry_);
  // Kinematic bodies and bodies outside a world never report sleeping.
  return b && !isKinematic_ && !b->body()->isActive();
}

void Rigidbody::WakeUp() {
  if (BodyEntry* b = EntryOf(*this, entry_)) b->body()->activate(true);
}

void Rigidbody::Reflect(Reflector& r) {
  // The lower mass limit equals the floor in SetMass.
  r.Field("mass", mass_, Range{1e-4, 1e6})
      .Field("drag", drag_, kDragRange)
      .Field("angularDrag", angularDrag_, kDragRange)
      .Field("useGravity", useGravity_)
      .Field("isKinematic", isKinematic_)
      .Field("constraints", constraints_);
}

void Rigidbody::OnEnable() { PhysicsAccess::Of(scene()->Module<PhysicsWorld>()).AddBody(*this); }

void Rigidbody::OnDisable() {
  // A body that is in no world has nothing to remove.
  if (world_) PhysicsAccess::Of(*world_).RemoveBody(*this);
}

}  // namespace engine
