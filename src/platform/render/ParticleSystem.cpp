/*
 * Spawns, moves and ages particles on the CPU. Each frame LateUpdate runs Simulate, which first
 * moves the live particles and drops the dead, then adds up what the rate owes and hands whole
 * particles to Emit. Play and Stop switch emission; particles already out live on until their
 * lifetime ends, unless Stop is told to clear them. Awake must seed the generator before Play,
 * whose burst already draws from it.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/io/Reflect.h"

namespace engine {

void ParticleSystem::Reflect(Reflector& r) {
  r.Field("playOnAwake", playOnAwake).Field("looping", looping).Field("duration", duration);
  r.Field("emissionEnabled", emissionEnabled).Field("rate", rate).Field("burst", burst);
  r.Field("maxParticles", maxParticles).Field("lifetime", lifetime).Field("startColor", startColor);
  r.Field("startSize", startSize).Field("startSpeed", startSpeed).Field("direction", direction);
  r.Field("spread", spread).Field("radius", radius).Field("gravity", gravity).Field("endSize", endSize);
  r.Field("fadeOut", fadeOut).Field("worldSpace", worldSpace);
  if (!r.loading()) return;
  if (rate < 0) r.Fail(r.PointerOf("rate"), "\"rate\" must not be negative");
  // Written as a negated test so that NaN fails too; SizeOf and ColorOf divide by lifetime.
  if (!(lifetime > 0)) r.Fail(r.PointerOf("lifetime"), "\"lifetime\" must be positive");
  if (maxParticles < 0 || maxParticles > 100000)
    r.Fail(r.PointerOf("maxParticles"), "\"maxParticles\" must be from 0 to 100000");
  if (burst < 0) r.Fail(r.PointerOf("burst"), "\"burst\" must not be negative");
}

void ParticleSystem::Awake() {
  // Seeded from the object's id so two runs of one scene look the same.
  rng_.seed(static_cast<uint32_t>(gameObject()->id() * 2654435761u + 1));
  lastEmitter_ = EmitterPosition();
  if (playOnAwake) Play();
}

void ParticleSystem::OnReuse() {
  Stop(true);
  Awake();
}

void ParticleSystem::LateUpdate() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play() {
  // Calling Play while already playing keeps the clock running but emits the burst again, whatever
  // emissionEnabled says.
  if (!playing_) playTime_ = 0.0f;
  playing_ = true;
  if (burst > 0) Emit(burst);
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  pending_ = 0.0f;
  if (clear) particles_.clear();
}

glm::vec3 ParticleSystem::EmitterPosition() const { return worldSpace ? transform()->position() : glm::vec3(0); }

void ParticleSystem::Emit(int count) {
  // Most frames of a steady rate emit nothing: the emitter's world pose is not worked out then.
  if (count <= 0 || static_cast<int>(particles_.size()) >= maxParticles) return;
  auto unit = [this] { return draws::Fraction(rng_); };
  const glm::vec3 axis = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 1, 0);
  // An almost vertical axis makes the cross product with +y vanish, so the x axis is taken
  // instead.
  const glm::vec3 side =
      std::abs(axis.y) < 0.99f ? glm::normalize(glm::cross(axis, glm::vec3(0, 1, 0))) : glm::vec3(1, 0, 0);
  const glm::vec3 side2 = glm::cross(axis, side);
  const glm::quat rot = worldSpace ? transform()->rotation() : glm::quat(1, 0, 0, 0);
  const glm::vec3 origin = EmitterPosition();
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    // A direction uniformly inside the cone, and a start point on the emitter disc.
    const float cosMax = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    // An evenly drawn cosine spreads directions evenly over the cone's cap. Spread 60 gives cosMax
    // 0.5, and a draw of 0.5 then gives cosT 0.75, about 41 degrees.
    const float cosT = 1.0f - unit() * (1.0f - cosMax);
    const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
    const float phi = unit() * 6.2831853f;
    const glm::vec3 dir = axis * cosT + (side * std::cos(phi) + side2 * std::sin(phi)) * sinT;
    // Without the square root the points would crowd the centre; a draw of 0.25 lands at half the
    // radius.
    const float rr = radius * std::sqrt(unit());
    const float pa = unit() * 6.2831853f;
    const glm::vec3 offset = (side * std::cos(pa) + side2 * std::sin(pa)) * rr;
    Particle p;
    p.position = origin + rot * offset;
    p.velocity = rot * dir * startSpeed;
    p.color = startColor;
    p.size = startSize;
    p.lifetime = lifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  const glm::vec3 g = glm::vec3(0, -9.81f, 0) * gravity;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += g * dt;
    p.position += p.velocity * dt;
  }
  // Keeps age / lifetime below 1 for SizeOf and ColorOf.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!playing_) return;
  playTime_ += dt;
  if (!looping && playTime_ >= duration) {
    playing_ = false;
    return;
  }
  if (!emissionEnabled) {
    pending_ = 0.0f;
    return;
  }
  // The fraction carries over: rate 10 at dt 0.016 owes 0.16 a step, so the seventh step reaches
  // 1.12, emits one and keeps 0.12.
  pending_ += rate * dt;
  const int n = static_cast<int>(pending_);
  pending_ -= static_cast<float>(n);
  Emit(n);
}

}  // namespace engine
