#include "game/GameRegistry.h"
#include "game/Common.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/LevelManager.h"
#include "race/SetPhysicsLayersMatrix.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterRaceComponents() {
  auto& components = ComponentRegistry::Get();
  components.Add<GameManager>();
  components.Add<LevelManager>();
  components.Add<LevelDetails>();
  components.Add<SetPhysicsLayersMatrix>();
  MethodRegistry::Get().Register<LevelDetails>("LevelDetails", "LoadGround", &LevelDetails::LoadGround);
}

}  // namespace game
