/*
 * Creates, advances and recycles the tweens of a scene. The starting calls take a tween from the
 * spare list through Add, record the start and end values and store a setter that writes to the
 * object. Update then moves each live tween forward, calls its setter and callbacks, and finally
 * returns finished ones to the spare list. Finishing is just a flag until that last pass, which
 * lets callbacks end or start tweens while the list is being walked.
 */
#include "platform/tween/Tween.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"

namespace engine {

void Tween::Reset() {
  // The vectors are moved out before the assignment, which would otherwise replace them and lose
  // their storage. Clearing them afterwards drops the old points but keeps the capacity.
  std::vector<glm::vec3> points = std::move(shakePoints_);
  std::vector<float> times = std::move(shakeTimes_);
  *this = Tween{};
  points.clear();
  times.clear();
  shakePoints_ = std::move(points);
  shakeTimes_ = std::move(times);
}

// Every tween's shake path is sized for a long shake, so a shake on a recycled tween does not grow it.
std::unique_ptr<Tween> TweenManager::NewTween() {
  // Enough for vibrato times duration up to 32: a vibrato of 10 over 3 seconds needs 30.
  constexpr size_t kShakeSegments = 32;
  auto t = std::make_unique<Tween>();
  t->shakePoints_.reserve(kShakeSegments);
  t->shakeTimes_.reserve(kShakeSegments);
  return t;
}

// A scene starts with spare tweens, so the first tweens of a scene cost no allocation.
TweenManager::TweenManager(Scene&) {
  constexpr size_t kSpare = 64;
  tweens_.reserve(kSpare);
  spare_.reserve(kSpare);
  for (size_t i = 0; i < kSpare; ++i) spare_.push_back(NewTween());
}

// A recycled tween is reset here, on reuse, so until then it still reports its old state. The
// returned reference survives growth of the list, because the list holds pointers, but once the
// tween is recycled the same object may serve another caller.
Tween& TweenManager::Add(GameObject* target) {
  std::unique_ptr<Tween> t;
  if (!spare_.empty()) {
    t = std::move(spare_.back());
    spare_.pop_back();
    t->Reset();
  } else {
    t = NewTween();
  }
  t->target_.Reset(target);
  tweens_.push_back(std::move(t));
  return *tweens_.back();
}

Tween& TweenManager::To(GameObject* target, const std::function<float()>& getter, std::function<void(float)> setter,
                        float end, float duration) {
  Tween& t = Add(target);
  t.kind_ = Tween::Kind::Float;
  // The start value is read once, now. A delay set afterwards does not postpone this reading.
  t.fromF_ = getter();
  t.toF_ = end;
  t.duration_ = duration;
  t.setF_ = std::move(setter);
  return t;
}

Tween& TweenManager::AddVec3(Transform* tr, const glm::vec3& from, const glm::vec3& end, float duration,
                             std::function<void(const glm::vec3&)> setter) {
  Tween& t = Add(tr->gameObject());
  t.kind_ = Tween::Kind::Vec3;
  t.fromV_ = from;
  t.toV_ = end;
  t.duration_ = duration;
  t.setV_ = std::move(setter);
  return t;
}

Tween& TweenManager::Move(Transform* tr, const glm::vec3& end, float duration) {
  // The setter keeps a bare transform pointer. Update checks the target object before calling it,
  // which is why the tween is bound to the transform's own object.
  return AddVec3(tr, tr->position(), end, duration, [tr](const glm::vec3& v) { tr->SetPosition(v); });
}

Tween& TweenManager::LocalMove(Transform* tr, const glm::vec3& end, float duration) {
  return AddVec3(tr, tr->localPosition(), end, duration, [tr](const glm::vec3& v) { tr->SetLocalPosition(v); });
}

Tween& TweenManager::Scale(Transform* tr, const glm::vec3& end, float duration) {
  return AddVec3(tr, tr->localScale(), end, duration, [tr](const glm::vec3& v) { tr->SetLocalScale(v); });
}

Tween& TweenManager::LocalRotateEuler(Transform* tr, const glm::vec3& endDegrees, float duration) {
  // There is no shortest-path step: a start read as 350 with an end of 10 turns back through 340
  // degrees.
  return AddVec3(tr, tr->localEulerAngles(), endDegrees, duration,
                 [tr](const glm::vec3& v) { tr->SetLocalEulerAngles(v); });
}

// A shake is a chain of straight segments around the start point: about vibrato x duration of
// them, each heading roughly opposite to the last (jittered by the randomness in degrees), shrinking
// and lengthening when fading out, and the last one returning to the start.
Tween& TweenManager::ShakePosition(Transform* tr, const ShakeParams& p) {
  Tween& t = Add(tr->gameObject());
  t.kind_ = Tween::Kind::Shake;
  t.fromV_ = tr->localPosition();
  t.toV_ = t.fromV_;
  t.duration_ = p.duration;
  t.snapping_ = p.snapping;
  t.ease_ = Ease::Linear;
  t.setV_ = [tr](const glm::vec3& v) { tr->SetLocalPosition(v); };

  // At least two segments, one out and one back: vibrato 10 over 0.1 seconds rounds to 1 and is
  // raised to 2.
  const int segments = std::max(2, static_cast<int>(std::round(static_cast<float>(p.vibrato) * p.duration)));
  // Later segments last longer when fading out.
  auto weight = [&](int i) { return p.fadeOut ? 1.0f + static_cast<float>(i) / static_cast<float>(segments) : 1.0f; };
  // Dividing by the total turns weights into fractions of the duration. Four fading segments weigh
  // 1, 1.25, 1.5 and 1.75, 5.5 in all, and end at about 0.18, 0.41, 0.68 and 1.
  float total = 0.0f;
  for (int i = 0; i < segments; ++i) total += weight(i);
  t.shakePoints_.reserve(static_cast<size_t>(segments));
  t.shakeTimes_.reserve(static_cast<size_t>(segments));
  float heading = Random::Range(0.0f, 360.0f);
  float acc = 0.0f;
  for (int i = 0; i < segments; ++i) {
    acc += weight(i) / total;
    // The last end time is written as exactly 1, since the running sum can miss it by rounding.
    t.shakeTimes_.push_back(i == segments - 1 ? 1.0f : acc);
    if (i == segments - 1) {
      t.shakePoints_.push_back(glm::vec3(0.0f));
      break;
    }
    const float magnitude = p.fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(segments) : 1.0f;
    heading += 180.0f + Random::Range(-p.randomness, p.randomness);
    // The base pitch alternates between -45 and 45 degrees before the jitter.
    const float pitch = Random::Range(-p.randomness, p.randomness) + (i % 2 ? 90.0f : -90.0f) * 0.5f;
    const float h = glm::radians(heading), v = glm::radians(pitch);
    const glm::vec3 dir(std::cos(h) * std::cos(v), std::sin(v), std::sin(h) * std::cos(v));
    // The direction has length 1 and is scaled per axis, so an axis with zero strength stays
    // still.
    t.shakePoints_.push_back(dir * p.strength * magnitude);
  }
  return t;
}

namespace {
// Finds the first segment ending at or after f and blends from the previous point to its own. The
// path starts from a zero offset, which is why the first segment needs no stored start.
glm::vec3 ShakeOffsetAt(const std::vector<glm::vec3>& points, const std::vector<float>& times, float f) {
  glm::vec3 prev(0.0f);
  float prevT = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    if (f <= times[i]) {
      const float span = times[i] - prevT;
      const float k = span > 0.0f ? (f - prevT) / span : 1.0f;
      return prev + (points[i] - prev) * k;
    }
    prev = points[i];
    prevT = times[i];
  }
  return glm::vec3(0.0f);
}
}  // namespace

void TweenManager::Update(float dt) {
  const size_t n = tweens_.size();  // tweens made by callbacks start next frame
  for (size_t i = 0; i < n; ++i) {
    // Callbacks may add tweens and make the list reallocate. Indexing afresh and holding a
    // reference to the tween itself, not to its slot, stays valid through that.
    Tween& t = *tweens_[i];
    if (t.finished_) continue;
    if (!t.target_) {  // its object died: so does the tween
      t.finished_ = true;
      continue;
    }
    // Time left over from the delay is not carried on: a delay of 0.1 with frames of 0.06 waits
    // two frames, and the third starts from zero elapsed.
    if (t.delay_ > 0.0f) {
      t.delay_ -= dt;
      continue;
    }
    t.elapsed_ += dt;
    const float f = t.duration_ > 0.0f ? std::min(1.0f, t.elapsed_ / t.duration_) : 1.0f;
    const float k = Evaluate(t.ease_, f);
    Guarded("tween", nullptr, [&] {
      switch (t.kind_) {
        case Tween::Kind::Float:
          t.setF_(t.fromF_ + (t.toF_ - t.fromF_) * k);
          break;
        case Tween::Kind::Vec3:
          t.setV_(t.fromV_ + (t.toV_ - t.fromV_) * k);
          break;
        case Tween::Kind::Shake: {
          // The path follows plain progress f, not the eased k; the segment times carry the
          // pacing.
          glm::vec3 v = t.fromV_ + ShakeOffsetAt(t.shakePoints_, t.shakeTimes_, f);
          if (t.snapping_) v = glm::round(v);
          // The end uses the stored start, not the snapped value: a start of 0.4 would otherwise
          // be left at 0.
          t.setV_(f >= 1.0f ? t.fromV_ : v);
          break;
        }
      }
      if (t.onUpdate_) t.onUpdate_();
    });
    if (f >= 1.0f) {
      // Set before the completion runs, so finished() is already true inside it. The target is
      // tested again because the setter or update callback may have ended the object.
      t.finished_ = true;
      if (t.onComplete_ && t.target_) Guarded("tween completion", nullptr, [&] { t.onComplete_(); });
    }
  }
  // Recycle finished tweens, keeping creation order for the rest.
  size_t keep = 0;
  // Runs over the current size, not n, so tweens added by callbacks are kept. With nothing
  // finished earlier in the list a pointer is moved onto itself, which unique_ptr allows.
  for (size_t i = 0; i < tweens_.size(); ++i) {
    if (tweens_[i]->finished_) {
      // Dropping the functions now releases what they captured, instead of holding it until the
      // tween is reused.
      tweens_[i]->setF_ = nullptr;
      tweens_[i]->setV_ = nullptr;
      tweens_[i]->onUpdate_ = nullptr;
      tweens_[i]->onComplete_ = nullptr;
      spare_.push_back(std::move(tweens_[i]));
    } else {
      tweens_[keep++] = std::move(tweens_[i]);
    }
  }
  tweens_.resize(keep);
}

// Marks without removing, so the list keeps its shape during an Update. active() counts these
// tweens until the next recycling pass.
void TweenManager::Kill(const GameObject* target) {
  for (auto& t : tweens_)
    if (t->target_.get() == target) t->finished_ = true;
}

void TweenManager::Clear() {
  tweens_.clear();
  spare_.clear();
}

namespace tween {
namespace {
// Looked up on each call, so a tween goes to the scene that is current at that moment.
TweenManager& Manager() { return Current<Scene>::Require().Module<TweenManager>(); }
}  // namespace
Tween& To(GameObject* target, const std::function<float()>& getter, std::function<void(float)> setter, float end,
          float duration) {
  return Manager().To(target, getter, std::move(setter), end, duration);
}
Tween& Move(Transform* t, const glm::vec3& end, float duration) { return Manager().Move(t, end, duration); }
Tween& LocalMove(Transform* t, const glm::vec3& end, float duration) { return Manager().LocalMove(t, end, duration); }
Tween& Scale(Transform* t, const glm::vec3& end, float duration) { return Manager().Scale(t, end, duration); }
Tween& ShakePosition(Transform* t, const ShakeParams& params) { return Manager().ShakePosition(t, params); }
}  // namespace tween

}  // namespace engine
