#pragma once
namespace engine {
// Registers every component type the engine layer provides, for data files. Idempotent.
void RegisterPlatformComponents();
}  // namespace engine
