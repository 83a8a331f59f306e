#include "platform/io/Resources.h"

#include <fstream>
#include <sstream>

#include "platform/io/DataError.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"

namespace engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

Resources::Resources(fs::path assetsDir) : assetsDir_(std::move(assetsDir)) {}

std::optional<fs::path> Resources::Locate(const std::string& resourcePath, const char* extension) const {
  if (resourcePath.empty() || resourcePath.find('\0') != std::string::npos) return std::nullopt;
  const fs::path rel(resourcePath);
  if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  fs::path file = assetsDir_ / rel;
  file += extension;
  // Links may not lead out of assets/ either.
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(assetsDir_, ec);
  const fs::path real = fs::weakly_canonical(file, ec);
  if (ec) return std::nullopt;
  const auto [rootEnd, realIt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

json ReadJsonFile(const fs::path& file, const std::string& displayName) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError(displayName, "", "cannot be read");
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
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
  if (loading_[resourcePath]) throw DataError(display, "", "template includes itself");
  loading_[resourcePath] = true;
  try {
    json expanded = ExpandTemplates(ReadJsonFile(*file, display), display, "");
    CheckObjectData(expanded, display);  // refuse a broken template before anything uses it
    auto tmpl = std::make_shared<const Template>(resourcePath, display, std::move(expanded));
    loading_[resourcePath] = false;
    templates_[resourcePath] = tmpl;
    return tmpl;
  } catch (...) {
    loading_[resourcePath] = false;
    throw;
  }
}

}  // namespace engine
