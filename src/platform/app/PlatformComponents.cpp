#include "platform/app/PlatformComponents.h"

#include "platform/anim/Anim.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/tween/RotationTween.h"
#include "platform/ui/Ui.h"

namespace engine {

void RegisterPlatformComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterAnimComponents();
  RegisterUiComponents();
  RegisterTweenComponents();
}

}  // namespace engine
