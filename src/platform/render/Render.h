#pragma once
// The drawing side of the engine: component registration (data only, no GPU needed).
namespace engine {

// Adds MeshFilter, MeshRenderer, SkinnedMeshRenderer, TextMesh, SpriteRenderer, ParticleSystem,
// Light and RenderSettings to the component registry.
void RegisterRenderComponents();

}  // namespace engine
