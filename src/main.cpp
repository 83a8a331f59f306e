// boatrace: the program. The engine layer runs it; the game adds its behaviours.
#include "game/GameRegistry.h"
#include "platform/app/App.h"

int main(int argc, char** argv) { return engine::RunApp(argc, argv, game::Hooks()); }
