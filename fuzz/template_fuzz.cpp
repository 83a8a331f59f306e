// Template and level files: expand nested templates and overrides, check, then instantiate the
// result into a scene, as loading a template and spawning it does (woken and run for a few frames
// with BOATRACE_FUZZ_FRAMES=1).
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/io/Instantiate.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Engine& eng = fuzzing::SharedEngine();
  nlohmann::json doc;
  try {
    doc = fuzzing::ReadAsFile(data, size, "assets/templates/Fuzz.json");
  } catch (const engine::DataError&) {
    return 0;
  }
  engine::Log::Capture()->clear();
  const std::string file = "assets/templates/Fuzz.json";
  engine::Scene& scene = eng.NewEmptyScene("Fuzz");
  if (!fuzzing::RunFrames()) scene.BeginLoad();  // built, checked, never woken
  try {
    auto expanded = engine::ExpandTemplates(doc, file, "");
    engine::CheckObjectData(expanded, file);
    const engine::Template tmpl("templates/Fuzz", file, std::move(expanded));
    Instantiate(scene, tmpl);
    if (!fuzzing::RunFrames()) return 0;
  } catch (const engine::DataError&) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) eng.RunFrame(1.0f / 60.0f);
  return 0;
}
