// Scripted-input files: parse and replay every event.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/DataError.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<engine::ScriptedInput> script;
  try {
    script = engine::ScriptedInput::FromJson(std::string(reinterpret_cast<const char*>(data), size), "fuzz-input.json");
  } catch (const engine::DataError&) {
    return 0;
  }
  // A recording plays by frame: walk the frames it says it lasted, with their frame times.
  engine::Time::Reset();
  auto& clock = engine::Time::state();
  std::vector<engine::InputEvent> events;
  for (float t = 0.0f; t < 1e4f && script->remaining() > 0; t = t * 2.0f + 1.0f) {
    ++clock.frameCount;
    script->Collect(t, events);
  }
  if (const auto& replay = script->replay()) clock.frameCount = replay->frames;
  script->Collect(1e30f, events);
  if (script->remaining() != 0) __builtin_trap();  // every event is due by then
  return 0;
}
