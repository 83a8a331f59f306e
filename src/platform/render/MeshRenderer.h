#pragma once
// Mesh components: which mesh an object shows and with which materials (one per material slot).
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace engine {

class MeshFilter : public Component {
  ENGINE_COMPONENT(MeshFilter)
 public:
  std::shared_ptr<const Mesh> mesh;
  void Reflect(Reflector& r) override;
};

// Draws the MeshFilter's mesh on the same object. Slot i uses materials[i] (the last one when
// there are fewer materials than slots; plain white when there are none).
class MeshRenderer : public Component {
  ENGINE_COMPONENT(MeshRenderer)
 public:
  void Reflect(Reflector& r) override;

  const std::vector<std::shared_ptr<const Material>>& materials() const { return materials_; }
  void SetMaterials(std::vector<std::shared_ptr<const Material>> m) { materials_ = std::move(m); }
  std::shared_ptr<const Material> material() const { return materials_.empty() ? nullptr : materials_[0]; }
  void SetMaterial(std::shared_ptr<const Material> m);
  // The material drawn for slot i.
  const Material& MaterialFor(int slot) const;

 private:
  std::vector<std::shared_ptr<const Material>> materials_;
};

// A mesh with blend shapes (morph targets), weights 0..100 per shape: a model can grow with one
// shape while its material slots keep their own colours.
class SkinnedMeshRenderer : public Component {
  ENGINE_COMPONENT(SkinnedMeshRenderer)
 public:
  std::shared_ptr<const Mesh> mesh;
  void Reflect(Reflector& r) override;

  // Returns a copy, as callers edit it and assign it back with SetMaterials.
  std::vector<std::shared_ptr<const Material>> materials() const { return materials_; }
  void SetMaterials(std::vector<std::shared_ptr<const Material>> m) { materials_ = std::move(m); }
  const Material& MaterialFor(int slot) const;

  // Weights outside the mesh's shapes are kept (set before the mesh) but have no effect.
  void SetBlendShapeWeight(int index, float weight);
  float GetBlendShapeWeight(int index) const;
  const std::vector<float>& blendShapeWeights() const { return weights_; }
  // Positions with every blend shape applied (what is drawn), for tests and picking.
  std::vector<glm::vec3> MorphedPositions() const;

 private:
  std::vector<std::shared_ptr<const Material>> materials_;
  std::vector<float> weights_;
};

// The material a renderer with `materials` draws slot `slot` with.
const Material& PickMaterial(const std::vector<std::shared_ptr<const Material>>& materials, int slot);

}  // namespace engine
