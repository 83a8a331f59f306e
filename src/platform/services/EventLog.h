#pragma once
// A JSON-lines file the game appends to (analytics.jsonl, attribution.jsonl). Every line goes out
// in one write; a line the system takes only part of (a full disk) is taken back, and a log that
// ends in a cut line (a kill mid-write) has it ended first, so no two events ever share a line.
// A log that cannot be written is said once per run, not once per event.
#include <filesystem>
#include <string>

namespace engine {

class EventLog {
 public:
  // An empty path keeps nothing.
  explicit EventLog(std::filesystem::path file);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // `line` without its newline.
  void Append(const std::string& line);
  const std::filesystem::path& file() const { return file_; }
  // Whether a line of this run could not be written.
  bool failed() const { return failed_; }

 private:
  bool Open();
  void Fail(const std::string& problem);

  std::filesystem::path file_;
  int fd_ = -1;
  bool endCutLine_ = false;  // the file ends in a line cut short
  bool failed_ = false;
};

}  // namespace engine
