#pragma once
// Shared helpers for the render assets (materials, sprites, meshes) that data files name either
// inline or by a resource path under assets/.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/io/Reflect.h"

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

}  // namespace engine
