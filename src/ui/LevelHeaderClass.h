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
    // The header writes every slot's number and colour at start.
    r.Field("MainObject", MainObject).Required("leveltext", leveltext).Required("levelImage", levelImage);
  }
};

}  // namespace game
