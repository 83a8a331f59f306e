// The autopilot's path planner for the boat: it must pass every rock it can with room to spare
// (on flat water, through a chicane, and after a jump, where the boat steers weakly in the air),
// fetch passengers only where that is safe and there is room aboard, and steer toward its plan.
#include <gtest/gtest.h>

#include <cmath>

#include "bot/BoatStrategy.h"

namespace {

using game::BoatStrategy;

constexpr float kRide = BoatStrategy::kRideHeight;

BoatStrategy::View FlatWater() {
  BoatStrategy::View v;
  v.boat = glm::vec3(0.0f, kRide, 0.0f);
  v.forwardSpeed = 11.0f;
  v.sideSpeed = 7.7f;
  v.airShare = 0.4f;
  v.halfWidth = 4.5f;
  return v;
}

glm::vec3 Rock(float x, float z, float surface = 0.0f) { return {x, surface + 0.45f, z}; }
glm::vec3 Swimmer(float x, float z, float surface = 0.0f) { return {x, surface, z}; }

// The plan's x at z (between its points).
float XAt(const std::vector<glm::vec2>& plan, float z) {
  for (size_t i = 1; i < plan.size(); ++i)
    if (plan[i].y >= z) {
      const float t = (z - plan[i - 1].y) / (plan[i].y - plan[i - 1].y);
      return plan[i - 1].x + t * (plan[i].x - plan[i - 1].x);
    }
  return plan.back().x;
}

// Least sideways distance between the path and a rock while the hull is level with it.
float Clearance(const std::vector<glm::vec2>& plan, const glm::vec3& rock) {
  float least = 1e9f;
  for (const glm::vec2& p : plan)
    if (std::abs(p.y - rock.z) < BoatStrategy::kRockReachZ) least = std::min(least, std::abs(p.x - rock.x));
  return least;
}

struct RockCase {
  const char* name;
  std::vector<glm::vec3> rocks;
  float boatX;
};

TEST(BoatPlanTest, PassesEveryAvoidableRockWithRoomToSpare) {
  const std::vector<RockCase> cases = {
      {"rock dead ahead", {Rock(0.0f, 15.0f)}, 0.0f},
      {"rock close ahead, boat beside it", {Rock(1.0f, 9.0f)}, 0.5f},
      {"chicane", {Rock(-2.0f, 10.0f), Rock(1.5f, 19.0f), Rock(-1.0f, 28.0f)}, 0.0f},
      {"rocks by both walls and the middle", {Rock(-2.6f, 12.0f), Rock(2.6f, 12.5f), Rock(0.0f, 24.0f)}, 0.0f},
  };
  for (const RockCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoatStrategy::View view = FlatWater();
    view.boat.x = c.boatX;
    view.rocks = c.rocks;
    const auto plan = BoatStrategy::Plan(view);
    ASSERT_EQ(plan.size(), static_cast<size_t>(BoatStrategy::kSlices));
    for (const glm::vec3& rock : c.rocks)
      EXPECT_GE(Clearance(plan, rock), BoatStrategy::kRockReachX + 0.2f) << "rock at " << rock.x << ", " << rock.z;
    // Each step is one the boat can make.
    float x = view.boat.x;
    for (const glm::vec2& p : plan) {
      EXPECT_LE(std::abs(p.x - x), view.sideSpeed * BoatStrategy::kSliceLength / view.forwardSpeed + 0.26f);
      EXPECT_LE(std::abs(p.x), view.halfWidth + 1e-3f);
      x = p.x;
    }
  }
}

TEST(BoatPlanTest, LinesUpBeforeAJumpForARockWhereItLands) {
  // Flat to z = 10, then an 8-unit drop; a rock sits in line with the boat just where it lands.
  BoatStrategy::View view = FlatWater();
  for (int k = 1; k <= BoatStrategy::kSlices; ++k)
    view.surface.push_back(static_cast<float>(k) * BoatStrategy::kSliceLength <= 10.0f ? 0.0f : -8.0f);
  const glm::vec3 rock = Rock(0.0f, 16.0f, -8.0f);
  view.rocks = {rock};
  const auto plan = BoatStrategy::Plan(view);
  EXPECT_GE(Clearance(plan, rock), BoatStrategy::kRockReachX + 0.2f);
  // In the air the boat hardly steers, so most of the way aside is made before the edge.
  EXPECT_GT(std::abs(XAt(plan, 10.0f)), 1.0f);

  // The same rock far below a boat that flies over it is no reason to turn.
  BoatStrategy::View high = FlatWater();
  high.rocks = {Rock(0.0f, 8.0f, -8.0f)};
  EXPECT_LT(Clearance(BoatStrategy::Plan(high), high.rocks[0]), 0.5f);
}

TEST(BoatPlanTest, FetchesPassengersOnlyWhenSafeAndThereIsRoom) {
  const float reach = BoatStrategy::kPickupReachX;
  {
    BoatStrategy::View view = FlatWater();
    view.pickups = {Swimmer(3.5f, 20.0f)};
    EXPECT_LT(std::abs(XAt(BoatStrategy::Plan(view), 20.0f) - 3.5f), reach) << "an open-water swimmer is fetched";
    view.room = false;
    EXPECT_GT(std::abs(XAt(BoatStrategy::Plan(view), 20.0f) - 3.5f), reach) << "a full boat holds its line";
  }
  {
    // A swimmer that can only be reached by touching a rock stays in the water.
    BoatStrategy::View view = FlatWater();
    const glm::vec3 rock = Rock(3.0f, 20.0f);
    view.pickups = {Swimmer(3.8f, 20.0f)};
    view.rocks = {rock};
    EXPECT_GE(Clearance(BoatStrategy::Plan(view), rock), BoatStrategy::kRockReachX + 0.2f);
  }
}

TEST(BoatPlanTest, SteersTowardThePlan) {
  BoatStrategy::View view = FlatWater();
  view.rocks = {Rock(0.5f, 8.0f)};
  const auto plan = BoatStrategy::Plan(view);
  const float side = BoatStrategy::SideVelocity(view, plan);
  EXPECT_LT(side, 0.0f) << "a rock a little right of the boat sends it left";
  EXPECT_EQ(BoatStrategy::SideVelocity(FlatWater(), BoatStrategy::Plan(FlatWater())), 0.0f);
}

}  // namespace
