// boatrace: the program. The engine layer runs it; the game adds its behaviours.
#include "game/GameRegistry.h"
#include "platform/app/App.h"
#ifdef __EMSCRIPTEN__
#include "platform/app/web/BrowserApp.h"
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // In a page, the page's address is the command line; under Node the program is as on the desktop.
  if (engine::InBrowserPage()) return engine::RunInBrowser(game::Hooks());
#endif
  return engine::RunApp(argc, argv, game::Hooks());
}
