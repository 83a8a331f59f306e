#pragma once
// CPU particles (splashes, wake bubbles, confetti). Simulated every frame whether or not a window
// draws them, so their state is the same headless; the renderer draws them as camera-facing quads.
#include <cstdint>
#include <glm/glm.hpp>
#include <random>
#include <vector>

#include "platform/core/Component.h"

namespace engine {

struct Particle {
  glm::vec3 position{0};  // world space
  glm::vec3 velocity{0};
  glm::vec4 color{1};
  float size = 1;
  float age = 0;
  float lifetime = 1;
};

class ParticleSystem : public Behaviour {
  ENGINE_COMPONENT(ParticleSystem)
 public:
  // Emission.
  bool playOnAwake = true;
  bool looping = true;
  float duration = 5.0f;  // seconds of emission per play when not looping
  bool emissionEnabled = true;
  float rate = 10.0f;  // particles per second while emitting
  int burst = 0;       // particles emitted at once when playing starts
  int maxParticles = 500;
  // Each particle's start.
  float lifetime = 1.5f;
  glm::vec4 startColor{1.0f};
  float startSize = 0.3f;
  float startSpeed = 3.0f;
  glm::vec3 direction{0, 1, 0};  // local emission axis
  float spread = 25.0f;          // cone half-angle, degrees
  float radius = 0.0f;           // emitter disc radius across the axis
  // Over its life.
  float gravity = 0.0f;    // multiple of the world's gravity
  float endSize = 0.3f;    // size at death as a fraction of the start size
  bool fadeOut = true;     // alpha falls to zero at death
  bool worldSpace = true;  // particles stay behind when the emitter moves

  void Reflect(Reflector& r) override;
  void Awake() override;
  // No particles, and playing afresh when it plays on Awake.
  void OnReuse() override;
  void LateUpdate() override;

  void Play();
  // Stops emitting; with clear, the live particles vanish too.
  void Stop(bool clear = false);
  void Clear() { particles_.clear(); }
  void Emit(int count);
  void SetEmission(bool on) { emissionEnabled = on; }
  void SetStartColor(const glm::vec4& c) { startColor = c; }
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emissionEnabled; }
  // Advances the simulation by dt seconds (LateUpdate does this with the frame time).
  void Simulate(float dt);

  const std::vector<Particle>& particles() const { return particles_; }
  // How a particle looks at its age (size shrinks towards endSize, alpha fades).
  float SizeOf(const Particle& p) const { return p.size * (1.0f + (endSize - 1.0f) * (p.age / p.lifetime)); }
  glm::vec4 ColorOf(const Particle& p) const {
    return fadeOut ? glm::vec4(glm::vec3(p.color), p.color.w * (1.0f - p.age / p.lifetime)) : p.color;
  }
  int particleCount() const { return static_cast<int>(particles_.size()); }

 private:
  glm::vec3 EmitterPosition() const;
  std::vector<Particle> particles_;
  bool playing_ = false;
  float playTime_ = 0.0f;
  float pending_ = 0.0f;  // fractional particles owed by the rate
  glm::vec3 lastEmitter_{0};
  std::mt19937_64 rng_;  // its own generator: effects must not shift the game's random draws
};

}  // namespace engine
