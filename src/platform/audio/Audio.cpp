/*
 * Every request is logged before anything else, so the log also holds names the bank doesn't know;
 * sound reaches the mixer only when both an output and a bank are set.
 */
#include "platform/audio/Audio.h"

#include "platform/core/Time.h"

namespace engine {

void Audio::Record(std::string_view name, float volume, float pitch, bool music) {
  // Stopping at kKept keeps the log inside the storage the constructor reserved.
  if (requests_.size() >= kKept) return;
  requests_.push_back({std::string(name), Time::time(), volume, pitch, music});
}

void Audio::Play(std::string_view effect, float volume, float pitch) {
  Record(effect, volume, pitch, false);
  if (!output_ || !bank_) return;
  if (const Samples* sound = bank_->Effect(effect)) mixer_.Play(*sound, volume, pitch);
}

void Audio::PlayMusic(std::string_view track) {
  Record(track, 1.0f, 1.0f, true);
  if (!output_ || !bank_) return;
  if (const Samples* loop = bank_->Music(track)) mixer_.PlayMusic(*loop);
}

void Audio::StopMusic() { mixer_.StopMusic(); }

void Audio::Advance(float dt) {
  if (output_) output_->Feed(mixer_, dt);
}

}  // namespace engine
