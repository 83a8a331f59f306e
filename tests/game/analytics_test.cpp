// Analytics and attribution: progression event names and statuses, the attribution start-up
// on a fresh launch, after a scene reload and when the SDK answers late or fails.
#include <gtest/gtest.h>

#include <fstream>

#include "analytics/AttributionManager.h"
#include "analytics/EventManagerSDK.h"
#include "platform/io/Project.h"
#include "platform/services/Services.h"
#include "support/GameFixture.h"

using namespace engine;
using namespace game;

namespace {

// Drives the game's analytics and attribution components through frames and checks what reached
// the services. This fixture reads the analytics file back as one JSON value per line. The
// attribution tests after it compare the ordered list of calls an SDK object recorded, first with
// the default local one and then with one whose start-up answer the test gives by hand. Timing
// matters throughout: events may be sent before the first frame, and an answer may come after the
// component is gone.
class AnalyticsTest : public testing_support::GameFixture {
 protected:
  std::vector<nlohmann::json> Lines() {
    std::vector<nlohmann::json> out;
    std::ifstream in(engine().services().analytics().file());
    // Blank lines are skipped, and a line that is not valid JSON makes parse throw, which fails
    // the test. A file that cannot be opened gives an empty list.
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

TEST_F(AnalyticsTest, EventsNameTheLevelWithNoSeparator) {
  auto* events = Make("Events")->AddComponent<EventManagerSDK>();
  // Sent before the client is initialised in the first frame: queued, not lost.
  events->SSGameStarEventCall("3");
  Step(1);
  events->SSGameWinEventCall("4");
  events->SSGameOverEventCall("12");
  const auto lines = Lines();
  // Fatal on purpose, because the loop below indexes three entries.
  ASSERT_EQ(lines.size(), 3u);
  struct Case {
    const char* name;
    const char* status;
  };
  // The level text is joined straight to the suffix, so "12" becomes "12Level_Fail". The rows
  // follow the order of the calls, which also checks that the queued start event is written first.
  const Case expected[] = {{"3Level_Start", "Start"}, {"4Level_Complete", "Complete"}, {"12Level_Fail", "Fail"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i]["name"], expected[i].name);
    EXPECT_EQ(lines[i]["status"], expected[i].status);
  }
  EXPECT_EQ(EventManagerSDK::Instance(), events);
}

class AttributionTest : public testing_support::GameFixture {
 protected:
  // The cast throws std::bad_cast once a test has installed another Attribution, so this is only
  // for tests that keep the default one.
  LocalAttribution& sdk() { return dynamic_cast<LocalAttribution&>(engine().services().attribution()); }
};

TEST_F(AttributionTest, FreshLaunchInitialisesWithTheProjectsAppIdActivatesSetsFlagsAndSchedulesRegistration) {
  const std::string appId = CurrentProject().attributionAppId;
  ASSERT_FALSE(appId.empty()) << "the project names the attribution app id";
  Make("Attribution")->AddComponent<AttributionManager>();
  EXPECT_TRUE(sdk().IsInitialized());
  EXPECT_EQ(sdk().calls, (std::vector<std::string>{"Init " + appId, "ActivateApp", "SetAdvertiserTracking true",
                                                   "SetAutoLogAppEvents true"}));
  RunUntil(1.2f);
  // The delayed call by name found its method.
  EXPECT_TRUE(LogLines(Log::Channel::Diagnostic).empty());
  // Still the same four calls: the delayed registration adds none to the SDK's list.
  EXPECT_EQ(sdk().calls.size(), 4u);
}

TEST_F(AttributionTest, StandInWithoutAnAppIdFailsToStartAndSaysSoThroughItsCallback) {
  LocalAttribution local({});
  bool answered = false;
  local.Init(
      "", [&] { answered = true; }, [](bool) {});
  // The callback means "answered", not "succeeded"; the caller has to ask IsInitialized() for the
  // outcome.
  EXPECT_TRUE(answered);
  EXPECT_FALSE(local.IsInitialized());
}

// An SDK that answers its start-up only when told to, as a real one does some frames later.
class LaterAttribution : public Attribution {
 public:
  bool IsInitialized() const override { return initialized; }
  // Records the call and keeps both callbacks without running them, so start-up stays pending
  // until Answer().
  void Init(const std::string& appId, Completion onInitialized, Visibility onVisibility) override {
    calls.push_back("Init " + appId);
    completion = std::move(onInitialized);
    visibility = std::move(onVisibility);
  }
  void ActivateApp() override { calls.push_back("ActivateApp"); }
  void SetAutoLogAppEvents(bool on) override {
    calls.push_back(std::string("SetAutoLogAppEvents ") + (on ? "true" : "false"));
  }
  void SetAdvertiserTracking(bool on) override {
    calls.push_back(std::string("SetAdvertiserTracking ") + (on ? "true" : "false"));
  }
  void Answer(bool started) {
    // Set before the completion runs: the callback carries no result, so IsInitialized() is where
    // its receiver can learn it.
    initialized = started;
    completion();
  }
  bool initialized = false;
  Completion completion;
  Visibility visibility;
  std::vector<std::string> calls;
};

TEST_F(AttributionTest, AnAnswerThatComesLaterDecidesActivationWhenItComes) {
  struct Case {
    bool started;
    std::vector<std::string> after;
    bool failureLogged;
  };
  // On failure ActivateApp is left out and an error is logged, but both flags are still set. On
  // success activation comes before the flags.
  const Case cases[] = {
      {false, {"SetAdvertiserTracking true", "SetAutoLogAppEvents true"}, true},
      {true, {"ActivateApp", "SetAdvertiserTracking true", "SetAutoLogAppEvents true"}, false},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<LaterAttribution>();
    // Taken before the move, since the services own the object from then on. It is used only
    // within this pass, before the next case installs its own.
    LaterAttribution& later = *owned;
    engine().services().SetAttribution(std::move(owned));
    GameObject* go = Make("Attribution");
    go->AddComponent<AttributionManager>();
    ASSERT_TRUE(later.completion && later.visibility);
    later.visibility(false);  // the game's visibility changes nothing of the start-up
    Step(5);
    EXPECT_EQ(later.calls, std::vector<std::string>{"Init " + CurrentProject().attributionAppId})
        << "nothing is decided before the SDK answers";
    // Leaves only what the answer itself causes for the failure check below.
    ClearLog();
    later.Answer(c.started);
    const std::vector<std::string> expected = [&] {
      std::vector<std::string> all{"Init " + CurrentProject().attributionAppId};
      all.insert(all.end(), c.after.begin(), c.after.end());
      return all;
    }();
    EXPECT_EQ(later.calls, expected) << "started " << c.started;
    EXPECT_EQ(LogContains("Failed to Initialize the attribution SDK"), c.failureLogged) << "started " << c.started;
    // Measured from now, because the clock keeps running from one case to the next.
    RunUntil(Time::time() + 1.1f);
    EXPECT_TRUE(LogLines(Log::Channel::Diagnostic).empty()) << "the registration call ran by name";
    Destroy(go);
    Step(1);
  }
}

TEST_F(AttributionTest, AnAnswerAfterTheSceneIsGoneIsIgnored) {
  auto owned = std::make_unique<LaterAttribution>();
  LaterAttribution& later = *owned;
  engine().services().SetAttribution(std::move(owned));
  GameObject* go = Make("Attribution");
  go->AddComponent<AttributionManager>();
  Destroy(go);
  Step(1);
  // With the component alive a failed answer would set the flags and log an error; here Init must
  // remain the only call.
  later.Answer(false);
  EXPECT_EQ(later.calls.size(), 1u);
  EXPECT_FALSE(LogContains("Failed to Initialize the attribution SDK"));
}

TEST_F(AttributionTest, AlreadyInitialisedOnlyActivates) {
  sdk().Init("earlier", {}, {});
  // Drops the "Init earlier" entry, so the list shows only what the component does.
  sdk().calls.clear();
  Make("Attribution")->AddComponent<AttributionManager>();
  RunUntil(1.5f);
  EXPECT_EQ(sdk().calls, std::vector<std::string>{"ActivateApp"});
}

TEST_F(AttributionTest, RegistrationIsCallableByName) {
  auto* manager = Make("Attribution")->AddComponent<AttributionManager>();
  // The method is looked up by text, so a rename that misses this string would still compile and
  // show only at run time.
  EXPECT_TRUE(MethodRegistry::Get().Call(*manager, "RegisterAppForNetworkAttribution"));
}

}  // namespace
