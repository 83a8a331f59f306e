#include "platform/io/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

fs::path WithSuffix(const fs::path& file, const std::string& suffix) {
  fs::path p = file;
  p += suffix;
  return p;
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

PrefsStore::PrefsStore(fs::path dataDir) {
  if (dataDir.empty()) return;
  file_ = dataDir / "prefs.json";
  const fs::path backup = WithSuffix(file_, ".bak");
  std::error_code ec;
  const bool hasMain = fs::exists(file_, ec);
  std::string problem;
  if (hasMain && TryLoad(file_, problem)) return;
  if (hasMain) {
    // Keep the damaged file for a person to look at, and say so once.
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const fs::path aside = WithSuffix(file_, ".corrupt-" + std::to_string(stamp));
    fs::rename(file_, aside, ec);
    Log::Diagnostic(file_.string() + ": " + problem + "; moved aside as " + aside.filename().string() +
                    (fs::exists(backup) ? ", using the previous saved copy" : ", starting from defaults"));
    values_.clear();
  }
  std::string backupProblem;
  if (fs::exists(backup, ec) && !TryLoad(backup, backupProblem)) values_.clear();
}

bool PrefsStore::TryLoad(const fs::path& file, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = "cannot be read";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  json data;
  try {
    data = json::parse(buffer.str());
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
  const fs::path tmp = WithSuffix(file_, ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log::Diagnostic(tmp.string() + ": cannot be written (" + std::strerror(errno) + "); progress not saved");
    return;
  }
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    Log::Diagnostic(tmp.string() + ": write failed; progress not saved");
    return;
  }
  if (fs::exists(file_, ec)) {
    // The new backup is made beside the old one and renamed over it, so a kill at any moment
    // leaves a complete backup in place (removing the old one first left none for a moment).
    const fs::path backupTmp = WithSuffix(file_, ".bak.tmp");
    fs::remove(backupTmp, ec);
    if (::link(file_.c_str(), backupTmp.c_str()) != 0)
      fs::copy_file(file_, backupTmp, fs::copy_options::overwrite_existing, ec);
    ::rename(backupTmp.c_str(), WithSuffix(file_, ".bak").c_str());
  }
  if (::rename(tmp.c_str(), file_.c_str()) != 0) {
    Log::Diagnostic(file_.string() + ": cannot be replaced (" + std::strerror(errno) + "); progress not saved");
    return;
  }
  SyncDirectory(file_.parent_path());
}

int Prefs::GetInt(const std::string& key, int fallback) { return Engine::Get().prefs().GetInt(key, fallback); }
bool Prefs::HasKey(const std::string& key) { return Engine::Get().prefs().HasKey(key); }
void Prefs::SetInt(const std::string& key, int value) { Engine::Get().prefs().SetInt(key, value); }

}  // namespace engine
