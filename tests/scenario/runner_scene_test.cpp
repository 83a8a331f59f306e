// The runner and drag-ride scenes as shipped: they load, and the autopilot plays each to the end
// of its course through the same pointer a player uses.
#include <algorithm>
#include <memory>
#include <string>

#include "bot/Bot.h"
#include "bot/RunnerStrategy.h"
#include "game/RaceReport.h"
#include "movement/PlayerMovementDragSpline.h"
#include "platform/input/Input.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Button.h"
#include "race/GameManager.h"
#include "runner/CourseCarrier.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"
#include "support/GameFixture.h"

namespace {

using engine::GameObject;
using engine::Time;
using game::CourseCarrier;
using game::GameManager;
using game::GameStat;
using game::Mainblock;
using game::PlayerController;

// Drives a shipped scene inside the test process: Load puts it up, AddBot gives it a player, and
// RunFor steps frames until a condition holds. The gate helpers search the objects of the
// currently loaded scene at each call, so what they return belongs to that scene and has to be
// fetched again after another Load.
class SceneRunTest : public testing_support::GameFixture {
 protected:
  void Load(const std::string& scene) {
    // The screen size is set before the scene loads, and one frame is stepped afterwards, so the
    // tests look at a scene that has already run once.
    engine().input().SetScreenSize(540, 960);
    engine().LoadScene(scene);
    Step();
  }
  void AddBot() { engine().input().AddSource(std::make_shared<game::Bot>()); }

  // Runs until `done` holds or `seconds` of game time pass; true when it held.
  template <class Done>
  bool RunFor(float seconds, Done done) {
    // The limit is in game time, not wall-clock time, so the loop ends only because Step moves
    // Time::time() on.
    const float end = Time::time() + seconds;
    while (Time::time() < end) {
      if (done()) return true;
      Step();
    }
    // One more look after the last step, so a condition met by the final frame still counts.
    // `done` may therefore run once more than there were steps.
    return done();
  }

  // A panel belongs to the gate its Mainblock reference points at; its place in the hierarchy is
  // not consulted. Panels come back in the order of the scene's object list.
  std::vector<game::ItemPartData*> Panels(const Mainblock& gate) {
    std::vector<game::ItemPartData*> out;
    for (const auto& obj : scene().objects())
      if (auto* p = obj->GetComponent<game::ItemPartData>(); p && p->Mainblock.get() == &gate) out.push_back(p);
    return out;
  }

  // Works out each panel's result with the runner's own ApplyOperation, so the test holds no
  // second copy of the arithmetic. If two panels would turn a count of 2 into 5 and 4, it returns
  // 5; a gate without panels gives -1.
  int BestOffer(const Mainblock& gate, int count) {
    int best = -1;
    for (auto* p : Panels(gate))
      best = std::max(best, PlayerController::ApplyOperation(count, static_cast<int>(p->opertaion), p->Amount));
    return best;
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
    for (auto* p : Panels(*gate)) ops.push_back(static_cast<int>(p->opertaion));
    // Has to stop the test here: front() and back() below need a list that is not empty.
    ASSERT_GE(ops.size(), 2u);
    threeWay += ops.size() == 3 ? 1 : 0;
    // Only the first and last panels are compared, so in a gate of three the middle one may repeat
    // either of them.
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
  // With every gate short of the finish, a runner past the finish has also passed every gate,
  // which the isCompleted check at the end relies on.
  ASSERT_LT(lastGateZ, finishZ);

  // Gate by gate, the count after each must be the best its panels offered.
  int lastCount = runner->data_itemcount;
  Mainblock* pending = nullptr;
  int bestOffered = -1;
  size_t figures = runner->CreatedHumans.size();
  bool threwOff = false;
  // The lambda runs before each step. It picks up an uncompleted gate at most 3 ahead, for a gate
  // at z 40 from z 37 on, and fixes the best offer from the count held at that moment. Once that
  // gate completes, the count must equal the offer, and the next gate can be picked up. A gate
  // that never completes stays pending and blocks later comparisons.
  const bool finished = RunFor(90.0f, [&] {
    // Any fall in the number of figures between two looks sets the flag, and it stays set even if
    // later gates add figures again.
    threwOff = threwOff || runner->CreatedHumans.size() < figures;
    figures = runner->CreatedHumans.size();
    if (!pending) {
      for (Mainblock* gate : Gates()) {
        const float dz = gate->transform()->position().z - runner->transform()->position().z;
        if (gate->isCompleted || dz < 0.0f || dz > 3.0f) continue;
        pending = gate;
        bestOffered = BestOffer(*gate, runner->data_itemcount);
      }
    } else if (pending->isCompleted) {
      EXPECT_EQ(runner->data_itemcount, bestOffered) << pending->gameObject()->name() << " from " << lastCount;
      pending = nullptr;
    }
    // Kept only for the failure message: the count at the previous look, before the gate changed
    // it.
    lastCount = runner->data_itemcount;
    return runner->transform()->position().z > finishZ;
  });
  ASSERT_TRUE(finished) << "the runner stopped at z " << runner->transform()->position().z;
  EXPECT_EQ(GameManager::Instance()->currentGameState, GameStat::PLAYING);
  for (Mainblock* gate : Gates()) EXPECT_TRUE(gate->isCompleted) << gate->gameObject()->name() << " was missed";
  EXPECT_GT(runner->data_itemcount, GameManager::Instance()->StartingCharacter);
  // The big drop threw figures off on the way.
  EXPECT_TRUE(threwOff);
}

// The report's entry for a run of the loaded scene, observed frame by frame as the program does.
class SceneReportTest : public SceneRunTest {
 protected:
  // Observes before each step, so the recorder also sees the state before the first one. The entry
  // is read after Finish; unless the report holds exactly one race, the result is a null JSON
  // value, which the callers' is_object() check turns into a failure.
  template <class Done>
  nlohmann::json RunAndReport(float seconds, Done done) {
    const float end = Time::time() + seconds;
    while (Time::time() < end && !done()) {
      recorder.Observe(engine());
      Step();
    }
    recorder.Finish(engine());
    const auto& races = engine().report["races"];
    return races.size() == 1 ? races[0] : nlohmann::json();
  }
  static void ExpectNoBoatFields(const nlohmann::json& entry) {
    for (const char* boat : {"rank", "passengers", "template"}) EXPECT_FALSE(entry.contains(boat)) << boat;
  }
  game::RaceRecorder recorder;
};

TEST_F(SceneReportTest, RunnerReportsItsItemsAndWhetherItRanTheCourseOut) {
  struct Case {
    float seconds;
    const char* ended;
  };
  // The short run ends with the runner still under way, the long one well after it has come to
  // rest.
  for (const Case c : {Case{8.0f, "running"}, Case{80.0f, "stopped"}}) {
    // Both cases share one fixture and recorder, and RunAndReport accepts only a single race in
    // the report, so each case begins with a restart.
    Restart();
    Load("Runner");
    AddBot();
    PlayerController* runner = PlayerController::Instance();
    const float startZ = runner->transform()->position().z;
    // -1 means not seen yet; racingFrom takes the time of the first look that finds the game
    // PLAYING.
    float racingFrom = -1.0f, lastMove = -1.0f, lastZ = startZ;
    const nlohmann::json entry = RunAndReport(c.seconds, [&] {
      if (racingFrom < 0.0f && GameManager::Instance()->currentGameState == GameStat::PLAYING)
        racingFrom = Time::time();
      const float z = runner->transform()->position().z;
      // lastZ moves only together with lastMove, so slow creeping adds up: at 0.4 of kRestDistance
      // a frame, every third frame counts as movement.
      if (z - lastZ > PlayerController::kRestDistance) lastZ = z, lastMove = Time::time();
      return false;
    });
    ASSERT_TRUE(entry.is_object()) << engine().report.dump();
    EXPECT_EQ(entry["items"], runner->data_itemcount) << c.ended;
    EXPECT_EQ(entry["ended"], c.ended);
    EXPECT_EQ(entry["result"], "undecided");
    ExpectNoBoatFields(entry);
    if (std::string(c.ended) == "stopped") {
      EXPECT_GT(runner->data_itemcount, GameManager::Instance()->StartingCharacter);
      EXPECT_GT(runner->transform()->position().z, scene().Find("Course/Finish")->transform()->position().z);
      // Its time is the run up to where it came to rest, not the whole program's.
      EXPECT_NEAR(entry["seconds"].get<double>(), lastMove - racingFrom, 0.15);
      // For the 80 second run the reported time must be under 75, so the wait at rest cannot have
      // been counted.
      EXPECT_LT(entry["seconds"].get<double>(), c.seconds - 5.0);
    }
  }
}

TEST_F(SceneReportTest, DragRideReportsTheDistanceItsCarrierCoveredAndTheRideTime) {
  Load("DragRide");
  AddBot();
  auto* carrier = game::PlayerMovementDragSpline::Instance()->gameObject()->GetComponentInParent<CourseCarrier>();
  // The course's length: from where the carrier stands through every waypoint.
  float course = 0.0f;
  // Measured before the run, while the carrier still stands at its start. With waypoints 30 and
  // then 20 further on, the course is 50 long.
  glm::vec3 from = carrier->transform()->position();
  for (const auto& w : carrier->waypoints) {
    course += glm::distance(from, w->position());
    from = w->position();
  }
  const nlohmann::json entry = RunAndReport(90.0f, [&] { return false; });
  ASSERT_TRUE(entry.is_object()) << engine().report.dump();
  ASSERT_TRUE(carrier->reachedEnd());
  EXPECT_EQ(entry["arrived"], true);
  EXPECT_NEAR(entry["distance"].get<double>(), course, 0.1);
  // Holds for a carrier at constant speed: 50 units at speed 5 take 10 seconds. Time spent
  // standing after arrival must not be in the figure.
  EXPECT_NEAR(entry["seconds"].get<double>(), course / carrier->speed, 0.15);
  EXPECT_EQ(entry["result"], "undecided");
  ExpectNoBoatFields(entry);
}

TEST_F(SceneRunTest, DragRideLoadsWithItsCarrierRiderAndSpinButton) {
  Load("DragRide");
  EXPECT_EQ(scene().buildIndex(), 2);
  auto* rider = game::PlayerMovementDragSpline::Instance();
  ASSERT_NE(rider, nullptr);
  auto* carrier = rider->gameObject()->GetComponentInParent<CourseCarrier>();
  ASSERT_NE(carrier, nullptr);
  EXPECT_GE(carrier->waypoints.size(), 2u);
  bool spin = false;
  // Both the method name and the target must match; a button calling DoRoundRotate on another
  // object does not count.
  for (const auto& obj : scene().objects())
    if (auto* b = obj->GetComponent<engine::Button>())
      spin = spin || (b->method == "DoRoundRotate" && b->target.get() == rider);
  EXPECT_TRUE(spin) << "no button is bound to the rider's DoRoundRotate";
  // Nothing moves before the race starts.
  const glm::vec3 start = carrier->transform()->position();
  // No bot was added, so nothing gives input during these 60 frames, and the position must stay
  // exactly equal.
  Step(60);
  EXPECT_EQ(carrier->transform()->position(), start);
}

TEST_F(SceneRunTest, TheBotRidesTheCarrierToTheEndWhileSlidingTheRider) {
  Load("DragRide");
  AddBot();
  auto* rider = game::PlayerMovementDragSpline::Instance();
  auto* carrier = rider->gameObject()->GetComponentInParent<CourseCarrier>();
  const glm::vec3 goal = carrier->waypoints.back()->position();
  float leftmost = 0.0f, rightmost = 0.0f;
  const bool arrived = RunFor(90.0f, [&] {
    // The local x is relative to the rider's parent, which keeps the carrier's own travel along
    // the course out of the measurement.
    const float x = rider->transform()->localPosition().x;
    leftmost = std::min(leftmost, x);
    rightmost = std::max(rightmost, x);
    return carrier->reachedEnd();
  });
  ASSERT_TRUE(arrived) << "the carrier stopped before waypoint " << carrier->nextWaypoint();
  EXPECT_LT(glm::distance(carrier->transform()->position(), goal), 0.01f);
  // The rider slid both ways across the deck and stayed on it.
  EXPECT_LT(leftmost, -2.0f);
  EXPECT_GT(rightmost, 2.0f);
  EXPECT_GE(leftmost, -7.0f);
  EXPECT_LE(rightmost, 7.0f);
  // At the end the carrier stands still.
  const glm::vec3 end = carrier->transform()->position();
  Step(30);
  EXPECT_EQ(carrier->transform()->position(), end);
}

}  // namespace
