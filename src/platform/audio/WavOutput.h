#pragma once
// Keeps a run's mixed samples, frame by frame of game time, and writes them as a 16-bit mono
// WAV when the run ends: what a run sounded like, with no device, the same on every machine.
#include <filesystem>

#include "platform/audio/Audio.h"

namespace engine {

class WavOutput : public AudioOutput {
 public:
  explicit WavOutput(std::filesystem::path file) : file_(std::move(file)) {}
  void Feed(Mixer& mixer, float dt) override;
  std::string Finish() override;
  const std::vector<int16_t>& samples() const { return samples_; }

 private:
  std::filesystem::path file_;
  std::vector<int16_t> samples_;
  double due_ = 0.0;  // samples owed to the frames so far, fractions carried on
};

// The WAV bytes of 16-bit mono samples.
std::string EncodeWav(const std::vector<int16_t>& samples, int sampleRate = kAudioSampleRate);

}  // namespace engine
