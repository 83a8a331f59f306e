#pragma once
// Sets a particle system's start colour once, by a colour choice made in the scene.
#include "game/Common.h"
#include "platform/render/ParticleSystem.h"

namespace game {

enum class ObjectColor : int { COLOR1 = 0, COLOR2 = 1, COLOR3 = 2 };

class ColorSwitcherProperties : public Behaviour {
  ENGINE_COMPONENT(ColorSwitcherProperties)
 public:
  ObjectColor myColor = ObjectColor::COLOR1;
  Ref<ParticleSystem> myParticle;

  // Every colour choice sets the particle system's colour at start.
  void Reflect(Reflector& r) override { r.Field("myColor", myColor, Range{0, 2}).Required("myParticle", myParticle); }
  void Start() override;
};

}  // namespace game
