#pragma once
// A result row of the win and loss screens; the screen manager writes its two texts.
#include "game/Common.h"
#include "platform/ui/Graphics.h"

namespace game {

class RankHendler : public Behaviour {
  ENGINE_COMPONENT(RankHendler)
 public:
  Ref<UiText> palyerRank;
  Ref<UiText> palyerName;

  void Reflect(Reflector& r) override { r.Required("palyerRank", palyerRank).Required("palyerName", palyerName); }
};

}  // namespace game
