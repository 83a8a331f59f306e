/*
 * Turns JSON or code arguments into shared materials, with one cache for both. The cache holds
 * weak pointers, so a material lives only as long as its users, and an equal request in that time
 * gets the same object. Each material keeps the description that ToJson writes back.
 */
#include "platform/render/Material.h"

#include <map>

#include "platform/io/Resources.h"
#include "platform/render/AssetFiles.h"

namespace engine {

namespace {

AssetCache<Material>& Cache() {
  static AssetCache<Material> cache;
  return cache;
}

Material::Shading ParseShading(const std::string& s, Reflector& r, const std::string& at) {
  if (s == "lit") return Material::Shading::Lit;
  if (s == "unlit") return Material::Shading::Unlit;
  if (s == "water") return Material::Shading::Water;
  // No return follows, so this relies on Fail leaving by an exception.
  r.Fail(at, "unknown shading \"" + s + "\" (expected lit, unlit or water)");
}

}  // namespace

const char* ShadingName(Material::Shading s) {
  switch (s) {
    case Material::Shading::Unlit:
      return "unlit";
    case Material::Shading::Water:
      return "water";
    default:
      return "lit";
  }
}

std::shared_ptr<const Material> Material::FromJson(const nlohmann::json& j, Reflector& r, const std::string& at) {
  if (j.is_string()) {
    const std::string path = j.get<std::string>();
    return LoadAssetFile(Cache(), path, r, at, [&](const json& data, Reflector& fileReader) {
      // The file's content is itself read as a material, which may be shared as an inline one. A
      // copy takes the path, so ToJson writes the reference and the shared one keeps its own
      // description.
      auto copy = std::make_shared<Material>(*FromJson(data, fileReader, ""));
      copy->path_ = path;
      copy->desc_ = path;
      return copy;
    });
  }
  // The dumped JSON is the key, so number spelling counts: 1 and 1.0 give different entries.
  const std::string key = "inline:" + j.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  auto m = std::make_shared<Material>();
  std::string shading = "lit";
  ReadStrict(j, r, at, [&](Reflector& f) {
    f.Field("color", m->color).Field("texture", m->texturePath).Field("shading", shading);
  });
  m->shading = ParseShading(shading, r, at + "/shading");
  if (!m->texturePath.empty()) {
    const auto file = LocateAsset(m->texturePath, "", r, at + "/texture");
    std::string error;
    m->texture = LoadImageFile(file, error);
    if (!m->texture) r.Fail(at + "/texture", error);
  }
  m->desc_ = j;
  // Stored only after every check has passed, so a failed load leaves no usable entry.
  Cache()[key] = m;
  return m;
}

nlohmann::json Material::ToJson() const { return desc_; }

std::shared_ptr<const Material> Material::Make(const glm::vec4& color, Shading shading) {
  // Has the same form as inline data, so ToJson output can be read back by FromJson.
  nlohmann::json desc = {{"color", {color.x, color.y, color.z, color.w}}, {"shading", ShadingName(shading)}};
  const std::string key = "inline:" + desc.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  auto m = std::make_shared<Material>();
  m->color = color;
  m->shading = shading;
  m->desc_ = std::move(desc);
  Cache()[key] = m;
  return m;
}

}  // namespace engine
