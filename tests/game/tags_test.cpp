// The tag table and the one change the game makes to the layer matrix.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerSensor.h"
#include "race/SetPhysicsLayersMatrix.h"
#include "race/TagHandler.h"
#include "support/GameFixture.h"

namespace {

using namespace engine;
using game::TagHandler;

class TagsTest : public testing_support::GameFixture {};

// The comparison is letter for letter, so the spelling is part of what is checked: BreackItemTag
// must read "Breackable", and correcting it on one side alone fails here.
TEST_F(TagsTest, TableHoldsTheThirteenStringsExactly) {
  const std::vector<std::pair<const std::string&, const char*>> table = {
      {TagHandler::PlayerTag, "Player"},   {TagHandler::FinishLineTag, "FinishLine"},
      {TagHandler::WaterTag, "Water"},     {TagHandler::FloorTag, "Floor"},
      {TagHandler::PaddleTag, "Paddle"},   {TagHandler::MultiplyTag, "Multiplier"},
      {TagHandler::PickItemTag, "PickUp"}, {TagHandler::BreackItemTag, "Breackable"},
      {TagHandler::CabinTag, "Cabin"},     {TagHandler::ItemTag, "Item"},
      {TagHandler::PipeTag, "Pipe"},       {TagHandler::BranchTag, "Branch"},
      {TagHandler::RockTag, "Rock"},
  };
  for (const auto& [field, text] : table) EXPECT_EQ(field, text);
}

TEST_F(TagsTest, TagsMatchOnlyWithTheExactCase) {
  // The object's name is itself one of the tags that must not match, and it stays the same while
  // the tag is replaced on each pass, so only the tag can decide the result.
  GameObject* pickup = Make("Pickup");
  const std::pair<const char*, bool> cases[] = {
      {"PickUp", true}, {"pickup", false}, {"Pickup", false}, {"PICKUP", false}};
  for (const auto& [tag, matches] : cases) {
    pickup->SetTag(tag);
    EXPECT_EQ(pickup->CompareTag(TagHandler::PickItemTag), matches) << tag;
  }
}

TEST_F(TagsTest, LayerTwoIgnoresItselfOnceTheMatrixSetterIsCreated) {
  // Read before the component exists, this shows that the later true comes from adding it.
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(2, 2));
  Make("Physics")->AddComponent<game::SetPhysicsLayersMatrix>();
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(2, 2));
  // The change must stay confined to the 2-2 pair; ignoring layer 2's whole row would fail here.
  for (int other : {0, 1, 3, 8, 31}) EXPECT_FALSE(Physics::GetIgnoreLayerCollision(2, other)) << other;

  // In the world: a layer-2 ball passes a layer-2 gate but stops on layer-0 ground.
  auto box = [&](const char* name, glm::vec3 at, glm::vec3 size, int layer) {
    GameObject* o = Make(name);
    o->SetLayer(layer);
    o->transform()->SetPosition(at);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
  };
  box("Ground", {0, -0.5f, 0}, {10, 1, 10}, 0);
  // The gate spans y 1.4 to 1.6, squarely in the ball's path down from 3.
  box("Gate", {0, 1.5f, 0}, {10, 0.2f, 10}, 2);
  GameObject* ball = Make("Ball");
  ball->SetLayer(2);
  ball->transform()->SetPosition({0, 3, 0});
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>();
  Step(120, 0.02f);
  // The ground's top is at -0.5 + 1 / 2 = 0, so a ball of radius 0.5 rests with its centre at 0.5.
  // Held up by the gate, it would stay near 1.6 + 0.5 = 2.1.
  EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.02f);
}

}  // namespace
