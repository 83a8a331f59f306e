#include "analytics/EventManagerSDK.h"

#include "platform/services/Services.h"

namespace game {

namespace {
// The client queues events sent before it is initialised, so the level start may come first.
void Send(Analytics::Status status, const std::string& name) {
  CurrentServices().analytics().Progression(status, name);
}
}  // namespace

void EventManagerSDK::Awake() { Registered<EventManagerSDK>::Register(this); }

void EventManagerSDK::Start() { CurrentServices().analytics().Initialize(); }

void EventManagerSDK::SSGameStarEventCall(const std::string& levelnumber) {
  Send(Analytics::Status::Start, levelnumber + "Level_Start");
}
void EventManagerSDK::SSGameWinEventCall(const std::string& levelnumber) {
  Send(Analytics::Status::Complete, levelnumber + "Level_Complete");
}
void EventManagerSDK::SSGameOverEventCall(const std::string& levelnumber) {
  Send(Analytics::Status::Fail, levelnumber + "Level_Fail");
}

}  // namespace game
