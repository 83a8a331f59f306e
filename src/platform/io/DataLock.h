#pragma once
// One running game per data folder: an advisory lock on <data-dir>/<program name>.lock, held for the
// whole run. Two games on one folder would each save over the other's progress. The lock goes
// with the process, however it ends, so a game that was killed never blocks the next start.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

class DataLock {
 public:
  // Takes the folder's lock, or nothing with `problem` worded to follow the folder's name
  // ("is in use by another <program name> (pid N)").
  static std::optional<DataLock> Take(const std::filesystem::path& dataDir, std::string& problem);
  DataLock(DataLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DataLock& operator=(DataLock&&) = delete;
  DataLock(const DataLock&) = delete;
  ~DataLock();

 private:
  explicit DataLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace engine
