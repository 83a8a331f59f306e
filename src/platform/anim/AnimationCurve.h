#pragma once
// A keyframed value curve: keys (time, value) with in and out tangents, evaluated as a cubic
// Hermite spline between neighbouring keys and held flat before the first and after the last key.
// With zero tangents (the default) the segment from (t1, a) to (t2, b) is the smoothstep
// a + (b - a) * (3u^2 - 2u^3), u = (t - t1) / (t2 - t1).
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class Reflector;

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;   // slope (value per second) arriving at the key
  float outTangent = 0.0f;  // slope leaving the key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; a key at a time already taken is dropped, as AddKey would.
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(const std::vector<Keyframe>& keys);

  // Inserts a key in time order and returns its index, or -1 (curve unchanged) when a key
  // already sits at exactly `time`.
  int AddKey(float time, float value);
  int AddKey(const Keyframe& key);

  float Evaluate(float time) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  bool empty() const { return keys_.empty(); }
  float firstTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float lastTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // Data form: a list of keys, each [time, value] or [time, value, inTangent, outTangent].
  static AnimationCurve FromJson(const nlohmann::json& j, Reflector& r, const std::string& at);
  nlohmann::json ToJson() const;

 private:
  std::vector<Keyframe> keys_;  // strictly increasing times
};

}  // namespace engine

// Curves as fields of components and records.
#include "platform/io/Reflect.h"

namespace engine {
template <>
struct FieldIO<AnimationCurve> {
  static void Load(const json& j, AnimationCurve& v, Reflector& r, const std::string& at) {
    v = AnimationCurve::FromJson(j, r, at);
  }
  static json Save(const AnimationCurve& v, LoadContext*) { return v.ToJson(); }
};
}  // namespace engine
