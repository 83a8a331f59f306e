/*
 * Turns the input of a run into JSON that can be replayed. The constructor hooks into the input's
 * frame observer, each observed frame then appends its dt and events to memory, and ToJson and
 * Save read what has gathered so far without changing it.
 */
#include "platform/input/InputRecorder.h"

#include <algorithm>
#include <fstream>

#include "BuildInfo.h"
#include "platform/core/Time.h"

namespace engine {

InputRecorder::InputRecorder(Input& input, uint64_t seed, std::map<std::string, int> prefs)
    : input_(input), seed_(seed), prefs_(std::move(prefs)), firstFrame_(Time::frameCount()) {
  // The callback holds a bare `this`, so the destructor has to clear it; the input must outlive
  // the recorder.
  input_.SetFrameObserver([this](const std::vector<InputEvent>& events) { OnFrame(events); });
}

InputRecorder::~InputRecorder() { input_.SetFrameObserver(nullptr); }

void InputRecorder::OnFrame(const std::vector<InputEvent>& events) {
  const int64_t frame = Time::frameCount() - firstFrame_;
  const float now = Time::time();
  frameTimes_.push_back(Time::deltaTime());
  // The size the frame's events are measured in: a window sets it before the frame starts.
  if (input_.screenSize() != screen_) {
    screen_ = input_.screenSize();
    InputEvent resize;
    resize.type = InputEvent::Type::Resize;
    resize.position = glm::vec2(screen_);
    events_.push_back({frame, now, resize});
  }
  for (const InputEvent& e : events) {
    // Keeps the next frame's comparison from recording this same size again.
    if (e.type == InputEvent::Type::Resize) screen_ = glm::ivec2(e.position);
    events_.push_back({frame, now, e});
  }
}

nlohmann::json InputRecorder::ToJson() const {
  nlohmann::json j{{"version", BOATRACE_VERSION},
                   {"seed", seed_},
                   {"prefs", prefs_},
                   {"frames", static_cast<int64_t>(frameTimes_.size())}};
  // The comparison is exact: 0.02, 0.02 is stored as the single number 0.02, while 0.02, 0.03 is
  // stored as a list.
  const bool steady =
      std::all_of(frameTimes_.begin(), frameTimes_.end(), [&](float dt) { return dt == frameTimes_.front(); });
  if (steady)
    j["frameTimes"] = frameTimes_.empty() ? 1.0f / 60.0f : frameTimes_.front();
  else
    j["frameTimes"] = frameTimes_;
  nlohmann::json& list = j["events"] = nlohmann::json::array();
  for (const Recorded& r : events_) {
    nlohmann::json ev = InputEventToJson(r.e);
    ev["t"] = r.t;
    ev["frame"] = r.frame;
    list.push_back(std::move(ev));
  }
  return j;
}

std::string InputRecorder::Save(const std::filesystem::path& file) const {
  // One event a line: a recording stays readable, and a diff of two shows where they part.
  const nlohmann::json j = ToJson();
  std::string text = "{";
  // `j` is const, so looking up a key cannot add it: ToJson must set each name listed here.
  for (const char* key : {"version", "seed", "prefs", "frames", "frameTimes"})
    text += "\"" + std::string(key) + "\": " + j[key].dump() + ",\n ";
  text += "\"events\": [";
  const auto& list = j["events"];
  for (size_t i = 0; i < list.size(); ++i) text += (i ? ",\n  " : "\n  ") + list[i].dump();
  text += "\n]}\n";

  std::filesystem::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return "cannot be written";
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return "cannot be written (" + ec.message() + ")";
  }
  return "";
}

}  // namespace engine
