// The audio service's parts on their own: synthesis from data, the strict reading of that data,
// the fixed-voice mixer and the WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"
#include "platform/audio/Synth.h"
#include "platform/audio/WavOutput.h"
#include "platform/core/DataError.h"

namespace {

using engine::Mixer;
using engine::Samples;
using nlohmann::json;

// Gives the largest absolute sample in [from, to), with `to` cut to the sound's length so the
// default reads to the end. An empty range gives 0, so a "less than" check on it passes without
// having looked at a sample.
float Peak(const Samples& s, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0.0f;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

int16_t PeakOf(const std::vector<int16_t>& s) {
  int16_t peak = 0;
  for (int16_t v : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
  return peak;
}

TEST(Synth, ASoundLastsItsEnvelopeRisesAndEndsSilent) {
  engine::SoundShape shape;
  shape.attack = 0.1f;
  shape.sustain = 0.1f;
  shape.decay = 0.1f;
  shape.volume = 0.5f;
  const Samples s = engine::Synthesize(shape);
  // Asserted rather than expected because the last window below is taken as s.size() - tenth / 20
  // in unsigned arithmetic, which would wrap on a sound shorter than that.
  ASSERT_EQ(s.size(), static_cast<size_t>(std::ceil(0.3f * engine::kAudioSampleRate)));
  const size_t tenth = engine::kAudioSampleRate / 10;
  // At 22050 samples a second tenth is 2205, so this window is the first 220 samples, about 10 ms
  // of a 100 ms attack. A straight rise to 0.5 would have reached only 0.05 by then.
  EXPECT_LT(Peak(s, 0, tenth / 10), 0.1f) << "the attack starts from silence";
  EXPECT_NEAR(Peak(s, tenth, 2 * tenth), 0.5f, 0.01f) << "full level while sustained";
  EXPECT_LT(Peak(s, s.size() - tenth / 20), 0.01f) << "the decay ends in silence (no click)";
}

TEST(Synth, StepsMakeAJingleAndNoiseIsTheSameEveryTime) {
  engine::SoundShape jingle;
  jingle.steps = {0, 4, 7};
  jingle.stepTime = 0.2f;
  // Three steps put the start of the last one at 2 * 0.2 = 0.4 s, and one whole envelope follows
  // it. Counting all three steps would give 0.6 s instead.
  EXPECT_FLOAT_EQ(engine::ShapeSeconds(jingle), 0.4f + jingle.attack + jingle.sustain + jingle.decay);
  const Samples s = engine::Synthesize(jingle);
  // 0.41 s is 10 ms into the last step, and the 200 samples read from there cover about 9 ms.
  const size_t at = static_cast<size_t>(0.41f * engine::kAudioSampleRate);
  EXPECT_GT(Peak(s, at, at + 200), 0.1f) << "the last step sounds at its time";

  engine::SoundShape hiss;
  hiss.wave = engine::Waveform::Noise;
  // Every sample is compared exactly, so the noise may not depend on anything left over from an
  // earlier call.
  EXPECT_EQ(engine::Synthesize(hiss), engine::Synthesize(hiss));
}

TEST(Synth, MusicLoopIsWholeStepsAndEndsQuiet) {
  engine::MusicPattern p;
  p.tempo = 120.0f;
  p.stepsPerBeat = 2;
  engine::MusicTrack t;
  t.notes = {0.0f, std::nullopt, 7.0f, 12.0f};
  p.tracks.push_back(t);
  const Samples loop = engine::SynthesizeMusic(p);
  // At 120 beats a minute and two steps a beat a step lasts 0.25 s, which is 5512.5 samples. The
  // fraction is dropped for each step before multiplying, so the loop has 4 * 5512 = 22048 samples
  // and not 22050.
  EXPECT_EQ(loop.size(), 4u * static_cast<size_t>(0.25f * engine::kAudioSampleRate));
  EXPECT_LT(std::fabs(loop.back()), 0.01f) << "the last note has died away where the loop restarts";
  const size_t step = loop.size() / 4;
  // The window is exactly the second step, the nullopt one, so the note of the first step must
  // also have ended by the time the rest begins.
  EXPECT_LT(Peak(loop, step, 2 * step), 1e-3f) << "a rest is silent";
}

TEST(SoundBank, BuildsEveryNamedSound) {
  const json description = json::parse(R"({
    "effects": {"beep": {"wave": "sine", "frequency": 880, "volume": 0.4},
                "hit": {"wave": "noise", "decay": 0.2}},
    "music": {"tune": {"tempo": 90, "tracks": [{"notes": [0, null, 5]}]}}})");
  const engine::SoundBank bank = engine::BuildSoundBank(description, "sounds.json");
  ASSERT_NE(bank.Effect("beep"), nullptr);
  ASSERT_NE(bank.Effect("hit"), nullptr);
  ASSERT_NE(bank.Music("tune"), nullptr);
  // Effects and music are looked up apart: "tune" exists, but only as music.
  EXPECT_EQ(bank.Effect("tune"), nullptr);
  EXPECT_NEAR(Peak(*bank.Effect("beep")), 0.4f, 0.01f);
}

TEST(SoundBank, RefusesBadDescriptionsNamingTheField) {
  struct Case {
    const char* text;
    const char* pointer;
  };
  // The pointer goes down to the innermost element at fault, array index included, so "up" in
  // steps is reported as /steps/1. An envelope of three zeros is reported on the sound itself, as
  // none of the three fields is wrong alone.
  const Case cases[] = {
      {R"({"effects": {"a": {"wave": "whistle"}}})", "/effects/a/wave"},
      {R"({"effects": {"a": {"volume": 2}}})", "/effects/a/volume"},
      {R"({"effects": {"a": {"frequncy": 440}}})", "/effects/a/frequncy"},
      {R"({"effects": {"a": {"steps": [0, "up"]}}})", "/effects/a/steps/1"},
      {R"({"effects": {"a": {"attack": 0, "sustain": 0, "decay": 0}}})", "/effects/a"},
      {R"({"effects": []})", "/effects"},
      {R"({"sfx": {}})", "/sfx"},
      {R"({"music": {"m": {"tracks": []}}})", "/music/m/tracks"},
      {R"({"music": {"m": {"tracks": [{"notes": [0, 99]}]}}})", "/music/m/tracks/0/notes/1"},
      {R"({"music": {"m": {"tempo": 0, "tracks": [{"notes": [0]}]}}})", "/music/m/tempo"},
  };
  for (const Case& c : cases) {
    try {
      engine::BuildSoundBank(json::parse(c.text), "assets/audio/sounds.json");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const engine::DataError& e) {
      EXPECT_EQ(e.file(), "assets/audio/sounds.json");
      EXPECT_EQ(e.pointer(), c.pointer) << c.text << ": " << e.what();
    }
  }
}

// A constant level the whole way, so the mix shows which voices are playing.
Samples Level(float value, size_t count = 2000) { return Samples(count, value); }

TEST(Mixer, AFullMixerStealsTheQuietestVoiceThenTheOldest) {
  Mixer mixer;
  // The level is low so that all the voices can be added up without reaching full scale, where the
  // sums expected below would no longer hold.
  const Samples loud = Level(0.05f);
  const Samples marker = Level(0.3f);
  for (int i = 0; i < Mixer::kVoices - 1; ++i) mixer.Play(loud, 1.0f, 1.0f);
  // This voice is the quietest both by its volume (0.1 against 1.0) and by what it adds to the mix
  // (0.03 against 0.05), though its samples alone are the loudest.
  mixer.Play(marker, 0.1f, 1.0f);  // the quietest: 0.03 of level
  EXPECT_EQ(mixer.busyVoices(), Mixer::kVoices);
  int16_t before[4];
  mixer.Mix(before, 4);
  mixer.Play(loud, 1.0f, 1.0f);  // takes the quiet voice
  int16_t after[4];
  mixer.Mix(after, 4);
  EXPECT_EQ(mixer.busyVoices(), Mixer::kVoices);
  const float full = 0.05f * Mixer::kVoices * 32767.0f;
  EXPECT_NEAR(after[0], full, 2.0f) << "the quiet voice made room";
  EXPECT_NEAR(before[0], full - 0.05f * 32767.0f + 0.03f * 32767.0f, 2.0f);

  // All equally loud: the oldest goes. The first voice started ends first, so after the steal
  // the mix keeps every voice but one fresh.
  Mixer equal;
  const Samples shortOne = Level(0.05f, 100);
  equal.Play(shortOne, 1.0f, 1.0f);
  for (int i = 1; i < Mixer::kVoices; ++i) equal.Play(loud, 1.0f, 1.0f);
  equal.Play(loud, 1.0f, 1.0f);  // steals the short one, the oldest
  std::vector<int16_t> out(200);
  equal.Mix(out.data(), out.size());
  // Sample 150 lies past the short sound's 100 samples. Had another voice been replaced, one voice
  // would be missing here and the mix would be about 0.05 * 32767 = 1638 lower, far outside the
  // tolerance.
  EXPECT_NEAR(out[150], full, 2.0f) << "the short, oldest voice was the one replaced";
}

TEST(Mixer, VolumesPitchAndPause) {
  Mixer mixer;
  const Samples tone = Level(0.5f, 1000);
  mixer.SetMasterVolume(0.5f);
  mixer.SetEffectsVolume(0.5f);
  mixer.Play(tone, 1.0f, 2.0f);  // twice the pitch: over in half the samples
  std::vector<int16_t> out(1000);
  mixer.Mix(out.data(), out.size());
  // The volumes multiply: 0.5 of level * 0.5 master * 0.5 effects * 1.0 for the voice = 0.125.
  EXPECT_NEAR(out[10], 0.125f * 32767.0f, 2.0f);
  // At double pitch the 1000 samples are used up after 500 of output, so 490 still sounds and 510
  // does not.
  EXPECT_NE(out[490], 0);
  EXPECT_EQ(out[510], 0);

  const Samples loop = Level(0.25f, 300);
  mixer.SetMusicVolume(1.0f);
  mixer.PlayMusic(loop);
  mixer.SetPaused(true);
  mixer.Play(tone, 1.0f, 1.0f);  // asked while hidden: dropped
  mixer.Mix(out.data(), out.size());
  EXPECT_EQ(PeakOf(out), 0) << "paused is silent";
  EXPECT_EQ(mixer.busyVoices(), 0);
  mixer.SetPaused(false);
  mixer.Mix(out.data(), out.size());
  // The master volume of 0.5 still applies: 0.25 * 0.5 * 1.0 = 0.125. The loop is level
  // throughout, so this holds wherever in it the music resumes.
  EXPECT_NEAR(out[0], 0.125f * 32767.0f, 2.0f) << "the music goes on after the pause";
}

TEST(WavOutput, WritesTheFramesSamplesAsMonoPcm) {
  engine::WavOutput wav("unused.wav");
  Mixer mixer;
  for (int frame = 0; frame < 60; ++frame) wav.Feed(mixer, 1.0f / 60.0f);
  // A frame is 22050 / 60 = 367.5 samples. Dropping the half each time would leave 60 * 367 =
  // 22020 after a second.
  EXPECT_EQ(wav.samples().size(), static_cast<size_t>(engine::kAudioSampleRate)) << "fractions carried on";
  const std::string bytes = engine::EncodeWav({1, -2, 300});
  ASSERT_EQ(bytes.size(), 44u + 6u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  // The sample rate starts at byte 24, low byte first, and 22050 fits in its lower two bytes. The
  // casts keep a signed char from spreading its sign bit over the result.
  EXPECT_EQ(static_cast<unsigned char>(bytes[24]) | (static_cast<unsigned char>(bytes[25]) << 8), 22050);
  // Samples begin at byte 44 and take two bytes each, so -2 (0xfffe) lies in bytes 46 and 47 and
  // 300 in bytes 48 and 49.
  EXPECT_EQ(static_cast<unsigned char>(bytes[46]), 0xfe) << "-2, little-endian";
  EXPECT_EQ(static_cast<unsigned char>(bytes[49]), 0x01) << "300 = 0x012c";
}

}  // namespace
