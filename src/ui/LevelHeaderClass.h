#pragma once
// One slot of the five-level header on the start screen.
#include "game/Common.h"
#include "platform/ui/Graphics.h"

namespace game {

struct LevelHeaderClass {
  Ref<GameObject> MainObject;
  Ref<UiText> leveltext;
  Ref<UiImage> levelImage;

  void Reflect(Reflector& r) {
    r.Field("MainObject", MainObject).Field("leveltext", leveltext).Field("levelImage", levelImage);
  }
};

}  // namespace game
