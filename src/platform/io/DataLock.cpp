#include "platform/io/DataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Program.h"
#include "platform/io/FileAccess.h"

namespace engine {

namespace {

constexpr std::size_t kLockFileCap = 64;

// The pid the holder wrote into the lock file. It writes it just after taking the lock, so a
// start at that very moment waits a little for it.
std::string HolderPid(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const FileRead read = ReadRegularFile(file, kLockFileCap);
    if (read.text && !read.text->empty() && read.text->back() == '\n')
      return read.text->substr(0, read.text->size() - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "unknown";
}

}  // namespace

std::optional<DataLock> DataLock::Take(const std::filesystem::path& dataDir, std::string& problem) {
  const std::filesystem::path file = dataDir / (ProgramName() + ".lock");
  std::string why;
  // O_NOFOLLOW: the pid written below never goes through a link to somewhere else.
  const int fd = OpenRegularFile(file, O_RDWR | O_CREAT | O_NOFOLLOW, why);
  if (fd < 0) {
    problem = "cannot be locked: " + file.filename().string() + " " + why;
    return std::nullopt;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    ::close(fd);
    problem = lockError == EWOULDBLOCK ? "is in use by another " + ProgramName() + " (pid " + HolderPid(file) + ")"
                                       : "cannot be locked (" + std::string(std::strerror(lockError)) + ")";
    return std::nullopt;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    problem = "cannot be locked: " + file.filename().string() + " cannot be written (" + std::strerror(errno) + ")";
    ::close(fd);
    return std::nullopt;
  }
  return DataLock(fd);
}

DataLock::~DataLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
