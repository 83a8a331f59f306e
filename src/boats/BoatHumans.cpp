#include "boats/BoatHumans.h"

#include "effects/EffectManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"

namespace game {

void BoatHumans::Reflect(Reflector& r) { r.Field("BoatAnim", BoatAnim).Field("BoatDummyOre", BoatDummyOre); }

void BoatHumans::OnEnable() {
  // Figures boarding once the race is on never show the pre-race dummy oar, not even for the frame
  // they board in (their Start would come a frame after they are first drawn).
  const auto* gm = GameManager::Instance();
  const GameStat state = gm ? gm->currentGameState : GameStat::START;
  if (state != GameStat::START && state != GameStat::TRANSITION && BoatDummyOre) BoatDummyOre->SetActive(false);
}

void BoatHumans::OnCollisionExit(const Collision& other) {
  if (!other.gameObject || !other.gameObject->CompareTag(TagHandler::WaterTag)) return;
  if (auto* effects = EffectManager::Instance()) effects->ExecuteWaterSplashSoftEffect(transform()->position(), 1.0f);
}

}  // namespace game
