#include "effects/ColorSwitcherProperties.h"

namespace game {

void ColorSwitcherProperties::Start() {
  switch (myColor) {
    case ObjectColor::COLOR1:
    case ObjectColor::COLOR2:
    case ObjectColor::COLOR3:
      // Every choice is white for now; the switch keeps room for real palettes.
      myParticle->SetStartColor(glm::vec4(1.0f));
      break;
    default:
      break;
  }
}

}  // namespace game
