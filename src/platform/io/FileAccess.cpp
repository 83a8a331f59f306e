#include "platform/io/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string KindProblem(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a regular file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMb = 1024 * 1024;
  return bytes % kMb == 0 ? std::to_string(bytes / kMb) + " MB" : std::to_string(bytes / 1024) + " KB";
}

constexpr int kTempTries = 100;

// `<target name>.tmp-` and six letters or digits drawn at random.
fs::path TempCandidate(const fs::path& target) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string name = target.filename().string() + ".tmp-";
  for (int i = 0; i < 6; ++i) name += kLetters[pick(draw)];
  return target.parent_path() / name;
}

// rename() that fails with EEXIST instead of replacing what is under the new name; with ENOSYS
// where the C library has no such call (the browser build's).
int RenameNoReplace([[maybe_unused]] const fs::path& from, [[maybe_unused]] const fs::path& to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

int OpenRegularFile(const fs::path& file, int flags, std::string& problem) {
  // Non-blocking, or opening a named pipe would wait for a writer (or reader) for ever.
  const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int openError = errno;
    struct stat st {};
    // A pipe opened for writing with no reader fails (ENXIO) before it can be looked at.
    problem = ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)
                  ? KindProblem(st.st_mode)
                  : "cannot be opened (" + std::string(std::strerror(openError)) + ")";
    errno = openError;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = KindProblem(st.st_mode);
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

FileRead ReadRegularFile(const fs::path& file, std::size_t cap) {
  FileRead result;
  const int fd = OpenRegularFile(file, O_RDONLY, result.problem);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    if (result.missing) result.problem = "cannot be read";
    return result;
  }
  struct stat st {};
  ::fstat(fd, &st);
  std::string text;
  bool failed = static_cast<std::uintmax_t>(st.st_size) > cap;
  // One byte past the cap tells a file that grew beyond it since fstat.
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), cap) + 1);
  std::size_t got = 0;
  while (!failed) {
    if (got == text.size()) {
      if (got > cap) break;
      text.resize(std::min(text.size() * 2, cap + 1));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed || got > cap) {
    result.problem = "is larger than the " + SizeText(cap) + " allowed";
    return result;
  }
  text.resize(got);
  result.text = std::move(text);
  return result;
}

TempFile CreateTempBeside(const fs::path& target) {
  TempFile temp;
  for (int i = 0; i < kTempTries; ++i) {
    temp.path = TempCandidate(target);
    // O_EXCL refuses any name already taken, a link included; O_NOFOLLOW says so twice.
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (temp.fd >= 0 || errno != EEXIST) break;
  }
  if (temp.fd < 0) temp.problem = "cannot be created (" + std::string(std::strerror(errno)) + ")";
  return temp;
}

std::optional<fs::path> LinkTempBeside(const fs::path& file, const fs::path& target, std::string& problem) {
  for (int i = 0; i < kTempTries; ++i) {
    fs::path name = TempCandidate(target);
    // link() never follows a link found under the new name: it fails on any name taken.
    if (::link(file.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  problem = std::strerror(errno);
  return std::nullopt;
}

bool IsTempNameOf(const std::string& name, const fs::path& target) {
  const std::string prefix = target.filename().string() + ".tmp-";
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::optional<fs::path> MoveAsideUnique(const fs::path& file, const std::string& suffix, std::string& problem) {
  for (int n = 1; n <= 1000; ++n) {
    fs::path aside = file;
    aside += suffix + (n == 1 ? std::string() : "-" + std::to_string(n));
    if (RenameNoReplace(file, aside) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system that cannot rename without replacing: look first (one game runs per folder).
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
    break;
  }
  problem = std::strerror(errno);
  return std::nullopt;
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace engine
