// Preference files: whatever prefs.json (or its backup) holds, the store opens, and a value it is
// then given survives a reopen.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzEngine.h"
#include "platform/core/Log.h"
#include "platform/io/Prefs.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void OpenWriteReopen(const fs::path& dir) {
  int next = 0;
  {
    engine::PrefsStore store(dir);
    const int level = store.GetInt("CurrentLevelIndex", 1);
    for (const auto& [key, value] : store.values()) (void)store.GetInt(key);
    next = level == INT32_MAX ? 0 : level + 1;
    store.SetInt("CurrentLevelIndex", next);
  }
  engine::PrefsStore reopened(dir);
  if (reopened.GetInt("CurrentLevelIndex", -1) != next) __builtin_trap();  // the write was lost
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<engine::Log::Entry> sink;
  engine::Log::SetCapture(&sink);
  sink.clear();
  static const fs::path dir = fuzzing::MakeTempDir("prefs");
  std::error_code ec;
  // The bytes as the main file (with no backup), then as the backup behind a missing main file.
  for (const char* name : {"prefs.json", "prefs.json.bak"}) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ec);
    WriteFile(dir / name, data, size);
    OpenWriteReopen(dir);
  }
  return 0;
}
