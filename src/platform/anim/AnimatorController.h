#pragma once
// An animation state machine asset: parameters, states and the transitions between them.
//
// In data (assets/anim/X.json, or inline where a controller is expected):
//   {"parameters": [{"name": "Fall", "type": "bool", "default": false}, {"name": "Home", "type": "trigger"}],
//    "defaultState": "Idle",
//    "states": [{"name": "Idle", "clip": "anim/clips/Idle", "speed": 1, "loop": true},
//               {"name": "Pop", "clip": {...inline clip...}},
//               {"name": "Play", "length": 2, "shot": {"offset": [0, 6, -12], "lookAt": [0, 1, 8], "fieldOfView":
//               55}}],
//    "transitions": [{"from": "Any", "to": "Pop", "conditions": [{"param": "Home"}], "duration": 0.1},
//                    {"from": "Pop", "to": "Idle", "hasExitTime": true, "exitTime": 1, "duration": 0.2},
//                    {"from": "Idle", "to": "Play", "conditions": [{"param": "Fall", "value": true}]}]}
// A state's length is its clip's (or its own "length" when it has no clip, default 1 s), over
// its speed. A transition's duration is a fraction of the target state's length. "shot" is read
// by camera directors only.
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationClip.h"

namespace engine {

class Reflector;

// A camera framing: where the camera sits and looks, relative to its director's target.
struct CameraShot {
  glm::vec3 offset{0.0f, 5.0f, -10.0f};  // camera position relative to the target
  glm::vec3 lookAt{0.0f};                // look point relative to the target
  float fieldOfView = 60.0f;             // vertical, degrees
  bool rotateWithTarget = false;         // offsets in the target's frame instead of world axes
  void Reflect(Reflector& r);
};

struct AnimatorParameter {
  enum class Type { Bool, Trigger };
  std::string name;
  Type type = Type::Bool;
  bool defaultValue = false;
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // may be null (a pose-less state, e.g. a camera shot)
  float speed = 1.0f;
  bool loop = false;
  float length = 1.0f;  // clip length, or the state's own length when it has no clip
  bool hasShot = false;
  CameraShot shot;

  // Seconds one pass of the state takes at its speed (0 for an empty or frozen state).
  float Duration() const { return speed > 0.0f ? length / speed : 0.0f; }
};

struct AnimatorCondition {
  int parameter = 0;  // index into parameters
  bool value = true;  // bools: the value required; triggers: always true
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  float duration = 0.0f;  // fraction of the target state's length
  bool hasExitTime = false;
  float exitTime = 1.0f;  // normalised time of the source state from which it may fire
};

class AnimatorController {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  int defaultState = 0;

  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;

  // A resource path ("anim/Walker") or an inline controller object.
  static std::shared_ptr<const AnimatorController> FromJson(const nlohmann::json& j, Reflector& r,
                                                            const std::string& at);
  static std::shared_ptr<const AnimatorController> Parse(const nlohmann::json& j, Reflector& r, const std::string& at,
                                                         const std::string& path);
  // Loads assets/<path>.json through the current engine (cached); throws DataError naming the file.
  static std::shared_ptr<const AnimatorController> Load(const std::string& resourcePath);
  nlohmann::json ToJson() const;
  const std::string& resourcePath() const { return path_; }

 private:
  std::string path_;
};

}  // namespace engine
