/*
 * Turns resource paths into files under the assets folder and loads templates and scenes from
 * them, keeping the results in memory. A load passes through Locate, which refuses paths leading
 * outside the root, then ReadJsonFile, then expansion. Cached templates stay until ClearCache,
 * while a scene is read again once its file's size or write time differs.
 */
#include "platform/io/Resources.h"

#include <algorithm>
#include <string_view>

#include "platform/core/DataError.h"
#include "platform/io/FileAccess.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"

namespace engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

Resources::Resources(fs::path assetsDir) : assetsDir_(std::move(assetsDir)) {
  std::error_code ec;
  canonicalRoot_ = fs::weakly_canonical(assetsDir_, ec);
}

// Located paths go too, since they remember refusals as well as finds. Templates and scenes
// already handed out live on through their shared pointers.
void Resources::ClearCache() {
  templates_.clear();
  scenes_.clear();
  located_.clear();
}

std::optional<fs::path> Resources::Locate(const std::string& resourcePath, const char* extension) const {
  auto byExtension = located_.find(std::string_view(extension));
  if (byExtension == located_.end()) byExtension = located_.emplace(extension, LocatedPaths()).first;
  LocatedPaths& located = byExtension->second;
  if (auto it = located.find(resourcePath); it != located.end()) return it->second;
  std::optional<fs::path> found;
  // An embedded NUL would cut the name short in system calls, so the file opened could differ from
  // the one checked.
  if (!resourcePath.empty() && resourcePath.find('\0') == std::string::npos) {
    const fs::path rel(resourcePath);
    // On Windows "C:x" is not absolute yet has a root name, and joining it would discard
    // assetsDir_. Any ".." part is refused, even in "a/../b".
    const bool relative = !rel.is_absolute() && !rel.has_root_name() &&
                          std::none_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; });
    if (relative) {
      fs::path file = assetsDir_ / rel;
      // Appends without a separator: "templates/Human" with ".json" becomes
      // "templates/Human.json", and dots already in the name survive.
      file += extension;
      // Links may not lead out of assets/ either.
      std::error_code ec;
      const fs::path real = fs::weakly_canonical(file, ec);
      // Compares whole path parts, not characters, so a root of "/game/assets" does not match
      // "/game/assets2/x". The file itself need not exist, which is why callers test for that.
      const auto [rootEnd, realIt] =
          std::mismatch(canonicalRoot_.begin(), canonicalRoot_.end(), real.begin(), real.end());
      if (!ec && rootEnd == canonicalRoot_.end()) found = std::move(file);
    }
  }
  located.emplace(resourcePath, found);
  return found;
}

json ReadJsonFile(const fs::path& file, const std::string& displayName) {
  const FileRead read = ReadRegularFile(file, kDataFileCap);
  if (!read.text) throw DataError(displayName, "", read.problem);
  const std::string& text = *read.text;
  if (text.empty()) throw DataError(displayName, "", "is empty");
  try {
    return json::parse(text);
  } catch (const json::exception& e) {  // syntax, and numbers too large for a double
    throw DataError(displayName, "", std::string("is not valid JSON (") + e.what() + ")");
  }
}

json Resources::ReadJson(const std::string& resourcePath) const {
  const auto file = Locate(resourcePath);
  if (!file) throw DataError("assets/" + resourcePath, "", "path is outside the assets folder or malformed");
  if (!fs::exists(*file)) throw DataError("assets/" + resourcePath + ".json", "", "does not exist");
  return ReadJsonFile(*file, "assets/" + resourcePath + ".json");
}

std::shared_ptr<const Template> Resources::LoadTemplate(const std::string& resourcePath) {
  if (auto it = templates_.find(resourcePath); it != templates_.end()) return it->second;
  const auto file = Locate(resourcePath);
  if (!file) throw DataError("assets/" + resourcePath, "", "path is outside the assets folder or malformed");
  if (!fs::exists(*file)) return nullptr;
  const std::string display = "assets/" + resourcePath + ".json";
  // The mark stands while this template expands, so a nested request for the same path ends in an
  // error instead of endless recursion.
  if (loading_[resourcePath]) throw DataError(display, "", "template includes itself");
  loading_[resourcePath] = true;
  try {
    json expanded = ExpandTemplates(ReadJsonFile(*file, display), display, "");
    std::vector<std::shared_ptr<const void>> assets;
    CheckObjectData(expanded, display, &assets);  // refuse a broken template before anything uses it
    auto tmpl = std::make_shared<const Template>(resourcePath, display, std::move(expanded), std::move(assets));
    loading_[resourcePath] = false;
    // Cached only after expansion and checking succeed, so a failed load is tried afresh next
    // time.
    templates_[resourcePath] = tmpl;
    return tmpl;
  } catch (...) {
    // Without this reset, a retry after a failure would be reported as self-inclusion.
    loading_[resourcePath] = false;
    throw;
  }
}

std::shared_ptr<const Template> Resources::RequireTemplate(const std::string& resourcePath) {
  auto tmpl = LoadTemplate(resourcePath);
  if (!tmpl) throw DataError("assets/" + resourcePath + ".json", "", "does not exist");
  return tmpl;
}

std::shared_ptr<const SceneData> Resources::LoadScene(const std::string& resourcePath) {
  // The file's size and time of writing tell whether the copy in memory still stands.
  std::error_code ec;
  // The stamp is taken before the read: if the file changes in between, the older stamp will not
  // match next time and the scene is reloaded.
  const auto file = Locate(resourcePath);
  const auto size = file ? fs::file_size(*file, ec) : 0;
  const auto written = file && !ec ? fs::last_write_time(*file, ec) : fs::file_time_type();
  const bool stamped = file && !ec;
  if (auto it = scenes_.find(resourcePath); it != scenes_.end()) {
    if (stamped && it->second.size == size && it->second.written == written) return it->second.data;
    scenes_.erase(it);
  }
  const std::string display = "assets/" + resourcePath + ".json";
  auto data = std::make_shared<const SceneData>(ExpandScene(ReadJson(resourcePath), display));
  // Without a complete stamp a later call could not tell whether the copy is current, so it is not
  // kept.
  if (stamped) scenes_[resourcePath] = CachedScene{data, size, written};
  return data;
}

}  // namespace engine
