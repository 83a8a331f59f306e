// Analytics and attribution: progression event names and statuses, the attribution start-up
// on a fresh launch and after a scene reload.
#include <gtest/gtest.h>

#include <fstream>

#include "analytics/AttributionManager.h"
#include "analytics/EventManagerSDK.h"
#include "platform/services/Services.h"
#include "support/EngineFixture.h"

using namespace engine;
using namespace game;

namespace {

class AnalyticsTest : public testing_support::EngineFixture {
 protected:
  std::vector<nlohmann::json> Lines() {
    std::vector<nlohmann::json> out;
    std::ifstream in(engine().services().analytics().file());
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
  ASSERT_EQ(lines.size(), 3u);
  struct Case {
    const char* name;
    const char* status;
  };
  const Case expected[] = {{"3Level_Start", "Start"}, {"4Level_Complete", "Complete"}, {"12Level_Fail", "Fail"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i]["name"], expected[i].name);
    EXPECT_EQ(lines[i]["status"], expected[i].status);
  }
  EXPECT_EQ(EventManagerSDK::Instance(), events);
}

class AttributionTest : public testing_support::EngineFixture {
 protected:
  Attribution& sdk() { return engine().services().attribution(); }
};

TEST_F(AttributionTest, FreshLaunchInitialisesActivatesSetsFlagsAndSchedulesRegistration) {
  Make("Attribution")->AddComponent<AttributionManager>();
  EXPECT_TRUE(sdk().IsInitialized());
  ASSERT_EQ(sdk().calls.size(), 4u);
  EXPECT_EQ(sdk().calls[0].rfind("Init", 0), 0u);
  EXPECT_EQ(sdk().calls[1], "ActivateApp");
  EXPECT_EQ(sdk().calls[2], "SetAdvertiserTracking true");
  EXPECT_EQ(sdk().calls[3], "SetAutoLogAppEvents true");
  RunUntil(1.2f);
  // The delayed call by name found its method.
  EXPECT_TRUE(LogLines(Log::Channel::Diagnostic).empty());
  EXPECT_EQ(sdk().calls.size(), 4u);
}

TEST_F(AttributionTest, AlreadyInitialisedOnlyActivates) {
  sdk().Init("earlier");
  sdk().calls.clear();
  Make("Attribution")->AddComponent<AttributionManager>();
  RunUntil(1.5f);
  EXPECT_EQ(sdk().calls, std::vector<std::string>{"ActivateApp"});
}

TEST_F(AttributionTest, RegistrationIsCallableByName) {
  auto* manager = Make("Attribution")->AddComponent<AttributionManager>();
  EXPECT_TRUE(MethodRegistry::Get().Call(*manager, "RegisterAppForNetworkAttribution"));
}

}  // namespace
