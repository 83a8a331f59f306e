#include "platform/services/EventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/io/DataChanged.h"
#include "platform/io/FileAccess.h"

namespace engine {

EventLog::EventLog(std::filesystem::path file) : file_(std::move(file)) {}

EventLog::~EventLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool EventLog::Open() {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  std::string problem;
  // Read as well as written: the last byte tells whether the last line was finished.
  fd_ = OpenRegularFile(file_, O_RDWR | O_APPEND | O_CREAT, problem);
  if (fd_ < 0) {
    Fail(problem);
    return false;
  }
  struct stat st {};
  char last = '\n';
  if (::fstat(fd_, &st) == 0 && st.st_size > 0 && ::pread(fd_, &last, 1, st.st_size - 1) == 1)
    endCutLine_ = last != '\n';
  return true;
}

void EventLog::Append(const std::string& line) {
  if (file_.empty() || (fd_ < 0 && !Open())) return;
  const std::string text = (endCutLine_ ? "\n" : "") + line + "\n";
  const off_t before = ::lseek(fd_, 0, SEEK_END);
  if (WriteAll(fd_, text)) {
    endCutLine_ = false;
    NotifyDataChanged();
    return;
  }
  const int writeError = errno;
  // Whatever part of the line landed is taken back; when even that fails, the next line ends it.
  if (before < 0 || ::ftruncate(fd_, before) != 0) endCutLine_ = true;
  Fail("cannot be written (" + std::string(std::strerror(writeError)) + ")");
}

void EventLog::Fail(const std::string& problem) {
  if (!failed_) Log::Diagnostic(file_.string() + ": " + problem + "; this run's events are not all recorded");
  failed_ = true;
}

}  // namespace engine
