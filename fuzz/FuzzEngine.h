#pragma once
// A process-wide headless engine for the fuzz targets: the game's components registered, the
// real assets folder, a private temporary data folder, and the log kept off the terminal.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/runtime/Engine.h"

namespace fuzzing {

// The engine every input runs against (created on first use, kept for the whole run).
engine::Engine& SharedEngine();
// The engine's data folder (a fresh temporary folder for this process).
const std::filesystem::path& DataDir();
// Whether built objects are also woken and run for a few frames (BOATRACE_FUZZ_FRAMES=1). Off by
// default: that reaches the game's behaviours, whose own faults would drown the loader's.
bool RunFrames();
// Reads the bytes the way a data file is read (written to a file, then through ReadJsonFile), so a
// fault in reading or parsing is found too; throws DataError naming `displayName`.
nlohmann::json ReadAsFile(const uint8_t* data, size_t size, const std::string& displayName);
// A fresh temporary folder, removed when the process exits.
std::filesystem::path MakeTempDir(const std::string& tag);

}  // namespace fuzzing
