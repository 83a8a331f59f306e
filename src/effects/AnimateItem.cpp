#include "effects/AnimateItem.h"

#include <algorithm>

#include "platform/render/SpriteRenderer.h"

namespace game {

namespace {
constexpr float kJitter = 0.1f;  // largest sideways hop at the start of a flight
constexpr float kSpinDegreesPerSecond = 1000.0f;
constexpr float kShrinkTowards = 0.5f;  // each second-fraction moves toward half the size
constexpr float kHopEnd = 0.1f, kHoldEnd = 0.2f, kArrive = 0.4f;
constexpr int kSpriteOrder = 10;

// One step of the flight at curve time `d`: place, spin and shrink the item.
void StepItem(Transform* t, const AnimationCurve& curveX, const AnimationCurve& curveY, float d) {
  t->SetLocalPosition(glm::vec3(curveX.Evaluate(d), curveY.Evaluate(d), 0.0f));
  const float dt = Time::deltaTime();
  const glm::quat spin = glm::angleAxis(glm::radians(kSpinDegreesPerSecond * dt), glm::vec3(0, 0, -1));
  t->SetLocalRotation(t->localRotation() * spin);
  const glm::vec3 s = t->localScale();
  t->SetLocalScale(s + (kShrinkTowards * s - s) * std::clamp(dt, 0.0f, 1.0f));
}
}  // namespace

AnimationCurve AnimateItem::MakeCurve(float start, float jitter, float target) {
  return AnimationCurve{{0.0f, start}, {kHopEnd, start + jitter}, {kHoldEnd, start + jitter}, {kArrive, target}};
}

Sequence AnimateItem::StartAnimateIngredient(Ref<GameObject> item, glm::vec2 pos, Callback callBack) {
  // Only the carrier's object is kept: the flight may be hosted elsewhere and outlive `this`.
  const Ref<GameObject> carrier(gameObject());
  const float rx = Random::Range(-kJitter, kJitter);
  const float ry = Random::Range(-kJitter, kJitter);
  const glm::vec3 start = item->transform()->localPosition();
  const AnimationCurve curveX = MakeCurve(start.x, rx, pos.x);
  AnimationCurve curveY = MakeCurve(start.y, ry, pos.y);
  // A key at the hold time already exists, so this leaves the path as it is; the draw stays so
  // the random sequence matches every other flight.
  const float r3 = Random::Range(-1.0f, 0.5f);
  curveY.AddKey(kHoldEnd, start.y + r3);
  const float startTime = Time::time();
  const float speed = Random::Range(0.4f, 0.6f);
  float distCovered = 0.0f;
  for (;;) {
    distCovered = (Time::time() - startTime) * speed;
    StepItem(item->transform(), curveX, curveY, distCovered);
    co_await NextPhysicsStep();
    // Destroyed under us (its parent went away): nothing to finish.
    if (!item) co_return;
    if (distCovered >= kFlightEnd) break;
  }
  if (callBack) callBack();
  if (carrier) Destroy(carrier.get());
}

Sequence AnimateItem::StartAnimateIngredient(glm::vec2 pos, Callback callBack) {
  return StartAnimateIngredient(Ref<GameObject>(gameObject()), pos, std::move(callBack));
}

void AnimateItem::InitAnimation(GameObject* obj, glm::vec2 pos, glm::vec2 scale, Callback callBack,
                                std::shared_ptr<const Sprite> sprite) {
  auto* renderer = gameObject()->AddComponent<SpriteRenderer>();
  renderer->sprite = std::move(sprite);
  renderer->sortingLayerName = "UI";
  renderer->sortingOrder = kSpriteOrder;
  transform()->SetPosition(obj->transform()->position());
  transform()->SetLocalScale(glm::vec3(scale.x, scale.y, 0.0f));
  auto arrived = [callBack] {
    if (callBack) callBack();
  };
  StartSequence(*this, StartAnimateIngredient(pos, arrived));
}

void AnimateItem::OnFinish(GameObject* item) { Destroy(item); }

}  // namespace game
