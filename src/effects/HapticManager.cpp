#include "effects/HapticManager.h"

#include "platform/services/Services.h"
#include "ui/UiManager.h"

namespace game {

namespace {
// Every pattern goes out with the same settings: no plain-vibration fall-back, controllers rumble
// (any of them), and this manager hosts the library's timed work.
void PlayIfOn(HapticManager* host, Haptics::Pattern pattern) {
  // A player who switched haptics off expects none at all.
  if (UiManager::isHapticOn() == 0) return;
  Haptics::Request request;
  request.pattern = pattern;
  request.fallBackToVibrate = false;
  request.rumbleControllers = true;
  request.controller = -1;
  request.host = host;
  CurrentServices().haptics().PlayPattern(request);
}
}  // namespace

void HapticManager::Awake() { Registered<HapticManager>::Register(this); }

void HapticManager::SoftHapticCalled() { PlayIfOn(this, Haptics::Pattern::SoftImpact); }
void HapticManager::MediumHapticCalled() { PlayIfOn(this, Haptics::Pattern::MediumImpact); }
void HapticManager::HeavyHapticCalled() { PlayIfOn(this, Haptics::Pattern::HeavyImpact); }
void HapticManager::NotificationSucessHaptic() { PlayIfOn(this, Haptics::Pattern::Success); }

}  // namespace game
