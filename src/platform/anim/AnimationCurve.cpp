/*
 * Keeps keyframes sorted by time and interpolates between them with a cubic Hermite spline. The
 * constructors and FromJson all insert through AddKey, which keeps times strictly increasing.
 * Evaluate depends on that order for its binary search and for a non-zero segment length.
 */
#include "platform/anim/AnimationCurve.h"

#include <algorithm>

#include "platform/io/Reflect.h"

namespace engine {

// The result of AddKey is ignored, so among keys with equal times the first one listed stays.
AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) {
  for (const Keyframe& k : keys) AddKey(k);
}

AnimationCurve::AnimationCurve(const std::vector<Keyframe>& keys) {
  for (const Keyframe& k : keys) AddKey(k);
}

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }

int AnimationCurve::AddKey(const Keyframe& key) {
  // Finds the first key not earlier than the new one, which is both the insertion point and the
  // only place a duplicate can be. Adding 0.5 between keys at 0 and 1 returns 1, and the later
  // key's index shifts to 2.
  auto it =
      std::lower_bound(keys_.begin(), keys_.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) return -1;
  it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // These two checks also leave `time` strictly between two keys, so `next` below is neither the
  // first key nor the end. A single-key curve returns here.
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // First key strictly after `time`; the segment starts one before it.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& k1 = *(next - 1);
  const Keyframe& k2 = *next;
  const float span = k2.time - k1.time;
  const float u = (time - k1.time) / span;
  const float u2 = u * u, u3 = u2 * u;
  const float h01 = 3.0f * u2 - 2.0f * u3;  // weight of the end value
  const float h10 = u3 - 2.0f * u2 + u;     // weight of the start slope
  const float h11 = u3 - u2;                // weight of the end slope
  // Tangents are slopes per second while u runs from 0 to 1, hence the factor `span`. From (0, 0)
  // to (1, 10) with flat tangents, time 0.25 gives h01 = 0.15625 and a value of 1.5625.
  return k1.value + (k2.value - k1.value) * h01 + span * (h10 * k1.outTangent + h11 * k2.inTangent);
}

AnimationCurve AnimationCurve::FromJson(const nlohmann::json& j, Reflector& r, const std::string& at) {
  if (!j.is_array()) r.Fail(at, std::string("expected a list of keys, found ") + j.type_name());
  AnimationCurve curve;
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string kp = at + "/" + std::to_string(i);
    const nlohmann::json& e = j[i];
    if (!e.is_array() || (e.size() != 2 && e.size() != 4))
      r.Fail(kp, "a key is [time, value] or [time, value, inTangent, outTangent]");
    Keyframe k;
    FieldIO<float>::Load(e[0], k.time, r, kp + "/0");
    FieldIO<float>::Load(e[1], k.value, r, kp + "/1");
    if (e.size() == 4) {
      FieldIO<float>::Load(e[2], k.inTangent, r, kp + "/2");
      FieldIO<float>::Load(e[3], k.outTangent, r, kp + "/3");
    }
    // Unlike the constructors, loading reports a repeated time as an error.
    if (curve.AddKey(k) < 0) r.Fail(kp + "/0", "two keys at time " + std::to_string(k.time));
  }
  return curve;
}

nlohmann::json AnimationCurve::ToJson() const {
  nlohmann::json a = nlohmann::json::array();
  for (const Keyframe& k : keys_) {
    // The short form loses nothing, since loading leaves absent tangents at zero. One non-zero
    // tangent is enough to write both.
    if (k.inTangent == 0.0f && k.outTangent == 0.0f)
      a.push_back({k.time, k.value});
    else
      a.push_back({k.time, k.value, k.inTangent, k.outTangent});
  }
  return a;
}

}  // namespace engine
