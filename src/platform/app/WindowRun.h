#pragma once
#include <functional>

namespace engine {
class Engine;
struct AppOptions;
// Runs `start` (which loads the first scene) on another thread while the window opens, then the
// game in the window until `done` says so or the window closes; returns the exit code. What
// `start` throws comes out of here, ahead of any window error. Each frame lasts
// frameTime(the clock's measure) of game time (a replay gives back its recorded ones).
int RunWindowed(Engine& engine, const AppOptions& options, const std::function<void()>& start,
                const std::function<bool()>& done, const std::function<float(float)>& frameTime);
}  // namespace engine
