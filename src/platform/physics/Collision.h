#pragma once
// What a contact event hands to the behaviours of each party.
#include <glm/glm.hpp>
#include <vector>

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

struct ContactPoint {
  glm::vec3 point{0.0f};
  // Points out of the other collider, towards the receiver (a ball resting on the ground gets +y).
  glm::vec3 normal{0.0f};
  float separation = 0.0f;  // negative while the shapes interpenetrate
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// The other party of a contact, as seen by one receiver. Only valid during the callback.
struct Collision {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  Rigidbody* rigidbody = nullptr;      // the other collider's body, or null for static geometry
  std::vector<ContactPoint> contacts;  // empty on exit
  // Velocity of the other party relative to the receiver, as they met (before the step's solve).
  glm::vec3 relativeVelocity{0.0f};
};

}  // namespace engine
