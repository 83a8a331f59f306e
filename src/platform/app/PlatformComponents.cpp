#include "platform/app/PlatformComponents.h"

namespace engine {

void RegisterPlatformComponents() {
  static bool done = false;
  if (done) return;
  done = true;
}

}  // namespace engine
