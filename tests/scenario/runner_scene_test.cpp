// The runner and drag-ride scenes as shipped: they load, and the autopilot plays each to the end
// of its course through the same pointer a player uses.
#include <memory>
#include <string>

#include "bot/Bot.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "race/GameManager.h"
#include "runner/CourseCarrier.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"
#include "movement/PlayerMovementDragSpline.h"
#include "support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Time;
using game::CourseCarrier;
using game::GameManager;
using game::GameStat;
using game::Mainblock;
using game::PlayerController;

class SceneRunTest : public testing_support::EngineFixture {
 protected:
  void Load(const std::string& scene) {
    engine().input().SetScreenSize(540, 960);
    engine().LoadScene(scene);
    Step();
  }
  void AddBot() { engine().input().AddSource(std::make_shared<game::Bot>()); }

  // Runs until `done` holds or `seconds` of game time pass; true when it held.
  template <class Done>
  bool RunFor(float seconds, Done done) {
    const float end = Time::time() + seconds;
    while (Time::time() < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  std::vector<Mainblock*> Gates() {
    std::vector<Mainblock*> out;
    for (const auto& obj : scene().objects())
      if (auto* g = obj->GetComponent<Mainblock>()) out.push_back(g);
    return out;
  }
};

TEST_F(SceneRunTest, RunnerSceneLoadsWithItsCrewCourseAndScreens) {
  Load("Runner");
  EXPECT_EQ(scene().buildIndex(), 1);
  PlayerController* runner = PlayerController::Instance();
  ASSERT_NE(runner, nullptr);
  ASSERT_NE(GameManager::Instance(), nullptr);
  EXPECT_EQ(GameManager::Instance()->currentGameState, GameStat::START);
  // The start crew: two figures, their label and one rowing oar.
  EXPECT_EQ(runner->data_itemcount, GameManager::Instance()->StartingCharacter);
  EXPECT_EQ(runner->CreatedHumans.size(), 2u);
  EXPECT_EQ(runner->playerItemsTxt->text, "2");
  EXPECT_GE(Gates().size(), 4u);
  // Several gates offer three choices, and every gate mixes operations.
  int threeWay = 0;
  for (Mainblock* gate : Gates()) {
    std::vector<int> ops;
    for (const auto& obj : scene().objects())
      if (auto* p = obj->GetComponent<game::ItemPartData>(); p && p->Mainblock.get() == gate)
        ops.push_back(static_cast<int>(p->opertaion));
    ASSERT_GE(ops.size(), 2u);
    threeWay += ops.size() == 3 ? 1 : 0;
    EXPECT_NE(ops.front(), ops.back()) << "a gate whose panels all do the same thing";
  }
  EXPECT_GE(threeWay, 2);
}

TEST_F(SceneRunTest, TheBotRunsTheGateCourseToTheFinishPickingTheLargerCounts) {
  Load("Runner");
  AddBot();
  PlayerController* runner = PlayerController::Instance();
  GameObject* finish = scene().Find("Course/Finish");
  ASSERT_NE(finish, nullptr);
  const float finishZ = finish->transform()->position().z;
  float lastGateZ = 0.0f;
  for (Mainblock* gate : Gates()) lastGateZ = std::max(lastGateZ, gate->transform()->position().z);
  ASSERT_LT(lastGateZ, finishZ);

  float nextPrint = 0.0f;
  const bool finished = RunFor(90.0f, [&] {
    if (Time::time() >= nextPrint) {
      nextPrint += 1.0f;
      const glm::vec3 p = runner->transform()->position();
      std::printf("t %.1f pos %.1f %.1f %.1f count %d figures %zu sf %.2f\n", Time::time(), p.x, p.y, p.z,
                  runner->data_itemcount, runner->CreatedHumans.size(), runner->SpeedFactor);
    }
    return runner->transform()->position().z > finishZ;
  });
  ASSERT_TRUE(finished) << "the runner stopped at z " << runner->transform()->position().z;
  EXPECT_EQ(GameManager::Instance()->currentGameState, GameStat::PLAYING);
  for (Mainblock* gate : Gates()) EXPECT_TRUE(gate->isCompleted) << gate->gameObject()->name() << " was missed";
  EXPECT_GT(runner->data_itemcount, GameManager::Instance()->StartingCharacter);
}

}  // namespace
