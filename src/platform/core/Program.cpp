/*
 * Keeps one name for the whole process, which ProgramEnvVar reads afresh on each call.
 */
#include "platform/core/Program.h"

#include <cctype>

namespace engine {

namespace {
std::string& Name() {
  static std::string name = "engine";
  return name;
}
}  // namespace

const std::string& ProgramName() { return Name(); }

void SetProgramName(std::string name) {
  if (!name.empty()) Name() = std::move(name);
}

std::string ProgramEnvVar(std::string_view what) {
  std::string var;
  // toupper is undefined for negative values other than EOF, hence the unsigned char.
  for (char c : Name()) var += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return var + "_" + std::string(what);
}

}  // namespace engine
