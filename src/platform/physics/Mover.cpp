/*
 * Holds a walker above the ground by turning a downward probe into a velocity correction. Awake
 * picks the body and the solid collider; CheckForGround measures from that collider's centre to
 * the ground and stores the correction; SetVelocity adds it to the velocity the walker asks for.
 * The correction stays until the next probe, so each step needs CheckForGround first and
 * SetVelocity after it.
 */
#include "platform/physics/Mover.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace engine {
namespace {

Collider* FirstSolid(const std::vector<Collider*>& list) {
  for (Collider* c : list)
    if (!c->isTrigger()) return c;
  return nullptr;
}

}  // namespace

void Mover::Awake() {
  body_ = GetComponent<Rigidbody>();
  Collider* c = FirstSolid(gameObject()->GetComponents<Collider>());
  // Children are searched only when the object has no solid collider of its own. The choice is
  // made once, so colliders added later are not considered.
  if (!c) {
    std::vector<Collider*> below;
    gameObject()->GetComponentsInChildren(below, true);
    c = FirstSolid(below);
  }
  collider_ = c;
}

void Mover::ProbeGeometry(const glm::vec3& up, glm::vec3& origin, float& centreToBottom) const {
  const Collider* c = collider_.get();
  if (!c) {
    origin = transform()->position();
    centreToBottom = 0.0f;
    return;
  }
  const Transform* t = c->transform();
  // Absolute values, so a mirrored (negative) scale still gives positive lengths.
  const glm::vec3 scale = glm::abs(t->lossyScale());
  origin = t->TransformPoint(c->center());
  const glm::quat q = t->rotation();
  const glm::vec3 axes[3] = {q * glm::vec3(1, 0, 0), q * glm::vec3(0, 1, 0), q * glm::vec3(0, 0, 1)};
  switch (c->kind()) {
    case Collider::Kind::Box: {
      const glm::vec3 half = static_cast<const BoxCollider*>(c)->size() * scale * 0.5f;
      centreToBottom = 0.0f;
      // Adds up how far each half-extent reaches along up. An upright unit cube gives 0.5; tilted
      // 45 degrees about z it gives 0.354 + 0.354 = 0.707.
      for (int i = 0; i < 3; ++i) centreToBottom += std::abs(glm::dot(axes[i], up)) * half[i];
      break;
    }
    case Collider::Kind::Sphere:
      centreToBottom = static_cast<const SphereCollider*>(c)->radius() * std::max({scale.x, scale.y, scale.z});
      break;
    case Collider::Kind::Capsule: {
      const auto* cap = static_cast<const CapsuleCollider*>(c);
      const int axis = std::clamp(cap->direction(), 0, 2);
      const float r = cap->radius() * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      // The height includes the caps, so a short capsule clamps to a plain sphere. Radius 0.5 and
      // height 2 leave 0.5 here: the reach is 1.0 upright and 0.5 lying on its side.
      const float halfCylinder = std::max(cap->height() * scale[axis] * 0.5f - r, 0.0f);
      centreToBottom = r + std::abs(glm::dot(axes[axis], up)) * halfCylinder;
      break;
    }
    case Collider::Kind::Mesh:
      centreToBottom = 0.0f;
      break;
  }
}

void Mover::CheckForGround() {
  // Cleared before any return, so a miss leaves no old correction for SetVelocity. The ground
  // normal and point keep their last hit and count only while grounded.
  grounded_ = false;
  adjustment_ = glm::vec3(0.0f);
  groundDistance_ = 0.0f;
  groundCollider_ = nullptr;
  Scene* s = scene();
  if (!s) return;
  PhysicsWorld& world = s->Module<PhysicsWorld>();

  const glm::vec3 up = glm::normalize(transform()->up());
  glm::vec3 origin;
  float centreToBottom = 0.0f;
  ProbeGeometry(up, origin, centreToBottom);
  const float hold = centreToBottom + stepHeight;
  // With 1.0 to the bottom and stepHeight 0.25, hold is 1.25 and reach 1.5, or 2.0 with the
  // default extended range.
  const float reach = hold + stepHeight + (extended_ ? extendedRange : 0.0f);

  RaycastHit hit;
  float distance = 0.0f;
  if (probeShape == ProbeShape::Sphere && probeRadius > 0.0f) {
    // The sphere must start inside the collider, or it would sweep from below its own bottom.
    const float r = centreToBottom > 0.0f ? std::min(probeRadius, centreToBottom * 0.9f) : probeRadius;
    // The sweep is shortened by r because the sphere's surface leads its centre by that much, and
    // r is added back to the distance to match a ray's on flat ground. Triggers do not count as
    // ground, and the own body is ignored because the probe starts inside it.
    if (!world.SphereCast(origin, r, -up, reach - r, groundLayers.value, hit, false, body_.get())) return;
    distance = hit.distance + r;
  } else {
    if (!world.Raycast(origin, -up, reach, groundLayers.value, hit, false, body_.get())) return;
    distance = hit.distance;
  }
  grounded_ = true;
  groundNormal_ = hit.normal;
  groundPoint_ = hit.point;
  groundDistance_ = distance;
  groundCollider_ = hit.collider;
  // Close the whole gap to the hold height within the coming step.
  const float dt = Time::fixedDeltaTime() > 0.0f ? Time::fixedDeltaTime() : 0.02f;
  // Ground at 1.35 with a hold of 1.25 and a 0.02 s step gives -0.1 / 0.02 = -5 along up; ground
  // that is too close gives a positive value. The fallback step avoids dividing by zero.
  adjustment_ = up * ((hold - distance) / dt);
}

void Mover::SetVelocity(const glm::vec3& v) {
  if (Rigidbody* rb = body_.get()) rb->SetVelocity(v + adjustment_);
}

void Mover::Reflect(Reflector& r) {
  r.Field("probeShape", probeShape)
      .Field("probeRadius", probeRadius)
      .Field("stepHeight", stepHeight)
      .Field("extendedRange", extendedRange)
      .Field("groundLayers", groundLayers);
  // The checks below apply to loaded data only; saving writes the fields as they are.
  if (!r.loading()) return;
  if (probeShape != ProbeShape::Ray && probeShape != ProbeShape::Sphere)
    r.Fail(r.PointerOf("probeShape"), "expected 0 (ray) or 1 (sphere)");
  if (probeRadius < 0.0f) r.Fail(r.PointerOf("probeRadius"), "must not be negative");
  if (stepHeight < 0.0f) r.Fail(r.PointerOf("stepHeight"), "must not be negative");
  if (extendedRange < 0.0f) r.Fail(r.PointerOf("extendedRange"), "must not be negative");
}

}  // namespace engine
