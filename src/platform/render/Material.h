#pragma once
// A surface look: colour, optional texture and shading. Shared and immutable once made; renderers
// that want another colour get another Material (one object of a kind may swap a single material slot).
//
// In data: a resource path "materials/Red" (assets/materials/Red.json holds the object form) or
// inline {"color": [r, g, b, a], "texture": "sprites/wood.png", "shading": "lit"|"unlit"|"water"}.
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/render/Image.h"

namespace engine {

class Reflector;

class Material {
 public:
  enum class Shading { Lit, Unlit, Water };

  glm::vec4 color{1.0f};
  std::string texturePath;  // resource path of the image under assets/, empty for none
  std::shared_ptr<const Image> texture;
  Shading shading = Shading::Lit;

  static std::shared_ptr<const Material> FromJson(const nlohmann::json& j, Reflector& r, const std::string& at);
  nlohmann::json ToJson() const;

  // A code-made material; equal arguments give the same shared material (so they batch).
  static std::shared_ptr<const Material> Make(const glm::vec4& color, Shading shading = Shading::Lit);
  // The resource path it was loaded from, empty when inline or made in code.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  nlohmann::json desc_;
};

const char* ShadingName(Material::Shading s);

}  // namespace engine
