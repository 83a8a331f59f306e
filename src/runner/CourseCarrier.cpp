/*
 * Turns each playing frame's time into a distance and spends it along the waypoints. Advance
 * returns the unspent part, and Update loops until nothing is left or the course ends. Because
 * next_ never goes back, the end sound plays once.
 */
#include "runner/CourseCarrier.h"

#include "effects/SoundManager.h"
#include "race/GameManager.h"

namespace game {

void CourseCarrier::Reflect(Reflector& r) { r.Table("waypoints", waypoints, 1).Field("speed", speed); }

void CourseCarrier::Validate(Validator& v) const {
  v.Require(speed > 0.0f, "speed", "the carrier needs a positive speed to get anywhere");
  for (const auto& point : waypoints)
    v.Require(static_cast<bool>(point), "waypoints", "every waypoint must name an object");
}

void CourseCarrier::Update() {
  const GameManager* gm = GameManager::Instance();
  if (!gm || gm->currentGameState != GameStat::PLAYING) return;
  if (reachedEnd()) return;
  float distance = speed * Time::deltaTime();
  // A fast carrier may pass several close waypoints in one frame.
  while (distance > 0.0f && !reachedEnd()) distance = Advance(distance);
  if (reachedEnd()) SoundManager::Play("runner_end");
}

float CourseCarrier::Advance(float distance) {
  Transform* goal = waypoints[next_].get();
  if (!goal) {
    ++next_;
    return distance;
  }
  const glm::vec3 here = transform()->position();
  const glm::vec3 to = goal->position() - here;
  const float gap = glm::length(to);
  const glm::vec3 flat(to.x, 0.0f, to.z);
  // With almost no horizontal travel there is no heading to face, so the old rotation stays.
  if (glm::dot(flat, flat) > 1e-8f) transform()->SetRotation(LookRotation(flat));
  // Also catches a gap of 0, which the division below could not take.
  if (gap <= distance) {
    transform()->SetPosition(goal->position());
    ++next_;
    return distance - gap;
  }
  transform()->SetPosition(here + to * (distance / gap));
  return 0.0f;
}

}  // namespace game
