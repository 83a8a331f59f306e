/*
 * Keeps the runner's crew count and turns drags, falls and gate results into motion. While the
 * game is playing, Update probes the ground, handles the airborne or grounded case, follows the
 * drag and then checks whether the run has come to rest. FixedUpdate sets the body's velocity from
 * SpeedFactor, which flight and landings change. data_itemcount is the number on the label, while
 * CreatedHumans lists the figures aboard; oars and landing losses are worked out from that list.
 */
#include "runner/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "camera/CameraAnimator.h"
#include "effects/SoundManager.h"
#include "movement/PlatfromController.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Physics.h"
#include "race/FallShake.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/TagHandler.h"

namespace game {

namespace {

constexpr const char* kOarState = "Take 001";

// Clamps while still in 64 bits, so narrowing cannot wrap: 3000000000 becomes 2147483647.
int Saturate(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int>::min();
  constexpr int64_t hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v, lo, hi));
}

}  // namespace

void PlayerController::Reflect(Reflector& r) {
  r.Field("isPlayer", isPlayer)
      .Field("isGrounded", isGrounded)
      .Field("isLastGround", isLastGround)
      .Field("groundLayer", groundLayer)
      .Field("rb", rb)
      .Field("VelocityVector", VelocityVector)
      .Field("speed", speed)
      .Field("movementVectorInput", movementVectorInput)
      .Field("MovementLerpSpeed", MovementLerpSpeed)
      .Field("EditorMovementLerpSpeed", EditorMovementLerpSpeed)
      .Field("targetvector", targetvector)
      .Field("currentSensitivity", currentSensitivity)
      .Field("isFallen", isFallen)
      .Field("isFallenCounter", isFallenCounter)
      .Field("isFallenTime", isFallenTime)
      .Field("data_itemcount", data_itemcount)
      .Field("data_heightcount", data_heightcount)
      .Field("CanMove", CanMove)
      .Field("playerItemsTxt", playerItemsTxt)
      .Field("OreList", OreList)
      .Field("CollidePos", CollidePos)
      .Field("DifferancePos", DifferancePos)
      .Field("drop", drop)
      .Required("HuamnParent", HuamnParent)
      .Table("HumanTransforms", HumanTransforms, 1)
      .Field("CreatedHumans", CreatedHumans)
      .Field("SpeedFactor", SpeedFactor)
      .Field("SpeedReducer", SpeedReducer);
}

void PlayerController::Validate(Validator& v) const {
  v.Require(static_cast<bool>(rb), "rb", "the runner needs the body whose velocity it sets");
  v.Require(static_cast<bool>(playerItemsTxt), "playerItemsTxt", "the runner needs its count label");
  // Reported against the manager, which owns the field; AddFigure dereferences the template
  // without a check.
  if (const auto* gm = v.Find<GameManager>())
    v.RequireOf(*gm, static_cast<bool>(gm->HumanObjectTemplate), "HumanObjectTemplate",
                "GameManager \"HumanObjectTemplate\" must be set for figures to join the runner");
  for (const auto& slot : HumanTransforms)
    v.Require(static_cast<bool>(slot), "HumanTransforms", "every figure slot must name an object");
  for (const auto& oar : OreList)
    v.Require(oar && oar->GetComponent<Animator>(), "OreList", "every oar needs an Animator");
}

void PlayerController::Awake() { Registered<PlayerController>::Register(this); }

void PlayerController::Start() {
  if (isPlayer) {
    if (auto* level = LevelDetails::Instance(); level && level->PlayerStartPos)
      transform()->SetPosition(level->PlayerStartPos->position());
  }
  UpdatePlayerItemUpdateTxt();
  const int starting = GameManager::Instance() ? GameManager::Instance()->StartingCharacter : 0;
  // One call per figure, because UpdateItemCount seats all figures of a call at the slot for the
  // old count. From 0 with 3 to add, the calls use slots 0, 1 and 2; a single call would stack all
  // three on slot 0.
  for (int i = 0; i < starting; ++i) UpdateItemCount(kAdd, 1);
  for (auto& oar : OreList)
    if (oar)
      if (auto* anim = oar->GetComponent<Animator>()) anim->SetEnabled(false);
  EnableOreAnimation();
}

// ---- Count and figures -----------------------------------------------------------------------

int PlayerController::ApplyOperation(int count, int func, int amount) {
  const int64_t n = count, a = amount;
  int64_t result = n;
  switch (func) {
    case kAdd:
      result = n + a;
      break;
    case kSub:
      result = n - a;
      break;
    case kMul:
      result = n * a;
      break;  // |n|, |a| < 2^31, so the product fits in 64 bits
    case kDiv:
      // A zero divisor empties the count instead of dividing; otherwise the remainder is dropped,
      // so 7 / 2 gives 3.
      result = a == 0 ? 0 : n / a;
      break;
    default:
      break;
  }
  // The floor holds for every func: 5 - 8 gives 0, and a count of -2 left by a landing becomes 0
  // even after adding 1.
  return std::max(Saturate(result), 0);
}

Transform* PlayerController::SlotFor(int count) const {
  if (HumanTransforms.empty()) return nullptr;
  // Landing drops can take the count below 0 and gates above the last slot; both seat the
  // figure at the nearest slot there is rather than reading past the table.
  const int last = static_cast<int>(HumanTransforms.size()) - 1;
  return HumanTransforms[static_cast<size_t>(std::clamp(count, 0, last))].get();
}

void PlayerController::AddFigure(const Transform& slot) {
  GameManager* gm = GameManager::Instance();
  GameObject* figure = Instantiate(*gm->HumanObjectTemplate, HuamnParent.get());
  // The slot's local position is reused under HuamnParent, so the figure meets its slot only if
  // both are measured from the same frame.
  figure->transform()->SetLocalPosition(slot.localPosition() + gm->HumanObjectOffset);
  CreatedHumans.emplace_back(figure->transform());
}

void PlayerController::UpdateItemCount(int func, int amount) {
  // The old count picks the slot and later shows whether anything changed, so multiplying by 1
  // makes no sound.
  const int n = data_itemcount;
  if (Transform* slot = SlotFor(n))
    for (int i = 0; i < amount; ++i) AddFigure(*slot);
  data_itemcount = ApplyOperation(n, func, amount);
  if (data_itemcount != n) SoundManager::Play("count_change");
  UpdatePlayerItemUpdateTxt();
  EnableOreAnimation();
}

void PlayerController::UpdatePlayerItemUpdateTxt() {
  if (!playerItemsTxt) return;
  playerItemsTxt->SetText(data_itemcount <= 0 ? std::string() : std::to_string(data_itemcount));
}

void PlayerController::EnableOreAnimation() {
  const size_t figures = CreatedHumans.size();
  // Two figures share an oar and an odd one gets its own: 5 figures row 3 oars.
  const size_t rowing = figures / 2 + figures % 2;
  for (size_t i = 0; i < OreList.size(); ++i) {
    Animator* anim = OreList[i] ? OreList[i]->GetComponent<Animator>() : nullptr;
    if (!anim) continue;
    // Each oar is stopped before the rowing ones restart, so oars fall still when figures have
    // left.
    anim->SetEnabled(false);
    anim->StopPlayback();
    if (i >= rowing) continue;
    anim->SetEnabled(true);
    anim->Play(kOarState, 0, -1.0f);
  }
}

void PlayerController::CreateHumanCount() {
  GameManager* gm = GameManager::Instance();
  // A count below 0 makes this negative, and the loop is skipped.
  const int slots = std::min(data_itemcount, static_cast<int>(HumanTransforms.size()));
  for (int i = 0; i < slots; ++i) {
    Transform* slot = HumanTransforms[static_cast<size_t>(i)].get();
    if (!slot || slot->childCount() > 0) continue;
    // Placed by world position, unlike AddFigure; the quaternion is given w first, so it means no
    // rotation.
    GameObject* figure = Instantiate(*gm->HumanObjectTemplate, slot->position() + gm->HumanObjectOffset,
                                     glm::quat(1.0f, 0.0f, 0.0f, 0.0f), HuamnParent.get());
    CreatedHumans.emplace_back(figure->transform());
  }
  // Trims the newest figures first: with 5 listed and a count of 3, the last two go. A negative
  // count is treated as 0.
  while (static_cast<int64_t>(CreatedHumans.size()) > std::max(data_itemcount, 0)) {
    if (Transform* last = CreatedHumans.back().get()) Destroy(last->gameObject());
    CreatedHumans.pop_back();
  }
}

// ---- Steering --------------------------------------------------------------------------------

bool PlayerController::IsPlaying() {
  // True also means that a GameManager exists, which the landing code and FixedUpdate rely on when
  // they use it unchecked.
  const GameManager* gm = GameManager::Instance();
  return gm && gm->currentGameState == GameStat::PLAYING;
}

void PlayerController::PlayerMoveInput(glm::vec2 magnitude) {
  if (!IsPlaying() || glm::length(magnitude) < kMinDrag) return;
  // Drags add up in targetvector without a limit; FollowDrag eases toward it and clamps just the
  // position.
  targetvector.x += magnitude.x * currentSensitivity;
  targetvector.y += magnitude.y * currentSensitivity;
}

void PlayerController::FollowDrag() {
  // Capped at 1 so a long frame cannot overshoot: a speed of 10 over 0.2 s gives 2, which becomes
  // 1 and lands on the target.
  const float t = std::clamp(MovementLerpSpeed * Time::deltaTime(), 0.0f, 1.0f);
  movementVectorInput += (targetvector - movementVectorInput) * t;
  glm::vec3 local = transform()->localPosition();
  local.x = std::clamp(movementVectorInput.x, -kLateralLimit, kLateralLimit);
  transform()->SetLocalPosition(local);
}

// ---- Ground, falls and landings --------------------------------------------------------------

bool PlayerController::IsGrounded() const {
  // Room for one hit is enough, since the question is whether anything is touched.
  Collider* found[1] = {nullptr};
  return Physics::OverlapSphere(transform()->position(), kGroundProbeRadius, groundLayer, found) > 0;
}

int PlayerController::GetHeightIndex(int currentplayerHeight) const {
  return FallRowIndex(GameManager::Instance()->BoatFallAnimation, currentplayerHeight);
}

int PlayerController::DropFor(float h, int figures) {
  // The height acts as a percentage of the figures: 12 with 30 figures gives 3.6, rounded to 4.
  // The cap keeps the later integer cast in range.
  const double raw = std::min(std::abs(static_cast<double>(h)) * figures / 100.0, 4.0e9);
  // Halves go to the even neighbour, so 2.5 figures lose 2 and 3.5 lose 4.
  double whole = std::floor(raw);
  const double rest = raw - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return Saturate(static_cast<int64_t>(whole));
}

void PlayerController::Update() {
  if (!IsPlaying()) return;
  isGrounded = IsGrounded();
  if (isGrounded)
    WhileGrounded();
  else
    WhileAirborne();
  // Must follow the branch above, where WhileAirborne compares it with the new state to spot the
  // frame of take-off.
  isLastGround = isGrounded;
  FollowDrag();
  WatchForTheEnd();
}

void PlayerController::WatchForTheEnd() {
  const float z = transform()->position().z;
  // The mark moves only when z has gained more than kRestDistance, so slow progress adds up across
  // frames, while moving backwards does not restart the clock.
  if (!watching_ || z - movedFromZ_ > kRestDistance) {
    watching_ = true;
    movedFromZ_ = z;
    movedAt_ = Time::time();
    return;
  }
  // runEnded_ is not cleared here if the runner moves again, which keeps the sound to one play.
  if (runEnded_ || Time::time() - movedAt_ < kRestSeconds) return;
  runEnded_ = true;
  if (isPlayer) SoundManager::Play("runner_end");
}

void PlayerController::WhileAirborne() {
  if (isLastGround) SpeedFactor += 0.5f;  // the jump boost as the runner leaves the ground
  if (isPlayer)
    if (auto* cam = CameraAnimator::Instance()) cam->DoFallCamera();
  isFallenCounter += Time::deltaTime();
  if (isFallenCounter > isFallenTime) isFallen = true;
  // Taken off on each airborne frame. Leaving the ground at 1 gives 1.5, which then shrinks to no
  // less than 0.8.
  SpeedFactor = std::max(SpeedFactor - SpeedReducer, 0.8f);
}

void PlayerController::WhileGrounded() {
  if (isPlayer)
    if (auto* cam = CameraAnimator::Instance()) cam->DoMainCamera();
  if (isFallen) {
    // Land clears isFallen, so the next grounded frame passes this branch and resets the counter.
    Land();
    return;
  }
  isFallen = false;
  isFallenCounter = 0.0f;
}

void PlayerController::Land() {
  // CollidePos is the origin of the last object hit, so a positive h means that origin lies above
  // the runner.
  DifferancePos = CollidePos - transform()->position();
  const float h = DifferancePos.y;
  drop = DropFor(h, static_cast<int>(CreatedHumans.size()));
  if (h > kDropHeight) {
    // DropFor can exceed the crew when h is over 100, so the loss is cut to the figures aboard.
    drop = std::min(drop, static_cast<int>(CreatedHumans.size()));
    Log::Info("Drop :" + std::to_string(drop));
    ThrowOffFigures(drop);
    // Show the count the player now carries rather than waiting for the next gate.
    UpdatePlayerItemUpdateTxt();
    // Fewer figures may need fewer oars, so this comes after the throw.
    EnableOreAnimation();
  }
  isFallen = false;
  Log::Error("Do spring effect");
  UpdateSpeedFactor(0.5f, 3.0f);
  ShakeTurnBody(h);
}

void PlayerController::ThrowOffFigures(int count) {
  for (int i = 0; i < count && !CreatedHumans.empty(); ++i) {
    // Figures are detached, not destroyed, and the newest leave first. A dead reference still
    // leaves the list and lowers the count.
    if (Transform* figure = CreatedHumans.back().get()) figure->SetParent(nullptr, true);
    CreatedHumans.pop_back();
    data_itemcount = Saturate(static_cast<int64_t>(data_itemcount) - 1);
    Log::Info("Dropped");
  }
}

void PlayerController::ShakeTurnBody(float h) {
  const PlatfromController* steering = PlatfromController::Instance();
  if (!steering) return;
  // The cast drops the fraction, so a height of 2.9 is looked up as 2.
  ShakeForFall(steering->PlayerTurnBody.get(), GameManager::Instance()->BoatFallAnimation, static_cast<int>(h));
}

void PlayerController::UpdateSpeedFactor(float reduce, float duration) {
  // The factor falls at once, then the tween brings it back to 1 over the duration.
  SpeedFactor = reduce;
  tween::To(
      gameObject(), [this] { return SpeedFactor; }, [this](float v) { SpeedFactor = v; }, 1.0f, duration);
}

// ---- Physics ---------------------------------------------------------------------------------

void PlayerController::FixedUpdate() {
  if (!IsPlaying() || !rb) return;
  // Replaced every step: gravity rides along as a constant velocity, not as an acceleration.
  const float runSpeed = GameManager::Instance()->currentBoatSpeed * SpeedFactor;
  // Delta time scales the velocity itself: a boat speed of 500 at factor 1 and a delta of 0.02
  // gives 10 times VelocityVector, plus gravity.
  rb->SetVelocity(VelocityVector * runSpeed * Time::deltaTime() + Physics::gravity());
}

void PlayerController::OnTriggerEnter(Collider& other) {
  GameObject* item = other.gameObject();
  if (!item->CompareTag(TagHandler::PickItemTag)) return;
  Destroy(item);
  UpdateItemCount(kAdd, 1);
}

void PlayerController::OnCollisionEnter(const Collision& collision) {
  // Kept until the next collision, for Land to measure from.
  if (collision.gameObject) CollidePos = collision.gameObject->transform()->position();
}

}  // namespace game
