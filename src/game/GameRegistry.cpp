/*
 * Ties the game to the engine: one function registers its shapes and components, the other fills
 * the table of hooks the engine calls during a run. The hooks share one RaceRecorder, which isDone
 * feeds and the finish, summary and state hooks read.
 */
#include "game/GameRegistry.h"

#include <memory>

#include "boats/BoatShapes.h"
#include "bot/Bot.h"
#include "effects/SoundManager.h"
#include "game/GameFlags.h"
#include "game/RaceReport.h"
#include "game/Snapshot.h"
#include "race/CourseShapes.h"

namespace game {

void RegisterGameComponents() {
  static bool done = false;
  if (done) return;
  // Set before the work, so even a nested call returns at once.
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
  hooks.flags = GameFlags();
  hooks.flagsThatClash = GameFlagsThatClash;
  hooks.registerComponents = RegisterGameComponents;
  hooks.onStart = [](engine::Engine& engine, const engine::AppOptions& options) {
    // The handler already installed is copied into the new one and runs first, so replacing it
    // loses nothing.
    engine.onSceneLoaded = [previous = engine.onSceneLoaded](engine::Scene& scene) {
      if (previous) previous(scene);
      SoundManager::OnSceneLoaded(scene);
    };
    // A scene loaded before this hook ran never reached the new handler, so it gets the same sound
    // setup here.
    if (engine.scene()) SoundManager::OnSceneLoaded(*engine.scene());
    if (!options.bot) return;
    // ReadBot refuses unknown names; the fall-back to Expert below covers a null result all the
    // same.
    const PlayerSkill* skill = PlayerSkill::Named(RunOptionsIn(options).botSkill);
    engine.input().AddSource(
        std::make_shared<Bot>(RacesToPlay(options), skill ? *skill : PlayerSkill::Expert(), engine.config().seed));
  };
  hooks.isDone = [recorder](engine::Engine& engine, const engine::AppOptions& options) {
    recorder->Observe(engine);
    const int races = RacesToPlay(options);
    // Observe has just run, so a result completed this time already counts. With races at 0 the
    // run never ends here; otherwise RunOver also ends it for modes that finish without a win or
    // loss.
    return races > 0 && (recorder->reported() >= races || recorder->RunOver());
  };
  hooks.onFinish = [recorder](engine::Engine& engine) { recorder->Finish(engine); };
  hooks.runInstead = CheckInsteadOfPlaying;
  hooks.summary = [recorder] { return recorder->Summary(); };
  hooks.stateJson = [recorder] { return GameSnapshot(*recorder).dump(); };
  hooks.reportRounds = RaceRecorder::kReportField;
  return hooks;
}

}  // namespace game
