#include "effects/HapticManager.h"

#include "platform/services/Services.h"
#include "ui/UiManager.h"

namespace game {

namespace {
void PlayIfOn(Haptics::Pattern pattern) {
  // A player who switched haptics off expects none at all.
  if (UiManager::isHapticOn() == 0) return;
  CurrentServices().haptics().Play(pattern);
}
}  // namespace

void HapticManager::Awake() { Registered<HapticManager>::Register(this); }

void HapticManager::SoftHapticCalled() { PlayIfOn(Haptics::Pattern::SoftImpact); }
void HapticManager::MediumHapticCalled() { PlayIfOn(Haptics::Pattern::MediumImpact); }
void HapticManager::HeavyHapticCalled() { PlayIfOn(Haptics::Pattern::HeavyImpact); }
void HapticManager::NotificationSucessHaptic() { PlayIfOn(Haptics::Pattern::Success); }

}  // namespace game
