#pragma once
// The stored coin total and what the coin texts show of it.
#include "game/Common.h"

namespace game {

class ScoreManager : public Behaviour {
  ENGINE_COMPONENT(ScoreManager)
 public:
  static ScoreManager* Instance() { return Registered<ScoreManager>::Get(); }

  int DisplayCoinHeader = 0;
  // Coins the restart adds on top of the header total in the coin texts; set by the scene.
  int DisplayCoinScreens = 0;

  static constexpr const char* kTotalCoinsKey = "TotalCoins";
  // The stored coin total (0 on a fresh install).
  static int TotalCoins();
  static void SetTotalCoins(int value);

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;

  void UpdateCurrentCoins();
};

}  // namespace game
