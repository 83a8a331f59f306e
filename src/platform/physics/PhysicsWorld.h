#pragma once
// One physics world per scene: Bullet underneath, kept out of this header.
//
// Each fixed step: transforms moved by code since the last step are pushed into physics (dynamic
// bodies teleport, kinematic bodies move), the world steps once, simulated poses are written back,
// and the step's contact and trigger changes go out as Enter/Exit events.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <span>

#include "platform/core/Scene.h"

namespace engine {

class Collider;
class Rigidbody;
struct RaycastHit;
struct PhysicsAccess;

class PhysicsWorld : public SceneModule {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;

  // The world of the active scene (created on first use), or null when no engine runs.
  static PhysicsWorld* Active();

  void FixedStep(float dt) override;

  // Pushes what code moved since the last step into physics now, rather than at the next step or
  // query (layer changes included).
  void SyncFromTransforms();

  // Queries. includeTriggers false skips trigger colliders; `ignore` skips one body's colliders.
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
               RaycastHit& hit, bool includeTriggers = true, const Rigidbody* ignore = nullptr);
  // A sphere swept along direction; hit.distance is how far the centre travelled.
  bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                  uint32_t layerMask, RaycastHit& hit, bool includeTriggers = true, const Rigidbody* ignore = nullptr);
  int OverlapSphere(const glm::vec3& centre, float radius, uint32_t layerMask, std::span<Collider*> results,
                    bool includeTriggers = true);

  glm::vec3 gravity() const;
  Scene& scene() const { return scene_; }

  // Counts for tests and the benchmarks.
  int bodyCount() const;
  int colliderCount() const;
  int touchingContactPairs() const;
  int touchingTriggerPairs() const;

  struct Impl;

 private:
  friend struct PhysicsAccess;
  Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
