#include "analytics/AttributionManager.h"
#include "analytics/EventManagerSDK.h"
#include "game/Common.h"
#include "game/GameRegistry.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterAnalyticsComponents() {
  ComponentRegistry::Get().Add<EventManagerSDK>();
  ComponentRegistry::Get().Add<AttributionManager>();
  MethodRegistry::Get().Register<AttributionManager>("AttributionManager", "RegisterAppForNetworkAttribution",
                                                     &AttributionManager::RegisterAppForNetworkAttribution);
  MethodRegistry::Get().Register<AttributionManager>("AttributionManager", "AttributionInitCallback",
                                                     &AttributionManager::AttributionInitCallback);
}

}  // namespace game
