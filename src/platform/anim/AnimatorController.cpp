/*
 * Builds animator controllers from JSON and writes them back out. FromJson and Load both hand over
 * to Parse, which reads parameters, then states, then the default state, then transitions. Each
 * step looks names up in the half-built controller passed to it, so that order matters: by the
 * time transitions are read, each state and parameter name can become an index. ToJson makes the
 * reverse trip from indices to names. Bad data is reported through Reflector::Fail with the path
 * of the offending element, and the parsers count on that call not returning.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/anim/AssetCache.h"
#include "platform/io/Reflect.h"

namespace engine {

// The strings are the keys used in data, so renaming one changes the format of existing shots.
void CameraShot::Reflect(Reflector& r) {
  r.Field("offset", offset);
  r.Field("lookAt", lookAt);
  r.Field("fieldOfView", fieldOfView);
  r.Field("rotateWithTarget", rotateWithTarget);
}

// The index returned is how transitions, defaultState and Animator refer to a state, so the order
// of `states` must not change once indices are stored. The match is exact and case-sensitive; -1
// means not found.
int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// The index also addresses Animator's per-parameter values, which are filled in this same order.
int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// Reports a misspelt optional field, which would otherwise leave its default in place unnoticed.
// Callers check that `j` is an object first, because key() is only valid on an object's iterator.
void RejectUnknownKeys(const json& j, Reflector& r, const std::string& at, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) r.Fail(at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
  }
}

// A missing key leaves `value` untouched, so the default already in the struct stands. The result
// says whether the key was present, not whether the value changed; callers use it to refuse fields
// that don't belong together.
template <class T>
bool Read(const json& obj, const char* key, T& value, Reflector& r, const std::string& at) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  FieldIO<T>::Load(*it, value, r, at + "/" + key);
  return true;
}

// The dereference is valid only because Fail does not return. The reference points into `obj`,
// which must outlive it.
const json& RequireKey(const json& obj, const char* key, Reflector& r, const std::string& at) {
  auto it = obj.find(key);
  if (it == obj.end()) r.Fail(at + "/" + key, std::string("required field \"") + key + "\" is missing");
  return *it;
}

// A missing list counts as empty, but an explicit null is an error. The empty array is static
// because a reference to it is returned.
const json& ListAt(const json& j, const char* key, Reflector& r, const std::string& at) {
  static const json empty = json::array();
  auto it = j.find(key);
  if (it == j.end()) return empty;
  if (!it->is_array()) r.Fail(at + "/" + key, std::string("expected a list, found ") + it->type_name());
  return *it;
}

AnimatorParameter ParseParameter(const AnimatorController& c, const json& p, Reflector& r, const std::string& at) {
  if (!p.is_object()) r.Fail(at, "expected an object");
  RejectUnknownKeys(p, r, at, {"name", "type", "default"});
  AnimatorParameter out;
  FieldIO<std::string>::Load(RequireKey(p, "name", r, at), out.name, r, at + "/name");
  // Parse appends a parameter only after this function returns, so `c` holds just the earlier ones
  // and a match means a repeated name.
  if (c.FindParameter(out.name) >= 0) r.Fail(at + "/name", "parameter \"" + out.name + "\" is declared twice");
  std::string type;
  FieldIO<std::string>::Load(RequireKey(p, "type", r, at), type, r, at + "/type");
  if (type == "bool")
    out.type = AnimatorParameter::Type::Bool;
  else if (type == "trigger")
    out.type = AnimatorParameter::Type::Trigger;
  else
    r.Fail(at + "/type", "type must be \"bool\" or \"trigger\", found \"" + type + "\"");
  // The type has to be known by now. For a trigger the key's presence alone is refused, so even
  // "default": false fails.
  if (Read(p, "default", out.defaultValue, r, at) && out.type == AnimatorParameter::Type::Trigger)
    r.Fail(at + "/default", "a trigger has no default");
  return out;
}

AnimatorState ParseState(const AnimatorController& c, const json& s, Reflector& r, const std::string& at) {
  if (!s.is_object()) r.Fail(at, "expected an object");
  RejectUnknownKeys(s, r, at, {"name", "clip", "speed", "loop", "length", "shot"});
  AnimatorState out;
  FieldIO<std::string>::Load(RequireKey(s, "name", r, at), out.name, r, at + "/name");
  if (out.name.empty()) r.Fail(at + "/name", "a state needs a name");
  if (c.FindState(out.name) >= 0) r.Fail(at + "/name", "state \"" + out.name + "\" is declared twice");
  // A null clip is treated like a missing one, leaving a state that may set its own length.
  if (auto it = s.find("clip"); it != s.end() && !it->is_null()) {
    out.clip = AnimationClip::FromJson(*it, r, at + "/clip");
    out.length = out.clip->length;
    out.loop = out.clip->loop;
  }
  if (Read(s, "length", out.length, r, at)) {
    if (out.clip) r.Fail(at + "/length", "a state with a clip takes the clip's length");
    if (out.length < 0.0f) r.Fail(at + "/length", "length cannot be below 0");
  }
  // Read after the clip so that the state's own "loop" overrides the clip's, whereas "length" may
  // not be combined with a clip.
  Read(s, "loop", out.loop, r, at);
  // Zero is accepted and holds the state's clip time still, since Animator::Advance adds dt *
  // speed.
  if (Read(s, "speed", out.speed, r, at) && out.speed < 0.0f)
    r.Fail(at + "/speed", "speed cannot be below 0 (clips play forwards)");
  if (auto it = s.find("shot"); it != s.end()) {
    FieldIO<CameraShot>::Load(*it, out.shot, r, at + "/shot");
    out.hasShot = true;
  }
  return out;
}

// "Any" is special only where `allowAny` is set, and there it is tested before the state names.
// Elsewhere it is looked up like any other name.
int StateByName(const AnimatorController& c, const json& j, Reflector& r, const std::string& at, bool allowAny) {
  std::string name;
  FieldIO<std::string>::Load(j, name, r, at);
  if (allowAny && name == "Any") return AnimatorTransition::kAnyState;
  const int index = c.FindState(name);
  if (index < 0) r.Fail(at, "no state named \"" + name + "\"");
  return index;
}

AnimatorCondition ParseCondition(const AnimatorController& c, const json& e, Reflector& r, const std::string& at) {
  if (!e.is_object()) r.Fail(at, "expected an object");
  RejectUnknownKeys(e, r, at, {"param", "value"});
  std::string name;
  FieldIO<std::string>::Load(RequireKey(e, "param", r, at), name, r, at + "/param");
  AnimatorCondition out;
  out.parameter = c.FindParameter(name);
  if (out.parameter < 0) r.Fail(at + "/param", "no parameter named \"" + name + "\"");
  const bool isTrigger = c.parameters[static_cast<size_t>(out.parameter)].type == AnimatorParameter::Type::Trigger;
  const bool hasValue = Read(e, "value", out.value, r, at);
  if (isTrigger && hasValue && !out.value) r.Fail(at + "/value", "a trigger condition has no false form");
  // A bool can be tested either way, so the wanted value must be spelled out.
  if (!isTrigger && !hasValue) r.Fail(at + "/value", "a bool condition needs \"value\": true or false");
  return out;
}

AnimatorTransition ParseTransition(const AnimatorController& c, const json& t, Reflector& r, const std::string& at) {
  if (!t.is_object()) r.Fail(at, "expected an object");
  RejectUnknownKeys(t, r, at, {"from", "to", "conditions", "duration", "hasExitTime", "exitTime"});
  AnimatorTransition out;
  out.from = StateByName(c, RequireKey(t, "from", r, at), r, at + "/from", true);
  // A transition needs one definite target, so "Any" gets no special meaning here.
  out.to = StateByName(c, RequireKey(t, "to", r, at), r, at + "/to", false);
  const json& conds = ListAt(t, "conditions", r, at);
  for (size_t i = 0; i < conds.size(); ++i)
    out.conditions.push_back(ParseCondition(c, conds[i], r, at + "/conditions/" + std::to_string(i)));
  // A fraction of the target state's Duration(), not seconds: 0.25 into a state whose Duration()
  // is 2 fades for 0.5 s.
  if (Read(t, "duration", out.duration, r, at) && out.duration < 0.0f)
    r.Fail(at + "/duration", "duration cannot be below 0");
  Read(t, "hasExitTime", out.hasExitTime, r, at);
  // "hasExitTime" must be read first for this check. The exit time is compared with a normalized
  // time that counts loops, so 1.5 is reached halfway through the second pass.
  if (Read(t, "exitTime", out.exitTime, r, at) && !out.hasExitTime)
    r.Fail(at + "/exitTime", "exitTime needs \"hasExitTime\": true");
  // Without either, the transition would fire on every frame.
  if (out.conditions.empty() && !out.hasExitTime) r.Fail(at, "a transition needs conditions or an exit time");
  return out;
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const json& j, Reflector& r,
                                                                       const std::string& at) {
  return LoadAssetField<AnimatorController>(j, r, at, "animator controller", &AnimatorController::Parse);
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& resourcePath) {
  // The asset loader deals in untyped pointers, and this cast back is unchecked: the callback must
  // produce an AnimatorController.
  return std::static_pointer_cast<const AnimatorController>(
      LoadAnimAsset("animator controller", resourcePath, [&](const json& root, Reflector& r) {
        return std::static_pointer_cast<const void>(Parse(root, r, std::string(), resourcePath));
      }));
}

std::shared_ptr<const AnimatorController> AnimatorController::Parse(const json& j, Reflector& r, const std::string& at,
                                                                    const std::string& path) {
  if (!j.is_object()) r.Fail(at, std::string("expected a controller object, found ") + j.type_name());
  RejectUnknownKeys(j, r, at, {"parameters", "states", "transitions", "defaultState"});
  auto c = std::make_shared<AnimatorController>();
  // Kept so that ToJson can write the reference instead of the contents.
  c->path_ = path;
  const json& params = ListAt(j, "parameters", r, at);
  for (size_t i = 0; i < params.size(); ++i)
    c->parameters.push_back(ParseParameter(*c, params[i], r, at + "/parameters/" + std::to_string(i)));
  const json& states = ListAt(j, "states", r, at);
  // Animator indexes `states` with defaultState without a bounds check, so an empty list cannot be
  // let through.
  if (states.empty()) r.Fail(at + "/states", "a controller needs at least one state");
  for (size_t i = 0; i < states.size(); ++i)
    c->states.push_back(ParseState(*c, states[i], r, at + "/states/" + std::to_string(i)));
  if (auto it = j.find("defaultState"); it != j.end())
    c->defaultState = StateByName(*c, *it, r, at + "/defaultState", false);
  // All states exist by now, so a transition may name any of them, whatever their order in the
  // list.
  const json& transitions = ListAt(j, "transitions", r, at);
  for (size_t i = 0; i < transitions.size(); ++i)
    c->transitions.push_back(ParseTransition(*c, transitions[i], r, at + "/transitions/" + std::to_string(i)));
  return c;
}

json AnimatorController::ToJson() const {
  // A controller with a path is saved as that path alone; changes made to it in memory are not
  // written.
  if (!path_.empty()) return path_;
  json out{{"parameters", json::array()}, {"states", json::array()}, {"transitions", json::array()}};
  for (const AnimatorParameter& p : parameters) {
    json e{{"name", p.name}, {"type", p.type == AnimatorParameter::Type::Bool ? "bool" : "trigger"}};
    if (p.type == AnimatorParameter::Type::Bool) e["default"] = p.defaultValue;
    out["parameters"].push_back(std::move(e));
  }
  for (const AnimatorState& s : states) {
    json e{{"name", s.name}, {"speed", s.speed}, {"loop", s.loop}};
    // Either the clip or the length, never both, because ParseState refuses a length beside a
    // clip.
    if (s.clip)
      e["clip"] = s.clip->ToJson();
    else
      e["length"] = s.length;
    if (s.hasShot) e["shot"] = FieldIO<CameraShot>::Save(s.shot, nullptr);
    out["states"].push_back(std::move(e));
  }
  // Indices are written as names, which stay correct if the lists in the data are later reordered.
  if (!states.empty()) out["defaultState"] = states[static_cast<size_t>(defaultState)].name;
  for (const AnimatorTransition& t : transitions) {
    json e{{"from",
            t.from == AnimatorTransition::kAnyState ? std::string("Any") : states[static_cast<size_t>(t.from)].name},
           {"to", states[static_cast<size_t>(t.to)].name},
           {"duration", t.duration},
           {"conditions", json::array()}};
    // Written as a pair, since ParseTransition refuses an exitTime without hasExitTime.
    if (t.hasExitTime) {
      e["hasExitTime"] = true;
      e["exitTime"] = t.exitTime;
    }
    for (const AnimatorCondition& c : t.conditions) {
      const AnimatorParameter& p = parameters[static_cast<size_t>(c.parameter)];
      json ce{{"param", p.name}};
      // ParseCondition demands a value for a bool; a trigger's condition is complete without one.
      if (p.type == AnimatorParameter::Type::Bool) ce["value"] = c.value;
      e["conditions"].push_back(std::move(ce));
    }
    out["transitions"].push_back(std::move(e));
  }
  return out;
}

}  // namespace engine
