/*
 * Hands the runner classes to two shared registries. One learns the component types, the other
 * pairs a class string and a method string with a member pointer.
 */
#include "game/Common.h"
#include "game/GameRegistry.h"
#include "runner/CourseCarrier.h"
#include "runner/DragBinding.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterRunnerComponents() {
  auto& types = ComponentRegistry::Get();
  types.Add<PlayerController>();
  types.Add<Mainblock>();
  types.Add<ItemPartData>();
  types.Add<Adder>();
  types.Add<PickUpItem>();
  types.Add<DragBinding>();
  types.Add<CourseCarrier>();
  auto& m = MethodRegistry::Get();
  // Data matches the two strings, while the compiler checks only the member pointer, so a method
  // renamed in C++ must keep its old string or the data that uses it has to change too.
  m.Register<PlayerController>("PlayerController", "PlayerMoveInput", &PlayerController::PlayerMoveInput);
  m.Register<PlayerController>("PlayerController", "UpdatePlayerItemUpdateTxt",
                               &PlayerController::UpdatePlayerItemUpdateTxt);
  m.Register<PlayerController>("PlayerController", "EnableOreAnimation", &PlayerController::EnableOreAnimation);
  m.Register<PlayerController>("PlayerController", "CreateHumanCount", &PlayerController::CreateHumanCount);
  m.Register<Adder>("Adder", "CheckNow", &Adder::CheckNow);
}

}  // namespace game
