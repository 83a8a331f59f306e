#include "boats/BoatHumans.h"
#include "boats/BoatTrigger.h"
#include "boats/PlayerControl.h"
#include "game/Common.h"
#include "game/GameRegistry.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterBoatComponents() {
  auto& components = ComponentRegistry::Get();
  components.Add<PlayerControl>();
  components.Add<BoatTrigger>();
  components.Add<BoatScript>();
  components.Add<BoatHumans>();
  auto& methods = MethodRegistry::Get();
  methods.Register<PlayerControl>("PlayerControl", "playerSetup", &PlayerControl::playerSetup);
  methods.Register<PlayerControl>("PlayerControl", "CollideWithOtherPlayer", &PlayerControl::CollideWithOtherPlayer);
  methods.Register<PlayerControl>("PlayerControl", "EnableOreAnimation", &PlayerControl::EnableOreAnimation);
  methods.Register<PlayerControl>("PlayerControl", "RefreshSpeedpeed", &PlayerControl::RefreshSpeedpeed);
}

}  // namespace game
