#include "bot/HumanPlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Random.h"

namespace game {

namespace {

// What a per-object draw decides (mixed into the draw so the two are independent).
constexpr uint64_t kSeenLate = 1;
constexpr uint64_t kOverlooked = 2;
// A swipe is never less than this share of what was meant, nor more than this many times it:
// the tails of the error's draw would otherwise swipe backwards or across the whole screen.
constexpr float kLeastSwipe = 0.2f;
constexpr float kMostSwipe = 2.0f;
// Each gap between swipes is the skill's interval, give or take a quarter.
constexpr float kSwipeJitter = 0.25f;

uint64_t Mix(uint64_t z) {  // splitmix64's finaliser
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the entries of `items` (and the matching `ids`) for which keep(id, item) holds.
template <class Keep>
void KeepWhere(std::vector<glm::vec3>& items, std::vector<uint64_t>& ids, Keep keep) {
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep(ids[i], items[i])) continue;
    items[kept] = items[i];
    ids[kept] = ids[i];
    ++kept;
  }
  items.resize(kept);
  ids.resize(kept);
}

}  // namespace

// ---- Attention ----------------------------------------------------------------------------------

float Attention::Draw(uint64_t seed, uint64_t id, uint64_t what) {
  const uint64_t bits = Mix(Mix(seed ^ 0x9e3779b97f4a7c15ull) ^ Mix(id * 0x2545f4914f6cdd1dull + what));
  return static_cast<float>(static_cast<double>(bits >> 11) * 0x1.0p-53);
}

bool Attention::Noticed(float now, uint64_t id, float ahead, float sight) {
  auto it = noticedAt_.find(id);
  if (it == noticedAt_.end()) {
    if (ahead > sight) return false;
    it = noticedAt_.emplace(id, now).first;
  }
  return now - it->second >= skill_->reactionSeconds;
}

void Attention::Filter(float now, BoatStrategy::View& view) {
  const float speed = std::max(1.0f, view.forwardSpeed);
  const float sight =
      skill_->lookAheadSeconds > 0.0f ? skill_->lookAheadSeconds * speed : std::numeric_limits<float>::max();
  const float lateSight = std::min(sight, skill_->lateRockSeconds * speed);
  const float boatZ = view.boat.z;
  KeepWhere(view.rocks, view.rockIds, [&](uint64_t id, const glm::vec3& rock) {
    const bool late = Draw(seed_, id, kSeenLate) < skill_->lateRockChance;
    return Noticed(now, id, rock.z - boatZ, late ? lateSight : sight);
  });
  KeepWhere(view.pickups, view.pickupIds, [&](uint64_t id, const glm::vec3& swimmer) {
    if (Draw(seed_, id, kOverlooked) < skill_->missSwimmerChance) return false;
    return Noticed(now, id, swimmer.z - boatZ, sight);
  });
}

// ---- Thumb --------------------------------------------------------------------------------------

float Thumb::SeenX(float now, float x) {
  seen_.push_back({now, x});
  const float at = now - skill_->feedbackSeconds;
  // Keep one sample at or before the moment looked back to, and everything after it.
  size_t first = 0;
  while (first + 1 < seen_.size() && seen_[first + 1].t <= at) ++first;
  seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(first));
  if (seen_.size() == 1 || seen_.front().t >= at) return seen_.front().x;
  const Sample a = seen_[0], b = seen_[1];
  const float t = b.t > a.t ? (at - a.t) / (b.t - a.t) : 1.0f;
  return a.x + std::clamp(t, 0.0f, 1.0f) * (b.x - a.x);
}

float Thumb::Swipe(float now, float lean) {
  const float error = engine::draws::NearNormal(generator_);
  const float length = std::clamp(1.0f + skill_->swipeNoise * error, kLeastSwipe, kMostSwipe);
  nextSwipe_ =
      now + skill_->swipeSeconds * engine::draws::FloatIn(generator_, 1.0f - kSwipeJitter, 1.0f + kSwipeJitter);
  return lean * length;
}

void Thumb::Reset() {
  seen_.clear();
  nextSwipe_ = 0.0f;
}

}  // namespace game
