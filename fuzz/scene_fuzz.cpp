// Scene files: parse and build into a fresh scene as a scene load does (with BOATRACE_FUZZ_FRAMES=1
// also wake it and run a few frames).
// A refused file (DataError) is a fine outcome; anything else escaping, or a sanitizer report, is a find.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/io/SceneLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Engine& eng = fuzzing::SharedEngine();
  nlohmann::json doc;
  try {
    doc = fuzzing::ReadAsFile(data, size, "assets/scenes/Fuzz.json");
  } catch (const engine::DataError&) {
    return 0;
  }
  engine::Log::Capture()->clear();
  engine::Scene& scene = eng.NewEmptyScene("Fuzz");
  try {
    const auto created = engine::PopulateScene(scene, doc, "assets/scenes/Fuzz.json");
    if (!fuzzing::RunFrames()) return 0;
    scene.EndLoad(created);
  } catch (const engine::DataError&) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) eng.RunFrame(1.0f / 60.0f);
  return 0;
}
