#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/io/DataError.h"
#include "platform/io/FileAccess.h"

namespace engine {

namespace {
constexpr float kReferenceWidth = 1080.0f;
constexpr float kAxisSensitivity = 3.0f;  // units per second the smoothed axes move toward the raw value
}  // namespace

Input::Input() {
  frameEvents_.reserve(64);
  queued_.reserve(64);
}

void Input::SetScreenSize(int width, int height) { screen_ = {std::max(1, width), std::max(1, height)}; }

void Input::AddSource(std::shared_ptr<InputSource> source) { sources_.push_back(std::move(source)); }

void Input::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::PointerDown:
      pointer_ = e.position;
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
      if (!keysHeld_.count(e.key)) keysDown_.insert(e.key);
      keysHeld_.insert(e.key);
      break;
    case InputEvent::Type::KeyUp:
      if (keysHeld_.erase(e.key)) keysUp_.insert(e.key);
      break;
    case InputEvent::Type::Axis:
      if (e.axis == "Horizontal") padH_ = e.value;
      if (e.axis == "Vertical") padV_ = e.value;
      break;
  }
}

void Input::Poll(float now, float dt) {
  const bool uiGesture = pressConsumedByUi_;
  pressedThisFrame_ = releasedThisFrame_ = pressConsumedByUi_ = false;
  keysDown_.clear();
  keysUp_.clear();
  frameEvents_.clear();
  for (auto& s : sources_) s->Collect(now, frameEvents_);
  frameEvents_.insert(frameEvents_.end(), queued_.begin(), queued_.end());
  queued_.clear();
  const bool heldBefore = held_;
  lastPointer_ = pointer_;
  for (const auto& e : frameEvents_) Apply(e);
  pointerDelta_ = pointer_ - lastPointer_;
  // A press the UI took stays the UI's until the finger lifts: a finger held on a button never drags.
  pressConsumedByUi_ = uiGesture && held_ && !pressedThisFrame_;

  // A drag reports movement of a held pointer, scaled to a 1080-pixel-wide screen.
  dragActive_ = held_ || (heldBefore && releasedThisFrame_);
  dragDelta_ = dragActive_ ? pointerDelta_ * (kReferenceWidth / static_cast<float>(screen_.x)) : glm::vec2(0.0f);
  // A new touch starts still, even when the last one ended in this same frame somewhere else.
  if (pressedThisFrame_) dragDelta_ = glm::vec2(0.0f);

  const float h = RawDigitalAxis('a', Key::Left, 'd', Key::Right);
  const float v = RawDigitalAxis('s', Key::Down, 'w', Key::Up);
  auto approach = [dt](float current, float target) {
    const float step = kAxisSensitivity * dt;
    if (std::abs(target - current) <= step) return target;
    return current + (target > current ? step : -step);
  };
  smoothH_ = approach(smoothH_, std::clamp(h + padH_, -1.0f, 1.0f));
  smoothV_ = approach(smoothV_, std::clamp(v + padV_, -1.0f, 1.0f));
}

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
  if (name == "Mouse X") return pointerDelta_.x * (kReferenceWidth / static_cast<float>(screen_.x)) * 0.1f;
  if (name == "Mouse Y") return -pointerDelta_.y * (kReferenceWidth / static_cast<float>(screen_.x)) * 0.1f;
  return 0.0f;
}

float Input::GetAxis(std::string_view name) const {
  if (name == "Horizontal") return smoothH_;
  if (name == "Vertical") return smoothV_;
  return GetAxisRaw(name);
}

int Input::SubscribeDrag(DragHandler handler) {
  dragSubscribers_.push_back({nextToken_, std::move(handler)});
  return nextToken_++;
}

void Input::UnsubscribeDrag(int token) {
  std::erase_if(dragSubscribers_, [token](const Subscriber& s) { return s.token == token; });
}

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
  if (!data.is_array()) throw DataError(name, "", "expected a list of timed events");
  auto script = std::make_shared<ScriptedInput>();
  float lastT = 0.0f;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto& ev = data[i];
    const std::string at = "/" + std::to_string(i);
    if (!ev.is_object()) throw DataError(name, at, "expected an event object");
    for (auto it = ev.begin(); it != ev.end(); ++it)
      if (it.key() != "t" && it.key() != "type" && it.key() != "x" && it.key() != "y" && it.key() != "key")
        throw DataError(name, at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
    // Bounded like --max-seconds: a time past float range would become infinity and never fire.
    if (!ev.contains("t") || !ev["t"].is_number() || !std::isfinite(ev["t"].get<double>()) ||
        ev["t"].get<double>() < 0 || ev["t"].get<double>() > 1e7)
      throw DataError(name, at + "/t", "needs a time in seconds, 0 to 10000000");
    if (!ev.contains("type") || !ev["type"].is_string()) throw DataError(name, at + "/type", "needs an event type");
    Timed timed{ev["t"].get<float>(), {}};
    if (timed.t < lastT) throw DataError(name, at + "/t", "events must be in time order");
    lastT = timed.t;
    const std::string type = ev["type"].get<std::string>();
    if (type == "down" || type == "move" || type == "up") {
      for (const char* k : {"x", "y"})
        if (!ev.contains(k) || !ev[k].is_number() || !std::isfinite(ev[k].get<double>()) ||
            std::abs(ev[k].get<double>()) > 1e6)
          throw DataError(name, at + "/" + k, "needs a screen position in pixels");
      timed.e.type = type == "down" ? InputEvent::Type::PointerDown
                     : type == "up" ? InputEvent::Type::PointerUp
                                    : InputEvent::Type::PointerMove;
      timed.e.position = {ev["x"].get<float>(), ev["y"].get<float>()};
    } else if (type == "keydown" || type == "keyup") {
      if (!ev.contains("key")) throw DataError(name, at + "/key", "needs a key");
      const auto& key = ev["key"];
      if (key.is_number_integer() && key.get<int64_t>() >= 0 && key.get<int64_t>() < 1024)
        timed.e.key = key.get<int>();
      else if (key.is_string() && key.get<std::string>().size() == 1)
        timed.e.key = std::tolower(static_cast<unsigned char>(key.get<std::string>()[0]));
      else if (key.is_string() && key.get<std::string>() == "space")
        timed.e.key = Key::Space;
      else
        throw DataError(name, at + "/key", "expected a key code or a single character");
      timed.e.type = type == "keydown" ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    } else {
      throw DataError(name, at + "/type", "unknown event type \"" + type + "\"");
    }
    script->events_.push_back(timed);
  }
  return script;
}

void ScriptedInput::Collect(float now, std::vector<InputEvent>& out) {
  while (next_ < events_.size() && Time::Reached(now, events_[next_].t)) out.push_back(events_[next_++].e);
}

Input& CurrentInput() { return Engine::Get().input(); }

}  // namespace engine
