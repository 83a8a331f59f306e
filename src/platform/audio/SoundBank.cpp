/*
 * Turns the JSON description into finished samples, checking each part before it is synthesised.
 * BuildSoundBank checks the top level, then hands each effect to ReadShape and each music entry to
 * ReadPattern, which read through a Fields object. Fields notes each name it is asked for, so
 * RefuseOthers can reject the rest once reading is over. The first problem throws, so a caller
 * gets a complete bank or none.
 */
#include "platform/audio/SoundBank.h"

#include <algorithm>
#include <chrono>

#include "platform/core/DataError.h"

namespace engine {

namespace {

using json = nlohmann::json;

// Walks one object of the description, refusing anything it was not asked about.
class Fields {
 public:
  // The object and the file name are held by reference and must outlive this reader; the pointer
  // text is its own copy.
  Fields(const json& object, std::string pointer, const std::string& file)
      : object_(object), pointer_(std::move(pointer)), file_(file) {
    if (!object_.is_object()) Fail(pointer_, "must be an object");
  }

  float Number(const char* name, float fallback, float min, float max) {
    // Noted even when the field is absent, and before any check. A field read without being noted
    // would be refused as unknown.
    seen_.push_back(name);
    const auto it = object_.find(name);
    if (it == object_.end()) return fallback;
    const std::string at = pointer_ + "/" + name;
    if (!it->is_number()) Fail(at, "must be a number");
    const float value = it->get<float>();
    // Written as a negated range test so that a NaN fails too, as every comparison with it is
    // false. The fallback is returned above without this check.
    if (!(value >= min && value <= max)) Fail(at, "must be from " + std::to_string(min) + " to " + std::to_string(max));
    return value;
  }

  Waveform Wave(Waveform fallback) {
    seen_.push_back("wave");
    const auto it = object_.find("wave");
    if (it == object_.end()) return fallback;
    static const std::map<std::string, Waveform> kNames{{"sine", Waveform::Sine},
                                                        {"square", Waveform::Square},
                                                        {"triangle", Waveform::Triangle},
                                                        {"saw", Waveform::Saw},
                                                        {"noise", Waveform::Noise}};
    // A value that isn't a string takes the same path as an unknown name, so both get the message
    // listing the choices.
    const auto found = it->is_string() ? kNames.find(it->get<std::string>()) : kNames.end();
    if (found == kNames.end()) Fail(pointer_ + "/wave", "must be one of sine, square, triangle, saw, noise");
    return found->second;
  }

  // A list of semitone offsets; `restsAllowed` lets null stand for a silent step.
  std::vector<std::optional<float>> Notes(const char* name, bool restsAllowed) {
    seen_.push_back(name);
    std::vector<std::optional<float>> notes;
    const auto it = object_.find(name);
    // An absent list and an empty one look the same to the caller, which decides whether that is
    // acceptable.
    if (it == object_.end()) return notes;
    const std::string at = pointer_ + "/" + name;
    if (!it->is_array()) Fail(at, "must be a list of semitones");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& n = (*it)[i];
      if (n.is_null() && restsAllowed) {
        notes.emplace_back();
      } else if (n.is_number() && n.get<float>() >= -48.0f && n.get<float>() <= 48.0f) {
        notes.emplace_back(n.get<float>());
      } else {
        Fail(at + "/" + std::to_string(i), restsAllowed ? "must be semitones from -48 to 48, or null for a rest"
                                                        : "must be semitones from -48 to 48");
      }
    }
    return notes;
  }

  // A field read by the caller itself.
  void Known(const char* name) { seen_.push_back(name); }

  // Called once every field was read: anything left is a misspelling.
  void RefuseOthers() const {
    for (const auto& [key, value] : object_.items())
      if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) Fail(pointer_ + "/" + key, "unknown field");
  }

  // Never returns, which is why the readers above use a value straight after its check with no
  // else branch.
  [[noreturn]] void Fail(const std::string& at, const std::string& message) const {
    throw DataError(file_, at, message);
  }

 private:
  const json& object_;
  std::string pointer_;
  const std::string& file_;
  std::vector<std::string> seen_;
};

SoundShape ReadShape(const json& object, const std::string& pointer, const std::string& file, uint32_t seed) {
  Fields f(object, pointer, file);
  SoundShape s;
  s.wave = f.Wave(s.wave);
  s.attack = f.Number("attack", s.attack, 0.0f, 5.0f);
  s.sustain = f.Number("sustain", s.sustain, 0.0f, 5.0f);
  s.decay = f.Number("decay", s.decay, 0.0f, 5.0f);
  s.frequency = f.Number("frequency", s.frequency, 20.0f, 10000.0f);
  // Falls back to the frequency just read, so the order of these two lines matters: a shape giving
  // only a frequency of 440 also ends at 440.
  s.endFrequency = f.Number("endFrequency", s.frequency, 20.0f, 10000.0f);
  s.noise = f.Number("noise", s.noise, 0.0f, 1.0f);
  s.volume = f.Number("volume", s.volume, 0.0f, 1.0f);
  s.duty = f.Number("duty", s.duty, 0.05f, 0.95f);
  // Each entry holds a value, because a null is refused when rests are not allowed.
  for (const auto& step : f.Notes("steps", false)) s.steps.push_back(*step);
  s.stepTime = f.Number("stepTime", s.stepTime, 0.01f, 2.0f);
  s.seed = seed;
  f.RefuseOthers();
  // Comes after the unknown-field check, so a misspelt "decay" is reported by its name and not as
  // a sound without length.
  if (ShapeSeconds(s) <= 0.0f) f.Fail(pointer, "lasts no time: give it an attack, sustain or decay");
  return s;
}

MusicPattern ReadPattern(const json& object, const std::string& pointer, const std::string& file) {
  Fields f(object, pointer, file);
  MusicPattern p;
  p.tempo = f.Number("tempo", p.tempo, 30.0f, 300.0f);
  // The cast drops any fraction, so 2.5 becomes 2; the range keeps the result from 1 to 8.
  p.stepsPerBeat = static_cast<int>(f.Number("stepsPerBeat", static_cast<float>(p.stepsPerBeat), 1.0f, 8.0f));
  const auto tracks = object.find("tracks");
  f.Known("tracks");
  // Has to pass before the loop below, which uses the iterator without testing it again.
  if (tracks == object.end() || !tracks->is_array() || tracks->empty())
    f.Fail(pointer + "/tracks", "must be a list of at least one track");
  f.RefuseOthers();
  for (size_t i = 0; i < tracks->size(); ++i) {
    Fields t((*tracks)[i], pointer + "/tracks/" + std::to_string(i), file);
    MusicTrack track;
    track.wave = t.Wave(track.wave);
    track.root = t.Number("root", track.root, 20.0f, 5000.0f);
    track.volume = t.Number("volume", track.volume, 0.0f, 1.0f);
    track.noteLength = t.Number("noteLength", track.noteLength, 0.1f, 1.0f);
    track.notes = t.Notes("notes", true);
    t.RefuseOthers();
    // Catches both a missing and an empty list. A list holding only rests passes, since each null
    // is an entry.
    if (track.notes.empty()) t.Fail(pointer + "/tracks/" + std::to_string(i) + "/notes", "must hold notes");
    p.tracks.push_back(std::move(track));
  }
  return p;
}

}  // namespace

// Null for an unknown name. The pointer leads into the map's own entry, so it holds only while
// that entry exists; adding other sounds does not move it.
const Samples* SoundBank::Effect(std::string_view name) const {
  const auto it = effects.find(name);
  return it == effects.end() ? nullptr : &it->second;
}

const Samples* SoundBank::Music(std::string_view name) const {
  const auto it = music.find(name);
  return it == music.end() ? nullptr : &it->second;
}

SoundBank BuildSoundBank(const nlohmann::json& description, const std::string& file) {
  const auto begin = std::chrono::steady_clock::now();
  Fields top(description, "", file);
  SoundBank bank;
  // Either group may be left out. Both are checked before any sound is made, so a malformed music
  // group fails before the effects are synthesised.
  for (const char* group : {"effects", "music"}) {
    top.Known(group);
    const auto it = description.find(group);
    if (it == description.end()) continue;
    if (!it->is_object()) top.Fail(std::string("/") + group, "must be an object of named sounds");
  }
  top.RefuseOthers();
  // Effects are numbered from 1 in the order the JSON object yields them, which is by name and not
  // by place in the text. Adding an effect therefore changes the seed of those sorted after it.
  uint32_t seed = 1;
  if (const auto it = description.find("effects"); it != description.end())
    for (const auto& [name, shape] : it->items())
      bank.effects[name] = Synthesize(ReadShape(shape, "/effects/" + name, file, seed++));
  if (const auto it = description.find("music"); it != description.end())
    for (const auto& [name, pattern] : it->items())
      bank.music[name] = SynthesizeMusic(ReadPattern(pattern, "/music/" + name, file));
  bank.synthesisMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  return bank;
}

}  // namespace engine
