#include "platform/input/PointerPicking.h"

#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

namespace engine {

namespace {
void SendMouseDown(GameObject* obj) {
  if (!obj || !obj->activeInHierarchy()) return;
  // By index, re-reading the size: a hook may add components (which wait for the next press).
  const auto& comps = obj->components();
  const size_t n = comps.size();
  for (size_t i = 0; i < n && i < comps.size(); ++i) {
    Component* c = comps[i].get();
    Guarded("OnMouseDown", c, [c] { c->OnMouseDown(); });
  }
}
}  // namespace

void PointerPicking::OnWorldPointerPressed(glm::vec2 screen) {
  PhysicsWorld* world = scene_.FindModule<PhysicsWorld>();  // no world, no colliders to press
  Camera* cam = Camera::main();
  if (!world || !cam || cam->scene() != &scene_) return;
  const Ray ray = cam->ScreenPointToRay(screen);
  RaycastHit hit;
  if (!world->Raycast(ray.origin, ray.direction, cam->farClip, Physics::kDefaultRaycastLayers, hit, true, nullptr))
    return;
  GameObject* bodyObject = hit.rigidbody ? hit.rigidbody->gameObject() : nullptr;
  SendMouseDown(hit.gameObject);
  if (bodyObject != hit.gameObject) SendMouseDown(bodyObject);
}

}  // namespace engine
