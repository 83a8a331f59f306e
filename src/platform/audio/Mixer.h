#pragma once
// Mixes the playing effects and the music loop into 16-bit mono samples. A fixed set of voices:
// when all are busy a new effect takes the quietest one (the oldest among equals), so a burst
// of splashes never grows the work of a frame. The same mixer feeds a device and a WAV file.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/audio/Synth.h"

namespace engine {

class Mixer {
 public:
  static constexpr int kVoices = 12;

  // `sound` must outlive its playing (the sound bank lives as long as the audio service).
  void Play(const Samples& sound, float volume, float pitch);
  void PlayMusic(const Samples& loop);
  void StopMusic();
  bool musicPlaying() const { return music_ != nullptr; }

  void SetMasterVolume(float v) { master_ = v; }
  void SetEffectsVolume(float v) { effects_ = v; }
  void SetMusicVolume(float v) { musicVolume_ = v; }
  // While paused the mixer gives silence and holds its place; effects asked for meanwhile are
  // dropped, as they belong to moments nobody saw.
  void SetPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  void Mix(int16_t* out, size_t count);
  int busyVoices() const;

 private:
  // Positions in a sound count 1/65536 of a sample: whole-number steps keep a pitched voice's
  // walk exact and cheap.
  static constexpr int kFractionBits = 16;
  static constexpr uint64_t kUnitStep = uint64_t{1} << kFractionBits;
  struct Voice {
    const Samples* sound = nullptr;
    uint64_t position = 0;
    uint64_t step = kUnitStep;
    float volume = 0.0f;
    uint64_t started = 0;
  };
  Voice& FreeOrStolenVoice();
  void MixVoice(Voice& voice, float* accumulate, size_t count) const;
  void MixMusic(float* accumulate, size_t count);

  std::array<Voice, kVoices> voices_{};
  uint64_t playCount_ = 0;
  const Samples* music_ = nullptr;
  size_t musicPosition_ = 0;
  float master_ = 1.0f;
  float effects_ = 1.0f;
  float musicVolume_ = 1.0f;
  bool paused_ = false;
  std::vector<float> scratch_;
};

}  // namespace engine
