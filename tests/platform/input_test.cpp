// The input model: pointer edges, drag in reference pixels, axes, and scripted input files.
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/io/DataError.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

InputEvent Pointer(InputEvent::Type type, float x, float y) {
  InputEvent e;
  e.type = type;
  e.position = {x, y};
  return e;
}

TEST(InputTest, PointerEdgesAndDragScaledToTheReferenceWidth) {
  Input in;
  in.SetScreenSize(540, 960);
  std::vector<glm::vec2> drags;
  in.SubscribeDrag([&](glm::vec2 d) { drags.push_back(d); });

  in.Push(Pointer(InputEvent::Type::PointerDown, 100, 500));
  in.Poll(0, 1.0f / 60);
  EXPECT_TRUE(in.GetMouseButtonDown());
  EXPECT_TRUE(in.GetMouseButton());
  in.DeliverDrag();
  in.Push(Pointer(InputEvent::Type::PointerMove, 110, 500));
  in.Poll(0, 1.0f / 60);
  EXPECT_FALSE(in.GetMouseButtonDown());
  in.DeliverDrag();
  in.Poll(0, 1.0f / 60);  // held still: a zero drag is still delivered
  in.DeliverDrag();
  in.Push(Pointer(InputEvent::Type::PointerUp, 110, 500));
  in.Poll(0, 1.0f / 60);
  EXPECT_TRUE(in.GetMouseButtonUp());
  in.DeliverDrag();
  ASSERT_EQ(drags.size(), 3u);
  EXPECT_FLOAT_EQ(drags[0].x, 0.0f);
  EXPECT_FLOAT_EQ(drags[1].x, 20.0f) << "10 px on a 540 px screen is 20 reference px";
  EXPECT_FLOAT_EQ(drags[2].x, 0.0f);
}

TEST(InputTest, ALiftAndANewTouchInOneFrameIsNoDrag) {
  Input in;
  in.SetScreenSize(540, 960);
  std::vector<glm::vec2> drags;
  in.SubscribeDrag([&](glm::vec2 d) { drags.push_back(d); });
  in.Push(Pointer(InputEvent::Type::PointerDown, 500, 500));
  in.Poll(0, 1.0f / 60);
  in.Push(Pointer(InputEvent::Type::PointerUp, 500, 500));
  in.Push(Pointer(InputEvent::Type::PointerDown, 40, 500));  // the finger comes back elsewhere
  in.Poll(0, 1.0f / 60);
  in.DeliverDrag();
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_FLOAT_EQ(drags[0].x, 0.0f);
}

TEST(InputTest, KeysDriveSmoothedAndRawAxes) {
  Input in;
  InputEvent e;
  e.type = InputEvent::Type::KeyDown;
  e.key = Key::Right;
  in.Push(e);
  in.Poll(0, 0.1f);
  EXPECT_FLOAT_EQ(in.GetAxisRaw("Horizontal"), 1.0f);
  EXPECT_NEAR(in.GetAxis("Horizontal"), 0.3f, 1e-5);
  for (int i = 0; i < 5; ++i) in.Poll(0, 0.1f);
  EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 1.0f);
  EXPECT_TRUE(in.GetKey(Key::Right));
}

TEST(InputTest, ScriptedEventsArriveAtTheirTimes) {
  auto script = ScriptedInput::FromJson(R"([{"t": 0.1, "type": "down", "x": 10, "y": 20},
                                            {"t": 0.5, "type": "up", "x": 10, "y": 20},
                                            {"t": 0.6, "type": "keydown", "key": "space"}])",
                                        "inline");
  Input in;
  in.AddSource(script);
  in.Poll(0.05f, 0.05f);
  EXPECT_FALSE(in.GetMouseButton());
  in.Poll(0.1f, 0.05f);
  EXPECT_TRUE(in.GetMouseButtonDown());
  in.Poll(0.5f, 0.4f);
  EXPECT_TRUE(in.GetMouseButtonUp());
  in.Poll(0.6f, 0.1f);
  EXPECT_TRUE(in.GetKeyDown(Key::Space));
}

TEST(InputTest, MalformedScriptsNameTheEventAndField) {
  struct Case {
    const char* json;
    const char* expected;
  };
  for (const Case c : {Case{R"({"t": 1})", "expected a list"}, Case{R"([{"type": "down", "x": 1, "y": 1}])", "/0/t"},
                       Case{R"([{"t": 1, "type": "tap", "x": 1, "y": 1}])", "/0/type: unknown event type"},
                       Case{R"([{"t": 1, "type": "down", "x": 1}])", "/0/y"},
                       Case{R"([{"t": 2, "type": "up", "x": 1, "y": 1}, {"t": 1, "type": "up", "x": 1, "y": 1}])",
                            "/1/t: events must be in time order"},
                       Case{R"([{"t": 1, "type": "keydown", "key": [1]}])", "/0/key"}}) {
    try {
      ScriptedInput::FromJson(c.json, "in.json");
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
