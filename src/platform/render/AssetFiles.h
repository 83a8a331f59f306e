#pragma once
// Shared helpers for the render assets (materials, sprites, meshes) that data files name either
// inline or by a resource path under assets/.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/io/Reflect.h"
#include "platform/io/Resources.h"

namespace engine {

// A load context for asset files: they hold plain values, never object references.
class AssetLoadContext : public LoadContext {
 public:
  explicit AssetLoadContext(std::string fileName) { file = std::move(fileName); }
  GameObject* ResolveObject(const json&, GameObject*) override { return nullptr; }
};

// The file behind `resourcePath` + extension under assets/; fails through `r` (naming the field
// at `at`) when the path leaves assets/ or, if `mustExist`, when there is no such file.
std::filesystem::path LocateAsset(const std::string& resourcePath, const char* extension, Reflector& r,
                                  const std::string& at, bool mustExist = true);

// Runs `read` over `desc` with a strict reflector, so unknown keys and wrong types are refused.
void ReadStrict(const json& desc, Reflector& r, const std::string& at, const std::function<void(Reflector&)>& read);

// Assets loaded once per file while something holds them, by file ("file:" + path) or by inline
// description ("inline:" + its text).
template <class T>
using AssetCache = std::map<std::string, std::weak_ptr<const T>>;

// The asset in the file behind `resourcePath` (".json" added): the cached one while it lives, else
// what `parse` makes of the file's json, read by a reflector whose messages name the file.
template <class T, class Parse>
std::shared_ptr<const T> LoadAssetFile(AssetCache<T>& cache, const std::string& resourcePath, Reflector& r,
                                       const std::string& at, Parse parse) {
  const auto file = LocateAsset(resourcePath, ".json", r, at);
  const std::string key = "file:" + file.string();
  if (auto hit = cache[key].lock()) return hit;
  const std::string display = "assets/" + resourcePath + ".json";
  AssetLoadContext ctx(display);
  const json data = ReadJsonFile(file, display);
  Reflector fileReader(data, "", ctx);
  std::shared_ptr<const T> loaded = parse(data, fileReader);
  cache[key] = loaded;
  return loaded;
}

}  // namespace engine
