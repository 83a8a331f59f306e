#include "game/GameRegistry.h"

#include <memory>

#include "boats/BoatShapes.h"
#include "bot/Bot.h"
#include "game/RaceReport.h"
#include "race/CourseShapes.h"
#include "race/LevelChecker.h"

namespace game {

void RegisterGameComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  shapes::RegisterBoatShapes();
  shapes::RegisterCourseShapes();
  RegisterRaceComponents();
  RegisterBoatComponents();
  RegisterMovementComponents();
  RegisterCameraComponents();
  RegisterScreenComponents();
  RegisterEffectComponents();
  RegisterRunnerComponents();
  RegisterAnalyticsComponents();
}

engine::GameHooks Hooks() {
  // One recorder for the whole run: it outlives every scene reload.
  auto recorder = std::make_shared<RaceRecorder>();
  engine::GameHooks hooks;
  hooks.programName = "boatrace";
  hooks.registerComponents = RegisterGameComponents;
  hooks.onStart = [](engine::Engine& engine, const engine::AppOptions& options) {
    if (options.bot) engine.input().AddSource(std::make_shared<Bot>(options.races));
  };
  hooks.isDone = [recorder](engine::Engine& engine, const engine::AppOptions& options) {
    recorder->Observe(engine);
    return options.races > 0 && recorder->decided() >= options.races;
  };
  hooks.onFinish = [recorder](engine::Engine& engine) { recorder->Finish(engine); };
  hooks.checkData = [](const engine::EngineConfig& config, const engine::AppOptions& options) {
    return CheckLevels(config, options.checkItems, !options.assetsDir.empty());
  };
  return hooks;
}

}  // namespace game
