#pragma once
// Records a run's input as an --input file that plays the same run again: every event the
// frames applied, from every source (window, bot, script), with the frame it was applied in, and
// every frame's dt, so a run in a window (whose frames last what the clock says) replays headless
// frame for frame.
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/input/Input.h"

namespace engine {

class InputRecorder {
 public:
  // Starts observing `input`'s frames; `seed` and `prefs` are what the run started from.
  InputRecorder(Input& input, uint64_t seed, std::map<std::string, int> prefs);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  nlohmann::json ToJson() const;
  // Written whole or not at all (a temporary file renamed into place); returns the problem, or "".
  std::string Save(const std::filesystem::path& file) const;

 private:
  void OnFrame(const std::vector<InputEvent>& events);

  struct Recorded {
    int64_t frame;
    float t;
    InputEvent e;
  };
  Input& input_;
  uint64_t seed_;
  std::map<std::string, int> prefs_;
  int64_t firstFrame_;
  std::vector<float> frameTimes_;
  std::vector<Recorded> events_;
  glm::ivec2 screen_{0, 0};  // the size last recorded; a change is recorded as a "screen" event
};

}  // namespace engine
