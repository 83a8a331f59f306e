/*
 * Builds a key from the file's state on disk and runs the parser only when that key is new. Parsed
 * assets stay in one process-wide map, so users of an unchanged file share one object.
 */
#include "platform/anim/AssetCache.h"

#include <filesystem>
#include <map>

#include "platform/core/Current.h"
#include "platform/io/Resources.h"

namespace engine {

namespace fs = std::filesystem;

std::shared_ptr<const void> LoadAnimAsset(const char* kind, const std::string& resourcePath, const AssetParser& parse) {
  const std::string display = "assets/" + resourcePath + ".json";
  Resources* resources = Current<Resources>::Get();
  if (!resources) throw DataError(display, "", std::string(kind) + " files need a running engine");
  Resources& res = *resources;

  // Stays empty when the file is not located, which skips both the lookup and the store below.
  std::string key;
  if (auto file = res.Locate(resourcePath)) {
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    const auto stamp = fs::last_write_time(*file, ec);
    if (!ec)
      key = std::string(kind) + "|" + file->string() + "|" + std::to_string(size) + "|" +
            std::to_string(static_cast<long long>(stamp.time_since_epoch().count()));
  }
  // Values are type-erased, so the kind in the key keeps a file loaded as two kinds from being
  // cast wrongly.
  static std::map<std::string, std::shared_ptr<const void>> cache;
  if (!key.empty())
    if (auto it = cache.find(key); it != cache.end()) return it->second;

  const json root = res.ReadJson(resourcePath);  // throws with the file's name
  AnimAssetContext ctx;
  ctx.file = display;
  Reflector r(root, "", ctx);
  auto asset = parse(root, r);
  if (!key.empty()) cache[key] = asset;
  return asset;
}

}  // namespace engine
