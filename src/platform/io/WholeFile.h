#pragma once
// Writing an output file the program was asked for (a report, a screenshot): all of it, or a
// reason why not.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Writes `bytes` to `file` (created, or emptied first). Returns "" once every byte has reached
// it, else the system's reason ("No space left on device"); a regular file left short is
// removed, so no half-written output passes for a whole one.
std::string WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace engine
