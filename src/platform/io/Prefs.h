#pragma once
// The preference store: named integers in <data-dir>/prefs.json.
// Read once; every write is saved at once and atomically (a temp file under a fresh name, fsync,
// rename), and the previous good file is kept as prefs.json.bak to fall back to. A damaged file
// (the backup too) is moved aside as prefs.json.corrupt-<unix time> (-2, -3... when that name is
// taken), reported once, and the game goes on with the backup or defaults.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace engine {

class PrefsStore {
 public:
  // An empty dataDir keeps everything in memory (nothing is written).
  explicit PrefsStore(std::filesystem::path dataDir);

  int GetInt(const std::string& key, int fallback = 0) const;
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  void SetInt(const std::string& key, int value);
  void DeleteKey(const std::string& key);
  // From now on holds exactly `values` and saves nothing: a replay starts from the stored values
  // it was recorded with and must not overwrite the player's own progress.
  void KeepInMemory(std::map<std::string, int> values);
  const std::map<std::string, int>& values() const { return values_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  bool TryLoad(const std::filesystem::path& file, std::string& problem);
  void Save() const;
  void KeepBackup() const;
  static std::optional<std::filesystem::path> CopyToTempBeside(const std::filesystem::path& file,
                                                               const std::filesystem::path& target,
                                                               std::string& problem);

  std::filesystem::path file_;
  std::map<std::string, int> values_;
  mutable bool backupFaultReported_ = false;
};

// The current engine's store, as game code reaches it.
class Prefs {
 public:
  static int GetInt(const std::string& key, int fallback = 0);
  static bool HasKey(const std::string& key);
  static void SetInt(const std::string& key, int value);
};

}  // namespace engine
