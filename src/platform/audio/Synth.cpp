/*
 * Turns a shape's numbers into float samples, one tone at a time. Synthesize sizes its buffer with
 * ShapeSeconds, then for each sample takes the Oscillator value, blends in NoiseSource and scales
 * by Envelope. SynthesizeMusic fills a SoundShape per note, renders it through Synthesize and adds
 * it into the loop. Overlapping tones are summed without clamping, so values can pass 1.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A small generator of our own: std's distributions differ between library versions.
class NoiseSource {
 public:
  // Zero is a fixed point of the shifts and xors in Next, so a zero seed would repeat one value
  // forever.
  explicit NoiseSource(uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

// The waveform at `phase` (cycles, any value); noise is blended in by the caller.
float Oscillator(Waveform wave, float phase, float duty) {
  const float p = phase - std::floor(phase);
  switch (wave) {
    case Waveform::Sine:
      return std::sin(kTwoPi * p);
    case Waveform::Square:
      return p < duty ? 1.0f : -1.0f;
    case Waveform::Triangle:
      // Rises from -1 at 0 through 0 at 0.25 to 1 at 0.5, then falls back.
      return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case Waveform::Saw:
      return 2.0f * p - 1.0f;
    case Waveform::Noise:
      return 0.0f;
  }
  return 0.0f;
}

float Envelope(const SoundShape& s, float t) {
  if (t < s.attack) return s.attack > 0 ? t / s.attack : 1.0f;
  t -= s.attack;
  if (t < s.sustain) return 1.0f;
  t -= s.sustain;
  if (s.decay <= 0 || t >= s.decay) return 0.0f;
  const float left = 1.0f - t / s.decay;
  return left * left;  // a quick fall and a soft tail, as struck things sound
}

float SemitoneRatio(float semitones) { return std::pow(2.0f, semitones / 12.0f); }

}  // namespace

float ShapeSeconds(const SoundShape& shape) {
  const float tone = shape.attack + shape.sustain + shape.decay;
  // On an empty list size() - 1 would wrap round. Three steps 0.1 s apart with a 0.155 s tone give
  // 0.355 s.
  if (shape.steps.empty()) return tone;
  return shape.stepTime * static_cast<float>(shape.steps.size() - 1) + tone;
}

Samples Synthesize(const SoundShape& shape, int sampleRate) {
  const size_t count = static_cast<size_t>(std::ceil(ShapeSeconds(shape) * static_cast<float>(sampleRate)));
  Samples out(count, 0.0f);
  NoiseSource noise(shape.seed);
  const std::vector<float> steps = shape.steps.empty() ? std::vector<float>{0.0f} : shape.steps;
  const float toneSeconds = shape.attack + shape.sustain + shape.decay;
  const float rate = static_cast<float>(sampleRate);
  // Each step is a tone of its own, started `stepTime` after the previous one.
  for (size_t step = 0; step < steps.size(); ++step) {
    const size_t first = static_cast<size_t>(static_cast<float>(step) * shape.stepTime * rate);
    const float ratio = SemitoneRatio(steps[step]);
    float phase = 0.0f;
    for (size_t i = first; i < count; ++i) {
      const float t = static_cast<float>(i - first) / rate;
      if (t >= toneSeconds) break;
      const float sweep = toneSeconds > 0 ? t / toneSeconds : 0.0f;
      const float frequency = (shape.frequency + (shape.endFrequency - shape.frequency) * sweep) * ratio;
      // Phase is summed sample by sample because the frequency moves with the sweep; the current
      // frequency times t would give the wrong pitch.
      phase += frequency / rate;
      const float tone = Oscillator(shape.wave, phase, shape.duty);
      const float noiseShare = shape.wave == Waveform::Noise ? 1.0f : shape.noise;
      const float sample = tone * (1.0f - noiseShare) + noise.Next() * noiseShare;
      out[i] += sample * Envelope(shape, t) * shape.volume;
    }
  }
  return out;
}

Samples SynthesizeMusic(const MusicPattern& pattern, int sampleRate) {
  const float stepSeconds = 60.0f / (pattern.tempo * static_cast<float>(pattern.stepsPerBeat));
  size_t longest = 0;
  for (const auto& track : pattern.tracks) longest = std::max(longest, track.notes.size());
  const size_t stepSamples = static_cast<size_t>(stepSeconds * static_cast<float>(sampleRate));
  Samples out(longest * stepSamples, 0.0f);
  for (const auto& track : pattern.tracks) {
    for (size_t step = 0; step < track.notes.size(); ++step) {
      // Tests for a rest, not for zero: a note of 0 semitones plays the root itself.
      if (!track.notes[step]) continue;
      SoundShape note;
      note.wave = track.wave;
      note.attack = 0.01f;
      // The attack counts as part of the held share. With a 0.3 s step and a noteLength of 0.9,
      // attack 0.01, sustain 0.26 and decay 0.03 fill the step.
      note.sustain = std::max(0.0f, stepSeconds * track.noteLength - note.attack);
      note.decay = stepSeconds * (1.0f - track.noteLength);
      note.frequency = note.endFrequency = track.root * SemitoneRatio(*track.notes[step]);
      note.volume = track.volume;
      const Samples rendered = Synthesize(note, sampleRate);
      const size_t first = step * stepSamples;
      // Synthesize rounds its length up while stepSamples is rounded down, so a note can run
      // slightly past its step; the bound stops it at the buffer's end.
      for (size_t i = 0; i < rendered.size() && first + i < out.size(); ++i) out[first + i] += rendered[i];
    }
  }
  return out;
}

}  // namespace engine
