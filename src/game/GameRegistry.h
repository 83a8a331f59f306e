#pragma once
// Everything the game adds to the engine: component types, callable methods, run hooks.
#include "platform/app/App.h"

namespace game {

// Registers the game's component types and their by-name methods. Idempotent.
void RegisterGameComponents();
engine::GameHooks Hooks();

}  // namespace game
