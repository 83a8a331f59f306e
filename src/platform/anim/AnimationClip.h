#pragma once
// An animation clip: keyframed curves on properties of an object or of its descendants.
//
// In data (assets/anim/clips/X.json, or inline where a clip is expected):
//   {"length": 0.5, "loop": false, "curves": [
//      {"path": "Panel", "property": "scale", "keys": [[0, [0.8, 0.8, 1]], [0.3, [1, 1, 1]]]},
//      {"property": "position.y", "keys": [[0, -200], [0.3, 0]]},
//      {"property": "alpha", "keys": [[0, 0], [0.3, 1]]},
//      {"path": "Badge", "property": "active", "keys": [[0, false], [0.2, true]]}]}
// "path" is a child path from the animated object ("" or absent: the object itself).
// Properties: position / rotation (Euler degrees) / scale, whole ("position", values [x, y, z])
// or one axis ("position.x"); "alpha" (the object's CanvasGroup); "active" (steps, no blending).
// On UI objects the position is the rect's anchored position. `length` defaults to the last key.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/anim/AnimationCurve.h"

namespace engine {

class Reflector;

enum class ClipProperty : uint8_t {
  PositionX,
  PositionY,
  PositionZ,
  RotationX,
  RotationY,
  RotationZ,
  ScaleX,
  ScaleY,
  ScaleZ,
  Alpha,
  Active,
};

struct ClipCurve {
  std::string path;
  ClipProperty property = ClipProperty::PositionX;
  AnimationCurve curve;
};

class AnimationClip {
 public:
  float length = 0.0f;
  bool loop = false;
  std::vector<ClipCurve> curves;

  // Value of one curve at clip time t; activation curves step (1 from a key on, 0 before).
  static float Sample(const ClipCurve& c, float t);
  static bool IsStep(ClipProperty p) { return p == ClipProperty::Active; }

  // Appends a curve (code-built clips) and grows `length` to cover it.
  void AddCurve(std::string path, ClipProperty property, AnimationCurve curve);

  // A resource path ("anim/clips/Pop") or an inline clip object.
  static std::shared_ptr<const AnimationClip> FromJson(const nlohmann::json& j, Reflector& r, const std::string& at);
  static std::shared_ptr<const AnimationClip> Parse(const nlohmann::json& j, Reflector& r, const std::string& at,
                                                    const std::string& path);
  nlohmann::json ToJson() const;
  const std::string& resourcePath() const { return path_; }

 private:
  std::string path_;
};

}  // namespace engine
