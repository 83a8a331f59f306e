/*
 * Drives its object's local Euler angles through an eased blend. Restart rewinds and poses the
 * object at once, so the starting angles show before time advances. Each Update then adds the
 * frame's time, poses again and stops playing once the duration is used up.
 */
#include "platform/tween/RotationTween.h"

#include <algorithm>

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"

namespace engine {

void RotationTween::Reflect(Reflector& r) {
  r.Field("from", from)
      .Field("to", to)
      .Field("duration", duration)
      .Field("ease", ease)
      .Field("playOnStart", playOnStart);
  if (r.loading()) {
    if (duration < 0.0f) r.Fail(r.PointerOf("duration"), "\"duration\" must not be negative");
    // The id is a plain number, so its range is checked on loading; Count itself is rejected.
    const int e = static_cast<int>(ease);
    if (e < 0 || e >= static_cast<int>(Ease::Count))
      r.Fail(r.PointerOf("ease"), "\"ease\" is not a known easing curve id: " + std::to_string(e));
  }
}

void RotationTween::Start() {
  if (playOnStart) Restart();
}

void RotationTween::Restart() {
  elapsed_ = 0.0f;
  playing_ = true;
  Apply(0.0f);
}

void RotationTween::Update() {
  if (!playing_) return;
  elapsed_ += Time::deltaTime();
  // The cap keeps a long frame from running past the end, and a zero duration goes to the end pose
  // on the first update.
  const float t = duration > 0.0f ? std::min(1.0f, elapsed_ / duration) : 1.0f;
  Apply(t);
  if (t >= 1.0f) playing_ = false;
}

glm::vec3 RotationTween::AnglesAt(float t) const {
  return from + (to - from) * Evaluate(ease, std::clamp(t, 0.0f, 1.0f));
}

void RotationTween::Apply(float t) { transform()->SetLocalEulerAngles(AnglesAt(t)); }

void RegisterTweenComponents() { ComponentRegistry::Get().Add<RotationTween>(); }

}  // namespace engine
