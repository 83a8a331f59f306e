/*
 * Turns pointer, key, axis and screen-size events into per-frame input state, and parses such
 * events from JSON scripts and recordings. Poll gathers events from the sources and then the
 * queue, shows the list to the observer and applies it in order, so it has to run before the
 * frame's queries and before DeliverDrag. ScriptedInput checks a whole file while loading,
 * including that events are in order, which lets Collect walk the list forward with a single
 * index. Malformed data ends in a DataError that carries the source name and the path of the
 * offending field.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "BuildInfo.h"
#include "platform/core/Current.h"
#include "platform/core/DataError.h"
#include "platform/core/Program.h"
#include "platform/core/Time.h"
#include "platform/io/FileAccess.h"

namespace engine {

namespace {
// Pointer movement is reported as if the screen were this wide: 10 pixels on a 540-pixel-wide
// screen count as 20.
constexpr float kReferenceWidth = 1080.0f;
constexpr float kAxisSensitivity = 3.0f;  // units per second the smoothed axes move toward the raw value

// Holds the fields of all event types together, so a misspelled name is refused, but a "key" on a
// "move" event passes and is ignored.
bool IsEventField(const std::string& key) {
  static const std::unordered_set<std::string> known{"t", "frame", "type", "x", "y", "key", "axis", "value", "w", "h"};
  return known.count(key) != 0;
}

// The type test has to come first, since get<double>() throws on a non-number. Both ends of the
// range are accepted.
bool IsBoundedNumber(const nlohmann::json& v, double min, double max) {
  return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= min && v.get<double>() <= max;
}

// Expects the caller to have checked that "type" is a string. `at` is the event's path in the
// document, used for error messages.
InputEvent ParseEvent(const nlohmann::json& ev, const std::string& name, const std::string& at) {
  InputEvent e;
  const std::string type = ev["type"].get<std::string>();
  if (type == "down" || type == "move" || type == "up") {
    for (const char* k : {"x", "y"})
      if (!ev.contains(k) || !IsBoundedNumber(ev[k], -1e6, 1e6))
        throw DataError(name, at + "/" + k, "needs a screen position in pixels");
    e.type = type == "down" ? InputEvent::Type::PointerDown
             : type == "up" ? InputEvent::Type::PointerUp
                            : InputEvent::Type::PointerMove;
    e.position = {ev["x"].get<float>(), ev["y"].get<float>()};
  } else if (type == "keydown" || type == "keyup") {
    if (!ev.contains("key")) throw DataError(name, at + "/key", "needs a key");
    const auto& key = ev["key"];
    // The integer test keeps out 3.5, which would otherwise be cut to 3. A string must be one byte
    // long, so a non-ASCII character in UTF-8 is refused. Letters are lowered to match the codes
    // Poll asks for: "A" becomes 97, the same as 'a'. The unsigned char cast is needed because
    // tolower is undefined for negative values.
    if (key.is_number_integer() && key.get<int64_t>() >= 0 && key.get<int64_t>() < 1024)
      e.key = key.get<int>();
    else if (key.is_string() && key.get<std::string>().size() == 1)
      e.key = std::tolower(static_cast<unsigned char>(key.get<std::string>()[0]));
    else if (key.is_string() && key.get<std::string>() == "space")
      e.key = Key::Space;
    else
      throw DataError(name, at + "/key", "expected a key code or a single character");
    e.type = type == "keydown" ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  } else if (type == "axis") {
    if (!ev.contains("axis") || !ev["axis"].is_string()) throw DataError(name, at + "/axis", "needs an axis name");
    if (!ev.contains("value") || !IsBoundedNumber(ev["value"], -1.0, 1.0))
      throw DataError(name, at + "/value", "needs a value from -1 to 1");
    e.type = InputEvent::Type::Axis;
    e.axis = ev["axis"].get<std::string>();
    e.value = ev["value"].get<float>();
  } else if (type == "screen") {
    // Both tests are needed: 1.5 lies in the range but is no whole number. The minimum of 1
    // matters because Poll divides by the screen width.
    for (const char* k : {"w", "h"})
      if (!ev.contains(k) || !ev[k].is_number_integer() || !IsBoundedNumber(ev[k], 1, 16384))
        throw DataError(name, at + "/" + k, "needs a screen size in pixels, 1 to 16384");
    e.type = InputEvent::Type::Resize;
    // A resize carries its size in the position field. Floats hold whole numbers up to 16384
    // exactly, so Apply gets the same integers back.
    e.position = {ev["w"].get<float>(), ev["h"].get<float>()};
  } else {
    throw DataError(name, at + "/type", "unknown event type \"" + type + "\"");
  }
  return e;
}

// A recording is refused when another build made it: the same input on other rules or tables
// plays differently, and nothing would tell the person why.
ReplayHeader ParseReplayHeader(const nlohmann::json& data, const std::string& name) {
  static const std::unordered_set<std::string> known{"version", "seed", "prefs", "frames", "frameTimes", "events"};
  for (auto it = data.begin(); it != data.end(); ++it)
    if (!known.count(it.key())) throw DataError(name, "/" + it.key(), "unknown field \"" + it.key() + "\"");
  ReplayHeader h;
  if (!data.contains("version") || !data["version"].is_string())
    throw DataError(name, "/version", "needs the version of the build that recorded it");
  h.version = data["version"].get<std::string>();
  if (h.version != BOATRACE_VERSION)
    throw DataError(name, "/version",
                    "was recorded by " + ProgramName() + " " + h.version + "; this is " + ProgramName() +
                        " " BOATRACE_VERSION ", which may play it differently");
  if (data.contains("seed")) {
    // The parser stores a whole number without a minus sign as unsigned, so 7 passes while -7 and
    // 7.0 are refused.
    if (!data["seed"].is_number_unsigned()) throw DataError(name, "/seed", "needs a whole number, 0 or more");
    h.seed = data["seed"].get<uint64_t>();
  }
  if (data.contains("prefs")) {
    if (!data["prefs"].is_object()) throw DataError(name, "/prefs", "expected an object of stored integers");
    for (auto it = data["prefs"].begin(); it != data["prefs"].end(); ++it) {
      // The range test comes before get<int>(), which would silently wrap a larger integer.
      if (!it->is_number_integer() || !IsBoundedNumber(*it, INT32_MIN, INT32_MAX))
        throw DataError(name, "/prefs/" + it.key(), "expected a whole number");
      h.prefs[it.key()] = it->get<int>();
    }
  }
  // Zero frames is allowed. A "frameTimes" array must then be empty, and FrameTime falls back to
  // its default.
  if (!data.contains("frames") || !data["frames"].is_number_integer() || !IsBoundedNumber(data["frames"], 0, 1e9))
    throw DataError(name, "/frames", "needs the number of frames the run lasted");
  h.frames = data["frames"].get<int64_t>();
  const auto frameTimes = data.find("frameTimes");
  if (frameTimes == data.end()) throw DataError(name, "/frameTimes", "needs the frame time, or one per frame");
  // Frame times within what a window lets a frame last (its clamp), so no frame skips a step it
  // would not have skipped in the recorded run.
  auto frameTime = [&](const nlohmann::json& v, const std::string& at) {
    if (!IsBoundedNumber(v, 1e-4, 1.0)) throw DataError(name, at, "needs a frame time in seconds, 0.0001 to 1");
    return v.get<float>();
  };
  if (frameTimes->is_array()) {
    if (static_cast<int64_t>(frameTimes->size()) != h.frames)
      throw DataError(name, "/frameTimes", "needs one frame time per frame (" + std::to_string(h.frames) + ")");
    for (size_t i = 0; i < frameTimes->size(); ++i)
      h.frameTimes.push_back(frameTime((*frameTimes)[i], "/frameTimes/" + std::to_string(i)));
  } else {
    // A single number is stored as a list of one, which FrameTime applies to every frame.
    h.frameTimes.push_back(frameTime(*frameTimes, "/frameTimes"));
  }
  if (!data.contains("events") || !data["events"].is_array())
    throw DataError(name, "/events", "needs a list of events");
  return h;
}
}  // namespace

Input::Input() {
  frameEvents_.reserve(64);
  queued_.reserve(64);
}

void Input::AddSource(std::shared_ptr<InputSource> source) { sources_.push_back(std::move(source)); }

// Press and release flags are set on a change of state, not on each event. A down and an up in the
// same frame leave both flags set and held_ false, so a quick tap is still seen.
void Input::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::PointerDown:
      pointer_ = e.position;
      // A second down while already held moves the pointer but is no new press.
      if (!held_) pressedThisFrame_ = true;
      held_ = true;
      break;
    case InputEvent::Type::PointerMove:
      pointer_ = e.position;
      break;
    case InputEvent::Type::PointerUp:
      pointer_ = e.position;
      if (held_) releasedThisFrame_ = true;
      held_ = false;
      break;
    case InputEvent::Type::KeyDown:
      // Repeated key-downs for a held key do not count as new presses, so keysDown_ must be tested
      // before keysHeld_ is updated.
      if (!keysHeld_.count(e.key)) keysDown_.insert(e.key);
      keysHeld_.insert(e.key);
      break;
    case InputEvent::Type::KeyUp:
      // erase returns 0 for a key that was not held, so a stray key-up reports nothing.
      if (keysHeld_.erase(e.key)) keysUp_.insert(e.key);
      break;
    case InputEvent::Type::Axis:
      // The value stays in force until the next event for the same axis; Poll does not reset it.
      // Other axis names are ignored.
      if (e.axis == "Horizontal") padH_ = e.value;
      if (e.axis == "Vertical") padV_ = e.value;
      break;
    case InputEvent::Type::Resize:
      SetScreenSize(static_cast<int>(e.position.x), static_cast<int>(e.position.y));
      break;
  }
}

void Input::Poll(float now, float dt) {
  // Saved before the reset below, because whether the UI keeps this gesture can be decided only
  // after the new events are applied.
  const bool uiGesture = pressConsumedByUi_;
  pressedThisFrame_ = releasedThisFrame_ = pressConsumedByUi_ = false;
  keysDown_.clear();
  keysUp_.clear();
  frameEvents_.clear();
  for (auto& s : sources_) s->Collect(now, frameEvents_);
  frameEvents_.insert(frameEvents_.end(), queued_.begin(), queued_.end());
  queued_.clear();
  // Called before the events are applied, with the complete list in the order Apply will see it.
  if (observer_) observer_(frameEvents_);
  const bool heldBefore = held_;
  // Taken once before the loop, so the delta spans all of this frame's moves: 100 to 104 to 110
  // gives 10.
  lastPointer_ = pointer_;
  for (const auto& e : frameEvents_) Apply(e);
  pointerDelta_ = pointer_ - lastPointer_;
  // A press the UI took stays the UI's until the finger lifts: a finger held on a button never drags.
  pressConsumedByUi_ = uiGesture && held_ && !pressedThisFrame_;

  // A drag reports movement of a held pointer, scaled to a 1080-pixel-wide screen.
  dragActive_ = held_ || (heldBefore && releasedThisFrame_);
  // The frame of the release still counts, so the last stretch of movement before the finger
  // lifted is in dragDelta_.
  dragDelta_ = dragActive_ ? pointerDelta_ * (kReferenceWidth / static_cast<float>(screen_.size().x)) : glm::vec2(0.0f);
  // A new touch starts still, even when the last one ended in this same frame somewhere else.
  if (pressedThisFrame_) dragDelta_ = glm::vec2(0.0f);

  const float h = RawDigitalAxis('a', Key::Left, 'd', Key::Right);
  const float v = RawDigitalAxis('s', Key::Down, 'w', Key::Up);
  auto approach = [dt](float current, float target) {
    // At dt = 1/60 the step is 0.05, so going from 0 to 1 takes about 20 frames. Within one step
    // of the target the value snaps to it, which prevents overshooting and jitter around it.
    const float step = kAxisSensitivity * dt;
    if (std::abs(target - current) <= step) return target;
    return current + (target > current ? step : -step);
  };
  // Keys and pad add up before the clamp: a held key (1) with the pad at 0.5 gives 1, and with the
  // pad at -0.5 gives 0.5.
  smoothH_ = approach(smoothH_, std::clamp(h + padH_, -1.0f, 1.0f));
  smoothV_ = approach(smoothV_, std::clamp(v + padV_, -1.0f, 1.0f));
}

// Two keys for the same direction count once, and opposite directions cancel to 0.
float Input::RawDigitalAxis(int neg1, int neg2, int pos1, int pos2) const {
  float v = 0.0f;
  if (GetKey(neg1) || GetKey(neg2)) v -= 1.0f;
  if (GetKey(pos1) || GetKey(pos2)) v += 1.0f;
  return v;
}

float Input::GetAxisRaw(std::string_view name) const {
  if (name == "Horizontal") return std::clamp(RawDigitalAxis('a', Key::Left, 'd', Key::Right) + padH_, -1.0f, 1.0f);
  if (name == "Vertical") return std::clamp(RawDigitalAxis('s', Key::Down, 'w', Key::Up) + padV_, -1.0f, 1.0f);
  // Pointer axes: movement this frame, in reference pixels, scaled down like a mouse axis.
  if (name == "Mouse X") return pointerDelta_.x * (kReferenceWidth / static_cast<float>(screen_.size().x)) * 0.1f;
  // Negated, so movement toward larger y reads as negative. It is scaled by the width, as for x,
  // so a diagonal keeps its angle.
  if (name == "Mouse Y") return -pointerDelta_.y * (kReferenceWidth / static_cast<float>(screen_.size().x)) * 0.1f;
  return 0.0f;
}

// Only the two smoothed axes differ from GetAxisRaw; pointer axes pass through unsmoothed, and
// unknown names give 0.
float Input::GetAxis(std::string_view name) const {
  if (name == "Horizontal") return smoothH_;
  if (name == "Vertical") return smoothV_;
  return GetAxisRaw(name);
}

// The token comes from a counter rather than the list position, so it stays valid when other
// subscribers are removed.
int Input::SubscribeDrag(DragHandler handler) {
  dragSubscribers_.push_back({nextToken_, std::move(handler)});
  return nextToken_++;
}

void Input::UnsubscribeDrag(int token) {
  std::erase_if(dragSubscribers_, [token](const Subscriber& s) { return s.token == token; });
}

// Handlers get the delta even when it is zero, as on the frame of the press. On the release frame
// held_ is already false, so nothing is delivered although dragDelta_ may hold movement.
void Input::DeliverDrag() {
  if (!held_ || pressConsumedByUi_) return;
  const size_t n = dragSubscribers_.size();
  for (size_t i = 0; i < n && i < dragSubscribers_.size(); ++i) dragSubscribers_[i].handler(dragDelta_);
}

// ---- Scripted input -------------------------------------------------------------------------------

std::shared_ptr<ScriptedInput> ScriptedInput::FromFile(const std::string& path) {
  const FileRead read = ReadRegularFile(path, kInputFileCap);
  if (!read.text) throw DataError(path, "", read.problem);
  return FromJson(*read.text, path);
}

std::shared_ptr<ScriptedInput> ScriptedInput::FromJson(const std::string& text, const std::string& name) {
  nlohmann::json data;
  try {
    data = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // syntax, and numbers too large for a double
    throw DataError(name, "", std::string("is not valid JSON (") + e.what() + ")");
  }
  auto script = std::make_shared<ScriptedInput>();
  if (data.is_array()) {
    script->ParseEvents(data, name, "");
  } else if (data.is_object() && data.contains("events")) {
    // The header must be stored before the events are parsed: ParseEvents looks at replay_ to
    // decide whether "frame" is required or forbidden.
    script->replay_ = ParseReplayHeader(data, name);
    script->ParseEvents(data["events"], name, "/events");
    for (const Timed& timed : script->events_)
      if (timed.frame > script->replay_->frames)
        throw DataError(name, "/frames", "is smaller than the frame of an event");
  } else {
    throw DataError(name, "", "expected a list of timed events, or a recording (an object with \"events\")");
  }
  return script;
}

// `pointer` is the path of the list itself, empty for a bare list, so errors read "/3/t" or
// "/events/3/t".
void ScriptedInput::ParseEvents(const nlohmann::json& data, const std::string& name, const std::string& pointer) {
  float lastT = 0.0f;
  int64_t lastFrame = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto& ev = data[i];
    const std::string at = pointer + "/" + std::to_string(i);
    if (!ev.is_object()) throw DataError(name, at, "expected an event object");
    for (auto it = ev.begin(); it != ev.end(); ++it)
      if (!IsEventField(it.key())) throw DataError(name, at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
    // Bounded like --max-seconds: a time past float range would become infinity and never fire.
    if (!ev.contains("t") || !ev["t"].is_number() || !std::isfinite(ev["t"].get<double>()) ||
        ev["t"].get<double>() < 0 || ev["t"].get<double>() > 1e7)
      throw DataError(name, at + "/t", "needs a time in seconds, 0 to 10000000");
    if (!ev.contains("type") || !ev["type"].is_string()) throw DataError(name, at + "/type", "needs an event type");
    Timed timed{ev["t"].get<float>(), 0, {}};
    // Equal times are fine and keep their file order. Going backwards is refused because Collect
    // stops at the first event not yet due, which would hold back earlier ones behind it.
    if (timed.t < lastT) throw DataError(name, at + "/t", "events must be in time order");
    lastT = timed.t;
    if (ev.contains("frame")) {
      if (!replay_) throw DataError(name, at + "/frame", "frames are only known to a recording");
      if (!ev["frame"].is_number_integer() || ev["frame"].get<int64_t>() < 1)
        throw DataError(name, at + "/frame", "needs a frame number, 1 or more");
      // Frames start at 1, which leaves the default 0 free to mark an event that plays by time.
      timed.frame = ev["frame"].get<int64_t>();
      if (timed.frame < lastFrame) throw DataError(name, at + "/frame", "events must be in frame order");
      lastFrame = timed.frame;
    } else if (replay_) {
      throw DataError(name, at + "/frame", "a recorded event needs the frame it was applied in");
    }
    timed.e = ParseEvent(ev, name, at);
    events_.push_back(timed);
  }
}

void ScriptedInput::Collect(float now, std::vector<InputEvent>& out) {
  // A recording plays by frame: its frame times are replayed too, so frame k is the same moment
  // of the game as when it was recorded, with no rounding of times in between.
  const int64_t frame = Time::frameCount();
  // Uses "reached" rather than "equal", so an event for frame 5 still comes out if the first call
  // happens at frame 7.
  auto due = [&](const Timed& timed) { return timed.frame > 0 ? timed.frame <= frame : Time::Reached(now, timed.t); };
  while (next_ < events_.size() && due(events_[next_])) out.push_back(events_[next_++].e);
}

// An index outside a longer list, negative ones included, gives the last entry: with three times,
// index 3 repeats the third.
float ReplayHeader::FrameTime(int64_t index) const {
  if (frameTimes.size() == 1) return frameTimes[0];
  if (index >= 0 && static_cast<size_t>(index) < frameTimes.size()) return frameTimes[static_cast<size_t>(index)];
  return frameTimes.empty() ? 1.0f / 60.0f : frameTimes.back();
}

// Writes the fields ParseEvent reads back, but no "t" or "frame"; the caller has to add those
// before ParseEvents will accept the event.
nlohmann::json InputEventToJson(const InputEvent& e) {
  nlohmann::json j;
  switch (e.type) {
    case InputEvent::Type::PointerDown:
      j["type"] = "down";
      break;
    case InputEvent::Type::PointerMove:
      j["type"] = "move";
      break;
    case InputEvent::Type::PointerUp:
      j["type"] = "up";
      break;
    case InputEvent::Type::KeyDown:
      j["type"] = "keydown";
      break;
    case InputEvent::Type::KeyUp:
      j["type"] = "keyup";
      break;
    case InputEvent::Type::Axis:
      j["type"] = "axis";
      j["axis"] = e.axis;
      j["value"] = e.value;
      // Returns early so that the key or pointer fields below are not added; the screen case does
      // the same.
      return j;
    case InputEvent::Type::Resize:
      j["type"] = "screen";
      j["w"] = static_cast<int>(e.position.x);
      j["h"] = static_cast<int>(e.position.y);
      return j;
  }
  // Keys are written as numeric codes, such as 97 for 'a', which ParseEvent accepts from 0 to
  // 1023.
  if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp)
    j["key"] = e.key;
  else {
    j["x"] = e.position.x;
    j["y"] = e.position.y;
  }
  return j;
}

Input& CurrentInput() { return Current<Input>::Require(); }

}  // namespace engine
