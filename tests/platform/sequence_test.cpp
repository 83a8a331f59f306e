// Timed sequences: each kind of wait, nesting, and how a sequence ends with its host.
#include <gtest/gtest.h>

#include "platform/sequence/Scheduler.h"
#include "platform/sequence/Sequence.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class Host : public Behaviour {
  ENGINE_COMPONENT(Host)
 public:
  std::vector<std::string> trace;
  int physicsSteps = 0;
  void FixedUpdate() override { ++physicsSteps; }

  Sequence Timed(float seconds) {
    trace.push_back("begin");
    co_await Wait(seconds);
    trace.push_back("waited@" + std::to_string(Time::frameCount()));
  }
  Sequence Frames() {
    const int64_t start = Time::frameCount();
    co_await NextFrame();
    trace.push_back("next+" + std::to_string(Time::frameCount() - start));
    co_await EndOfFrame();
    trace.push_back("end+" + std::to_string(Time::frameCount() - start));
  }
  Sequence Physics() {
    co_await NextPhysicsStep();
    trace.push_back("physics:" + std::to_string(physicsSteps));
  }
  Sequence Inner() {
    trace.push_back("inner-begin");
    co_await Wait(0.1f);
    trace.push_back("inner-end");
  }
  Sequence Outer() {
    trace.push_back("outer-begin");
    co_await Inner();
    trace.push_back("outer-end");
  }
  Sequence Forever(int& ticks) {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
};

class SequenceTest : public testing_support::EngineFixture {
 protected:
  Host* host = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    host = Make("host")->AddComponent<Host>();
  }
};

TEST_F(SequenceTest, RunsAtOnceUpToItsFirstWaitThenAfterTheTime) {
  host->StartSequence(host->Timed(0.5f));
  EXPECT_EQ(host->trace, std::vector<std::string>{"begin"});
  RunUntil(0.48f);
  EXPECT_EQ(host->trace.size(), 1u);
  RunUntil(0.52f);
  ASSERT_EQ(host->trace.size(), 2u);
  EXPECT_EQ(host->trace[1], "waited@30");  // 0.5 s at 60 frames per second
}

TEST_F(SequenceTest, NextFrameAndEndOfFrame) {
  host->StartSequence(host->Frames());
  Step(1);
  EXPECT_EQ(host->trace, (std::vector<std::string>{"next+1", "end+1"}));
}

TEST_F(SequenceTest, NextPhysicsStepResumesAfterTheStep) {
  Step(1, 0.01f);
  host->StartSequence(host->Physics());
  Step(1, 0.01f);  // 20 ms accumulated: one step
  EXPECT_EQ(host->trace, std::vector<std::string>{"physics:1"});
}

TEST_F(SequenceTest, AwaitingAnotherSequenceNestsIt) {
  host->StartSequence(host->Outer());
  RunUntil(0.3f);
  EXPECT_EQ(host->trace, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
}

TEST_F(SequenceTest, StopsOnDeactivationAndDestructionButNotOnDisable) {
  int ticks = 0;
  host->StartSequence(host->Forever(ticks));
  Step(3);
  EXPECT_EQ(ticks, 4);
  host->SetEnabled(false);
  Step(3);
  EXPECT_EQ(ticks, 7) << "a disabled host keeps its sequences";
  host->SetEnabled(true);
  host->gameObject()->SetActive(false);
  Step(3);
  EXPECT_EQ(ticks, 7) << "deactivation ends them";
  host->gameObject()->SetActive(true);
  Step(2);
  EXPECT_EQ(ticks, 7) << "and they do not come back";

  int other = 0;
  host->StartSequence(host->Forever(other));
  Destroy(host->gameObject());
  Step(3);
  EXPECT_EQ(other, 2) << "it still runs in the frame Destroy was called, then ends";
  EXPECT_EQ(scene().sequences().running(), 0u);
}

TEST_F(SequenceTest, StopByHandle) {
  int ticks = 0;
  const SequenceHandle h = host->StartSequence(host->Forever(ticks));
  Step(2);
  host->StopSequence(h);
  Step(2);
  EXPECT_EQ(ticks, 3);
}

TEST_F(SequenceTest, ASceneReloadEndsEverySequence) {
  int ticks = 0;
  host->StartSequence(host->Forever(ticks));
  Step(1);
  engine().NewEmptyScene("Next");
  Step(3);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
