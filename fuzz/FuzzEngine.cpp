/*
 * Gives fuzz targets one lazily built engine, plus temporary folders that live as long as the
 * process. MakeTempDir records each folder it makes and RemoveFolders deletes them at exit;
 * DataDir, ReadAsFile and SharedEngine build on it, each keeping its result in a function-local
 * static so later inputs reuse it.
 */
#include "FuzzEngine.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "game/GameRegistry.h"
#include "platform/app/PlatformComponents.h"
#include "platform/core/Log.h"
#include "platform/io/Resources.h"

namespace fuzzing {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path>& Folders() {
  static std::vector<fs::path> folders;
  return folders;
}

void RemoveFolders() {
  std::error_code ec;
  for (const auto& f : Folders()) fs::remove_all(f, ec);
}

}  // namespace

fs::path MakeTempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("boatrace-fuzz-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) std::abort();
  // Folders() is constructed before the handler is registered, so at exit RemoveFolders runs while
  // the list still exists.
  if (Folders().empty()) std::atexit(RemoveFolders);
  Folders().push_back(pattern);
  return pattern;
}

bool RunFrames() {
  static const bool on = [] {
    const char* env = std::getenv("BOATRACE_FUZZ_FRAMES");
    return env && std::string(env) == "1";
  }();
  return on;
}

const fs::path& DataDir() {
  static const fs::path dir = MakeTempDir("data");
  return dir;
}

nlohmann::json ReadAsFile(const uint8_t* data, size_t size, const std::string& displayName) {
  static const fs::path file = MakeTempDir("file") / "input.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The inner block has closed the stream by now, so the bytes are flushed before they are read.
  return engine::ReadJsonFile(file, displayName);
}

engine::Engine& SharedEngine() {
  static std::unique_ptr<engine::Engine> shared = [] {
    engine::RegisterPlatformComponents();
    game::RegisterGameComponents();
    // Diagnostics about refused inputs would flood the fuzzer's output; collect and drop them.
    static std::vector<engine::Log::Entry> sink;
    engine::Log::SetCapture(&sink);
    engine::EngineConfig config;
    config.assetsDir = BOATRACE_FUZZ_ASSETS;
    config.dataDir = DataDir();
    return std::make_unique<engine::Engine>(config);
  }();
  return *shared;
}

}  // namespace fuzzing
