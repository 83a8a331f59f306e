#include "bot/BoatStrategy.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

using PerSlice = std::vector<float>;

// The boat's height over the slices ahead and whether it is airborne there: it follows the
// surface, and falls under gravity from the edge of a drop until it meets the surface again.
void Fly(const BoatStrategy::View& view, PerSlice& height, std::vector<bool>& air) {
  const int n = BoatStrategy::kSlices;
  height.assign(n + 1, view.boat.y);
  air.assign(n + 1, !view.grounded);
  const float dt = BoatStrategy::kSliceLength / std::max(1.0f, view.forwardSpeed);
  float y = view.boat.y, vy = view.grounded ? 0.0f : view.verticalSpeed;
  bool flying = !view.grounded;
  for (int k = 1; k <= n; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    const float ride = i < view.surface.size() ? view.surface[i] + BoatStrategy::kRideHeight : y;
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
    height[static_cast<size_t>(k)] = y;
    air[static_cast<size_t>(k)] = flying;
  }
}

// x of the last plan at z, if it reaches there.
bool PreviousX(const std::vector<glm::vec2>& previous, float z, float& x) {
  if (previous.size() < 2 || z < previous.front().y || z > previous.back().y) return false;
  const auto it = std::lower_bound(previous.begin(), previous.end(), z,
                                   [](const glm::vec2& p, float value) { return p.y < value; });
  if (it == previous.begin()) {
    x = it->x;
    return true;
  }
  const glm::vec2 a = *(it - 1), b = *it;
  const float t = b.y > a.y ? (z - a.y) / (b.y - a.y) : 0.0f;
  x = a.x + t * (b.x - a.x);
  return true;
}

struct Slice {
  float z = 0.0f;
  float height = 0.0f;
  bool hasPrevious = false;
  float previousX = 0.0f;
  std::vector<glm::vec3> rocks;
  std::vector<glm::vec3> pickups;
  std::vector<float> pickupValue;
  std::vector<float> rivalX;  // rivals whose hulls are guessed to be level with this slice
};

float CellCost(const Slice& s, float x) {
  float cost = 0.0f;
  constexpr float kClear = BoatStrategy::kRockReachX + BoatStrategy::kRockMargin;
  for (const glm::vec3& rock : s.rocks) {
    const float d = std::abs(x - rock.x);
    if (d < kClear)
      cost += kHitCost;
    else if (d < BoatStrategy::kRockComfort)
      cost += kComfortCost * (BoatStrategy::kRockComfort - d) / (BoatStrategy::kRockComfort - kClear);
  }
  for (size_t i = 0; i < s.pickups.size(); ++i)
    if (std::abs(x - s.pickups[i].x) < BoatStrategy::kPickupReachX) cost -= kPickupReward * s.pickupValue[i];
  // Keeping company with a rival pays: a bump pushes the boat in front forward and aside, so
  // either the boat is shoved ahead or the rival is shoved off its line (and off its passenger).
  for (const float rx : s.rivalX)
    if (std::abs(x - rx) < kHullWidth) cost -= kCompanyReward;
  if (s.hasPrevious) cost += kStickCost * std::abs(x - s.previousX);
  cost += kEdgeCost * std::max(0.0f, std::abs(x) - kComfortableWidth);
  return cost;
}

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

std::vector<Slice> SlicesAhead(const BoatStrategy::View& view, const PerSlice& height) {
  const int n = BoatStrategy::kSlices;
  std::vector<Slice> slices(static_cast<size_t>(n + 1));
  for (int k = 1; k <= n; ++k) {
    Slice& s = slices[static_cast<size_t>(k)];
    s.z = view.boat.z + static_cast<float>(k) * BoatStrategy::kSliceLength;
    s.height = height[static_cast<size_t>(k)];
    const float t = static_cast<float>(k) * BoatStrategy::kSliceLength / std::max(1.0f, view.forwardSpeed);
    if (t < kRivalForesight)
      for (const auto& rival : view.rivals)
        if (std::abs(rival.at.z + rival.forwardSpeed * t - s.z) < kHullLength &&
            std::abs(rival.at.y - s.height) < kRockReachY)
          s.rivalX.push_back(rival.at.x);
    s.hasPrevious = PreviousX(view.previous, s.z, s.previousX);
    for (const glm::vec3& rock : view.rocks)
      if (std::abs(rock.z - s.z) < BoatStrategy::kRockReachZ && std::abs(rock.y - s.height) < kRockReachY)
        s.rocks.push_back(rock);
  }
  // Each passenger belongs to the one slice it sits in, so it pays once along a path.
  if (view.room)
    for (const glm::vec3& p : view.pickups) {
      const int k = static_cast<int>(std::lround((p.z - view.boat.z) / BoatStrategy::kSliceLength));
      if (k < 1 || k > n) continue;
      Slice& s = slices[static_cast<size_t>(k)];
      if (std::abs(p.y - (s.height - BoatStrategy::kRideHeight)) >= kPickupReachY) continue;
      // Passengers further ahead are less sure to still be there.
      const float nearness = 1.0f - 0.5f * static_cast<float>(k) / static_cast<float>(n);
      s.pickups.push_back(p);
      s.pickupValue.push_back(nearness * (Contested(view, p) ? kContestedShare : 1.0f));
    }
  return slices;
}

// How far the boat can have moved sideways by each slice (weakly while it flies).
PerSlice SideReach(const BoatStrategy::View& view, const std::vector<bool>& air) {
  PerSlice reach(static_cast<size_t>(BoatStrategy::kSlices + 1), 0.0f);
  const float step = view.sideSpeed * BoatStrategy::kSliceLength / std::max(1.0f, view.forwardSpeed);
  for (size_t k = 1; k < reach.size(); ++k) reach[k] = reach[k - 1] + step * (air[k] ? view.airShare : 1.0f);
  return reach;
}

}  // namespace

BoatStrategy::View BoatStrategy::Look(const PlayerControl& player) {
  View view;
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

  const float horizon = kSlices * kSliceLength + kRockReachZ;
  for (const auto& obj : Engine::Get().scene()->objects()) {
    if (obj->IsDestroying() || !obj->activeInHierarchy()) continue;
    const glm::vec3 p = obj->transform()->position();
    const float dz = p.z - view.boat.z;
    if (dz <= -kRockReachZ || dz > horizon) continue;
    if (obj->CompareTag(TagHandler::RockTag))
      view.rocks.push_back(p);
    else if (obj->CompareTag(TagHandler::PickItemTag) && dz > 0.0f)
      view.pickups.push_back(p);
  }

  if (gm)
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

  // The course under the slices ahead, looked for from above the boat (the course only descends).
  const uint32_t surfaces = (1u << Physics::NameToLayer("Ground")) | (1u << Physics::NameToLayer("Ground1"));
  constexpr float kAbove = 6.0f;
  view.surface.reserve(kSlices);
  for (int k = 1; k <= kSlices; ++k) {
    const glm::vec3 from(view.boat.x, view.boat.y + kAbove, view.boat.z + static_cast<float>(k) * kSliceLength);
    RaycastHit hit;
    const bool found = Physics::Raycast(from, glm::vec3(0.0f, -1.0f, 0.0f), 500.0f, surfaces, hit);
    // Nothing below: the boat would keep falling, as far as the plan can tell.
    view.surface.push_back(found ? hit.point.y : view.boat.y - 500.0f);
  }
  return view;
}

std::vector<glm::vec2> BoatStrategy::Plan(const View& view) {
  const int lanes = static_cast<int>(std::floor(2.0f * view.halfWidth / kLaneStep)) + 1;
  const float left = -0.5f * kLaneStep * static_cast<float>(lanes - 1);
  const auto laneX = [left](int i) { return left + static_cast<float>(i) * kLaneStep; };

  PerSlice height;
  std::vector<bool> air;
  Fly(view, height, air);
  const std::vector<Slice> slices = SlicesAhead(view, height);
  const PerSlice reach = SideReach(view, air);
  const auto lanesBy = [&reach](int k) { return static_cast<int>(reach[static_cast<size_t>(k)] / kLaneStep); };

  // best[k][i]: the cheapest cost from lane i at slice k to the end of the plan; next: its step.
  const size_t width = static_cast<size_t>(lanes);
  std::vector<std::vector<float>> best(kSlices + 1, std::vector<float>(width, 0.0f));
  std::vector<std::vector<int>> next(kSlices + 1, std::vector<int>(width, -1));
  for (int k = kSlices; k >= 1; --k) {
    const int moves = k < kSlices ? std::max(0, lanesBy(k + 1) - lanesBy(k)) : 0;
    for (int i = 0; i < lanes; ++i) {
      float tail = 0.0f;
      int step = -1;
      if (k < kSlices) {
        tail = std::numeric_limits<float>::max();
        for (int j = std::max(0, i - moves); j <= std::min(lanes - 1, i + moves); ++j) {
          const float c =
              best[static_cast<size_t>(k + 1)][static_cast<size_t>(j)] + kStepCost * std::abs(laneX(j) - laneX(i));
          if (c < tail) {
            tail = c;
            step = j;
          }
        }
      }
      best[static_cast<size_t>(k)][static_cast<size_t>(i)] = CellCost(slices[static_cast<size_t>(k)], laneX(i)) + tail;
      next[static_cast<size_t>(k)][static_cast<size_t>(i)] = step;
    }
  }

  // From the boat to the best lane it can reach by the first slice (the nearest lane when it is
  // off the grid, as after a push).
  int lane = -1;
  float cheapest = std::numeric_limits<float>::max();
  for (int i = 0; i < lanes; ++i) {
    const float move = std::abs(laneX(i) - view.boat.x);
    if (move > reach[1] + 0.5f * kLaneStep) continue;
    const float c = best[1][static_cast<size_t>(i)] + kStepCost * move;
    if (c < cheapest) {
      cheapest = c;
      lane = i;
    }
  }
  if (lane < 0) lane = std::clamp(static_cast<int>(std::lround((view.boat.x - left) / kLaneStep)), 0, lanes - 1);

  std::vector<glm::vec2> path;
  path.reserve(kSlices);
  for (int k = 1; k <= kSlices && lane >= 0; ++k) {
    path.emplace_back(laneX(lane), slices[static_cast<size_t>(k)].z);
    lane = next[static_cast<size_t>(k)][static_cast<size_t>(lane)];
  }
  return path;
}

float BoatStrategy::SideVelocity(const View& view, const std::vector<glm::vec2>& plan) {
  // Aim a few slices along the plan: near enough to follow its weaving, far enough not to jitter.
  constexpr size_t kLead = 3;
  if (plan.empty()) return 0.0f;
  const glm::vec2 aim = plan[std::min(plan.size(), kLead) - 1];
  const float seconds = std::max(1e-3f, (aim.y - view.boat.z) / std::max(1.0f, view.forwardSpeed));
  return (aim.x - view.boat.x) / seconds;
}

}  // namespace game
