#pragma once
// The game's sounds by name, synthesised from their description in data (assets/audio/*.json):
// {"effects": {"name": {shape}}, "music": {"name": {pattern}}}.
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/audio/Synth.h"

namespace engine {

struct SoundBank {
  std::map<std::string, Samples, std::less<>> effects;
  std::map<std::string, Samples, std::less<>> music;
  double synthesisMs = 0.0;  // what making them took, for the start-up figures

  const Samples* Effect(std::string_view name) const;
  const Samples* Music(std::string_view name) const;
};

// Reads the description strictly: a wrong type, an unknown field or a value out of range is a
// DataError naming `file` and the field's JSON pointer.
SoundBank BuildSoundBank(const nlohmann::json& description, const std::string& file);

}  // namespace engine
