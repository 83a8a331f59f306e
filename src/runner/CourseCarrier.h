#pragma once
// Carries its object along a course of waypoints at a steady speed while the race is on, facing
// the way it travels, so whatever rides on it (a spline drag rider) moves forward with it.
#include <vector>

#include "game/Common.h"

namespace game {

class CourseCarrier : public Behaviour {
  ENGINE_COMPONENT(CourseCarrier)
 public:
  // World points visited in order, starting from wherever the carrier stands.
  std::vector<Ref<Transform>> waypoints;
  float speed = 8.0f;  // world units per second

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Update() override;

  // True once the carrier stands on the last waypoint.
  bool reachedEnd() const { return next_ >= waypoints.size(); }
  size_t nextWaypoint() const { return next_; }

 private:
  // Moves up to `distance` toward the next waypoint; returns what is left of it.
  float Advance(float distance);

  size_t next_ = 0;
};

}  // namespace game
