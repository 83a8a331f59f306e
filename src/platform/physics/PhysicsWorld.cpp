// The world's public face: the fixed step in its phases, the queries, and the counts. The work is
// done by the phases under internal/ (see internal/World.h).
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/physics/internal/World.h"

namespace engine {

// Impl receives this object while it is still being built; scene_ is declared before impl_, so it
// is already set by then.
PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Active() {
  Scene* s = Current<Scene>::Get();
  return s ? &s->Module<PhysicsWorld>() : nullptr;
}

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->world.getGravity()); }
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->registry.bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->registry.colliders.size()); }
// This count and the next read the pairs the event phase has stored; they run no new overlap test.
int PhysicsWorld::touchingContactPairs() const { return static_cast<int>(impl_->events.prevContacts.size()); }
int PhysicsWorld::touchingTriggerPairs() const { return static_cast<int>(impl_->events.prevTriggerPairs.size()); }

// The order matters. Moves made by code go in before the step, or the simulation would run from
// old poses. Poses are written back before touching pairs are compared and events sent, so
// callbacks see transforms that match the finished step.
void PhysicsWorld::FixedStep(float dt) {
  impl_->PushMovedTransforms();
  impl_->Step(dt);
  impl_->FollowSimulation();
  impl_->FindTouching();
  impl_->Diff();
  impl_->Dispatch();
}

void PhysicsWorld::SyncFromTransforms() { impl_->PushMovedTransforms(); }

// The queries pass their filters on unchanged. Physics relies on the defaults and so includes
// triggers, while Mover excludes triggers and its own body.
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
