/*
 * Holds the material slots and blend shape weights of drawn objects, and resolves them against a
 * shared mesh that is never modified. Both renderer kinds choose materials through PickMaterial.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/io/Reflect.h"

namespace engine {

// Slots past the end use the last material: with two materials, slot 5 gives index 1. Only the
// upper end is clamped, so slot must not be negative. An empty list or null entry gives plain
// white.
const Material& PickMaterial(const std::vector<std::shared_ptr<const Material>>& materials, int slot) {
  static const Material kWhite;
  if (materials.empty()) return kWhite;
  const auto& m = materials[static_cast<size_t>(std::min<int>(slot, static_cast<int>(materials.size()) - 1))];
  return m ? *m : kWhite;
}

void MeshFilter::Reflect(Reflector& r) { r.Field("mesh", mesh); }

void MeshRenderer::Reflect(Reflector& r) {
  r.Field("materials", materials_);
  // A single "material" is the short form of a one-slot list.
  if (r.loading()) {
    std::shared_ptr<const Material> single;
    r.Field("material", single);
    // Goes in front, so "material" A with "materials" [B, C] loads as A, B, C.
    if (single) materials_.insert(materials_.begin(), single);
  }
}

void MeshRenderer::SetMaterial(std::shared_ptr<const Material> m) {
  if (materials_.empty())
    materials_.push_back(std::move(m));
  else
    materials_[0] = std::move(m);
}

const Material& MeshRenderer::MaterialFor(int slot) const { return PickMaterial(materials_, slot); }

void SkinnedMeshRenderer::Reflect(Reflector& r) {
  r.Field("mesh", mesh).Field("materials", materials_).Field("blendShapeWeights", weights_);
}

const Material& SkinnedMeshRenderer::MaterialFor(int slot) const { return PickMaterial(materials_, slot); }

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0) return;
  // Skipped indices get weight 0: setting index 3 first makes four weights.
  if (static_cast<size_t>(index) >= weights_.size()) weights_.resize(static_cast<size_t>(index) + 1, 0.0f);
  weights_[static_cast<size_t>(index)] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  return index >= 0 && static_cast<size_t>(index) < weights_.size() ? weights_[static_cast<size_t>(index)] : 0.0f;
}

std::vector<glm::vec3> SkinnedMeshRenderer::MorphedPositions() const {
  if (!mesh) return {};
  const MeshData& d = mesh->data();
  std::vector<glm::vec3> out = d.positions;
  // Shapes without a weight and weights without a shape are both ignored.
  for (size_t s = 0; s < d.blendShapes.size() && s < weights_.size(); ++s) {
    const float w = weights_[s] / 100.0f;
    if (w == 0.0f) continue;
    // Deltas of several shapes add up, and weight 50 adds half of one. Each shape needs a delta
    // for every position.
    for (size_t i = 0; i < out.size(); ++i) out[i] += d.blendShapes[s][i] * w;
  }
  return out;
}

}  // namespace engine
