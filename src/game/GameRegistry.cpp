#include "game/GameRegistry.h"

namespace game {

void RegisterGameComponents() {
  static bool done = false;
  if (done) return;
  done = true;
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
  engine::GameHooks hooks;
  hooks.registerComponents = RegisterGameComponents;
  return hooks;
}

}  // namespace game
