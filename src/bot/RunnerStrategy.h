#pragma once
// How the autopilot plays the gate runner: head for the panel of the next open gate that leaves
// the larger count (a pickup ahead when no gate is near), and drag by exactly what moves the
// runner's accumulated drag target there.
#include <optional>

#include "game/Common.h"

namespace game {

class PlayerController;

struct RunnerStrategy {
  // World units ahead the bot plans for.
  static constexpr float kLookAhead = 30.0f;
  // Largest drag one frame carries, in reference pixels (a quick but human swipe).
  static constexpr float kMaxDragPerFrame = 40.0f;

  // The x to run at; none when there is nothing worth steering for ahead.
  static std::optional<float> DesiredX(const PlayerController& runner);
  // Reference-pixel drag that takes the runner's drag target toward `x` this frame; 0 when it is
  // already there (the runner keeps its place when the finger is lifted).
  static float DragToward(const PlayerController& runner, float x);
};

}  // namespace game
