#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Mixer::Play(const Samples& sound, float volume, float pitch) {
  if (paused_ || sound.empty() || volume <= 0.0f || pitch <= 0.0f) return;
  Voice& voice = FreeOrStolenVoice();
  voice = Voice{&sound, 0.0, pitch, volume, ++playCount_};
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

void Mixer::StopMusic() { music_ = nullptr; }

int Mixer::busyVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.sound; }));
}

void Mixer::MixVoice(Voice& voice, float* accumulate, size_t count) const {
  const Samples& s = *voice.sound;
  const float gain = voice.volume * effects_;
  const size_t last = s.size() - 1;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(voice.position);
    if (at >= last) {
      voice.sound = nullptr;
      return;
    }
    const float frac = static_cast<float>(voice.position - static_cast<double>(at));
    accumulate[i] += (s[at] + (s[at + 1] - s[at]) * frac) * gain;
    voice.position += voice.step;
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
  if (music_) {
    const Samples& loop = *music_;
    const float gain = musicVolume_;
    for (size_t i = 0; i < count; ++i) {
      scratch_[i] += loop[musicPosition_] * gain;
      if (++musicPosition_ >= loop.size()) musicPosition_ = 0;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const float v = std::clamp(scratch_[i] * master_, -1.0f, 1.0f);
    out[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
  }
}

}  // namespace engine
