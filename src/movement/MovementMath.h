#pragma once
// Small vector helpers the movement behaviours share.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <string>

#include "race/GameManager.h"

namespace game {

// The race's state; a scene without a race manager has no race running.
inline GameStat CurrentGameStat() {
  const GameManager* gm = GameManager::Instance();
  return gm ? gm->currentGameState : GameStat::START;
}

// The component of v along the unit axis `up`.
inline glm::vec3 VerticalPart(const glm::vec3& v, const glm::vec3& up) { return up * glm::dot(v, up); }

// Unsigned angle in degrees; 0 when either vector is (nearly) zero. Worked in double so a slope
// of exactly the limit does not read as a hair steeper.
inline float AngleBetween(const glm::vec3& a, const glm::vec3& b) {
  const glm::dvec3 da(a), db(b);
  const double lengths = std::sqrt(glm::dot(da, da) * glm::dot(db, db));
  if (lengths < 1e-15) return 0.0f;
  const double c = std::clamp(glm::dot(da, db) / lengths, -1.0, 1.0);
  return static_cast<float>(std::acos(c) * 180.0 / 3.14159265358979323846);
}

// v shortened by `amount`, keeping its direction and never passing zero length.
inline glm::vec3 ShortenBy(const glm::vec3& v, float amount) {
  const float len = glm::length(v);
  if (len <= 0.0f) return v;
  const float left = std::max(0.0f, len - amount);
  return v * (left / len);
}

// v limited to length `maxLength` (>= 0).
inline glm::vec3 ClampLength(const glm::vec3& v, float maxLength) {
  const float len = glm::length(v);
  if (len <= maxLength || len <= 0.0f) return v;
  return v * (maxLength / len);
}

// v without its component along `normal`; a zero normal leaves v as it is.
inline glm::vec3 ProjectOnPlane(const glm::vec3& v, const glm::vec3& normal) {
  const float n2 = glm::dot(normal, normal);
  if (n2 < 1e-12f) return v;
  return v - normal * (glm::dot(v, normal) / n2);
}

// "(x, y, z)" with two decimals, as vectors appear in the log.
inline std::string VectorText(const glm::vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace game
