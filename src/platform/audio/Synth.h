#pragma once
// Sounds made from a handful of numbers instead of recordings: a waveform through an envelope,
// with a pitch sweep, a noise blend and an optional run of note steps (jingles). Music is a
// small note pattern rendered once into a loop. Everything is deterministic: the same numbers
// give the same samples on every machine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

inline constexpr int kAudioSampleRate = 22050;

enum class Waveform { Sine, Square, Triangle, Saw, Noise };

struct SoundShape {
  Waveform wave = Waveform::Square;
  float attack = 0.005f;  // seconds to full level
  float sustain = 0.05f;  // seconds held at full level
  float decay = 0.1f;     // seconds to silence
  float frequency = 440.0f;
  float endFrequency = 440.0f;  // the pitch slides here over the sound's length
  float noise = 0.0f;           // 0: pure tone, 1: pure noise
  float volume = 0.5f;
  float duty = 0.5f;  // square waves: the share of each period spent high
  // Semitone steps played one after another, each `stepTime` long (empty: one tone).
  std::vector<float> steps;
  float stepTime = 0.1f;
  uint32_t seed = 1;  // the noise's own sequence
};

// One voice of the music pattern: a note per step (semitones above `root`, none for a rest).
struct MusicTrack {
  Waveform wave = Waveform::Triangle;
  float root = 220.0f;
  float volume = 0.2f;
  float noteLength = 0.9f;  // share of a step the note sounds, the rest is release
  std::vector<std::optional<float>> notes;
};

struct MusicPattern {
  float tempo = 100.0f;  // beats a minute
  int stepsPerBeat = 2;
  std::vector<MusicTrack> tracks;
};

using Samples = std::vector<float>;

float ShapeSeconds(const SoundShape& shape);
Samples Synthesize(const SoundShape& shape, int sampleRate = kAudioSampleRate);
// A loop whose end joins its start: every note ends inside the pattern.
Samples SynthesizeMusic(const MusicPattern& pattern, int sampleRate = kAudioSampleRate);

}  // namespace engine
