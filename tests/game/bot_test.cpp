// The autopilot's path planner for the boat: it must pass every rock it can with room to spare
// (on flat water, through a chicane, and after a jump, where the boat steers weakly in the air),
// fetch passengers only where that is safe and there is room aboard, and steer toward its plan,
// also one made a few frames ago. Its lookout must keep up with the scene it remembers: rocks and
// passengers that appear later, passengers taken, the course's height, and a new scene. A
// person's skill notices things late and overlooks some, and its thumb lags and swipes unevenly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "boats/PlayerControl.h"
#include "bot/BoatStrategy.h"
#include "bot/HumanPlay.h"
#include "bot/PlayerSkill.h"
#include "game/GameRegistry.h"
#include "movement/WalkerController.h"
#include "platform/app/App.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "race/GameManager.h"
#include "support/EngineFixture.h"

namespace {

using engine::GameObject;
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

TEST(BoatPlanTest, SteersTowardAPlanMadeAFewFramesAgo) {
  // A plan bending right, made with the boat at z = 0; the boat has moved on since.
  std::vector<glm::vec2> plan;
  for (int k = 1; k <= BoatStrategy::kSlices; ++k) {
    const float z = static_cast<float>(k) * BoatStrategy::kSliceLength;
    plan.emplace_back(0.02f * z * z, z);
  }
  constexpr float kSpeed = 10.0f;
  const float lead = BoatStrategy::kLeadSlices * BoatStrategy::kSliceLength;
  const float leadSeconds = lead / kSpeed;
  struct Case {
    const char* name;
    glm::vec2 boat;  // (x, z)
    float wanted;    // sideways speed
  };
  const std::vector<Case> cases = {
      // The aim is the plan's x one lead ahead of the boat now, between the plan's points.
      {"aiming between two of its points", {0.2f, 3.3f}, (XAt(plan, 3.3f + lead) - 0.2f) / leadSeconds},
      {"aiming at one of its points", {0.3f, 4.0f}, (XAt(plan, 4.0f + lead) - 0.3f) / leadSeconds},
      // Short of the plan the aim is its first point, past its end its last.
      {"short of its first point", {0.0f, -1.5f}, plan.front().x / ((plan.front().y + 1.5f) / kSpeed)},
      {"near its end", {31.0f, 39.5f}, (plan.back().x - 31.0f) / ((plan.back().y - 39.5f) / kSpeed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoatStrategy::View view = FlatWater();
    view.forwardSpeed = kSpeed;
    view.boat = glm::vec3(c.boat.x, kRide, c.boat.y);
    EXPECT_NEAR(BoatStrategy::SideVelocity(view, plan), c.wanted, 1e-3f);
  }
}

TEST(BoatPlanTest, APlannerUsedAgainPlansAsAFreshOne) {
  // Views that fill the planner's storage differently, planned in turn by one planner.
  std::vector<BoatStrategy::View> views;
  {
    BoatStrategy::View v = FlatWater();
    v.rocks = {Rock(-2.0f, 10.0f), Rock(1.5f, 19.0f), Rock(-1.0f, 28.0f)};
    v.pickups = {Swimmer(3.5f, 20.0f), Swimmer(-3.0f, 33.0f), Swimmer(0.5f, 12.0f)};
    v.rivals = {{glm::vec3(1.0f, kRide, 2.0f), 9.0f, 4.0f}};
    views.push_back(v);
  }
  {
    BoatStrategy::View v = FlatWater();
    v.halfWidth = 8.0f;
    v.grounded = false;
    v.verticalSpeed = 3.0f;
    v.boat.y = 2.0f;
    for (int k = 1; k <= BoatStrategy::kSlices; ++k) v.surface.push_back(k < 30 ? 0.0f : -6.0f);
    v.pickups = {Swimmer(6.0f, 25.0f, -6.0f)};
    views.push_back(v);
  }
  {
    BoatStrategy::View v = FlatWater();
    v.room = false;
    v.pickups = {Swimmer(2.0f, 8.0f)};
    v.rocks = {Rock(0.0f, 6.0f)};
    v.previous = BoatStrategy::Plan(views[0]);
    views.push_back(v);
  }
  BoatStrategy::Planner planner;
  std::vector<glm::vec2> path;
  for (const size_t i : {0u, 1u, 2u, 0u, 2u, 1u}) {
    SCOPED_TRACE("view " + std::to_string(i));
    planner.Plan(views[i], path);
    EXPECT_EQ(path, BoatStrategy::Plan(views[i]));
  }
}

// ---- The lookout on a small course ---------------------------------------------------------------

class LookoutTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    BuildCourse();
  }

  // A GameManager, the player's boat at the origin, and a course that is flat up to z = 20 and
  // then drops 8 units.
  void BuildCourse() {
    auto* gm = Make("GameManager")->AddComponent<game::GameManager>();
    gm->StartingCharacter = 0;
    GameObject* boat = Make("Boat");
    boat->transform()->SetPosition({0.0f, kRide, 0.0f});
    auto* walker = boat->AddComponent<game::CharacterWalkerController>();
    walker->SetEnabled(false);
    player_ = boat->AddComponent<game::PlayerControl>();
    player_->SetEnabled(false);
    player_->CW = walker;
    walker->pc = player_;
    Ground({0.0f, -0.5f, 10.0f}, {12.0f, 1.0f, 20.0f});
    Ground({0.0f, -8.5f, 40.0f}, {12.0f, 1.0f, 40.0f});
  }

  void Ground(glm::vec3 at, glm::vec3 size) {
    GameObject* g = Make("Ground");
    g->SetLayer(engine::Physics::NameToLayer("Ground"));
    g->transform()->SetPosition(at);
    g->AddComponent<engine::BoxCollider>()->SetSize(size);
  }

  GameObject* Thing(const char* tag, glm::vec3 at) {
    GameObject* go = Make(tag);
    go->SetTag(tag);
    go->transform()->SetPosition(at);
    return go;
  }

  BoatStrategy::View Look() {
    BoatStrategy::View view;
    lookout_.Sense(*player_, view);
    lookout_.Survey(*player_, view);
    return view;
  }

  game::PlayerControl* player_ = nullptr;
  BoatStrategy::Lookout lookout_;
};

TEST_F(LookoutTest, FindsRocksAndPassengersThatAppearLaterAndForgetsTakenOnes) {
  Thing("Rock", {1.0f, 0.45f, 10.0f});
  Thing("Rock", {0.0f, 0.45f, -10.0f});  // behind the boat, out of reach
  EXPECT_EQ(Look().rocks.size(), 1u);

  Thing("Rock", {-2.0f, 0.45f, 25.0f});
  GameObject* swimmer = Thing("PickUp", {3.0f, 0.0f, 15.0f});
  Thing("PickUp", {-1.0f, 0.0f, 18.0f})->SetActive(false);  // not in the water (yet)
  Step(1);
  BoatStrategy::View view = Look();
  ASSERT_EQ(view.rocks.size(), 2u);
  EXPECT_EQ(view.rocks[1], glm::vec3(-2.0f, 0.45f, 25.0f));
  ASSERT_EQ(view.pickups.size(), 1u);
  EXPECT_EQ(view.pickups[0], glm::vec3(3.0f, 0.0f, 15.0f));

  engine::Destroy(swimmer);
  Step(1);
  EXPECT_TRUE(Look().pickups.empty());

  // Passed by: the rock at z = 10 is left behind as the boat moves on.
  player_->transform()->SetPosition({0.0f, kRide, 14.0f});
  EXPECT_EQ(Look().rocks.size(), 1u);
}

// A person's per-thing draws (a swimmer overlooked, a rock seen late) follow the thing, not its
// id: a scene with one more menu row before the level must play the casual race the same.
TEST_F(LookoutTest, KnowsAThingByItsNameAndPlaceNotByItsId) {
  GameObject* rock = Thing("Rock", {1.0f, 0.45f, 10.0f});
  const uint64_t firstId = rock->id();
  const BoatStrategy::View first = Look();
  ASSERT_EQ(first.rockIds.size(), 1u);

  engine::Destroy(rock);
  Step(1);
  for (int i = 0; i < 3; ++i) Make("Menu row");
  GameObject* again = Thing("Rock", {1.0f, 0.45f, 10.0f});
  Thing("Rock", {-1.0f, 0.45f, 12.0f});
  ASSERT_NE(again->id(), firstId);
  BoatStrategy::Lookout fresh;
  BoatStrategy::View view;
  fresh.Sense(*player_, view);
  fresh.Survey(*player_, view);
  ASSERT_EQ(view.rockIds.size(), 2u);
  EXPECT_EQ(view.rockIds[0], first.rockIds[0]);
  EXPECT_NE(view.rockIds[1], first.rockIds[0]);  // another place is another thing
}

TEST_F(LookoutTest, ReadsTheCourseHeightUnderEverySliceAsTheBoatMovesOn) {
  // Past z = 60 there is no course at all: the plan takes it for a fall 500 units deep.
  const auto height = [](float z) { return z < 20.0f ? 0.0f : z < 60.0f ? -8.0f : kRide - 500.0f; };
  for (const float boatZ : {0.0f, 3.3f, 7.9f, 3.3f, 40.2f, 300.0f, 3.3f}) {
    SCOPED_TRACE("boat at z " + std::to_string(boatZ));
    player_->transform()->SetPosition({0.01f * boatZ - 2.0f, kRide, boatZ});
    const BoatStrategy::View view = Look();
    ASSERT_EQ(view.surface.size(), static_cast<size_t>(BoatStrategy::kSlices));
    for (int k = 1; k <= BoatStrategy::kSlices; ++k) {
      const float z = boatZ + static_cast<float>(k) * BoatStrategy::kSliceLength;
      // Within half a slice of an edge either height will do.
      if (std::abs(z - 20.0f) <= 0.5f * BoatStrategy::kSliceLength ||
          std::abs(z - 60.0f) <= 0.5f * BoatStrategy::kSliceLength)
        continue;
      EXPECT_NEAR(view.surface[static_cast<size_t>(k - 1)], height(z), 1e-3f) << "z " << z;
    }
  }
}

TEST_F(LookoutTest, StartsOverInANewScene) {
  Thing("Rock", {1.0f, 0.45f, 10.0f});
  ASSERT_EQ(Look().rocks.size(), 1u);
  Restart();
  BuildCourse();
  // The new course is 3 units higher and has its rock elsewhere.
  for (const auto& obj : engine().scene()->objects())
    if (obj->name() == "Ground") obj->transform()->SetPosition(obj->transform()->position() + glm::vec3(0, 3, 0));
  Thing("Rock", {-2.0f, 3.45f, 12.0f});
  Step(1);
  const BoatStrategy::View view = Look();
  ASSERT_EQ(view.rocks.size(), 1u);
  EXPECT_EQ(view.rocks[0].x, -2.0f);
  EXPECT_NEAR(view.surface[0], 3.0f, 1e-3f);
}

// ---- A person's skill ----------------------------------------------------------------------------

using game::Attention;
using game::PlayerSkill;
using game::Thumb;

// A person who sees 2 s ahead and reacts in 0.4 s; nothing is seen late or overlooked.
PlayerSkill Attentive() {
  PlayerSkill s;
  s.name = "test";
  s.reactionSeconds = 0.4f;
  s.lookAheadSeconds = 2.0f;
  s.lateRockSeconds = 0.6f;
  return s;
}

// A view from a boat at z = boatZ going 10 units a second, with rocks and swimmers numbered by id.
BoatStrategy::View Ahead(float boatZ, const std::vector<float>& rockZ, const std::vector<float>& swimmerZ) {
  BoatStrategy::View v = FlatWater();
  v.forwardSpeed = 10.0f;
  v.boat.z = boatZ;
  for (size_t i = 0; i < rockZ.size(); ++i) {
    v.rocks.push_back(Rock(0.0f, rockZ[i]));
    v.rockIds.push_back(100 + i);
  }
  for (size_t i = 0; i < swimmerZ.size(); ++i) {
    v.pickups.push_back(Swimmer(1.0f, swimmerZ[i]));
    v.pickupIds.push_back(200 + i);
  }
  return v;
}

std::vector<uint64_t> NoticedRocks(Attention& attention, float now, BoatStrategy::View v) {
  attention.Filter(now, v);
  EXPECT_EQ(v.rocks.size(), v.rockIds.size());
  for (size_t i = 0; i < v.rocks.size(); ++i) EXPECT_EQ(v.rocks[i].z, 15.0f + 10.0f * (v.rockIds[i] - 100));
  return v.rockIds;
}

TEST(PlayerSkillTest, NoticesWhatComesIntoSightAReactionTimeLate) {
  const PlayerSkill skill = Attentive();
  Attention attention(skill, 7);
  // Rocks at z 15 (within the 20 units of sight) and 25 (beyond it).
  const std::vector<float> rocks = {15.0f, 25.0f};
  using Ids = std::vector<uint64_t>;
  EXPECT_EQ(NoticedRocks(attention, 0.0f, Ahead(0.0f, rocks, {})), Ids{}) << "just seen: not yet acted on";
  EXPECT_EQ(NoticedRocks(attention, 0.39f, Ahead(0.0f, rocks, {})), Ids{});
  EXPECT_EQ(NoticedRocks(attention, 0.41f, Ahead(0.0f, rocks, {})), Ids{100});
  // The boat moves on: the far rock comes into sight and is acted on a reaction time later.
  EXPECT_EQ(NoticedRocks(attention, 1.0f, Ahead(8.0f, rocks, {})), (Ids{100}));
  EXPECT_EQ(NoticedRocks(attention, 1.39f, Ahead(8.0f, rocks, {})), (Ids{100}));
  EXPECT_EQ(NoticedRocks(attention, 1.41f, Ahead(8.0f, rocks, {})), (Ids{100, 101}));
  // A new race forgets what was noticed.
  attention.Reset();
  EXPECT_EQ(NoticedRocks(attention, 2.0f, Ahead(8.0f, rocks, {})), Ids{});
}

TEST(PlayerSkillTest, SomeRocksAreSeenLateAndSomeSwimmersOverlooked) {
  PlayerSkill skill = Attentive();
  skill.lateRockChance = 1.0f;
  skill.missSwimmerChance = 1.0f;
  {
    Attention attention(skill, 7);
    // Seen late, the rock at 15 is noticed only 0.6 s (6 units) before the boat gets there.
    for (const float now : {0.0f, 1.0f}) {
      BoatStrategy::View v = Ahead(0.0f, {15.0f}, {12.0f});
      attention.Filter(now, v);
      EXPECT_TRUE(v.rocks.empty()) << now;
      EXPECT_TRUE(v.pickups.empty()) << "an overlooked swimmer is never noticed";
    }
    BoatStrategy::View v = Ahead(10.0f, {15.0f}, {});
    attention.Filter(1.0f, v);
    v = Ahead(10.0f, {15.0f}, {});
    attention.Filter(1.41f, v);
    EXPECT_EQ(v.rocks.size(), 1u) << "noticed when 5 units away, acted on a reaction time later";
  }
  // Each object's draw is its own: about that share of many objects is overlooked, a different
  // share for each seed, the same for the same seed.
  constexpr int kObjects = 4000;
  for (const float chance : {0.12f, 0.3f}) {
    int missed = 0, differ = 0, same = 0;
    for (uint64_t id = 1; id <= kObjects; ++id) {
      const bool a = Attention::Draw(7, id, 2) < chance;
      missed += a;
      differ += a != (Attention::Draw(8, id, 2) < chance);
      same += a == (Attention::Draw(7, id, 2) < chance);
      EXPECT_NE(Attention::Draw(7, id, 1), Attention::Draw(7, id, 2)) << "seen late and overlooked are drawn apart";
    }
    EXPECT_NEAR(static_cast<float>(missed) / kObjects, chance, 0.025f);
    EXPECT_GT(differ, kObjects / 10) << "another seed, other swimmers";
    EXPECT_EQ(same, kObjects);
  }
}

TEST(PlayerSkillTest, EachSkillTheCommandLineOffersExistsAndTheCasualIsTheWeakerPerson) {
  const std::string help = engine::UsageText(game::Hooks());
  for (const PlayerSkill& skill : PlayerSkill::All())
    EXPECT_NE(help.find(std::string(skill.name)), std::string::npos) << skill.name << " is not offered in --help";
  EXPECT_EQ(PlayerSkill::Named("genius"), nullptr);
  EXPECT_TRUE(PlayerSkill::Expert().Exact());
  const PlayerSkill& regular = *PlayerSkill::Named("regular");
  const PlayerSkill& casual = *PlayerSkill::Named("casual");
  EXPECT_FALSE(regular.Exact());
  EXPECT_GT(casual.reactionSeconds, regular.reactionSeconds);
  EXPECT_LT(casual.lookAheadSeconds, regular.lookAheadSeconds);
  EXPECT_GT(casual.feedbackSeconds, regular.feedbackSeconds);
  EXPECT_GT(casual.swipeSeconds, regular.swipeSeconds);
  EXPECT_GT(casual.swipeNoise, regular.swipeNoise);
  EXPECT_GT(casual.missSwimmerChance, regular.missSwimmerChance);
  EXPECT_GT(casual.lateRockChance, regular.lateRockChance);
  // A reaction is quicker than the look ahead: what comes into sight can still be acted on.
  for (const PlayerSkill* s : {&regular, &casual}) EXPECT_LT(s->reactionSeconds, s->lookAheadSeconds / 2);
}

TEST(PlayerSkillTest, TheThumbSeesTheBoatALagLate) {
  PlayerSkill skill = Attentive();
  skill.feedbackSeconds = 0.2f;
  Thumb thumb(skill, 1);
  // The boat slides sideways at 3 units a second.
  for (int frame = 0; frame <= 120; ++frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const float seen = thumb.SeenX(t, 3.0f * t);
    const float expected = t < 0.2f ? 0.0f : 3.0f * (t - 0.2f);
    ASSERT_NEAR(seen, expected, 1e-3f) << "at " << t << " s";
  }
  thumb.Reset();
  EXPECT_EQ(thumb.SeenX(5.0f, 4.0f), 4.0f) << "after a reset only now is known";
}

TEST(PlayerSkillTest, SwipesComeNowAndThenAndAreOfUnevenLength) {
  PlayerSkill skill = Attentive();
  skill.swipeSeconds = 0.3f;
  skill.swipeNoise = 0.25f;
  Thumb thumb(skill, 3), same(skill, 3), other(skill, 4);
  constexpr int kSwipes = 3000;
  double sum = 0.0, squares = 0.0;
  float now = 0.0f;
  int differ = 0;
  for (int i = 0; i < kSwipes; ++i) {
    ASSERT_TRUE(thumb.Due(now));
    const float length = thumb.Swipe(now, 0.5f) / 0.5f;
    EXPECT_EQ(same.Swipe(now, 0.5f) / 0.5f, length) << "one seed, one thumb";
    differ += other.Swipe(now, 0.5f) / 0.5f != length;
    ASSERT_GE(length, 0.2f);
    ASSERT_LE(length, 2.0f);
    sum += length;
    squares += length * length;
    // The next swipe is due within a quarter of the interval of it.
    EXPECT_FALSE(thumb.Due(now + 0.74f * 0.3f));
    EXPECT_TRUE(thumb.Due(now + 1.26f * 0.3f));
    now += 0.4f;
  }
  const double mean = sum / kSwipes;
  EXPECT_NEAR(mean, 1.0, 0.02) << "no swipe is meant longer or shorter";
  EXPECT_NEAR(std::sqrt(squares / kSwipes - mean * mean), 0.25, 0.02);
  EXPECT_GT(differ, kSwipes * 9 / 10);
}

}  // namespace
