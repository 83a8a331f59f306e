#pragma once
// The frame's input state: the primary pointer (mouse or first finger), keys, named axes and the
// finger-drag event. Sources (window, scripted file, bot) feed raw events; Poll turns them into
// this frame's state at the start of the frame.
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/Screen.h"

namespace engine {

// Key codes follow ASCII for printable keys, like most engines; specials sit above 256.
namespace Key {
constexpr int Space = 32;
constexpr int Escape = 27;
constexpr int Return = 13;
constexpr int Left = 276, Right = 275, Up = 273, Down = 274;
constexpr int F1 = 282, F11 = 292, F12 = 293;
}  // namespace Key

struct InputEvent {
  // Resize carries the new screen size in `position` (a replay's record of the window's size).
  enum class Type : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Axis, Resize };
  Type type = Type::PointerMove;
  glm::vec2 position{0.0f};  // screen pixels, origin top-left
  int key = 0;
  std::string axis;  // for Axis events (gamepad): name and value
  float value = 0.0f;

  // The two kinds every window backend makes.
  static InputEvent Pointer(Type type, glm::vec2 at) {
    InputEvent e;
    e.type = type;
    e.position = at;
    return e;
  }
  static InputEvent Key(Type type, int key) {
    InputEvent e;
    e.type = type;
    e.key = key;
    return e;
  }
};

// Something that produces input events for a frame (the window, a script, the bot).
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Appends the events due up to game time `now`.
  virtual void Collect(float now, std::vector<InputEvent>& out) = 0;
};

class Input {
 public:
  Input();

  // Screen size in pixels (pointer positions are in these); headless default 540x960. The frame
  // loop lends this screen to the modules that draw and aim.
  void SetScreenSize(int width, int height) { screen_.SetSize(width, height); }
  glm::ivec2 screenSize() const { return screen_.size(); }
  const Screen& screen() const { return screen_; }
  void AddSource(std::shared_ptr<InputSource> source);
  void ClearSources() { sources_.clear(); }
  // Events fed directly (tests, the window's event pump).
  void Push(const InputEvent& e) { queued_.push_back(e); }

  // Start of a frame: gathers events and computes the frame's state.
  void Poll(float now, float dt);
  // Sees every frame's events, from all sources, in the order they are applied, before they
  // are (a recording of the run's input).
  using FrameObserver = std::function<void(const std::vector<InputEvent>&)>;
  void SetFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

  // Pointer.
  bool GetMouseButtonDown(int button = 0) const { return button == 0 && pressedThisFrame_; }
  bool GetMouseButton(int button = 0) const { return button == 0 && held_; }
  bool GetMouseButtonUp(int button = 0) const { return button == 0 && releasedThisFrame_; }
  glm::vec2 mousePosition() const { return pointer_; }
  glm::vec2 pointerDelta() const { return pointerDelta_; }
  // The current press was taken by a UI button (so it drags nothing until the pointer lifts).
  bool pressConsumedByUi() const { return pressConsumedByUi_; }
  void ConsumePressForUi() { pressConsumedByUi_ = true; }

  // Keys.
  bool GetKey(int key) const { return keysHeld_.count(key) != 0; }
  bool GetKeyDown(int key) const { return keysDown_.count(key) != 0; }
  bool GetKeyUp(int key) const { return keysUp_.count(key) != 0; }

  // Axes: "Horizontal", "Vertical" (arrows, WASD, gamepad), "Mouse X", "Mouse Y".
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const;

  // Finger drag: while the pointer is held, its movement this frame in pixels of a
  // 1080-pixel-wide reference screen, delivered every frame to the subscribers.
  using DragHandler = std::function<void(glm::vec2)>;
  int SubscribeDrag(DragHandler handler);
  void UnsubscribeDrag(int token);
  void ClearDragSubscribers() { dragSubscribers_.clear(); }
  void DeliverDrag();
  glm::vec2 dragDelta() const { return dragDelta_; }
  bool dragActive() const { return dragActive_; }

 private:
  void Apply(const InputEvent& e);
  float RawDigitalAxis(int neg1, int neg2, int pos1, int pos2) const;

  Screen screen_;
  std::vector<std::shared_ptr<InputSource>> sources_;
  std::vector<InputEvent> queued_;
  std::vector<InputEvent> frameEvents_;
  bool held_ = false, pressedThisFrame_ = false, releasedThisFrame_ = false, pressConsumedByUi_ = false;
  glm::vec2 pointer_{0.0f}, lastPointer_{0.0f}, pointerDelta_{0.0f};
  std::unordered_set<int> keysHeld_, keysDown_, keysUp_;
  float smoothH_ = 0.0f, smoothV_ = 0.0f;
  float padH_ = 0.0f, padV_ = 0.0f;
  glm::vec2 dragDelta_{0.0f};
  bool dragActive_ = false;
  struct Subscriber {
    int token;
    DragHandler handler;
  };
  std::vector<Subscriber> dragSubscribers_;
  int nextToken_ = 1;
  FrameObserver observer_;
};

// What a recorded run (--record) says beside its events: enough to play the same run again.
struct ReplayHeader {
  std::string version;  // the build that recorded it
  std::optional<uint64_t> seed;
  std::map<std::string, int> prefs;  // the stored values the run started from
  int64_t frames = 0;                // how many frames the run lasted
  std::vector<float> frameTimes;     // each frame's dt; one value when every frame had the same
  // The dt of frame `index` (0-based).
  float FrameTime(int64_t index) const;
};

// Plays timed events: either a JSON list [{"t": 0.5, "type": "down", "x": 270, "y": 800}, ...]
// or a recording, {"version": ..., "seed": ..., "prefs": {...}, "frames": N, "frameTimes": ...,
// "events": [...]}, whose events also carry the "frame" they were applied in (1-based) and play
// in that frame. Types: "down", "move", "up" (pointer, x/y in screen pixels), "keydown"/"keyup"
// with "key", "axis" with "axis" and "value", "screen" with "w" and "h".
class ScriptedInput : public InputSource {
 public:
  // Throws DataError naming the file and the event on a malformed entry.
  static std::shared_ptr<ScriptedInput> FromFile(const std::string& path);
  static std::shared_ptr<ScriptedInput> FromJson(const std::string& json, const std::string& displayName);
  void Collect(float now, std::vector<InputEvent>& out) override;
  size_t remaining() const { return events_.size() - next_; }
  // Set when the file is a recording.
  const std::optional<ReplayHeader>& replay() const { return replay_; }

 private:
  struct Timed {
    float t;
    int64_t frame;  // 0: played by time
    InputEvent e;
  };
  void ParseEvents(const nlohmann::json& list, const std::string& name, const std::string& pointer);
  std::vector<Timed> events_;
  size_t next_ = 0;
  std::optional<ReplayHeader> replay_;
};

// The --input file entry for one applied event, as a recording writes it.
nlohmann::json InputEventToJson(const InputEvent& e);

// The current engine's input, for game code.
Input& CurrentInput();

}  // namespace engine
