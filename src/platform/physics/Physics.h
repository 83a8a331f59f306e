#pragma once
// Scene queries and layer settings against the active scene's physics world.
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <span>
#include <vector>

#include "platform/io/Reflect.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  Rigidbody* rigidbody = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

class Physics {
 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr int kIgnoreRaycastLayer = 2;
  // What pointer picking uses: everything but the "Ignore Raycast" layer.
  static constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest collider (triggers included) on the masked layers along the ray, within maxDistance.
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit);
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, LayerMask layerMask,
                      RaycastHit& hit) {
    return Raycast(origin, direction, maxDistance, layerMask.value, hit);
  }
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers) {
    return Raycast(origin, direction, maxDistance, layerMask, hit);
  }

  // Colliders (triggers included) on the masked layers that overlap the sphere; fills at most
  // results.size() entries and returns how many it filled. A std::vector of the wanted size works.
  static int OverlapSphere(const glm::vec3& centre, float radius, uint32_t layerMask, std::span<Collider*> results);
  static int OverlapSphere(const glm::vec3& centre, float radius, LayerMask layerMask, std::span<Collider*> results) {
    return OverlapSphere(centre, radius, layerMask.value, results);
  }
  // Every overlapping collider (allocates; for tools and tests).
  static std::vector<Collider*> OverlapSphereAll(const glm::vec3& centre, float radius, uint32_t layerMask);

  static glm::vec3 gravity();
  // The project's layer matrix, shared by every world of the running engine.
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  static int NameToLayer(const std::string& name);
};

// Adds the physics component types to the data-file registry.
void RegisterPhysicsComponents();

}  // namespace engine
