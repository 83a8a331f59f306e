#pragma once
// A rotation tween configured in data: turns its object's local Euler angles from `from` to `to`
// over `duration` seconds with an easing curve. Angles are interpolated per axis, so 0 -> 360
// is a full turn rather than no turn at all. Restart() plays it again from the beginning.
#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/tween/Ease.h"

namespace engine {

class Reflector;

class RotationTween : public Behaviour {
  ENGINE_COMPONENT(RotationTween)

 public:
  void Reflect(Reflector& r) override;
  void Start() override;
  void Update() override;

  // Plays from the first frame of the tween, whether it was running, finished or never started.
  void Restart();
  // Handed out again by a pool: not playing, as a fresh one is until its Start.
  void OnReuse() override {
    playing_ = false;
    elapsed_ = 0.0f;
  }
  // Stops where it is.
  void Pause() { playing_ = false; }
  bool IsPlaying() const { return playing_; }
  float elapsed() const { return elapsed_; }
  // The pose at normalised time t in [0, 1].
  glm::vec3 AnglesAt(float t) const;

  glm::vec3 from{0.0f};  // local Euler angles in degrees at the start
  glm::vec3 to{0.0f};    // local Euler angles in degrees at the end
  float duration = 1.0f;
  Ease ease = Ease::Unset;
  bool playOnStart = false;

 private:
  void Apply(float t);
  bool playing_ = false;
  float elapsed_ = 0.0f;
};

// Registers the tween components for data files. Idempotent.
void RegisterTweenComponents();

}  // namespace engine
