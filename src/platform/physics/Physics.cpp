/*
 * Static entry points that look up the active scene's world on each query and pass the call on.
 * Without a world a query finds nothing, and gravity comes from the project settings instead. The
 * layer functions work without a world.
 */
#include "platform/physics/Physics.h"

#include "platform/io/Project.h"
#include "platform/io/Registry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Mover.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerSensor.h"
#include "platform/render/Camera.h"

namespace engine {

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit) {
  PhysicsWorld* w = PhysicsWorld::Active();
  // With no world, `hit` is left untouched.
  return w && w->Raycast(origin, direction, maxDistance, layerMask, hit);
}

int Physics::OverlapSphere(const glm::vec3& centre, float radius, uint32_t layerMask, std::span<Collider*> results) {
  PhysicsWorld* w = PhysicsWorld::Active();
  return w ? w->OverlapSphere(centre, radius, layerMask, results) : 0;
}

std::vector<Collider*> Physics::OverlapSphereAll(const glm::vec3& centre, float radius, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Active();
  if (!w) return {};
  // Room for every registered collider, then cut to the number filled: 40 registered and 3
  // overlapping means 40 slots shrunk to 3.
  std::vector<Collider*> out(static_cast<size_t>(w->colliderCount()));
  out.resize(static_cast<size_t>(w->OverlapSphere(centre, radius, layerMask, out)));
  return out;
}

glm::vec3 Physics::gravity() {
  PhysicsWorld* w = PhysicsWorld::Active();
  return w ? w->gravity() : CurrentProject().gravity;
}

// The engine:: prefix is needed: without it the name would find this member and call itself
// forever.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { engine::IgnoreLayerCollision(a, b, ignore); }
// The mask wraps layer numbers into 0 to 31, so 33 reads as layer 1.
bool Physics::GetIgnoreLayerCollision(int a, int b) { return !CurrentProject().LayersCollide(a & 31, b & 31); }
int Physics::NameToLayer(const std::string& name) { return engine::NameToLayer(name); }

void RegisterPhysicsComponents() {
  auto& r = ComponentRegistry::Get();
  r.Add<BoxCollider>();
  r.Add<SphereCollider>();
  r.Add<CapsuleCollider>();
  r.Add<MeshCollider>();
  r.Add<Rigidbody>();
  r.Add<Mover>();
  r.Add<TriggerSensor>();
  // Camera is registered here too, beside the physics types.
  r.Add<Camera>();
}

}  // namespace engine
