#pragma once
// A rival's tuning: how keen it is on pickups and how it keeps pace with the player.
// Levels write it inline; a resource path under assets/ (a shared tuning file) loads the same way.
#include <memory>
#include <string>

#include "game/Common.h"

namespace game {

struct AiCapability {
  float BehindPickUpItemChance = 50.0f;
  float FrontPickUpItemChance = 50.0f;
  float SpeedUpPercentage = 20.0f;
  float speedUpMinDistance = 10.0f;
  float SpeedDownPercentage = 20.0f;
  float speedDownMinDistance = 10.0f;

  void Reflect(Reflector& r);
  static std::shared_ptr<const AiCapability> FromJson(const json& j, Reflector& r, const std::string& at);
  json ToJson() const;

  std::string path;  // resource path it was loaded from, empty when inline or made in code
};

}  // namespace game
