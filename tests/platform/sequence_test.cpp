// Timed sequences: each kind of wait, nesting, and how a sequence ends with its host.
#include "platform/sequence/Sequence.h"

#include <gtest/gtest.h>

#include "platform/sequence/Scheduler.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Its sequences write down each stage they reach in trace, so a test can compare both the order
// and the frame of every resumption.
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
  // Frames are noted relative to the start, so the entries do not depend on when the sequence
  // began.
  Sequence Frames() {
    const int64_t start = Time::frameCount();
    co_await NextFrame();
    trace.push_back("next+" + std::to_string(Time::frameCount() - start));
    co_await EndOfFrame();
    trace.push_back("end+" + std::to_string(Time::frameCount() - start));
  }
  Sequence Physics() {
    co_await NextPhysicsStep();
    // The step count shows whether the sequence resumed before or after FixedUpdate ran.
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
  // Ticks once at the start, before any wait, and then once a frame, so n frames give n + 1. The
  // counter is held by reference and must outlive the sequence's last resumption.
  Sequence Forever(int& ticks) {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
};

// Starts one sequence from inside a hook of a chosen frame, and writes down the frame it resumed in.
class StartsInAHook : public Behaviour {
  ENGINE_COMPONENT(StartsInAHook)
 public:
  enum class Hook { Start, Update };
  enum class Await { NextFrame, ZeroWait, Seconds };
  Hook hook = Hook::Update;
  Await await = Await::NextFrame;
  // Read only with Hook::Update; seconds likewise matters only with Await::Seconds.
  int64_t startFrame = 1;
  float seconds = 0.0f;
  // -1 means it has not happened.
  int64_t startedIn = -1, resumedIn = -1;

  void Start() override {
    if (hook == Hook::Start) Begin();
  }
  void Update() override {
    // Comparing for equality starts the sequence exactly once, and only if the frame is still to
    // come when the field is set.
    if (hook == Hook::Update && Time::frameCount() == startFrame) Begin();
  }

 private:
  void Begin() {
    startedIn = Time::frameCount();
    StartSequence(*this, Run());
  }
  Sequence Run() {
    if (await == Await::NextFrame) {
      co_await NextFrame();
    } else {
      co_await Wait(await == Await::ZeroWait ? 0.0f : seconds);
    }
    resumedIn = Time::frameCount();
  }
};

class SequenceTest : public testing_support::EngineFixture {
 protected:
  Host* host = nullptr;
  // The base has to be set up first, since Make needs its scene.
  void SetUp() override {
    EngineFixture::SetUp();
    host = Make("host")->AddComponent<Host>();
  }
};

TEST_F(SequenceTest, RunsAtOnceUpToItsFirstWaitThenAfterTheTime) {
  StartSequence(*host, host->Timed(0.5f));
  EXPECT_EQ(host->trace, std::vector<std::string>{"begin"});
  // 0.48 s and 0.52 s bracket the wait with about a frame to spare on either side.
  RunUntil(0.48f);
  EXPECT_EQ(host->trace.size(), 1u);
  RunUntil(0.52f);
  ASSERT_EQ(host->trace.size(), 2u);
  EXPECT_EQ(host->trace[1], "waited@30");  // 0.5 s at 60 frames per second
}

// A wait begun in a hook that runs before the frame's sequence phase must not end in that phase:
// the next frame is the next frame, and a zero wait still lets the frame finish first.
TEST_F(SequenceTest, AWaitBegunInAHookResumesInTheNextFrame) {
  using Hook = StartsInAHook::Hook;
  using Await = StartsInAHook::Await;
  struct Case {
    const char* about;
    Hook hook;
    Await await;
  };
  for (const Case c : {Case{"next frame, from Update", Hook::Update, Await::NextFrame},
                       Case{"zero wait, from Update", Hook::Update, Await::ZeroWait},
                       Case{"next frame, from Start", Hook::Start, Await::NextFrame},
                       Case{"zero wait, from Start", Hook::Start, Await::ZeroWait}}) {
    SCOPED_TRACE(c.about);
    // Each case starts over, so that frame numbers count from the beginning again and frame 3 is
    // still ahead.
    Restart();
    auto* s = Make("starter")->AddComponent<StartsInAHook>();
    s->hook = c.hook;
    s->await = c.await;
    s->startFrame = 3;
    Step(6);
    // Without this, a hook that never ran would show up only as a puzzling mismatch of two -1
    // values.
    ASSERT_GT(s->startedIn, 0);
    EXPECT_EQ(s->resumedIn, s->startedIn + 1);
  }
}

// Game time adds up 1/60 s a frame in floats, which lands a hair short of whole seconds: a wait
// must still end in the frame its time comes, not one later.
TEST_F(SequenceTest, TimedWaitsEndInTheExactFrameAtSixtyFramesASecond) {
  struct Case {
    int64_t startFrame;  // 0: started before the first frame
    float seconds;
    int64_t resumeFrame;
  };
  // The expected frame is the start frame plus 60 for each second: 7 + 60 = 67, and 120 + 3 × 60 =
  // 300.
  for (const Case c : {Case{0, 1.0f, 60}, Case{0, 2.0f, 120}, Case{0, 1.5f, 90}, Case{0, 0.25f, 15}, Case{7, 1.0f, 67},
                       Case{30, 0.25f, 45}, Case{59, 1.0f, 119}, Case{120, 3.0f, 300}}) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s from frame " << c.startFrame);
    Restart();
    if (c.startFrame == 0) {
      auto* h = Make("timed")->AddComponent<Host>();
      StartSequence(*h, h->Timed(c.seconds));
      // Two frames more than needed, so a wait that ends late is still recorded and the failure
      // shows which frame it took.
      Step(static_cast<int>(c.resumeFrame) + 2);
      ASSERT_EQ(h->trace.size(), 2u);
      EXPECT_EQ(h->trace[1], "waited@" + std::to_string(c.resumeFrame));
      continue;
    }
    auto* s = Make("starter")->AddComponent<StartsInAHook>();
    s->await = StartsInAHook::Await::Seconds;
    s->seconds = c.seconds;
    s->startFrame = c.startFrame;
    Step(static_cast<int>(c.resumeFrame) + 2);
    EXPECT_EQ(s->startedIn, c.startFrame);
    EXPECT_EQ(s->resumedIn, c.resumeFrame);
  }
}

TEST_F(SequenceTest, NextFrameAndEndOfFrame) {
  StartSequence(*host, host->Frames());
  // One frame is enough for both waits: the end of a frame comes after the point where NextFrame
  // resumes, so both entries read +1.
  Step(1);
  EXPECT_EQ(host->trace, (std::vector<std::string>{"next+1", "end+1"}));
}

TEST_F(SequenceTest, NextPhysicsStepResumesAfterTheStep) {
  // 10 ms is too short for a physics step, so the count is still 0 when the sequence starts.
  Step(1, 0.01f);
  StartSequence(*host, host->Physics());
  Step(1, 0.01f);  // 20 ms accumulated: one step
  EXPECT_EQ(host->trace, std::vector<std::string>{"physics:1"});
}

TEST_F(SequenceTest, AwaitingAnotherSequenceNestsIt) {
  StartSequence(*host, host->Outer());
  // Well past the inner 0.1 s wait. The outer sequence may only go on after the inner one has
  // ended, which the order of the trace shows.
  RunUntil(0.3f);
  EXPECT_EQ(host->trace, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
}

TEST_F(SequenceTest, StopsOnDeactivationAndDestructionButNotOnDisable) {
  int ticks = 0;
  StartSequence(*host, host->Forever(ticks));
  Step(3);
  // One tick at the start and one for each of the three frames.
  EXPECT_EQ(ticks, 4);
  host->SetEnabled(false);
  Step(3);
  EXPECT_EQ(ticks, 7) << "a disabled host keeps its sequences";
  // Enabled again first, so that deactivation alone is what ends the sequence.
  host->SetEnabled(true);
  host->gameObject()->SetActive(false);
  Step(3);
  EXPECT_EQ(ticks, 7) << "deactivation ends them";
  host->gameObject()->SetActive(true);
  Step(2);
  EXPECT_EQ(ticks, 7) << "and they do not come back";

  int other = 0;
  StartSequence(*host, host->Forever(other));
  Destroy(host->gameObject());
  Step(3);
  // One tick from the start and one from the frame in which the object goes.
  EXPECT_EQ(other, 2) << "it still runs in the frame Destroy was called, then ends";
  // The ended sequences must also leave the scheduler, not just stop ticking.
  EXPECT_EQ(scene().Module<SequenceScheduler>().running(), 0u);
}

TEST_F(SequenceTest, StopByHandle) {
  int ticks = 0;
  const SequenceHandle h = StartSequence(*host, host->Forever(ticks));
  Step(2);
  StopSequence(*host, h);
  Step(2);
  // One tick at the start and two before the stop; the two frames after it add none.
  EXPECT_EQ(ticks, 3);
}

TEST_F(SequenceTest, ASceneReloadEndsEverySequence) {
  int ticks = 0;
  StartSequence(*host, host->Forever(ticks));
  Step(1);
  engine().NewEmptyScene("Next");
  Step(3);
  // The start and the single frame before the new scene make 2; the three frames after it must add
  // nothing.
  EXPECT_EQ(ticks, 2);
}

}  // namespace
