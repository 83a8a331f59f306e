/*
 * Adds up to kVoices effects and one music loop into a float buffer, then scales, clips and rounds
 * the sum to 16 bits. Play fills a voice, and each Mix call moves the voices and the music
 * position forward by the samples it produced. A voice or the music is idle when its sample
 * pointer is null, and MixVoice clears that pointer when a sound runs out.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Mixer::Play(const Samples& sound, float volume, float pitch) {
  if (paused_ || sound.empty() || volume <= 0.0f || pitch <= 0.0f) return;
  Voice& voice = FreeOrStolenVoice();
  // Pitch 1.5 gives a step of 98304, one and a half samples per output sample. The floor of 1
  // below stops a tiny pitch from rounding to 0, which would hold the voice forever.
  const auto step = static_cast<uint64_t>(std::llround(static_cast<double>(pitch) * kUnitStep));
  voice = Voice{&sound, 0, std::max<uint64_t>(step, 1), volume, ++playCount_};
}

Mixer::Voice& Mixer::FreeOrStolenVoice() {
  Voice* chosen = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.sound) return v;
    const bool quieter = v.volume < chosen->volume;
    const bool olderAmongEquals = v.volume == chosen->volume && v.started < chosen->started;
    if (quieter || olderAmongEquals) chosen = &v;
  }
  return *chosen;
}

void Mixer::PlayMusic(const Samples& loop) {
  if (music_ == &loop) return;  // asked again by a reloaded scene: keep the tune going
  music_ = loop.empty() ? nullptr : &loop;
  musicPosition_ = 0;
}

// Forgetting the loop means the same track starts from its beginning when next asked for.
void Mixer::StopMusic() { music_ = nullptr; }

int Mixer::busyVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.sound; }));
}

void Mixer::MixVoice(Voice& voice, float* accumulate, size_t count) const {
  const Samples& s = *voice.sound;
  const float gain = voice.volume * effects_;
  const size_t last = s.size() - 1;
  if (voice.step == kUnitStep) {  // at its own pitch a sound is copied, not resampled
    const size_t at = static_cast<size_t>(voice.position >> kFractionBits);
    // Both paths end at the last sample without playing it, since interpolation needs a right-hand
    // neighbour. With 1000 samples, position 900 and count 512, run is 99 and the voice is freed.
    const size_t run = std::min(count, last - std::min(at, last));
    for (size_t i = 0; i < run; ++i) accumulate[i] += s[at + i] * gain;
    voice.position += static_cast<uint64_t>(run) << kFractionBits;
    if (run < count) voice.sound = nullptr;
    return;
  }
  constexpr float kToFraction = 1.0f / static_cast<float>(kUnitStep);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(voice.position >> kFractionBits);
    if (at >= last) {
      voice.sound = nullptr;
      return;
    }
    const float frac = static_cast<float>(voice.position & (kUnitStep - 1)) * kToFraction;
    accumulate[i] += (s[at] + (s[at + 1] - s[at]) * frac) * gain;
    voice.position += voice.step;
  }
}

void Mixer::MixMusic(float* accumulate, size_t count) {
  const Samples& loop = *music_;
  // In runs up to the loop's end, so the inner loop has no wrap to test.
  for (size_t done = 0; done < count;) {
    const size_t run = std::min(count - done, loop.size() - musicPosition_);
    const float* from = loop.data() + musicPosition_;
    for (size_t i = 0; i < run; ++i) accumulate[done + i] += from[i] * musicVolume_;
    done += run;
    // The wrap keeps the position below the loop's size, so run is never 0 and the outer loop
    // ends. From 900 in a 1000-sample loop, 512 samples are taken as 100 and then 412.
    musicPosition_ = (musicPosition_ + run) % loop.size();
  }
}

void Mixer::Mix(int16_t* out, size_t count) {
  if (paused_) {
    std::fill(out, out + count, int16_t{0});
    return;
  }
  scratch_.assign(count, 0.0f);
  for (Voice& v : voices_)
    if (v.sound) MixVoice(v, scratch_.data(), count);
  if (music_) MixMusic(scratch_.data(), count);
  for (size_t i = 0; i < count; ++i) {
    const float v = std::clamp(scratch_[i] * master_, -1.0f, 1.0f) * 32767.0f;
    // The cast drops the fraction, so half is added away from zero first: 16383.5 becomes 16384,
    // and full scale stays at 32767.
    out[i] = static_cast<int16_t>(v + std::copysign(0.5f, v));  // rounded half away from zero
  }
}

}  // namespace engine
