/*
 * Turns a curve id and a progress value into an eased value. For most families just the "in" shape
 * is written out: the out shape is that curve run backwards and flipped, and the in-out shape
 * joins two half-size copies. Bounce and elastic start from their out shape instead. Evaluate
 * clamps t first, so the helpers work on values from 0 to 1.
 */
#include "platform/tween/Ease.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;

float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

float OutElastic(float t) {
  // The ends are returned exactly: at t = 1 the formula below would give about 1.0005.
  if (t <= 0.0f || t >= 1.0f) return t;
  return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * (2.0f * kPi / 3.0f)) + 1.0f;
}

// In-out curves from an "in" curve: first half accelerates, second mirrors it.
template <class In>
float InOut(float t, In in) {
  // Both halves meet at 0.5. With a quadratic, 0.25 gives 0.125 and 0.75 gives 0.875.
  return t < 0.5f ? in(t * 2.0f) * 0.5f : 1.0f - in((1.0f - t) * 2.0f) * 0.5f;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto inQuad = [](float x) { return x * x; };
  auto inCubic = [](float x) { return x * x * x; };
  auto inQuart = [](float x) { return x * x * x * x; };
  auto inSine = [](float x) { return 1.0f - std::cos(x * kPi * 0.5f); };
  // Goes below zero early on (about -0.088 at x = 0.5), so results can leave the 0 to 1 range.
  auto inBack = [](float x) { return (kBack + 1.0f) * x * x * x - kBack * x * x; };
  auto inBounce = [](float x) { return 1.0f - OutBounce(1.0f - x); };
  auto inElastic = [](float x) { return 1.0f - OutElastic(1.0f - x); };
  auto out = [t](auto in) { return 1.0f - in(1.0f - t); };
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return inSine(t);
    case Ease::OutSine: return out(inSine);
    case Ease::InOutSine: return InOut(t, inSine);
    case Ease::InQuad: return inQuad(t);
    case Ease::Unset:
    case Ease::OutQuad: return out(inQuad);
    case Ease::InOutQuad: return InOut(t, inQuad);
    case Ease::InCubic: return inCubic(t);
    case Ease::OutCubic: return out(inCubic);
    case Ease::InOutCubic: return InOut(t, inCubic);
    case Ease::InQuart: return inQuart(t);
    case Ease::OutQuart: return out(inQuart);
    case Ease::InOutQuart: return InOut(t, inQuart);
    case Ease::InBack: return inBack(t);
    case Ease::OutBack: return out(inBack);
    case Ease::InOutBack: return InOut(t, inBack);
    case Ease::InBounce: return inBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOut(t, inBounce);
    case Ease::InElastic: return inElastic(t);
    case Ease::OutElastic: return OutElastic(t);
    case Ease::InOutElastic: return InOut(t, inElastic);
    case Ease::Count: break;
  }
  return out(inQuad);
}

}  // namespace engine
