#include "platform/app/WindowRun.h"

#include <cstdio>

#include "platform/app/App.h"
#include "platform/core/Engine.h"

namespace engine {

int RunWindowed(Engine&, const AppOptions&, const std::function<bool()>&) {
  std::fprintf(stderr, "boatrace: this build cannot open a window yet; run with --headless\n");
  return 1;
}

}  // namespace engine
