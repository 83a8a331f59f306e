// boatrace: the program. The engine layer runs it; the game adds its behaviours.
#include "game/GameRegistry.h"
#include "platform/app/App.h"
#ifdef __EMSCRIPTEN__
#include "platform/app/web/BrowserApp.h"
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // The page's address is the command line there.
  (void)argc;
  (void)argv;
  return engine::RunInBrowser(game::Hooks());
#else
  return engine::RunApp(argc, argv, game::Hooks());
#endif
}
