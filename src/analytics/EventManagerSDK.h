#pragma once
// Level progression events for the analytics service.
#include "game/Common.h"

namespace game {

class EventManagerSDK : public Behaviour {
  ENGINE_COMPONENT(EventManagerSDK)
 public:
  static EventManagerSDK* Instance() { return Registered<EventManagerSDK>::Get(); }

  void Awake() override;
  void Start() override;

  // `levelnumber` is the level number in decimal; the event is named e.g. "3Level_Start".
  void SSGameStarEventCall(const std::string& levelnumber);
  void SSGameWinEventCall(const std::string& levelnumber);
  void SSGameOverEventCall(const std::string& levelnumber);
};

}  // namespace game
