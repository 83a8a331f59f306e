#include "game/GameRegistry.h"
#include "game/Common.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterRunnerComponents() {}

}  // namespace game
