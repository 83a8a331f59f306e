/*
 * Makes the screen classes known to the shared component registry and binds pairs of strings to
 * their methods, mostly handlers for presses on the start, settings and result screens.
 */
#include "game/Common.h"
#include "game/GameRegistry.h"
#include "ui/InputManager.h"
#include "ui/RankHendler.h"
#include "ui/ScoreManager.h"
#include "ui/UiManager.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterScreenComponents() {
  auto& types = ComponentRegistry::Get();
  types.Add<UiManager>();
  types.Add<InputManager>();
  types.Add<ScoreManager>();
  types.Add<RankHendler>();
  auto& m = MethodRegistry::Get();
  // The win and loss sequences are not bound by name. TapToSettingClose and OnPressedRestart are
  // plain void methods that start their sequences themselves.
  m.Register<UiManager>("UiManager", "TapToPlay", &UiManager::TapToPlay);
  m.Register<UiManager>("UiManager", "TapToSetting", &UiManager::TapToSetting);
  m.Register<UiManager>("UiManager", "TapToSettingClose", &UiManager::TapToSettingClose);
  m.Register<UiManager>("UiManager", "OnPressedRestart", &UiManager::OnPressedRestart);
  m.Register<UiManager>("UiManager", "OnHapticPressed", &UiManager::OnHapticPressed);
  m.Register<UiManager>("UiManager", "OnGameStartHapticIcons", &UiManager::OnGameStartHapticIcons);
  m.Register<UiManager>("UiManager", "OnSoundPressed", &UiManager::OnSoundPressed);
  m.Register<UiManager>("UiManager", "OnMusicPressed", &UiManager::OnMusicPressed);
  m.Register<UiManager>("UiManager", "OnGameStartSoundIcons", &UiManager::OnGameStartSoundIcons);
  // InputManager also subscribes this method to the drag input while listenToDrag is set; a scene
  // that calls it by name can turn that off.
  m.Register<InputManager>("InputManager", "DragInput", &InputManager::DragInput);
  m.Register<ScoreManager>("ScoreManager", "UpdateCurrentCoins", &ScoreManager::UpdateCurrentCoins);
}

}  // namespace game
