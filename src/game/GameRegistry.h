#pragma once
// Everything the game adds to the engine: component types, callable methods, run hooks.
#include "platform/app/App.h"

namespace game {

// Each subsystem folder registers its own types and by-name methods.
void RegisterRaceComponents();  // src/race/Register.cpp
void RegisterBoatComponents();  // src/boats/Register.cpp
void RegisterMovementComponents();  // src/movement/Register.cpp
void RegisterCameraComponents();  // src/camera/Register.cpp
void RegisterScreenComponents();  // src/ui/Register.cpp
void RegisterEffectComponents();  // src/effects/Register.cpp
void RegisterRunnerComponents();  // src/runner/Register.cpp
void RegisterAnalyticsComponents();  // src/analytics/Register.cpp

// Registers the game's component types and their by-name methods. Idempotent.
void RegisterGameComponents();
engine::GameHooks Hooks();

}  // namespace game
