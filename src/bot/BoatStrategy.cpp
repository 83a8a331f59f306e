#include "bot/BoatStrategy.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "boats/PlayerControl.h"
#include "movement/WalkerController.h"
#include "platform/physics/Physics.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"

namespace game {

namespace {

constexpr float kHitCost = 1000.0f;     // per slice spent touching a rock
constexpr float kComfortCost = 4.0f;    // per slice spent close by a rock, at the closest
constexpr float kPickupReward = 80.0f;  // a passenger swept up (less for those far ahead)
constexpr float kStepCost = 0.4f;       // per unit moved sideways
constexpr float kCompanyReward = 5.0f;  // per slice spent level with a rival
// A passenger a rival gets to first is worth this share (rivals do not always fetch).
constexpr float kContestedShare = 0.5f;
// Rivals change lanes too: their course is guessed only this far ahead.
constexpr float kRivalForesight = 1.2f;  // seconds
constexpr float kHullLength = 3.2f;
constexpr float kHullWidth = 1.6f;
constexpr float kStickCost = 0.15f;  // per slice and unit away from the last plan
constexpr float kEdgeCost = 0.5f;    // per slice and unit beyond the comfortable width
constexpr float kComfortableWidth = 3.8f;
// A rock or a passenger is met only by a boat at its height (not by one flying over it).
constexpr float kRockReachY = 1.5f;
constexpr float kPickupReachY = 1.2f;
// Ground this far below the boat is a drop: the boat leaves it and flies.
constexpr float kDropHeight = 1.0f;
// The sideways speed the plan counts on, as a share of the boat's pace: the rest is slack to
// catch up with the plan.
constexpr float kPlannedSideShare = 0.7f;
// The course under the slices is looked for from this far above the boat (it only descends).
constexpr float kAbove = 6.0f;
constexpr float kRayLength = 500.0f;

constexpr size_t kPoints = static_cast<size_t>(BoatStrategy::kSlices + 1);  // slice 0 is the boat

// Whether a rival gets to the passenger at p before the boat, and can steer onto it by then.
bool Contested(const BoatStrategy::View& view, const glm::vec3& p) {
  const float mine = (p.z - view.boat.z) / std::max(1.0f, view.forwardSpeed);
  for (const auto& rival : view.rivals) {
    if (rival.at.z > p.z) continue;
    const float theirs = (p.z - rival.at.z) / std::max(1.0f, rival.forwardSpeed);
    if (theirs < mine && std::abs(p.x - rival.at.x) < BoatStrategy::kPickupReachX + rival.sideSpeed * theirs)
      return true;
  }
  return false;
}

}  // namespace

// ---- Lookout ------------------------------------------------------------------------------------

void BoatStrategy::Lookout::Reset() {
  surface_.fill(Sample{});
  rocks_.clear();
  pickups_.clear();
  scene_ = nullptr;
  anchor_ = nullptr;
  seenId_ = 0;
}

void BoatStrategy::Lookout::Sense(const PlayerControl& player, View& view) const {
  view.boat = player.transform()->position();
  view.halfWidth = std::max(0.5f, player.XClamp - 0.5f);
  const BasicWalkerController& walker = *player.CW;
  const float pace = std::max(1.0f, walker.movementSpeed);
  view.grounded = walker.IsGrounded();
  view.verticalSpeed = walker.GetMomentum().y;
  view.forwardSpeed = std::max(walker.GetVelocity().z, player.ForwardSpeed * pace);
  view.sideSpeed = kPlannedSideShare * pace;
  view.airShare = walker.airControl;
  view.gravity = walker.gravity;
  const GameManager* gm = GameManager::Instance();
  view.room = gm && static_cast<int>(player.CreatedHumans.size()) < gm->FullBoatAmount;
}

namespace {
// What a thing is known by across builds and scenes: its name and where it was placed, not its
// id, which shifts whenever the scene gains or loses an object elsewhere (a menu row), so the
// person's per-thing draws (overlooked, seen late) stay with the same swimmer and rock.
uint64_t SightingKey(const GameObject& obj) {
  uint64_t key = std::hash<std::string>{}(obj.name());
  const glm::vec3 at = obj.transform()->position();
  for (const float v : {at.x, at.y, at.z})
    key = key * 0x100000001b3ull ^ static_cast<uint64_t>(std::llround(static_cast<double>(v) * 10.0));
  return key;
}
}  // namespace

// Notes the rocks and passengers among objects created since the last look. Objects are kept in
// the scene in the order they were made, with rising ids, so the new ones are at the end.
void BoatStrategy::Lookout::CatchUp(const Scene& scene) {
  const auto& objects = scene.objects();
  if (&scene != scene_ || !anchor_) {
    Reset();
    if (objects.empty()) return;
    scene_ = &scene;
    anchor_ = objects.front().get();
  }
  size_t first = objects.size();
  while (first > 0 && objects[first - 1]->id() > seenId_) --first;
  for (size_t i = first; i < objects.size(); ++i) {
    GameObject* obj = objects[i].get();
    if (obj->CompareTag(TagHandler::RockTag))
      rocks_.push_back({Ref<GameObject>(obj), SightingKey(*obj)});
    else if (obj->CompareTag(TagHandler::PickItemTag))
      pickups_.push_back({Ref<GameObject>(obj), SightingKey(*obj)});
  }
  if (!objects.empty()) seenId_ = std::max(seenId_, objects.back()->id());
  // Taken passengers are gone for good.
  std::erase_if(pickups_, [](const Sighted& p) { return !p.object; });
  std::erase_if(rocks_, [](const Sighted& r) { return !r.object; });
}

// Height of the course at z, measured once per stretch (from above the boat where it was then).
float BoatStrategy::Lookout::SurfaceAt(const glm::vec3& boat, float z, uint32_t layers) {
  const int64_t cell = static_cast<int64_t>(std::lround(z / kSurfaceStep));
  Sample& s = surface_[static_cast<size_t>(cell) % kRing];
  if (s.known && s.cell == cell) return s.height;
  const glm::vec3 from(boat.x, boat.y + kAbove, static_cast<float>(cell) * kSurfaceStep);
  RaycastHit hit;
  const bool found = Physics::Raycast(from, glm::vec3(0.0f, -1.0f, 0.0f), kRayLength, layers, hit);
  // Nothing below: the boat would keep falling, as far as the plan can tell.
  s = Sample{cell, found ? hit.point.y : boat.y - kRayLength, true};
  return s.height;
}

void BoatStrategy::Lookout::Survey(const PlayerControl& player, View& view) {
  view.rocks.clear();
  view.pickups.clear();
  view.rockIds.clear();
  view.pickupIds.clear();
  view.rivals.clear();
  view.surface.clear();
  if (const Scene* scene = Engine::Get().scene()) CatchUp(*scene);

  const float horizon = kSlices * kSliceLength + kRockReachZ;
  const auto near = [&](GameObject& obj, glm::vec3& p) {
    if (obj.IsDestroying() || !obj.activeInHierarchy()) return false;
    p = obj.transform()->position();
    const float dz = p.z - view.boat.z;
    return dz > -kRockReachZ && dz <= horizon;
  };
  glm::vec3 p;
  for (const Sighted& rock : rocks_)
    if (near(*rock.object, p)) {
      view.rocks.push_back(p);
      view.rockIds.push_back(rock.key);
    }
  for (const Sighted& pickup : pickups_)
    if (near(*pickup.object, p) && p.z - view.boat.z > 0.0f) {
      view.pickups.push_back(p);
      view.pickupIds.push_back(pickup.key);
    }

  if (const GameManager* gm = GameManager::Instance())
    for (const auto& other : gm->allPlayers) {
      if (!other || other.get() == player.gameObject()) continue;
      const auto* pc = other->GetComponent<PlayerControl>();
      if (!pc || !pc->CW) continue;
      View::Rival rival;
      rival.at = other->transform()->position();
      rival.forwardSpeed = std::max(1.0f, pc->CW->GetVelocity().z);
      rival.sideSpeed = 0.5f * std::max(1.0f, pc->CW->movementSpeed);
      view.rivals.push_back(rival);
    }

  const uint32_t surfaces = (1u << Physics::NameToLayer(kGroundLayer)) | (1u << Physics::NameToLayer(kMidLandLayer));
  for (int k = 1; k <= kSlices; ++k)
    view.surface.push_back(SurfaceAt(view.boat, view.boat.z + static_cast<float>(k) * kSliceLength, surfaces));
}

// ---- Planner ------------------------------------------------------------------------------------

// The boat's height over the slices ahead and whether it is airborne there: it follows the
// surface, and falls under gravity from the edge of a drop until it meets the surface again.
void BoatStrategy::Planner::Fly(const View& view) {
  height_.assign(kPoints, view.boat.y);
  air_.assign(kPoints, view.grounded ? 0 : 1);
  const float dt = kSliceLength / std::max(1.0f, view.forwardSpeed);
  float y = view.boat.y, vy = view.grounded ? 0.0f : view.verticalSpeed;
  bool flying = !view.grounded;
  for (size_t k = 1; k < kPoints; ++k) {
    const size_t i = k - 1;
    const float ride = i < view.surface.size() ? view.surface[i] + kRideHeight : y;
    if (!flying && ride < y - kDropHeight) {
      flying = true;
      vy = 0.0f;
    }
    if (flying) {
      vy -= view.gravity * dt;
      y += vy * dt;
      if (y <= ride) flying = false;
    }
    if (!flying) y = ride;
    height_[k] = y;
    air_[k] = flying ? 1 : 0;
  }
}

void BoatStrategy::Planner::SlicesAhead(const View& view) {
  slices_.assign(kPoints, Slice{});
  rockX_.clear();
  rivalX_.clear();
  for (size_t k = 1; k < kPoints; ++k) {
    Slice& s = slices_[k];
    s.z = view.boat.z + static_cast<float>(k) * kSliceLength;
    s.height = height_[k];
    const float t = static_cast<float>(k) * kSliceLength / std::max(1.0f, view.forwardSpeed);
    s.rivals = static_cast<uint32_t>(rivalX_.size());
    if (t < kRivalForesight)
      for (const auto& rival : view.rivals)
        if (std::abs(rival.at.z + rival.forwardSpeed * t - s.z) < kHullLength &&
            std::abs(rival.at.y - s.height) < kRockReachY)
          rivalX_.push_back(rival.at.x);
    s.rivalsEnd = static_cast<uint32_t>(rivalX_.size());
    s.hasPrevious = PlanX(view.previous, s.z, s.previousX);
    s.rocks = static_cast<uint32_t>(rockX_.size());
    for (const glm::vec3& rock : view.rocks)
      if (std::abs(rock.z - s.z) < kRockReachZ && std::abs(rock.y - s.height) < kRockReachY) rockX_.push_back(rock.x);
    s.rocksEnd = static_cast<uint32_t>(rockX_.size());
  }

  // Each passenger belongs to the one slice it sits in, so it pays once along a path. They are
  // grouped by slice, in the order they were seen.
  const int n = kSlices;
  pickupSlice_.assign(view.pickups.size(), -1);
  pickupCount_.assign(kPoints + 1, 0);
  if (view.room)
    for (size_t i = 0; i < view.pickups.size(); ++i) {
      const glm::vec3& p = view.pickups[i];
      const int k = static_cast<int>(std::lround((p.z - view.boat.z) / kSliceLength));
      if (k < 1 || k > n) continue;
      if (std::abs(p.y - (slices_[static_cast<size_t>(k)].height - kRideHeight)) >= kPickupReachY) continue;
      pickupSlice_[i] = k;
      ++pickupCount_[static_cast<size_t>(k) + 1];
    }
  for (size_t k = 1; k <= kPoints; ++k) pickupCount_[k] += pickupCount_[k - 1];
  for (size_t k = 0; k < kPoints; ++k) {
    slices_[k].pickups = pickupCount_[k];
    slices_[k].pickupsEnd = pickupCount_[k];
  }
  pickupX_.assign(pickupCount_[kPoints], 0.0f);
  pickupValue_.assign(pickupCount_[kPoints], 0.0f);
  for (size_t i = 0; i < view.pickups.size(); ++i) {
    const int k = pickupSlice_[i];
    if (k < 0) continue;
    const glm::vec3& p = view.pickups[i];
    Slice& s = slices_[static_cast<size_t>(k)];
    // Passengers further ahead are less sure to still be there.
    const float nearness = 1.0f - 0.5f * static_cast<float>(k) / static_cast<float>(n);
    pickupX_[s.pickupsEnd] = p.x;
    pickupValue_[s.pickupsEnd] = nearness * (Contested(view, p) ? kContestedShare : 1.0f);
    ++s.pickupsEnd;
  }
}

// How far the boat can have moved sideways by each slice (weakly while it flies).
void BoatStrategy::Planner::SideReach(const View& view) {
  reach_.assign(kPoints, 0.0f);
  const float step = view.sideSpeed * kSliceLength / std::max(1.0f, view.forwardSpeed);
  for (size_t k = 1; k < kPoints; ++k) reach_[k] = reach_[k - 1] + step * (air_[k] ? view.airShare : 1.0f);
}

// What each lane of slice `s` costs to be in, into row_. Each cost is summed in the same order
// (rocks, passengers, rivals, the last plan, the edge) lane by lane.
void BoatStrategy::Planner::RowCosts(const Slice& s) {
  const size_t lanes = laneX_.size();
  constexpr float kClear = kRockReachX + kRockMargin;
  row_.assign(lanes, 0.0f);
  for (uint32_t r = s.rocks; r < s.rocksEnd; ++r)
    for (size_t i = 0; i < lanes; ++i) {
      const float d = std::abs(laneX_[i] - rockX_[r]);
      if (d < kClear)
        row_[i] += kHitCost;
      else if (d < kRockComfort)
        row_[i] += kComfortCost * (kRockComfort - d) / (kRockComfort - kClear);
    }
  for (uint32_t p = s.pickups; p < s.pickupsEnd; ++p)
    for (size_t i = 0; i < lanes; ++i)
      if (std::abs(laneX_[i] - pickupX_[p]) < kPickupReachX) row_[i] -= kPickupReward * pickupValue_[p];
  // Keeping company with a rival pays: a bump pushes the boat in front forward and aside, so
  // either the boat is shoved ahead or the rival is shoved off its line (and off its passenger).
  for (uint32_t r = s.rivals; r < s.rivalsEnd; ++r)
    for (size_t i = 0; i < lanes; ++i)
      if (std::abs(laneX_[i] - rivalX_[r]) < kHullWidth) row_[i] -= kCompanyReward;
  if (s.hasPrevious)
    for (size_t i = 0; i < lanes; ++i) row_[i] += kStickCost * std::abs(laneX_[i] - s.previousX);
  for (size_t i = 0; i < lanes; ++i) row_[i] += kEdgeCost * std::max(0.0f, std::abs(laneX_[i]) - kComfortableWidth);
}

void BoatStrategy::Planner::Plan(const View& view, std::vector<glm::vec2>& path) {
  const int lanes = static_cast<int>(std::floor(2.0f * view.halfWidth / kLaneStep)) + 1;
  const float left = -0.5f * kLaneStep * static_cast<float>(lanes - 1);
  laneX_.resize(static_cast<size_t>(lanes));
  for (int i = 0; i < lanes; ++i) laneX_[static_cast<size_t>(i)] = left + static_cast<float>(i) * kLaneStep;

  Fly(view);
  SlicesAhead(view);
  SideReach(view);
  CostsToEnd();
  int lane = FirstLane(view);
  if (lane < 0) lane = std::clamp(static_cast<int>(std::lround((view.boat.x - left) / kLaneStep)), 0, lanes - 1);
  path.clear();
  const size_t width = laneX_.size();
  for (int k = 1; k <= kSlices && lane >= 0; ++k) {
    path.emplace_back(laneX_[static_cast<size_t>(lane)], slices_[static_cast<size_t>(k)].z);
    lane = next_[static_cast<size_t>(k) * width + static_cast<size_t>(lane)];
  }
}

// best[k][i]: the cheapest cost from lane i at slice k to the end of the plan; next: its step.
// From the last slice back, each lane steps to the cheapest lane the boat can reach by the next.
void BoatStrategy::Planner::CostsToEnd() {
  const int lanes = static_cast<int>(laneX_.size());
  const size_t width = laneX_.size();
  const auto lanesBy = [this](int k) { return static_cast<int>(reach_[static_cast<size_t>(k)] / kLaneStep); };
  best_.assign(kPoints * width, 0.0f);
  next_.assign(kPoints * width, -1);
  for (int k = kSlices; k >= 1; --k) {
    RowCosts(slices_[static_cast<size_t>(k)]);
    float* best = &best_[static_cast<size_t>(k) * width];
    int* next = &next_[static_cast<size_t>(k) * width];
    if (k == kSlices) {
      for (size_t i = 0; i < width; ++i) best[i] = row_[i];
      continue;
    }
    const float* after = best + width;
    const int moves = std::max(0, lanesBy(k + 1) - lanesBy(k));
    for (int i = 0; i < lanes; ++i) {
      const float x = laneX_[static_cast<size_t>(i)];
      float tail = std::numeric_limits<float>::max();
      int step = -1;
      for (int j = std::max(0, i - moves); j <= std::min(lanes - 1, i + moves); ++j) {
        const float c = after[j] + kStepCost * std::abs(laneX_[static_cast<size_t>(j)] - x);
        if (c < tail) {
          tail = c;
          step = j;
        }
      }
      best[i] = row_[static_cast<size_t>(i)] + tail;
      next[i] = step;
    }
  }
}

// From the boat to the best lane it can reach by the first slice; -1 when it reaches none (off
// the grid, as after a push).
int BoatStrategy::Planner::FirstLane(const View& view) const {
  const size_t width = laneX_.size();
  int lane = -1;
  float cheapest = std::numeric_limits<float>::max();
  for (size_t i = 0; i < width; ++i) {
    const float move = std::abs(laneX_[i] - view.boat.x);
    if (move > reach_[1] + 0.5f * kLaneStep) continue;
    const float c = best_[width + i] + kStepCost * move;
    if (c < cheapest) {
      cheapest = c;
      lane = static_cast<int>(i);
    }
  }
  return lane;
}

// ---- Steering -----------------------------------------------------------------------------------

std::vector<glm::vec2> BoatStrategy::Plan(const View& view) {
  Planner planner;
  std::vector<glm::vec2> path;
  planner.Plan(view, path);
  return path;
}

bool BoatStrategy::PlanX(const std::vector<glm::vec2>& plan, float z, float& x) {
  if (plan.size() < 2 || z < plan.front().y || z > plan.back().y) return false;
  const auto it =
      std::lower_bound(plan.begin(), plan.end(), z, [](const glm::vec2& p, float value) { return p.y < value; });
  if (it == plan.begin()) {
    x = it->x;
    return true;
  }
  const glm::vec2 a = *(it - 1), b = *it;
  const float t = b.y > a.y ? (z - a.y) / (b.y - a.y) : 0.0f;
  x = a.x + t * (b.x - a.x);
  return true;
}

float BoatStrategy::SideVelocity(const View& view, const std::vector<glm::vec2>& plan) {
  return SideVelocity(glm::vec2(view.boat.x, view.boat.z), view.forwardSpeed, plan,
                      static_cast<float>(kLeadSlices) * kSliceLength);
}

float BoatStrategy::SideVelocity(glm::vec2 boat, float forwardSpeed, const std::vector<glm::vec2>& plan, float lead) {
  if (plan.empty()) return 0.0f;
  // The plan's point at the aim, between its points (a plan made this frame has one right there);
  // its end when it is shorter than that, its start when the boat has not reached it yet.
  const float aimZ = boat.y + lead;
  const auto it =
      std::lower_bound(plan.begin(), plan.end(), aimZ, [](const glm::vec2& p, float value) { return p.y < value; });
  glm::vec2 aim = it == plan.end() ? plan.back() : *it;
  if (it != plan.end() && it != plan.begin() && it->y > aimZ) {
    const glm::vec2 a = *(it - 1);
    aim = glm::vec2(a.x + (aimZ - a.y) / (it->y - a.y) * (it->x - a.x), aimZ);
  }
  const float seconds = std::max(1e-3f, (aim.y - boat.y) / std::max(1.0f, forwardSpeed));
  return (aim.x - boat.x) / seconds;
}

}  // namespace game
