#pragma once
// Game time, read through static accessors like an engine's Time class.
#include <cstdint>

namespace engine {

class Time {
 public:
  static float time() { return state().time; }
  static float deltaTime() { return state().inFixedStep ? state().fixedDeltaTime : state().deltaTime; }
  static float unscaledDeltaTime() { return state().deltaTime; }
  static float fixedDeltaTime() { return state().fixedDeltaTime; }
  static float fixedTime() { return state().fixedTime; }
  static int64_t frameCount() { return state().frameCount; }
  static bool inFixedStep() { return state().inFixedStep; }
  static int targetFrameRate() { return state().targetFrameRate; }
  static void SetTargetFrameRate(int fps) { state().targetFrameRate = fps; }
  // Whether game time `now` has reached `due`. Time sums 1/60 s a frame in floats and falls a hair
  // short of whole seconds (60 frames read 0.99999994), so every timed thing of the engine (waits,
  // delayed calls and destructions, scripted input) comes due with the same small allowance.
  static bool Reached(float now, float due) { return now + 1e-5f >= due; }

  struct State {
    float time = 0.0f;
    float deltaTime = 1.0f / 60.0f;
    float fixedDeltaTime = 0.02f;
    float fixedTime = 0.0f;
    float fixedAccumulator = 0.0f;
    int64_t frameCount = 0;
    bool inFixedStep = false;
    int targetFrameRate = -1;
  };
  static State& state();
  static void Reset() { state() = State{}; }
};

}  // namespace engine
