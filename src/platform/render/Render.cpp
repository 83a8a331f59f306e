/*
 * Registers the drawing components by type with the shared ComponentRegistry, which must happen
 * before code looks one of them up there; a new drawing component needs its own Add line.
 */
#include "platform/render/Render.h"

#include "platform/io/Registry.h"
#include "platform/render/Lighting.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"

namespace engine {

void RegisterRenderComponents() {
  auto& reg = ComponentRegistry::Get();
  reg.Add<MeshFilter>();
  reg.Add<MeshRenderer>();
  reg.Add<SkinnedMeshRenderer>();
  reg.Add<TextMesh>();
  reg.Add<SpriteRenderer>();
  reg.Add<ParticleSystem>();
  reg.Add<Light>();
  reg.Add<RenderSettings>();
}

}  // namespace engine
