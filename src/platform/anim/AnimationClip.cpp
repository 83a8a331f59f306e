/*
 * Turns clip JSON into per-axis keyframe curves, reads values back from them and writes clips out
 * again. Parse checks the field names, passes each list entry to LoadCurveEntry, and that looks
 * the property up in one table and picks a vector or scalar key loader. Both paths end in
 * AddCurve, which also stretches the clip's length. Errors go to the Reflector with a
 * slash-separated position built up on the way down, such as "/curves/2/keys/0".
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <array>

#include "platform/anim/AssetCache.h"
#include "platform/io/Reflect.h"

namespace engine {

namespace {

// One spelling accepted in data. A whole-vector name stands for three consecutive ClipProperty
// values starting at `first`.
struct PropertyName {
  const char* name;
  ClipProperty first;
  int axes;  // 3 for a whole vector, 1 otherwise
};

// Adding a property means adding a row here and raising the array size. Both the lookup and the
// list of names in the error text read this table.
constexpr std::array<PropertyName, 14> kProperties{{
    {"position", ClipProperty::PositionX, 3},
    {"position.x", ClipProperty::PositionX, 1},
    {"position.y", ClipProperty::PositionY, 1},
    {"position.z", ClipProperty::PositionZ, 1},
    {"rotation", ClipProperty::RotationX, 3},
    {"rotation.x", ClipProperty::RotationX, 1},
    {"rotation.y", ClipProperty::RotationY, 1},
    {"rotation.z", ClipProperty::RotationZ, 1},
    {"scale", ClipProperty::ScaleX, 3},
    {"scale.x", ClipProperty::ScaleX, 1},
    {"scale.y", ClipProperty::ScaleY, 1},
    {"scale.z", ClipProperty::ScaleZ, 1},
    {"alpha", ClipProperty::Alpha, 1},
    {"active", ClipProperty::Active, 1},
}};

// PositionX matches both "position" and "position.x"; requiring one axis picks the second, so a
// curve is saved under its own axis name.
const char* NameOf(ClipProperty p) {
  for (const auto& n : kProperties)
    if (n.axes == 1 && n.first == p) return n.name;
  return "?";
}

std::string KnownProperties() {
  std::string s;
  for (const auto& n : kProperties) s += (s.empty() ? "" : ", ") + std::string(n.name);
  return s;
}

// Activation keys may be true/false or plain numbers. The number form matters for reloading,
// because ToJson writes those keys as 1 and 0.
float LoadKeyValue(const json& v, ClipProperty p, Reflector& r, const std::string& at) {
  if (p == ClipProperty::Active && v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  float f = 0.0f;
  FieldIO<float>::Load(v, f, r, at);
  return f;
}

// Keys of a vector property, [[t, [x, y, z]], ...], split into one curve per axis.
std::array<AnimationCurve, 3> LoadVectorKeys(const json& keys, Reflector& r, const std::string& at) {
  if (!keys.is_array()) r.Fail(at, std::string("expected a list of keys, found ") + keys.type_name());
  std::array<AnimationCurve, 3> axes;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string kp = at + "/" + std::to_string(i);
    if (!keys[i].is_array() || keys[i].size() != 2) r.Fail(kp, "a key is [time, [x, y, z]]");
    float t = 0.0f;
    glm::vec3 v(0.0f);
    FieldIO<float>::Load(keys[i][0], t, r, kp + "/0");
    FieldIO<glm::vec3>::Load(keys[i][1], v, r, kp + "/1");
    // All three axes receive the same times, so a repeated time is already refused on x. Tangents
    // stay zero, since vector keys have no place for them.
    for (int a = 0; a < 3; ++a)
      if (axes[static_cast<size_t>(a)].AddKey(t, v[a]) < 0) r.Fail(kp + "/0", "two keys at one time");
  }
  return axes;
}

// Ordinary properties use the general key format, tangents included. Activation keys are read here
// instead, to allow booleans and exactly two elements per key.
AnimationCurve LoadScalarKeys(const json& keys, ClipProperty p, Reflector& r, const std::string& at) {
  if (p != ClipProperty::Active) return AnimationCurve::FromJson(keys, r, at);
  if (!keys.is_array()) r.Fail(at, std::string("expected a list of keys, found ") + keys.type_name());
  AnimationCurve curve;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string kp = at + "/" + std::to_string(i);
    if (!keys[i].is_array() || keys[i].size() != 2) r.Fail(kp, "a key is [time, true|false]");
    float t = 0.0f;
    FieldIO<float>::Load(keys[i][0], t, r, kp + "/0");
    if (curve.AddKey(t, LoadKeyValue(keys[i][1], p, r, kp + "/1")) < 0) r.Fail(kp + "/0", "two keys at one time");
  }
  return curve;
}

void LoadCurveEntry(AnimationClip& clip, const json& e, Reflector& r, const std::string& at) {
  if (!e.is_object()) r.Fail(at, std::string("expected an object, found ") + e.type_name());
  // A misspelled field is reported rather than silently ignored.
  for (auto it = e.begin(); it != e.end(); ++it)
    if (it.key() != "path" && it.key() != "property" && it.key() != "keys")
      r.Fail(at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
  std::string path, property;
  if (auto it = e.find("path"); it != e.end()) FieldIO<std::string>::Load(*it, path, r, at + "/path");
  auto prop = e.find("property");
  // The next line dereferences `prop`, so this relies on Fail not returning; the same holds for
  // the `known` and `keys` checks below.
  if (prop == e.end()) r.Fail(at + "/property", "required field \"property\" is missing");
  FieldIO<std::string>::Load(*prop, property, r, at + "/property");
  const auto known =
      std::find_if(kProperties.begin(), kProperties.end(), [&](const PropertyName& n) { return property == n.name; });
  if (known == kProperties.end())
    r.Fail(at + "/property", "unknown property \"" + property + "\" (known: " + KnownProperties() + ")");
  auto keys = e.find("keys");
  if (keys == e.end()) r.Fail(at + "/keys", "required field \"keys\" is missing");
  if (known->axes == 3) {
    auto axes = LoadVectorKeys(*keys, r, at + "/keys");
    // The cast relies on X, Y and Z staying adjacent in ClipProperty: "scale" starts at ScaleX, so
    // a = 2 gives ScaleZ. A whole vector therefore becomes three separate curves.
    for (int a = 0; a < 3; ++a)
      clip.AddCurve(path, static_cast<ClipProperty>(static_cast<int>(known->first) + a),
                    std::move(axes[static_cast<size_t>(a)]));
  } else {
    clip.AddCurve(path, known->first, LoadScalarKeys(*keys, known->first, r, at + "/keys"));
  }
}

}  // namespace

// Step curves take the value of the last key at or before t, and before the first key they hold
// that key's value. With keys (0, 0) and (0.2, 1), t = 0.1 gives 0 and t = 0.2 gives 1.
float AnimationClip::Sample(const ClipCurve& c, float t) {
  if (!IsStep(c.property)) return c.curve.Evaluate(t);
  const auto& keys = c.curve.keys();
  if (keys.empty()) return 0.0f;
  float v = keys.front().value;
  for (const Keyframe& k : keys) {
    // Stopping early is correct because AnimationCurve keeps its keys sorted by time.
    if (k.time > t) break;
    v = k.value;
  }
  return v;
}

void AnimationClip::AddCurve(std::string path, ClipProperty property, AnimationCurve curve) {
  // Must come before the push, which moves `curve` away. The length only grows here: 0.5 stays 0.5
  // when a curve ending at 0.3 is added.
  length = std::max(length, curve.lastTime());
  curves.push_back(ClipCurve{std::move(path), property, std::move(curve)});
}

std::shared_ptr<const AnimationClip> AnimationClip::FromJson(const json& j, Reflector& r, const std::string& at) {
  return LoadAssetField<AnimationClip>(j, r, at, "animation clip", &AnimationClip::Parse);
}

std::shared_ptr<const AnimationClip> AnimationClip::Parse(const json& j, Reflector& r, const std::string& at,
                                                          const std::string& path) {
  if (!j.is_object()) r.Fail(at, std::string("expected a clip object, found ") + j.type_name());
  auto clip = std::make_shared<AnimationClip>();
  clip->path_ = path;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "length" && it.key() != "loop" && it.key() != "curves")
      r.Fail(at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
  // Curves are loaded before "length" because AddCurve changes the length. An explicit value then
  // wins, even one shorter than the last key: keys up to 0.3 with "length" 0.2 give 0.2.
  if (auto it = j.find("curves"); it != j.end()) {
    if (!it->is_array()) r.Fail(at + "/curves", "expected a list");
    for (size_t i = 0; i < it->size(); ++i) LoadCurveEntry(*clip, (*it)[i], r, at + "/curves/" + std::to_string(i));
  }
  if (auto it = j.find("length"); it != j.end()) {
    FieldIO<float>::Load(*it, clip->length, r, at + "/length");
    if (clip->length < 0.0f) r.Fail(at + "/length", "a clip cannot be shorter than 0 seconds");
  }
  if (auto it = j.find("loop"); it != j.end()) FieldIO<bool>::Load(*it, clip->loop, r, at + "/loop");
  return clip;
}

json AnimationClip::ToJson() const {
  // A clip with a resource path is saved as that path alone, so changes made to its curves in
  // memory are not written.
  if (!path_.empty()) return path_;
  json curvesOut = json::array();
  for (const ClipCurve& c : curves) {
    json e{{"property", NameOf(c.property)}, {"keys", c.curve.ToJson()}};
    // The loader treats an absent path as empty, so leaving it out loses nothing.
    if (!c.path.empty()) e["path"] = c.path;
    curvesOut.push_back(std::move(e));
  }
  return json{{"length", length}, {"loop", loop}, {"curves", std::move(curvesOut)}};
}

}  // namespace engine
