// The world's public face: the fixed step in its phases, the queries, and the counts. The work is
// done by the phases under internal/ (see internal/World.h).
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/physics/internal/World.h"
#include "platform/render/Camera.h"

namespace engine {

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Active() {
  Scene* s = Current<Scene>::Get();
  return s ? &s->Module<PhysicsWorld>() : nullptr;
}

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->world.getGravity()); }
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->registry.bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->registry.colliders.size()); }
int PhysicsWorld::touchingContactPairs() const { return static_cast<int>(impl_->events.prevContacts.size()); }
int PhysicsWorld::touchingTriggerPairs() const { return static_cast<int>(impl_->events.prevTriggerPairs.size()); }

void PhysicsWorld::FixedStep(float dt) {
  impl_->PushMovedTransforms();
  impl_->Step(dt);
  impl_->FollowSimulation();
  impl_->FindTouching();
  impl_->Diff();
  impl_->Dispatch();
}

void PhysicsWorld::SyncFromTransforms() { impl_->PushMovedTransforms(); }

void PhysicsWorld::OnWorldPointerPressed(glm::vec2 screen) {
  Camera* cam = Camera::main();
  if (!cam || cam->scene() != &scene_) return;
  const Ray ray = cam->ScreenPointToRay(screen);
  RaycastHit hit;
  if (!impl_->Raycast(ray.origin, ray.direction, cam->farClip, Physics::kDefaultRaycastLayers, hit, true, nullptr))
    return;
  auto* entry = static_cast<ColliderEntry*>(PhysicsAccess::Entry(*hit.collider));
  GameObject* targets[2] = {hit.gameObject, nullptr};
  if (entry && entry->body && entry->body->transform->gameObject() != hit.gameObject)
    targets[1] = entry->body->transform->gameObject();
  for (GameObject* obj : targets) {
    if (!obj || !obj->activeInHierarchy()) continue;
    const auto& comps = obj->components();
    const size_t n = comps.size();
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
      Component* c = comps[i].get();
      Guarded("OnMouseDown", c, [c] { c->OnMouseDown(); });
    }
  }
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                           RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  return impl_->Raycast(origin, direction, maxDistance, layerMask, hit, includeTriggers, ignore);
}
bool PhysicsWorld::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                              uint32_t layerMask, RaycastHit& hit, bool includeTriggers, const Rigidbody* ignore) {
  return impl_->SphereCast(origin, radius, direction, maxDistance, layerMask, hit, includeTriggers, ignore);
}
int PhysicsWorld::OverlapSphere(const glm::vec3& centre, float radius, uint32_t layerMask, std::span<Collider*> results,
                                bool includeTriggers) {
  return impl_->OverlapSphere(centre, radius, layerMask, results, includeTriggers);
}

}  // namespace engine
