#pragma once
// Tweens: a value driven from where it is now to an end value over a duration.
// A tween is bound to a target object and dies with it (and with its scene); nothing else
// cancels it. Updated once per frame, in creation order, after the behaviours' Update.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/tween/Ease.h"

namespace engine {

class GameObject;
class Transform;

struct ShakeParams {
  float duration = 1.0f;
  glm::vec3 strength{1.0f};
  int vibrato = 10;
  float randomness = 90.0f;
  bool snapping = false;
  bool fadeOut = true;
};

class Tween {
 public:
  Tween& SetEase(Ease e) {
    ease_ = e;
    return *this;
  }
  Tween& OnUpdate(std::function<void()> fn) {
    onUpdate_ = std::move(fn);
    return *this;
  }
  Tween& OnComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
  }
  Tween& SetDelay(float seconds) {
    delay_ = seconds;
    return *this;
  }
  bool finished() const { return finished_; }
  float elapsed() const { return elapsed_; }
  float duration() const { return duration_; }

 private:
  friend class TweenManager;
  enum class Kind : uint8_t { Float, Vec3, Shake };
  // Back to a fresh tween for reuse, keeping the storage of the shake path.
  void Reset();

  Ref<GameObject> target_;
  Kind kind_ = Kind::Float;
  Ease ease_ = Ease::Unset;
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  float delay_ = 0.0f;
  bool finished_ = false;
  float fromF_ = 0.0f, toF_ = 0.0f;
  glm::vec3 fromV_{0.0f}, toV_{0.0f};
  std::function<void(float)> setF_;
  std::function<void(const glm::vec3&)> setV_;
  // Shake path: offsets at segment ends, with their end times (fractions of the duration).
  std::vector<glm::vec3> shakePoints_;
  std::vector<float> shakeTimes_;
  bool snapping_ = false;
  std::function<void()> onUpdate_;
  std::function<void()> onComplete_;
};

// One of the scene's modules, made when the scene's first tween starts.
class TweenManager : public SceneModule {
 public:
  explicit TweenManager(Scene& scene);

  // Float through a getter and setter, from the value read now to `end`.
  Tween& To(GameObject* target, const std::function<float()>& getter, std::function<void(float)> setter, float end,
            float duration);
  Tween& Move(Transform* t, const glm::vec3& end, float duration);
  Tween& LocalMove(Transform* t, const glm::vec3& end, float duration);
  Tween& Scale(Transform* t, const glm::vec3& end, float duration);
  Tween& LocalRotateEuler(Transform* t, const glm::vec3& endDegrees, float duration);
  // Shakes the local position around where it is now; ends exactly where it began.
  Tween& ShakePosition(Transform* t, const ShakeParams& params);

  void Update(float dt);
  void Clear();
  // Ends the tweens bound to `target` at once, without their completions (its object went back
  // to a pool, which counts as its end).
  void Kill(const GameObject* target);
  void OnSceneEnding() override { Clear(); }
  void OnObjectPooled(GameObject& obj) override { Kill(&obj); }
  size_t active() const { return tweens_.size(); }

 private:
  static std::unique_ptr<Tween> NewTween();
  Tween& Add(GameObject* target);
  // A vec3 tween on `tr`'s object from `from` to `end`; the front doors differ only in what they
  // read and write.
  Tween& AddVec3(Transform* tr, const glm::vec3& from, const glm::vec3& end, float duration,
                 std::function<void(const glm::vec3&)> setter);
  std::vector<std::unique_ptr<Tween>> tweens_;
  std::vector<std::unique_ptr<Tween>> spare_;
};

// Short front doors on the active scene's tween manager.
namespace tween {
Tween& To(GameObject* target, const std::function<float()>& getter, std::function<void(float)> setter, float end,
          float duration);
Tween& Move(Transform* t, const glm::vec3& end, float duration);
Tween& LocalMove(Transform* t, const glm::vec3& end, float duration);
Tween& Scale(Transform* t, const glm::vec3& end, float duration);
Tween& ShakePosition(Transform* t, const ShakeParams& params);
}  // namespace tween

}  // namespace engine
