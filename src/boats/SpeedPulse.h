#pragma once
// A short change of a walker's speed: scale it at once, then ease it back over 1.5 s.
namespace game {

class CharacterWalkerController;

constexpr float kSpeedPulseSeconds = 1.5f;

// movementSpeed becomes v * factor now and is tweened back to v (the value before the pulse).
void SpeedPulse(CharacterWalkerController& walker, float factor);

}  // namespace game
