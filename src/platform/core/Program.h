#pragma once
// The running program's name, as its messages, folders and environment variables spell it. The
// game gives it through its hooks (GameHooks::programName); until then the engine calls itself
// "engine".
#include <string>
#include <string_view>

namespace engine {

const std::string& ProgramName();
void SetProgramName(std::string name);
// The program's environment variable for `what`: NAME_WHAT with the name in capitals.
std::string ProgramEnvVar(std::string_view what);

}  // namespace engine
