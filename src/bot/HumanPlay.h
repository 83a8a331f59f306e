#pragma once
// The two halves of a person playing, for every skill but the expert's (see PlayerSkill.h):
// what the player has noticed of the course ahead, and what the thumb makes of what the player
// means to do. Their chance comes from a generator of their own, seeded from the run's seed:
// the game's generator draws exactly as it would for the expert, and a recorded run replays
// without the bot.
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "bot/BoatStrategy.h"
#include "bot/PlayerSkill.h"

namespace game {

// Which of the rocks and swimmers in a View the player has noticed. Something is noticed once it
// has been within sight for a reaction time; a rock drawn to be seen late has a shorter sight,
// and an overlooked swimmer is never noticed. Whether a thing is seen late or overlooked is
// drawn once per object (from the seed and its id), so it does not change from frame to frame.
class Attention {
 public:
  Attention(const PlayerSkill& skill, uint64_t seed) : skill_(&skill), seed_(seed) {}
  // Removes from `view` what the player has not noticed by `now`.
  void Filter(float now, BoatStrategy::View& view);
  // Forgets what it noticed (a new race).
  void Reset() { noticedAt_.clear(); }

  // A uniform draw in [0, 1) fixed by the seed, an object's id and what is being decided.
  static float Draw(uint64_t seed, uint64_t id, uint64_t what);

 private:
  // Whether the thing `id` at `ahead` units ahead, seen within `sight`, has been noticed.
  bool Noticed(float now, uint64_t id, float ahead, float sight);

  const PlayerSkill* skill_;
  uint64_t seed_;
  std::unordered_map<uint64_t, float> noticedAt_;
};

// The thumb on the screen: it sees the boat a moment late, corrects it in separate swipes and
// holds each swipe's effect until the next, and no swipe is quite the length meant.
class Thumb {
 public:
  Thumb(const PlayerSkill& skill, uint64_t seed) : skill_(&skill), generator_(seed) {}
  // Notes where the boat is now (call once a frame) and answers where the player sees it: where
  // it was a feedback lag ago.
  float SeenX(float now, float x);
  // Whether the next corrective swipe is due.
  bool Due(float now) const { return now >= nextSwipe_; }
  // The lean one swipe gives when the player means `lean`; schedules the next swipe.
  float Swipe(float now, float lean);
  void Reset();

 private:
  struct Sample {
    float t = 0.0f, x = 0.0f;
  };
  const PlayerSkill* skill_;
  std::mt19937_64 generator_;
  std::vector<Sample> seen_;  // the last moments of the boat's x, oldest first
  float nextSwipe_ = 0.0f;
};

}  // namespace game
