// The racer's per-frame logic: course-width clamp, ground tests, falls and landings, passengers
// thrown overboard, and the sinking of an empty boat.
#include <algorithm>
#include <array>
#include <cmath>

#include "boats/BoatHumans.h"
#include "boats/PlayerControl.h"
#include "boats/SpeedPulse.h"
#include "camera/CameraAnimator.h"
#include "effects/EffectManager.h"
#include "effects/HapticManager.h"
#include "effects/SoundManager.h"
#include "movement/PlatfromController.h"
#include "movement/WalkerController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "race/FallShake.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"
#include "ui/UiManager.h"

namespace game {

namespace {
// Ground counts as touched once a collider of the layer comes within this distance of the boat's
// position, not only at contact.
constexpr float kGroundProbeRadius = 2.0f;
// Falls up to this height make no splash and cost nobody. Falls just above it splash but still
// cost nobody, since the rounded drop stays 0 up to 35.
constexpr float kSplashHeight = 10.0f;
constexpr float kSharpSplashHeight = 50.0f;
// Units of fall per passenger lost, rounded: 100 / 70 is 1.43 and costs one, 180 / 70 is 2.57 and
// costs three.
constexpr float kHeightPerDrop = 70.0f;
}  // namespace

// Runs only while the race is being played. The order matters: position is clamped before the
// ground probe reads it, and the last-frame flags are compared before they are overwritten at the
// end.
void PlayerControl::Update() {
  const auto* gm = GameManager::Instance();
  if (!gm || gm->currentGameState != GameStat::PLAYING) return;
  // Copied first because RowToTheBeat times its strokes by it.
  if (CW) MoveSpeed = CW->movementSpeed;
  if (!isPlayer) RivalStep();
  if (isPlayer) RowToTheBeat();

  glm::vec3 p = transform()->position();
  p.x = std::clamp(p.x, -XClamp, XClamp);
  transform()->SetPosition(p);

  ProbeGround(isGrounded, isGroundedMidLand);
  auto* camera = CameraAnimator::Instance();
  if (isGrounded) {
    if (isPlayer && camera) camera->DoMainCamera();
    // Still set from the air, so this is the first grounded frame after a real fall. Land clears
    // it, and the next grounded frame takes the other branch and resets the counter.
    if (isFallen) {
      Land();
    } else {
      isFallen = false;
      isFallenCounter = 0.0f;
    }
  } else {
    if (isPlayer && camera) camera->DoFallCamera();
    isFallenCounter += Time::deltaTime();
    // Only time off the ground layer beyond isFallenTime counts as a fall, so a short hop never
    // reaches Land. Riding mid-land alone adds to the time too, because isGrounded covers the
    // ground layer only.
    if (isFallenCounter > isFallenTime) isFallen = true;
  }
  // Leaving a ramp's lip gives a short burst of speed into the air.
  if (!isGroundedMidLand && isLastGroundMidLand && CW) {
    SpeedPulse(*CW, 1.5f);
    Log::Error("additional speed on fall for mid grouns");
  }
  // True only on the frame contact with the ground layer ends. Moving from it onto mid-land counts
  // as well, as mid-land is not tested here.
  if (!isGrounded && isLastGround && CW) {
    SpeedPulse(*CW, 1.5f);
    Log::Error("additional speed on fall for regular grouns");
  }
  if (BoatAnimator) BoatAnimator->SetEnabled(isGrounded || isGroundedMidLand);
  // Stored after both edge tests above; any earlier and they would compare this frame with itself.
  isLastGround = isGrounded;
  isLastGroundMidLand = isGroundedMidLand;
  BubbleEffect(isGrounded || isGroundedMidLand);
}

void PlayerControl::RowToTheBeat() {
  // Only the player's oars are heard: a dozen crews rowing at once would be a hiss.
  if (!isGrounded || sinking_ || data_itemcount <= 0) return;
  oarStrokeClock_ += Time::deltaTime();
  const float interval = SoundManager::OarStrokeInterval(MoveSpeed);
  if (oarStrokeClock_ < interval) return;
  oarStrokeClock_ = 0.0f;
  // The last value is 0.9 at the standstill interval and rises as strokes come closer together: an
  // interval 0.5 s shorter gives 1.0.
  SoundManager::Play("oar", 1.0f, 0.9f + 0.2f * (SoundManager::OarStrokeInterval(0.0f) - interval));
}

bool PlayerControl::OnLayerNamed(const char* layerName) const {
  const int layer = Physics::NameToLayer(layerName);
  // The layer becomes a bit in a 32-bit mask, and a shift outside 0 to 31 is undefined, so such a
  // layer simply reads as not touched.
  if (layer < 0 || layer >= 32) return false;
  // One slot is enough, since only the presence of a hit matters.
  std::array<Collider*, 1> hit{};
  return Physics::OverlapSphere(transform()->position(), kGroundProbeRadius, 1u << layer, hit) > 0;
}

bool PlayerControl::IsGrounded() const { return OnLayerNamed(kGroundLayer); }

void PlayerControl::ProbeGround(bool& ground, bool& midLand) const {
  const int groundLayer = Physics::NameToLayer(kGroundLayer);
  const int midLayer = Physics::NameToLayer(kMidLandLayer);
  const bool groundOk = groundLayer >= 0 && groundLayer < 32, midOk = midLayer >= 0 && midLayer < 32;
  // With one layer unusable, the separate tests still give a real answer for the other and false
  // for this one.
  if (!groundOk || !midOk) {
    ground = IsGrounded();
    midLand = IsGroundedMidLand();
    return;
  }
  // One query over both layers answers both tests (each query first brings the whole world up
  // to date, which is most of its cost); only a full result list could hide a layer, and then
  // the missing layer gets its own query.
  const uint32_t groundBit = 1u << groundLayer, midBit = 1u << midLayer;
  std::array<Collider*, 8> hits{};
  const int n = Physics::OverlapSphere(transform()->position(), kGroundProbeRadius, groundBit | midBit, hits);
  ground = midLand = false;
  for (int i = 0; i < n; ++i) {
    const uint32_t bit = 1u << (hits[static_cast<size_t>(i)]->gameObject()->layer() & 31);
    ground = ground || bit == groundBit;
    midLand = midLand || bit == midBit;
  }
  if (n < static_cast<int>(hits.size())) return;
  if (!ground) ground = IsGrounded();
  if (!midLand) midLand = IsGroundedMidLand();
}

bool PlayerControl::IsGroundedMidLand() const { return OnLayerNamed(kMidLandLayer); }

int PlayerControl::DropForHeight(float h) {
  // Halves go to the even neighbour, so a 35-unit fall costs nothing and 175 costs two.
  return static_cast<int>(std::nearbyint(std::fabs(static_cast<double>(h)) / kHeightPerDrop));
}

// Uses the same threshold as Land but without its cap by the passengers aboard, so the two must be
// changed together.
int PlayerControl::LandingDrop(float h) { return h > kSplashHeight ? DropForHeight(h) : 0; }

// The fall height is CollidePos.y minus the present height. Landing above CollidePos makes it
// negative, which skips the splash and the throwing but not the rest.
void PlayerControl::Land() {
  DifferancePos = CollidePos - transform()->position();
  const float h = DifferancePos.y;
  drop = DropForHeight(h);
  if (h > kSplashHeight) {
    // Capped by who is aboard: a fall of 180 asks for three, but a boat with two loses two.
    drop = std::min(drop, static_cast<int>(CreatedHumans.size()));
    if (auto* effects = EffectManager::Instance(); effects && WaterSplashPoint) {
      const glm::vec3 at = WaterSplashPoint->transform()->position();
      if (h < kSharpSplashHeight)
        effects->ExecuteWaterSplashSoftEffect(at, 5.0f);
      else
        effects->ExecuteWaterSplashSharpEffect(at, 5.0f);
    }
    SoundManager::PlayFromBoat(h < kSharpSplashHeight ? "splash_soft" : "splash_sharp", isPlayer,
                               transform()->position());
    if (Log::IsEnabled()) Log::Info("Drop :" + std::to_string(drop));
    for (int i = 0; i < drop; ++i) ThrowOverboard(static_cast<float>(Random::Range(-1, 1)));
    EnableOreAnimation();
  }
  // Tested after the throwing and on landings of any height, so a boat whose count is already zero
  // goes down here too.
  if (data_itemcount <= 0) StartSequence(*this, SinkTheBoat());
  isFallen = false;
  // Must come before the pulse below, which eases back to whatever speed it finds when it starts.
  RefreshSpeedpeed();
  if (auto* haptics = HapticManager::Instance()) haptics->SoftHapticCalled();
  Log::Error(isGrounded ? "Do spring effect True" : "Do spring effect False");
  if (CW) SpeedPulse(*CW, 0.3f);
  ShakeTurnBody(static_cast<int>(h));
}

void PlayerControl::ShakeTurnBody(int height) {
  auto* platform = PlatfromController::Instance();
  if (!platform) return;
  // The shake lives on the body's object and completes only while it does.
  Transform* body = platform->PlayerTurnBody.get();
  // No tween means nothing to undo. Otherwise the body is put back at its local origin, so no
  // offset from the shake remains.
  if (Tween* shake = ShakeForFall(body, GameManager::Instance()->BoatFallAnimation, height))
    shake->OnComplete([body] { body->SetLocalPosition(glm::vec3(0.0f)); });
}

// Takes the passenger at the end of the list, hands it to physics and resizes the boat. It does
// not start the sinking; callers check the count themselves.
void PlayerControl::ThrowOverboard(float sideways) {
  if (CreatedHumans.empty()) return;
  const Ref<Transform> human = CreatedHumans.back();
  CreatedHumans.pop_back();
  if (human) {
    human->SetParent(nullptr, true);
    if (auto* body = human->gameObject()->GetComponent<Rigidbody>()) {
      // A kinematic body ignores forces, so this has to come before the impulse.
      body->SetIsKinematic(false);
      body->AddForce(glm::vec3(sideways, 1.0f, 0.0f), ForceMode::Impulse);
    }
    if (auto* figure = human->gameObject()->GetComponent<BoatHumans>(); figure && figure->BoatAnim)
      figure->BoatAnim->SetBool("Fall", true);
  }
  // Lowered even when the passenger's object is already gone, to stay in step with the list entry
  // just removed.
  data_itemcount -= 1;
  SoundManager::PlayFromBoat("overboard", isPlayer, transform()->position());
  Log::Info("Dropped");
  UpdateBoatSize();
}

void PlayerControl::DropPlayer(int count, int eventIndex) {
  for (int i = 0; i < count && !CreatedHumans.empty(); ++i) {
    // Event 0 draws -1 or 0, as the integer range leaves out its upper end. Other events push a
    // full unit sideways: draws of 51 to 99 give 1, lower ones -1.
    const float sideways =
        eventIndex == 0 ? static_cast<float>(Random::Range(-1, 1)) : (Random::Range(0, 100) >= 51 ? 1.0f : -1.0f);
    ThrowOverboard(sideways);
    if (data_itemcount <= 0) StartSequence(*this, SinkTheBoat());
  }
}

// The flag is set before the first wait, so IsSinking and the oar sound react at once. After 0.5 s
// the speed eases to zero over 2 s while the boat moves down 5 units over 3 s.
Sequence PlayerControl::SinkTheBoat() {
  sinking_ = true;
  co_await Wait(0.5f);
  Log::Error("Sink the Boat");
  SoundManager::PlayFromBoat("sink", isPlayer, transform()->position());
  if (CW) {
    // The tween lives on the walker's object, so the walker outlives it; a bare pointer keeps the
    // callbacks small enough to need no heap storage.
    CharacterWalkerController* walker = CW.get();
    const auto get = [walker] { return walker->movementSpeed; };
    const auto set = [walker](float v) { walker->movementSpeed = v; };
    tween::To(CW->gameObject(), get, set, 0.0f, 2.0f);
  }
  tween::Move(transform(), transform()->position() - glm::vec3(0.0f, 5.0f, 0.0f), 3.0f).SetEase(Ease::Linear);
  co_await Wait(2.0f);
  // Fixes the speed at exactly zero once the 2 s tween is due to be over.
  if (CW) CW->movementSpeed = 0.0f;
  if (isPlayer)
    if (auto* ui = UiManager::Instance()) StartSequence(*this, ui->GameOverScreenOn(2));
  // From here physics forces no longer move the body, while the downward tween still has about a
  // second to run.
  if (RB) RB->SetIsKinematic(true);
}

// Switches emission only and leaves the effect objects active. Update calls it each racing frame,
// so empty slots and objects without a particle system are passed over.
void PlayerControl::BubbleEffect(bool active) {
  for (const auto& bubbles : BubbleEffectArray) {
    if (!bubbles) continue;
    if (auto* ps = bubbles->GetComponent<ParticleSystem>()) ps->SetEmission(active);
  }
}

}  // namespace game
