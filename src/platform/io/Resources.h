#pragma once
// Resources by path under assets/, confined to it. Templates are parsed and checked once, then
// cached; a path that would leave assets/ is refused.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Template;
struct SceneData;

class Resources {
 public:
  explicit Resources(std::filesystem::path assetsDir);

  const std::filesystem::path& assetsDir() const { return assetsDir_; }
  // The file behind a resource path ("scenes/Game" -> assets/scenes/Game.json), or
  // nothing when the path is malformed or leaves assets/.
  std::optional<std::filesystem::path> Locate(const std::string& resourcePath, const char* extension = ".json") const;
  // Loads (and caches) a template; null when the file does not exist; throws DataError when it
  // exists but is broken or the path is refused.
  std::shared_ptr<const Template> LoadTemplate(const std::string& resourcePath);
  // LoadTemplate for a template the game cannot do without: a missing file is a DataError too.
  std::shared_ptr<const Template> RequireTemplate(const std::string& resourcePath);
  // Reads and parses a JSON file under assets/; throws DataError naming it on any fault.
  nlohmann::json ReadJson(const std::string& resourcePath) const;
  // A scene file read, checked and expanded, cached while the file stays as it was (a reload
  // of the same scene builds from memory); throws DataError naming the file on any fault.
  std::shared_ptr<const SceneData> LoadScene(const std::string& resourcePath);
  void ClearCache();

 private:
  struct CachedScene {
    std::shared_ptr<const SceneData> data;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
  };

  std::filesystem::path assetsDir_;
  std::filesystem::path canonicalRoot_;  // assetsDir_ with links resolved, made once
  std::map<std::string, std::shared_ptr<const Template>> templates_;
  std::map<std::string, bool> loading_;  // guards against templates that include themselves
  std::map<std::string, CachedScene> scenes_;
  // Locate's answers by extension and path: every asset reference asks, and resolving links
  // costs system calls.
  using LocatedPaths = std::map<std::string, std::optional<std::filesystem::path>, std::less<>>;
  mutable std::map<std::string, LocatedPaths, std::less<>> located_;
};

// Parses a JSON file, turning I/O and syntax faults into DataError naming the file.
nlohmann::json ReadJsonFile(const std::filesystem::path& file, const std::string& displayName);

}  // namespace engine
