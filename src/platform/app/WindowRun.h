#pragma once
#include <functional>

namespace engine {
class Engine;
struct AppOptions;
// Runs the game in a real window until `done` says so or the window closes; returns the exit code.
int RunWindowed(Engine& engine, const AppOptions& options, const std::function<bool()>& done);
}  // namespace engine
