// The finish line, rock hits and the bump pulse.
#include <algorithm>

#include "boats/PlayerControl.h"
#include "boats/SpeedPulse.h"
#include "camera/CameraAnimator.h"
#include "effects/HapticManager.h"
#include "effects/SoundManager.h"
#include "movement/WalkerController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"
#include "ui/UiManager.h"

namespace game {

// The finish line arrives as a trigger, which a boat passes through, while rocks are solid and
// arrive in OnCollisionEnter. Other triggers are ignored here.
void PlayerControl::OnTriggerEnter(Collider& other) {
  if (other.gameObject()->CompareTag(TagHandler::FinishLineTag)) FinishLineRule();
}

// Runs for whichever racer crosses. The finish camera and the result screen are for the player
// alone, but the sound, the haptic and the coasting also happen for a rival.
void PlayerControl::FinishLineRule() {
  Log::Info("FINISH LINE");
  SoundManager::PlayFromBoat("finish", isPlayer, transform()->position());
  if (auto* haptics = HapticManager::Instance()) haptics->SoftHapticCalled();
  if (isPlayer) {
    if (auto* camera = CameraAnimator::Instance()) camera->DoFinishCamPlay();
    auto* ui = UiManager::Instance();
    // A Rank of 2 or lower wins: second place gets the win screen, third the game-over screen.
    if (Rank > 2) {
      if (ui) StartSequence(*this, ui->GameOverScreenOn(0));
      Log::Info("AI PLAYER FINISH THE LINE");
    } else {
      if (ui) StartSequence(*this, ui->GameWinScreenOn());
      Log::Info("PLAYER FINISH THE LINE");
    }
  } else {
    Log::Info("AI PLAYER FINISH THE LINE");
  }
  StartSequence(*this, FinishLineComplete());
}

Sequence PlayerControl::FinishLineComplete() {
  co_await Wait(0.5f);
  if (RankText) {
    if (auto* anim = RankText->gameObject()->GetComponent<Animator>()) {
      anim->SetEnabled(true);
      anim->Play("RankText");
    }
  }
  // The boat coasts to a stop over three or four seconds.
  const float duration = static_cast<float>(Random::Range(3, 5));
  // The tween runs on this racer's object, so the captured this stays valid for both callbacks.
  // Nothing waits for it, so the sequence ends while the boat is still slowing.
  const auto get = [this] { return ForwardSpeed; };
  const auto set = [this](float v) { ForwardSpeed = v; };
  tween::To(gameObject(), get, set, 0.0f, duration);
}

void PlayerControl::OnCollisionEnter(const Collision& other) {
  if (!other.gameObject) return;
  // The text is joined only when logging is on, which spares building a string at each contact.
  if (Log::IsEnabled()) Log::Info("Cllide With " + other.gameObject->name());
  if (!other.gameObject->CompareTag(TagHandler::RockTag)) return;
  RockHit(other.gameObject->transform());
}

void PlayerControl::RockHit(Transform* rock) {
  // Each rock costs a racer once, however long or often it is touched.
  if (std::any_of(RockTrans.begin(), RockTrans.end(), [rock](const Ref<Transform>& r) { return r.get() == rock; }))
    return;
  // Noted before the penalties, so a later contact with the same rock returns above.
  RockTrans.emplace_back(rock);
  // Event 1 throws passengers fully to one side. DropPlayer stops early when the boat runs out of
  // them.
  DropPlayer(GameManager::Instance()->playerCollideRockDropAmount, 1);
  if (CW) StartSequence(*this, CW->AddRockCollideForceForce(rock));
  SoundManager::PlayFromBoat("rock_hit", isPlayer, transform()->position());
  if (auto* haptics = HapticManager::Instance()) haptics->SoftHapticCalled();
}

// Halves the walker's speed at once and eases it back: 8 becomes 4, then returns to 8 over 1.5 s.
void PlayerControl::CollideWithOtherPlayer() {
  if (CW) SpeedPulse(*CW, 0.5f);
  SoundManager::PlayFromBoat("bump", isPlayer, transform()->position());
}

}  // namespace game
