#include "analytics/AttributionManager.h"

#include "platform/io/Project.h"
#include "platform/services/Services.h"

namespace game {

namespace {
constexpr float kNetworkRegisterDelay = 1.0f;
}

void AttributionManager::Awake() {
  Attribution& sdk = CurrentServices().attribution();
  // A reloaded scene finds the SDK running: only the activation is reported again.
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
    return;
  }
  // The SDK may answer after this scene (and this behaviour) is gone.
  const Ref<AttributionManager> self(this);
  const auto initialized = [self] {
    if (self) self->AttributionInitCallback();
  };
  sdk.Init(CurrentProject().attributionAppId, initialized, [](bool /*shown*/) {});
}

void AttributionManager::AttributionInitCallback() {
  Attribution& sdk = CurrentServices().attribution();
  if (sdk.IsInitialized())
    sdk.ActivateApp();
  else
    Log::Info("Failed to Initialize the attribution SDK");
  sdk.SetAdvertiserTracking(true);
  sdk.SetAutoLogAppEvents(true);
  Invoke("RegisterAppForNetworkAttribution", kNetworkRegisterDelay);
}

}  // namespace game
