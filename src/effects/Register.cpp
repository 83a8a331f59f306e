/*
 * Makes this folder's components known to two registries: one takes the component types, the other
 * maps a class-name and method-name pair to a member function. RegisterGameComponents calls it
 * behind a run-once flag, so nothing here guards against a second call.
 */
#include "effects/AnimateItem.h"
#include "effects/ColorSwitcherProperties.h"
#include "effects/EffectManager.h"
#include "effects/HapticManager.h"
#include "game/Common.h"
#include "game/GameRegistry.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterEffectComponents() {
  auto& types = ComponentRegistry::Get();
  types.Add<EffectManager>();
  types.Add<AnimateItem>();
  types.Add<HapticManager>();
  types.Add<ColorSwitcherProperties>();
  // The strings are independent of the C++ names: renaming a method leaves its string, and any
  // data using it, as they were. The methods listed take no arguments; spawners that need a
  // position are not among them.
  auto& m = MethodRegistry::Get();
  m.Register<EffectManager>("EffectManager", "ExecuteWinEffectFallParticle",
                            &EffectManager::ExecuteWinEffectFallParticle);
  m.Register<EffectManager>("EffectManager", "ExecuteHeartSliderEffect", &EffectManager::ExecuteHeartSliderEffect);
  m.Register<EffectManager>("EffectManager", "ExecuteHeartHeartEffect", &EffectManager::ExecuteHeartHeartEffect);
  m.Register<EffectManager>("EffectManager", "ExecuteHeartMinusSliderEffect",
                            &EffectManager::ExecuteHeartMinusSliderEffect);
  m.Register<EffectManager>("EffectManager", "ExecuteHeartMinusHeartEffect",
                            &EffectManager::ExecuteHeartMinusHeartEffect);
  m.Register<HapticManager>("HapticManager", "SoftHapticCalled", &HapticManager::SoftHapticCalled);
  m.Register<HapticManager>("HapticManager", "MediumHapticCalled", &HapticManager::MediumHapticCalled);
  m.Register<HapticManager>("HapticManager", "HeavyHapticCalled", &HapticManager::HeavyHapticCalled);
  m.Register<HapticManager>("HapticManager", "NotificationSucessHaptic", &HapticManager::NotificationSucessHaptic);
}

}  // namespace game
