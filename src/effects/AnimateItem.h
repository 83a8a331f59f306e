#pragma once
// Flies an item across the screen to a point along a jittered curved path, spinning and
// shrinking, then reports the arrival and destroys the item.
#include <functional>

#include "game/Common.h"
#include "platform/anim/AnimationCurve.h"
#include "platform/render/Sprite.h"

namespace game {

class AnimateItem : public Behaviour {
  ENGINE_COMPONENT(AnimateItem)
 public:
  using Callback = std::function<void()>;

  int ItemIndex = 2;

  void Reflect(Reflector& r) override { r.Field("ItemIndex", ItemIndex); }

  // The flight of `item` toward `pos` (local to the item's parent); the caller hosts it.
  Sequence StartAnimateIngredient(Ref<GameObject> item, glm::vec2 pos, Callback callBack);
  // The same flight for this behaviour's own object.
  Sequence StartAnimateIngredient(glm::vec2 pos, Callback callBack);
  // Turns this object into a screen sprite on `obj` and flies it toward `pos`.
  void InitAnimation(GameObject* obj, glm::vec2 pos, glm::vec2 scale, Callback callBack,
                     std::shared_ptr<const Sprite> sprite);
  void OnFinish(GameObject* item);

  // The path keys, exposed so the shape of a flight can be checked.
  static AnimationCurve MakeCurve(float start, float jitter, float target);
  // Curve time at which the flight ends.
  static constexpr float kFlightEnd = 0.5f;
};

}  // namespace game
