#pragma once
#include <functional>

namespace engine {
class Engine;
struct AppOptions;
// Runs `start` (which loads the first scene) on another thread while the window opens, then the
// game in the window until `done` says so or the window closes; returns the exit code. What
// `start` throws comes out of here, ahead of any window error.
int RunWindowed(Engine& engine, const AppOptions& options, const std::function<void()>& start,
                const std::function<bool()>& done);
}  // namespace engine
