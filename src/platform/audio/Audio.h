#pragma once
// The audio service: effects by name with volume and pitch, one looping music track, the
// volumes, pause while the game is hidden. It keeps what it was asked (tests read the sequence)
// and, when it has an output, mixes in our own code and hands the samples on: to the device
// in a window, to a WAV file for --audio-out. Headless with no output it mixes nothing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"

namespace engine {

// Where mixed samples go. `Feed` runs once a frame with the frame's game time.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Feed(Mixer& mixer, float dt) = 0;
  // Flushes what is kept; returns why that failed, or "".
  virtual std::string Finish() { return ""; }
};

struct SoundRequest {
  std::string name;
  float time = 0.0f;  // game seconds
  float volume = 1.0f;
  float pitch = 1.0f;
  bool music = false;  // a music start rather than an effect
};

class Audio {
 public:
  Audio() { requests_.reserve(kKept); }
  // Sounds can be asked for before a bank is set (tests, headless runs): they are recorded.
  void SetBank(std::shared_ptr<const SoundBank> bank) { bank_ = std::move(bank); }
  const SoundBank* bank() const { return bank_.get(); }
  void SetOutput(std::unique_ptr<AudioOutput> output) { output_ = std::move(output); }
  bool hasOutput() const { return output_ != nullptr; }

  void Play(std::string_view effect, float volume = 1.0f, float pitch = 1.0f);
  void PlayMusic(std::string_view track);
  void StopMusic();
  void SetMasterVolume(float v) { mixer_.SetMasterVolume(v); }
  void SetEffectsVolume(float v) { mixer_.SetEffectsVolume(v); }
  void SetMusicVolume(float v) { mixer_.SetMusicVolume(v); }
  void SetPaused(bool paused) { mixer_.SetPaused(paused); }
  bool paused() const { return mixer_.paused(); }

  // Once a frame, before it runs: the output takes the samples from now to the frame's end, so
  // a sound asked at game time t (the time of the frame that asked) starts at sample t.
  void Advance(float dt);
  std::string Finish() { return output_ ? output_->Finish() : std::string(); }

  // What was asked, in order; the first kKept of a run (a long headless run keeps no more).
  const std::vector<SoundRequest>& requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }
  Mixer& mixer() { return mixer_; }

 private:
  static constexpr size_t kKept = 4096;
  void Record(std::string_view name, float volume, float pitch, bool music);

  std::shared_ptr<const SoundBank> bank_;
  std::unique_ptr<AudioOutput> output_;
  Mixer mixer_;
  std::vector<SoundRequest> requests_;
};

}  // namespace engine
