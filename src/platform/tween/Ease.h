#pragma once
// Easing curves by id; the ids are what data files and the game's tuning fields store.
namespace engine {

enum class Ease : int {
  Unset = 0,  // "no curve chosen": the tween's default (out-quad)
  Linear = 1,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  InElastic, OutElastic, InOutElastic,
  Count
};

// Maps t in [0, 1] through the curve. Unset behaves as OutQuad.
float Evaluate(Ease ease, float t);

}  // namespace engine
