// The game's models, built by the shapes it adds to the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "boats/BoatShapes.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/CourseShapes.h"
#include "support/FieldLoad.h"
#include "support/GameFixture.h"
#include "support/MeshChecks.h"

namespace {

using namespace engine;
using namespace game;
using testing_support::ExpectConsistent;

TEST(ShapesTest, EveryGameShapeIsWellFormedAndWoundOutward) {
  const std::vector<std::pair<std::string, MeshData>> models = {
      {"hull", shapes::Hull()},
      {"oar", shapes::Oar()},
      {"human", shapes::Human()},
      {"slide", shapes::Slide()},
      {"curved slide", shapes::Slide({.turn = 60, .drop = 3})},
      {"ramp", shapes::Ramp()},
      {"water", shapes::Water({10, 10}, 8)},
  };
  for (const auto& [name, m] : models) ExpectConsistent(m, name);
}

TEST(ShapesTest, HullGrowsWithItsSizeShapeAndKeepsItsColourSlot) {
  const MeshData hull = shapes::Hull({.length = 2, .width = 1, .depth = 0.5f, .growth = {1, 0.5f, 1}});
  ASSERT_EQ(hull.blendShapes.size(), 1u);
  bool hasColourSlot = false;
  for (uint8_t s : hull.submesh) hasColourSlot |= s == 1;
  EXPECT_TRUE(hasColourSlot);

  auto mesh = Mesh::FromData(hull, "test-hull");
  SkinnedMeshRenderer smr;
  smr.mesh = mesh;
  auto extent = [&] {
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& p : smr.MorphedPositions()) lo = glm::min(lo, p), hi = glm::max(hi, p);
    return hi - lo;
  };
  const glm::vec3 small = extent();
  EXPECT_NEAR(small.z, 2.0f, 0.05f);
  smr.SetBlendShapeWeight(0, 100);
  const glm::vec3 big = extent();
  EXPECT_NEAR(big.z / small.z, 2.0f, 0.01f);
  EXPECT_NEAR(big.x / small.x, 2.0f, 0.01f);
  EXPECT_NEAR(big.y / small.y, 1.5f, 0.01f);
  smr.SetBlendShapeWeight(0, 50);
  EXPECT_NEAR(extent().z / small.z, 1.5f, 0.01f);
  EXPECT_FLOAT_EQ(smr.GetBlendShapeWeight(0), 50);
  EXPECT_FLOAT_EQ(smr.GetBlendShapeWeight(3), 0);  // a shape never set reads as 0
}

TEST(ShapesTest, SlidesEndWhereTheirTurnAndDropSay) {
  const shapes::SlideParams straight{.length = 10, .drop = 2};
  const glm::vec3 e = shapes::SlideEnd(straight);
  EXPECT_NEAR(e.x, 0, 1e-4f);
  EXPECT_NEAR(e.y, -2, 1e-4f);
  EXPECT_NEAR(e.z, 10, 1e-4f);
  // A quarter turn of arc length L has radius L / (pi / 2) and ends that far right and ahead.
  const shapes::SlideParams quarter{.length = 10, .turn = 90};
  const float r = 10 / (3.14159265f / 2);
  const glm::vec3 q = shapes::SlideEnd(quarter);
  EXPECT_NEAR(q.x, r, 1e-3f);
  EXPECT_NEAR(q.z, r, 1e-3f);
  EXPECT_NEAR(shapes::SlideEndDirection(quarter).x, 1.0f, 1e-4f);
  // The floor is the only upward slot-0 surface, inside the walls.
  const MeshData m = shapes::Slide({.length = 10, .width = 4});
  for (size_t i = 0; i < m.positions.size(); ++i)
    if (m.submesh[i] == 0) {
      EXPECT_NEAR(m.normals[i].y, 1.0f, 1e-4f);
      EXPECT_LE(std::abs(m.positions[i].x), 2.0f + 1e-4f);
    }
}

// The game's shapes as data files name them: open water subdivided for its waves collides as the
// same flat outline in coarse cells, a slide as drawn, and a bad slide field is named.
class GameShapeDataTest : public testing_support::GameFixture {
 protected:
  GameShapeDataTest() : GameFixture(assets_.path()) {}
  inline static testing_support::TempDir assets_;
};

TEST_F(GameShapeDataTest, WaterCollidesInCoarseCellsAndSlidesAsDrawn) {
  struct Case {
    nlohmann::json desc;
    size_t triangles;  // of the collision data; 0: the drawn triangles
  };
  const Case cases[] = {
      {{{"shape", "water"}, {"size", {400, 400}}, {"subdivisions", 64}}, 32 * 32 * 2},
      {{{"shape", "water"}, {"size", {12, 40}}, {"subdivisions", 24}}, 4 * 4 * 2},
      {{{"shape", "slide"}, {"length", 40}}, 0},
  };
  for (const Case& c : cases) testing_support::ExpectCollidesAs(c.desc, c.triangles);
  const std::string message = testing_support::FieldLoadError<Mesh>({{"shape", "slide"}, {"turn", 270}});
  EXPECT_NE(message.find("scenes/Test.json at /components/0/value/turn"), std::string::npos) << message;
}

}  // namespace
