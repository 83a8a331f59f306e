#include "platform/io/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/core/Current.h"
#include "platform/core/Log.h"
#include "platform/io/DataChanged.h"
#include "platform/io/FileAccess.h"

namespace engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

fs::path WithSuffix(const fs::path& file, const std::string& suffix) {
  fs::path p = file;
  p += suffix;
  return p;
}

void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool Exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

// Moves a damaged file aside for a person to look at; the sentence that says where it went.
std::string SetAside(const fs::path& file) {
  const auto stamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string problem;
  if (const auto aside = MoveAsideUnique(file, ".corrupt-" + std::to_string(stamp), problem))
    return "moved aside as " + aside->filename().string();
  return "could not be moved aside (" + problem + ")";
}

// Temp files of saves that were killed before their rename: no other game uses this folder
// while this one runs, so none of them is in use.
void RemoveLeftTemps(const fs::path& file) {
  std::error_code ec;
  const fs::path backup = WithSuffix(file, ".bak");
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (IsTempNameOf(name, file) || IsTempNameOf(name, backup)) fs::remove(entry.path(), ec);
  }
}

}  // namespace

PrefsStore::PrefsStore(fs::path dataDir) {
  if (dataDir.empty()) return;
  file_ = dataDir / "prefs.json";
  RemoveLeftTemps(file_);
  const fs::path backup = WithSuffix(file_, ".bak");
  const bool hasMain = Exists(file_);
  std::string problem;
  if (hasMain && TryLoad(file_, problem)) return;
  std::string backupProblem;
  const bool hasBackup = Exists(backup);
  const bool backupLoaded = hasBackup && TryLoad(backup, backupProblem);
  if (!backupLoaded) values_.clear();
  // Each damaged file is kept, and the one message says what play starts from.
  std::string story;
  if (hasMain) story = file_.string() + ": " + problem + "; " + SetAside(file_);
  if (hasBackup && !backupLoaded) {
    const std::string aside = SetAside(backup);
    story += hasMain ? "; " + backup.filename().string() + " is damaged too (" + backupProblem + "), " + aside + ";"
                     : backup.string() + ": " + backupProblem + "; " + aside + ",";
  } else if (hasMain) {
    story += ",";
  }
  if (!story.empty())
    Log::Diagnostic(story + (backupLoaded ? " using the previous saved copy" : " starting from defaults"));
}

bool PrefsStore::TryLoad(const fs::path& file, std::string& problem) {
  const FileRead read = ReadRegularFile(file, kPrefsFileCap);
  if (!read.text) {
    problem = read.problem;
    return false;
  }
  json data;
  try {
    data = json::parse(*read.text);
  } catch (const json::exception&) {  // syntax, and numbers too large for a double
    problem = "is not valid JSON";
    return false;
  }
  if (!data.is_object()) {
    problem = "does not hold an object of named integers";
    return false;
  }
  std::map<std::string, int> loaded;
  for (auto it = data.begin(); it != data.end(); ++it) {
    const bool isInt = it->is_number_integer();
    const bool inRange = isInt && (it->is_number_unsigned()
                                       ? it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                                       : it->get<int64_t>() >= std::numeric_limits<int>::min() &&
                                             it->get<int64_t>() <= std::numeric_limits<int>::max());
    if (!inRange) {
      problem = "value of \"" + it.key() + "\" is not an integer";
      return false;
    }
    loaded[it.key()] = it->get<int>();
  }
  values_ = std::move(loaded);
  return true;
}

int PrefsStore::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void PrefsStore::SetInt(const std::string& key, int value) {
  values_[key] = value;
  Save();
}

void PrefsStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) Save();
}

void PrefsStore::KeepInMemory(std::map<std::string, int> values) {
  file_.clear();
  values_ = std::move(values);
}

// temp file, fsync, keep the last good file as .bak, rename into place, fsync the folder.
void PrefsStore::Save() const {
  if (file_.empty()) return;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  json data = json::object();
  for (const auto& [k, v] : values_) data[k] = v;
  const std::string text = data.dump() + "\n";
  const TempFile tmp = CreateTempBeside(file_);
  if (tmp.fd < 0) {
    Log::Diagnostic(tmp.path.string() + ": " + tmp.problem + "; progress not saved");
    return;
  }
  const bool ok = WriteAll(tmp.fd, text) && ::fsync(tmp.fd) == 0;
  const int writeError = errno;
  ::close(tmp.fd);
  if (!ok) {
    ::unlink(tmp.path.c_str());
    Log::Diagnostic(tmp.path.string() + ": write failed (" + std::strerror(writeError) + "); progress not saved");
    return;
  }
  if (Exists(file_)) KeepBackup();
  if (::rename(tmp.path.c_str(), file_.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(tmp.path.c_str());
    Log::Diagnostic(file_.string() + ": cannot be replaced (" + std::strerror(renameError) + "); progress not saved");
    return;
  }
  SyncDirectory(file_.parent_path());
  NotifyDataChanged();
}

// The new backup is made beside the old one and renamed over it, so a kill at any moment
// leaves a complete backup in place (removing the old one first left none for a moment).
void PrefsStore::KeepBackup() const {
  const fs::path backup = WithSuffix(file_, ".bak");
  std::string problem;
  std::optional<fs::path> tmp = LinkTempBeside(file_, backup, problem);
  if (!tmp) tmp = CopyToTempBeside(file_, backup, problem);  // a folder that holds no hard links
  if (tmp && ::rename(tmp->c_str(), backup.c_str()) != 0) {
    problem = std::strerror(errno);
    ::unlink(tmp->c_str());
    tmp.reset();
  }
  if (tmp || backupFaultReported_) return;
  // Said once: every later save would fail the same way.
  backupFaultReported_ = true;
  Log::Diagnostic(backup.string() + ": cannot be replaced (" + problem +
                  "); progress is saved, but without a backup copy");
}

std::optional<fs::path> PrefsStore::CopyToTempBeside(const fs::path& file, const fs::path& target,
                                                     std::string& problem) {
  const FileRead read = ReadRegularFile(file, kPrefsFileCap);
  if (!read.text) {
    problem = file.filename().string() + " " + read.problem;
    return std::nullopt;
  }
  const TempFile tmp = CreateTempBeside(target);
  if (tmp.fd < 0) {
    problem = tmp.problem;
    return std::nullopt;
  }
  const bool ok = WriteAll(tmp.fd, *read.text) && ::fsync(tmp.fd) == 0;
  problem = std::strerror(errno);
  ::close(tmp.fd);
  if (ok) return tmp.path;
  ::unlink(tmp.path.c_str());
  return std::nullopt;
}

int Prefs::GetInt(const std::string& key, int fallback) { return Current<PrefsStore>::Require().GetInt(key, fallback); }
bool Prefs::HasKey(const std::string& key) { return Current<PrefsStore>::Require().HasKey(key); }
void Prefs::SetInt(const std::string& key, int value) { Current<PrefsStore>::Require().SetInt(key, value); }

}  // namespace engine
