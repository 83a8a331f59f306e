/*
 * Runs each engine module's component registration once per process, then gives mesh colliders a
 * callback that finds their geometry through the MeshFilter on the same object, or null when there
 * is no filter or mesh.
 */
#include "platform/app/PlatformComponents.h"

#include "platform/anim/Anim.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Render.h"
#include "platform/tween/RotationTween.h"
#include "platform/ui/Ui.h"

namespace engine {

void RegisterPlatformComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterAnimComponents();
  RegisterUiComponents();
  RegisterTweenComponents();
  // A course piece's mesh collider collides with the shape the piece draws.
  MeshCollider::SetMeshProvider([](const GameObject& obj) -> std::shared_ptr<const MeshData> {
    const auto* filter = obj.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return nullptr;
    const std::shared_ptr<const Mesh> mesh = filter->mesh;
    // Points at the collision data but shares ownership of the mesh, so the mesh lives as long as
    // this pointer.
    return std::shared_ptr<const MeshData>(mesh, &mesh->collisionData());
  });
}

}  // namespace engine
