/*
 * Keeps the coin total in Prefs and a copy of it in DisplayCoinHeader. SetTotalCoins writes only
 * the stored value, so UpdateCurrentCoins must follow it to refresh the copy.
 */
#include "ui/ScoreManager.h"

#include "platform/io/Prefs.h"

namespace game {

int ScoreManager::TotalCoins() { return Prefs::GetInt(kTotalCoinsKey, 0); }
void ScoreManager::SetTotalCoins(int value) { Prefs::SetInt(kTotalCoinsKey, value); }

void ScoreManager::Reflect(Reflector& r) {
  r.Field("DisplayCoinHeader", DisplayCoinHeader).Field("DisplayCoinScreens", DisplayCoinScreens);
}

void ScoreManager::Awake() { Registered<ScoreManager>::Register(this); }

void ScoreManager::Start() { UpdateCurrentCoins(); }

void ScoreManager::UpdateCurrentCoins() { DisplayCoinHeader = TotalCoins(); }

}  // namespace game
