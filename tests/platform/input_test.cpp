// The input model: pointer edges, drag in reference pixels, axes, and scripted input files.
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BuildInfo.h"
#include "platform/core/DataError.h"
#include "platform/input/InputRecorder.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Sets only the kind and the place; the other fields keep their defaults.
InputEvent Pointer(InputEvent::Type type, float x, float y) {
  InputEvent e;
  e.type = type;
  e.position = {x, y};
  return e;
}

// A recording around `events`, made by this build unless told otherwise.
std::string Recording(const std::string& fields, const std::string& events,
                      const std::string& version = BOATRACE_VERSION) {
  // The fields text goes in as it stands, between two commas, so it must hold at least one member
  // and no comma at either end.
  return R"({"version": ")" + version + "\", " + fields + R"(, "events": [)" + events + "]}";
}

// These tests need a running engine, because recorded events are handed out by frame and Step is
// what advances frames.
class RecordingTest : public testing_support::EngineFixture {};

// Each Poll makes one frame of input, and DeliverDrag then passes on that frame's movement. The
// pressed and released edges last for one Poll only, while GetMouseButton tells whether the
// pointer is held.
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
  // Four deliveries give three drags: the press and the still frame each give zero, the move gives
  // 20, and the frame of the release gives none. The factor is 2, so the reference width is 1080.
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
  // Taken as one movement, this jump would be -460 px, or -920 in reference pixels, and would
  // throw the player sideways. The new touch must start from its own position.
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
  // The raw axis jumps to 1 at once, but the smoothed one climbs by 3 per second, so 0.1 s gives
  // 0.3.
  EXPECT_NEAR(in.GetAxis("Horizontal"), 0.3f, 1e-5);
  // Another 0.5 s would bring it to 1.8, so this also checks that it stops at 1.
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
  // The first argument is the time now and the second is the time since the last Poll. At 0.05
  // nothing is due yet.
  in.Poll(0.05f, 0.05f);
  EXPECT_FALSE(in.GetMouseButton());
  // An event is due as soon as the clock reaches its time, not only once it has passed it.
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
  // Times may not go backwards: 2 followed by 1 is refused at the second event, "/1/t". A plain
  // list is timed by the clock, so giving a "frame" in it is an error as well.
  for (const Case c : {Case{R"({"t": 1})", "expected a list"}, Case{R"([{"type": "down", "x": 1, "y": 1}])", "/0/t"},
                       Case{R"([{"t": 1, "type": "tap", "x": 1, "y": 1}])", "/0/type: unknown event type"},
                       Case{R"([{"t": 1, "type": "down", "x": 1}])", "/0/y"},
                       Case{R"([{"t": 2, "type": "up", "x": 1, "y": 1}, {"t": 1, "type": "up", "x": 1, "y": 1}])",
                            "/1/t: events must be in time order"},
                       Case{R"([{"t": 1, "type": "keydown", "key": [1]}])", "/0/key"},
                       Case{R"([{"t": 1, "frame": 3, "type": "up", "x": 1, "y": 1}])", "/0/frame: frames are only"}}) {
    try {
      ScriptedInput::FromJson(c.json, "in.json");
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

// A recording: events play in the frame they were recorded in, whatever the clock says.
TEST_F(RecordingTest, RecordedEventsPlayInTheirFrames) {
  auto script = ScriptedInput::FromJson(Recording(R"("frames": 3, "frameTimes": [0.1, 0.02, 0.5])",
                                                  R"({"t": 0.1, "frame": 1, "type": "screen", "w": 300, "h": 600},
                                                     {"t": 0.12, "frame": 2, "type": "down", "x": 150, "y": 500},
                                                     {"t": 0.62, "frame": 3, "type": "axis", "axis": "Horizontal", "value": -1})"),
                                        "rec.json");
  ASSERT_TRUE(script->replay());
  // FrameTime counts from 0, while the "frame" of an event counts from 1, so FrameTime(2) belongs
  // to the events of frame 3.
  EXPECT_FLOAT_EQ(script->replay()->FrameTime(0), 0.1f);
  EXPECT_FLOAT_EQ(script->replay()->FrameTime(2), 0.5f);
  engine().input().AddSource(script);
  // By the clock, 5 s would make all three events due, the last being at 0.62. Only the screen
  // event of frame 1 may arrive.
  Step(1, 5.0f);  // a long first frame: still only the first frame's events
  EXPECT_EQ(engine().input().screenSize(), glm::ivec2(300, 600));
  EXPECT_FALSE(engine().input().GetMouseButton());
  // The reverse case: hardly any time passes, yet the press of frame 2 must arrive.
  Step(1, 0.001f);
  EXPECT_TRUE(engine().input().GetMouseButtonDown());
  Step(1);
  EXPECT_FLOAT_EQ(engine().input().GetAxisRaw("Horizontal"), -1.0f);
  EXPECT_EQ(script->remaining(), 0u);
}

TEST_F(RecordingTest, TheRecorderKeepsEveryEventWithItsFrameAndEveryFrameTime) {
  // Created before any input is given, so that it hears the screen size and the press of the first
  // frame.
  InputRecorder recorder(engine().input(), 9, {{"Chapter", 3}});
  engine().input().SetScreenSize(400, 800);
  engine().input().Push(Pointer(InputEvent::Type::PointerDown, 10, 20));
  Step(1, 0.03f);
  // A frame without events. Its length must still be recorded, or the frames after it would play
  // with the wrong times.
  Step(1, 0.01f);
  engine().input().SetScreenSize(500, 900);
  engine().input().Push(Pointer(InputEvent::Type::PointerUp, 11, 21));
  Step(1, 0.05f);
  const nlohmann::json j = recorder.ToJson();
  EXPECT_EQ(j["version"], BOATRACE_VERSION);
  EXPECT_EQ(j["seed"], 9);
  EXPECT_EQ(j["prefs"]["Chapter"], 3);
  EXPECT_EQ(j["frames"], 3);
  // Reading the output back shows that the recorder writes what the reader accepts.
  auto script = ScriptedInput::FromJson(j.dump(), "rec.json");
  ASSERT_TRUE(script->replay());
  // Compared exactly and not within a tolerance, since a replay with slightly different frame
  // times could drift from the recorded run.
  EXPECT_EQ(script->replay()->frameTimes, (std::vector<float>{0.03f, 0.01f, 0.05f}));
  std::vector<std::string> played;
  for (const auto& e : j["events"])
    played.push_back(std::to_string(e["frame"].get<int>()) + " " + e["type"].get<std::string>());
  // A change of screen size is an event too. Frame 2 had no input and so does not appear, and
  // within a frame the order of arrival is kept.
  EXPECT_EQ(played, (std::vector<std::string>{"1 screen", "1 down", "3 screen", "3 up"}));
}

TEST(InputTest, MalformedRecordingsNameTheField) {
  struct Case {
    std::string json;
    const char* expected;
  };
  // A valid event, so that in the cases using it the fault lies in the fields around it.
  const std::string event = R"({"t": 0, "frame": 1, "type": "up", "x": 1, "y": 1})";
  // The frame count ties the rest together: a list needs one time per frame, so 2 frames with one
  // time is refused, and no event may lie past the last frame. A single number instead of a list
  // is also a valid form of frameTimes.
  for (
      const Case& c :
      {Case{Recording(R"("frames": 1, "frameTimes": 0.02)", event, "0.0.0-other"),
            "/version: was recorded by engine 0.0.0-other"},
       Case{R"({"frames": 1, "frameTimes": 0.02, "events": []})", "/version: needs the version"},
       Case{Recording(R"("frames": 2, "frameTimes": [0.02])", event),
            "/frameTimes: needs one frame time per frame (2)"},
       Case{Recording(R"("frames": 1, "frameTimes": 0)", event), "/frameTimes: needs a frame time"},
       Case{Recording(R"("frameTimes": 0.02)", event), "/frames: needs the number"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02, "seed": -1)", event), "/seed: needs a whole number"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02, "prefs": {"Chapter": 1.5})", event), "/prefs/Chapter"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02, "speed": 2)", event), "/speed: unknown field"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02)", R"({"t": 0, "type": "up", "x": 1, "y": 1})"),
            "/events/0/frame: a recorded event needs"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02)", R"({"t": 0, "frame": 2, "type": "up", "x": 1, "y": 1})"),
            "/frames: is smaller than the frame of an event"},
       Case{
           Recording(
               R"("frames": 3, "frameTimes": 0.02)",
               R"({"t": 0, "frame": 2, "type": "up", "x": 1, "y": 1}, {"t": 0, "frame": 1, "type": "up", "x": 1, "y": 1})"),
           "/events/1/frame: events must be in frame order"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02)",
                      R"({"t": 0, "frame": 1, "type": "screen", "w": 0, "h": 10})"),
            "/events/0/w"},
       Case{Recording(R"("frames": 1, "frameTimes": 0.02)",
                      R"({"t": 0, "frame": 1, "type": "axis", "axis": "Horizontal", "value": 3})"),
            "/events/0/value"}}) {
    try {
      ScriptedInput::FromJson(c.json, "rec.json");
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const DataError& e) {
      // Putting the file name and "at" in front makes the pointer match from its start, so
      // "/frames" cannot be satisfied by a longer path that merely ends in it.
      EXPECT_NE(std::string(e.what()).find(std::string("rec.json at ") + c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
