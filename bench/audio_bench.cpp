// What sound costs: the audio service's share of a PLAYING frame of a real race (level 10, the
// bot playing, the race's own sounds asked for and mixed, the music on), the mixer's worst case
// (every voice busy), and the start-up synthesis of every sound in assets/audio/sounds.json.
//
// Counters of BM_AudioInRaceFrame (microseconds a frame): audio (the mixing of the frame's
// samples), frame (the rest of the frame), audio_share_pct (audio over audio + frame, target
// under 2), voices (voices busy, on average).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "BuildInfo.h"
#include "bot/Bot.h"
#include "game/GameRegistry.h"
#include "platform/app/App.h"
#include "platform/app/PlatformComponents.h"
#include "platform/audio/Audio.h"
#include "platform/runtime/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/services/Services.h"
#include "race/GameManager.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;

// Mixes what a device would take in a frame and drops it: the cost without a file growing.
class DiscardingOutput : public AudioOutput {
 public:
  void Feed(Mixer& mixer, float dt) override {
    due_ += static_cast<double>(dt) * kAudioSampleRate;
    const size_t count = static_cast<size_t>(due_);
    due_ -= static_cast<double>(count);
    buffer_.resize(count);
    mixer.Mix(buffer_.data(), count);
    benchmark::DoNotOptimize(buffer_.data());
  }

 private:
  double due_ = 0.0;
  std::vector<int16_t> buffer_;
};

fs::path FreshFolder() {
  const fs::path dir = fs::temp_directory_path() / ("boatrace-audio-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

bool Playing() {
  const auto* gm = game::GameManager::Instance();
  return gm && gm->currentGameState == game::GameStat::PLAYING;
}

std::unique_ptr<Engine> StartRace(const fs::path& data) {
  EngineConfig config;
  config.assetsDir = BOATRACE_SOURCE_ASSETS_DIR;
  config.dataDir = data;
  config.seed = 20240601;
  auto engine = std::make_unique<Engine>(config);
  Prefs::SetInt("CurrentLevelIndex", 10);
  StartAudio(*engine, std::make_unique<DiscardingOutput>());
  engine->LoadScene("Game");
  AppOptions options;
  options.bot = true;
  game::Hooks().onStart(*engine, options);
  for (int i = 0; i < 900 && !Playing(); ++i) {
    engine->services().audio().Advance(kFrame);
    engine->RunFrame(kFrame);
  }
  return engine;
}

void BM_AudioInRaceFrame(benchmark::State& state) {
  const fs::path root = FreshFolder();
  int session = 0;
  auto engine = StartRace(root / std::to_string(session));
  double audioSeconds = 0.0, frameSeconds = 0.0, voices = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    if (!Playing()) {  // the race ended: a fresh one, untimed
      state.PauseTiming();
      engine.reset();
      engine = StartRace(root / std::to_string(++session));
      state.ResumeTiming();
    }
    Audio& audio = engine->services().audio();
    const auto begin = Clock::now();
    audio.Advance(kFrame);
    const auto mixed = Clock::now();
    engine->RunFrame(kFrame);
    const auto end = Clock::now();
    audioSeconds += std::chrono::duration<double>(mixed - begin).count();
    frameSeconds += std::chrono::duration<double>(end - mixed).count();
    voices += audio.mixer().busyVoices();
    ++frames;
  }
  engine.reset();
  fs::remove_all(root);
  const double n = static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["audio"] = audioSeconds / n * 1e6;
  state.counters["frame"] = frameSeconds / n * 1e6;
  state.counters["audio_share_pct"] = 100.0 * audioSeconds / std::max(audioSeconds + frameSeconds, 1e-12);
  state.counters["voices"] = voices / n;
}
BENCHMARK(BM_AudioInRaceFrame)->MinTime(2.0);

// Every voice busy with a long sound and the music on: the most a frame's mixing can cost.
void BM_MixerFullFrame(benchmark::State& state) {
  const Samples longSound(kAudioSampleRate * 10, 0.1f);
  const Samples loop(kAudioSampleRate * 5, 0.05f);
  Mixer mixer;
  mixer.PlayMusic(loop);
  std::vector<int16_t> out(kAudioSampleRate / 60 + 1);
  for (auto _ : state) {
    for (int v = mixer.busyVoices(); v < Mixer::kVoices; ++v) mixer.Play(longSound, 0.5f, 1.1f);
    mixer.Mix(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixerFullFrame);

// What the game's sounds cost at start-up: reading their description and synthesising them all.
void BM_SynthesiseAllSounds(benchmark::State& state) {
  const Resources resources(BOATRACE_SOURCE_ASSETS_DIR);
  const auto description = resources.ReadJson("audio/sounds");
  double seconds = 0.0;
  size_t samples = 0;
  for (auto _ : state) {
    const SoundBank bank = BuildSoundBank(description, "assets/audio/sounds.json");
    samples = 0;
    for (const auto& [name, s] : bank.effects) samples += s.size();
    for (const auto& [name, s] : bank.music) samples += s.size();
    seconds = static_cast<double>(samples) / kAudioSampleRate;
    benchmark::DoNotOptimize(bank.effects.size());
  }
  state.counters["sound_seconds"] = seconds;
  state.counters["pcm_kb"] = static_cast<double>(samples * 2) / 1024.0;
}
BENCHMARK(BM_SynthesiseAllSounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterPlatformComponents();
  game::RegisterGameComponents();
  Log::SetEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
