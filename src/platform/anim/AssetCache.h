#pragma once
// Loading of animation assets (clips, controllers) by resource path, shared between users.
// A file is parsed once per content version: the cache key includes its size and write time,
// so an edited file (or a test's fresh assets folder) is read again.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/io/Reflect.h"

namespace engine {

// A load context for files that hold no scene-object references.
struct AnimAssetContext : LoadContext {
  GameObject* ResolveObject(const json&, GameObject*) override { return nullptr; }
};

using AssetParser = std::function<std::shared_ptr<const void>(const json& root, Reflector& r)>;

// Reads assets/<resourcePath>.json through the current engine's resources and parses it with
// `parse` (once per content version). Throws DataError naming the file on any fault.
std::shared_ptr<const void> LoadAnimAsset(const char* kind, const std::string& resourcePath, const AssetParser& parse);

// The usual front: a path string loads a shared file, an object is parsed inline. Faults in a
// shared file are reported at `at` of the referring file, with the shared file's own message.
template <class T>
std::shared_ptr<const T> LoadAssetField(const json& j, Reflector& r, const std::string& at, const char* kind,
                                        std::shared_ptr<const T> (*parse)(const json&, Reflector&, const std::string&,
                                                                          const std::string& path)) {
  if (j.is_object()) return parse(j, r, at, std::string());
  if (!j.is_string()) r.Fail(at, std::string("expected a resource path or an object, found ") + j.type_name());
  const std::string path = j.get<std::string>();
  try {
    return std::static_pointer_cast<const T>(LoadAnimAsset(kind, path, [&](const json& root, Reflector& inner) {
      return std::static_pointer_cast<const void>(parse(root, inner, std::string(), path));
    }));
  } catch (const DataError& e) {
    r.Fail(at, e.what());
  }
}

}  // namespace engine
