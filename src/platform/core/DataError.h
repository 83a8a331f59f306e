#pragma once
// A refused data file: names the file and the JSON pointer of the offending value.
#include <stdexcept>
#include <string>

#include "platform/core/Log.h"

namespace engine {

class DataError : public std::runtime_error {
 public:
  DataError(std::string file, std::string pointer, const std::string& message)
      : std::runtime_error(Format(file, pointer, message)), file_(std::move(file)), pointer_(std::move(pointer)) {}
  const std::string& file() const { return file_; }
  const std::string& pointer() const { return pointer_; }

 private:
  // Written out, not cut short at a NUL: what() is a C string, and a path or key read from a
  // file may hold any byte.
  static std::string Format(const std::string& file, const std::string& pointer, const std::string& message) {
    return Printable(file + (pointer.empty() ? std::string() : " at " + pointer) + ": " + message);
  }
  std::string file_;
  std::string pointer_;
};

}  // namespace engine
