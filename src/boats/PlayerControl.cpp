// Racer data, set-up, passengers boarding, boat size, oars and speed.
#include "boats/PlayerControl.h"

#include <algorithm>
#include <cmath>

#include "boats/BoatHumans.h"
#include "camera/CameraFollower.h"
#include "effects/EffectManager.h"
#include "effects/HapticManager.h"
#include "effects/SoundManager.h"
#include "movement/WalkerController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerSensor.h"
#include "race/FallShake.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "race/TagHandler.h"

namespace game {

void AiManualMovement::Reflect(Reflector& r) { r.Field("targetVector", targetVector).Field("timeDelay", timeDelay); }

void BoatEffectPositionUpdate::Reflect(Reflector& r) {
  r.Field("BackEffect", BackEffect).Field("LeftEffect", LeftEffect).Field("RightEffect", RightEffect);
}

// These strings are the keys data files use, odd spellings included; changing one breaks the files
// that carry it.
void PlayerControl::Reflect(Reflector& r) {
  r.Field("CW", CW)
      .Field("aiProprties", aiProprties)
      .Field("isPlayer", isPlayer)
      .Field("ForwardSpeed", ForwardSpeed)
      .Field("HuamnParent", HuamnParent)
      .Field("HumanTransforms", HumanTransforms)
      .Field("CreatedHumans", CreatedHumans)
      .Field("data_itemcount", data_itemcount)
      .Field("data_heightcount", data_heightcount)
      .Field("OreList", OreList)
      .Field("groundLayer", groundLayer)
      .Field("isGrounded", isGrounded)
      .Field("isLastGround", isLastGround)
      .Field("groundLayerMidLand", groundLayerMidLand)
      .Field("isGroundedMidLand", isGroundedMidLand)
      .Field("isLastGroundMidLand", isLastGroundMidLand)
      .Field("BoatAnimator", BoatAnimator)
      .Field("isFallen", isFallen)
      .Field("isFallenCounter", isFallenCounter)
      .Field("isFallenTime", isFallenTime)
      .Field("XClamp", XClamp)
      .Field("MoveSpeed", MoveSpeed)
      .Field("BubbleEffectArray", BubbleEffectArray)
      .Field("RB", RB)
      .Field("CollidePos", CollidePos)
      .Field("DifferancePos", DifferancePos)
      .Field("drop", drop)
      .Field("WaterSplashPoint", WaterSplashPoint)
      .Field("SMR", SMR)
      .Field("sensor", sensor)
      .Field("BoatParentMove", BoatParentMove)
      .Field("BoatOffset", BoatOffset)
      .Field("AiMovementControling", AiMovementControling)
      .Field("BoatEffectPosition", BoatEffectPosition)
      .Field("BackEffectTrans", BackEffectTrans)
      .Field("LeftEffectTrans", LeftEffectTrans)
      .Field("RightEffectTrans", RightEffectTrans)
      .Field("RankText", RankText)
      .Field("Rank", Rank)
      .Field("NameText", NameText)
      .Field("PlayerIcon", PlayerIcon)
      .Field("RankParent", RankParent)
      .Field("DistanceFromLastGround", DistanceFromLastGround)
      .Field("RockTrans", RockTrans)
      .Field("isPlayerBehind", isPlayerBehind)
      .Field("LastDetected", LastDetected)
      .Field("currentTarget", currentTarget)
      .Field("isFalling", isFalling)
      .Field("currentAiControlIndex", currentAiControlIndex)
      .Field("isSppedModOn", isSppedModOn);
}

// Checks the lists that boarding indexes without bounds checks of its own. With FullBoatAmount 10
// and 3 starting passengers it asks for 10 seats, 11 effect rows and 3 oars. Without a GameManager
// there are no counts to compare, so nothing is checked.
void PlayerControl::Validate(Validator& v) const {
  const auto* gm = v.Find<GameManager>();
  if (!gm) return;
  const int starting = std::max(0, isPlayer ? gm->StartingCharacter : gm->StartingAiCharacter);
  const size_t most = static_cast<size_t>(std::max(gm->FullBoatAmount, starting));
  v.RequireSize(HumanTransforms, most, "HumanTransforms",
                "one seat per passenger up to the larger of FullBoatAmount and the starting count");
  v.RequireEntriesSet(HumanTransforms, "HumanTransforms", most);
  // UpdateEffectPositions picks the row equal to the passenger count, so counts 0 to `most` need
  // one row more than there are seats.
  v.RequireSize(BoatEffectPosition, most + 1, "BoatEffectPosition", "one row per boat size, empty boat included");
  v.RequireSize(OreList, static_cast<size_t>(starting), "OreList", "one oar per starting passenger");
  v.RequireEntriesSet(OreList, "OreList");
  if (most > 0)
    v.RequireOf(*gm, static_cast<bool>(gm->HumanObjectTemplate), "HumanObjectTemplate",
                "GameManager \"HumanObjectTemplate\" must be set for passengers to board");
}

// Needs a GameManager to exist already. The lists are reserved before the first passenger boards,
// and the oars are hidden last because boarding switches them on through EnableOreAnimation.
void PlayerControl::Start() {
  auto* gm = GameManager::Instance();
  gm->allPlayers.push_back(gameObject());
  ReserveForRace(*gm);
  const int starting = isPlayer ? gm->StartingCharacter : gm->StartingAiCharacter;
  // One call per passenger: UpdateItemCount reads the seat before raising the count, so three
  // calls on an empty boat fill seats 0, 1 and 2.
  for (int i = 0; i < starting; ++i) UpdateItemCount(0, 1);
  if (isPlayer) gm->playerObject = transform();
  RB = GetComponent<Rigidbody>();
  if (!isPlayer) StartSequence(*this, StartMovement());
  // Oars stay hidden until the race starts; the crew holds dummy oars meanwhile.
  for (const auto& oar : OreList)
    if (oar) oar->SetActive(false);
  if (RankParent) RankParent->SetActive(true);
}

// A full crew and the rocks of a course fit from the start: boarding and bumps in the race do not
// grow these lists.
void PlayerControl::ReserveForRace(const GameManager& gm) {
  constexpr size_t kRocks = 16;
  // A negative amount is raised to 0 first, since the cast would turn it into an enormous size.
  const auto crew = static_cast<size_t>(std::max(0, gm.FullBoatAmount));
  CreatedHumans.reserve(crew);
  RockTrans.reserve(kRocks);
  if (HuamnParent) HuamnParent->ReserveChildren(static_cast<size_t>(HuamnParent->childCount()) + crew);
}

// Paints this racer with the colour at `index`; an index outside the list, or no renderer or
// LevelManager, leaves the materials as they are.
void PlayerControl::SetUp(int index) {
  const auto* lm = LevelManager::Instance();
  if (!SMR || !lm || index < 0 || index >= static_cast<int>(lm->aiPlayerColors.size())) return;
  auto materials = SMR->materials();
  // Slot 1 must exist before it is assigned. A renderer with a single material gets that one
  // repeated, so slot 0 keeps its look and only slot 1 changes.
  if (materials.size() < 2) materials.resize(2, materials.empty() ? nullptr : materials.front());
  materials[1] = lm->aiPlayerColors[static_cast<size_t>(index)];
  SMR->SetMaterials(std::move(materials));
}

// The human player's label reads "You" whatever name is passed, and the icon is left alone; only
// rivals take both arguments.
void PlayerControl::SetUpPlayerData(const std::string& name, std::shared_ptr<const Sprite> img) {
  if (isPlayer) {
    if (NameText) NameText->SetText("You");
    return;
  }
  if (NameText) NameText->SetText(name);
  if (PlayerIcon) PlayerIcon->sprite = std::move(img);
}

void PlayerControl::playerSetup() {
  Log::Error("playerSetup");
  if (RankParent) RankParent->SetActive(true);
  // The crew can outgrow the oars, as only the starting passengers are sure of one: with 5 aboard
  // and 3 oars, 3 are shown.
  const size_t aboard = std::min(static_cast<size_t>(std::max(data_itemcount, 0)), OreList.size());
  for (size_t i = 0; i < aboard; ++i)
    if (OreList[i]) OreList[i]->SetActive(true);
  // Each seated figure starts its animation and drops its dummy oar as the real ones appear.
  // Figures that board later hide theirs in BoatHumans::OnEnable.
  for (const auto& human : CreatedHumans) {
    if (!human) continue;
    auto* figure = human->gameObject()->GetComponent<BoatHumans>();
    if (!figure) continue;
    if (figure->BoatAnim) figure->BoatAnim->SetBool("Start", true);
    if (figure->BoatDummyOre) figure->BoatDummyOre->SetActive(false);
  }
}

// Takes a pickup if a seat is free. A full boat leaves the item in the water for others and shows
// only the "Full!" text.
void PlayerControl::GOnTriggerEnter(Collider& other) {
  GameObject* item = other.gameObject();
  Log::Info(item->name());
  if (!item->CompareTag(TagHandler::PickItemTag)) return;
  // A pickup already taken this frame (by this boat or another) waits for its destruction.
  if (item->IsDestroying()) return;
  const auto* gm = GameManager::Instance();
  auto* effects = EffectManager::Instance();
  if (static_cast<int>(CreatedHumans.size()) < gm->FullBoatAmount) {
    // Marks the item as taken, so a second boat touching it in the same frame stops at the
    // IsDestroying check above.
    Destroy(item);
    UpdateItemCount(0, 1);
    if (auto* follower = CameraFollower::Instance()) follower->SpeedUpCamera();
    if (effects) effects->ExecuteTextUpEffect(transform()->position(), "Spped Up!", transform());
    if (auto* haptics = HapticManager::Instance()) haptics->SoftHapticCalled();
  } else if (effects) {
    effects->ExecuteTextUpFullEffect(transform()->position(), "Full!", transform());
  }
}

// Boards passengers, then refreshes everything that depends on the crew. The count has to change
// before the refreshes, because speed and boat size are worked out from it; the oars go by
// CreatedHumans, which BoardOne has already extended. Only `func` 0 changes the count.
void PlayerControl::UpdateItemCount(int func, int amount) {
  const int n = data_itemcount;
  for (int i = 0; i < amount; ++i) BoardOne(n);
  if (func == 0) data_itemcount = std::max(0, data_itemcount + amount);
  RefreshSpeedpeed();
  EnableOreAnimation();
  UpdateBoatSize();
}

// Puts one passenger in the given seat. The seat must exist and be set in HumanTransforms, which
// Validate checks up to the full crew.
void PlayerControl::BoardOne(int seatIndex) {
  const auto* gm = GameManager::Instance();
  const size_t seat = static_cast<size_t>(seatIndex);
  // Alternate sides so the crew seems to climb in from both gunwales.
  const float side = (CreatedHumans.size() % 2 == 1) ? 1.0f : -1.0f;
  GameObject* human = Pool().Take(*gm->HumanObjectTemplate, HuamnParent.get());
  const glm::vec3 target = HumanTransforms[seat]->localPosition() + gm->HumanObjectOffset;
  // The figure starts one unit to the side and one above its seat, and the tween below brings it
  // down in half a second. The start must be set first, or the figure would move from wherever the
  // pool left it.
  human->transform()->SetLocalPosition(target + glm::vec3(side, 1.0f, 0.0f));
  // The name label shifts with the newest seat; past the end of the table it stays where it was.
  if (NameText && seat < gm->BoatRankLocalOffset.size())
    NameText->transform()->SetLocalPosition(gm->BoatRankLocalOffset[seat] + gm->BoatRankOffset);
  tween::LocalMove(human->transform(), target, 0.5f).SetEase(gm->HumanPickUpEase);
  // Added before the sound is played, so the boarding pitch counts this passenger too.
  CreatedHumans.emplace_back(human->transform());
  // The crews seated before the start make no sound: only a passenger picked up in the race does.
  const GameManager* state = GameManager::Instance();
  if (state && state->currentGameState == GameStat::PLAYING)
    SoundManager::PlayFromBoat("board", isPlayer, transform()->position(),
                               SoundManager::BoardingPitch(static_cast<int>(CreatedHumans.size())));
}

// Matches seats, hull and effects to data_itemcount. Three passengers switch on seats 0 to 2 and
// grow the hull to weight 30.
void PlayerControl::UpdateBoatSize() {
  for (size_t i = 0; i < HumanTransforms.size(); ++i)
    if (HumanTransforms[i]) HumanTransforms[i]->gameObject()->SetActive(static_cast<int>(i) < data_itemcount);
  // Each call grows the hull afresh from its smallest shape; the last call started ends last.
  // The tween lives on this racer's object, so its setter never outlives `this` (and a capture
  // this small needs no heap storage).
  const auto smallest = [] { return 0.0f; };
  // Runs on each tween step, so the effect points follow the hull as it grows instead of jumping
  // to the final size.
  const auto set = [this](float final) {
    if (SMR) SMR->SetBlendShapeWeight(0, final);
    UpdateEffectPositions(final);
  };
  tween::To(gameObject(), smallest, set, 10.0f * static_cast<float>(data_itemcount), 0.5f);
  // An odd crew keeps the boat at its parent's origin, while an even one, zero included, shifts it
  // by BoatOffset.
  if (BoatParentMove) BoatParentMove->SetLocalPosition(data_itemcount % 2 != 0 ? glm::vec3(0.0f) : BoatOffset);
}

// Each row covers ten units of blend weight: 29.9 gives row 2 and 30 gives row 3. Weights beyond
// the table use its last row.
void PlayerControl::UpdateEffectPositions(float final) {
  // With no rows `last` would be -1, an upper bound below the lower one, which std::clamp does not
  // allow.
  if (BoatEffectPosition.empty()) return;
  const int last = static_cast<int>(BoatEffectPosition.size()) - 1;
  const int k = std::clamp(static_cast<int>(std::floor(final / 10.0f)), 0, last);
  const auto& row = BoatEffectPosition[static_cast<size_t>(k)];
  if (BackEffectTrans) BackEffectTrans->SetLocalPosition(row.BackEffect);
  if (LeftEffectTrans) LeftEffectTrans->SetLocalPosition(row.LeftEffect);
  if (RightEffectTrans) RightEffectTrans->SetLocalPosition(row.RightEffect);
}

namespace {
// An animator on the oar itself wins over one on its children.
Animator* OarAnimator(GameObject& oar) {
  if (auto* a = oar.GetComponent<Animator>()) return a;
  return oar.GetComponentInChildren<Animator>(true);
}
}  // namespace

// Stops every oar, then restarts those with a passenger from the beginning of the clip, so a
// newcomer rows in step with the crew. With 2 aboard and 4 oars, the first two row and the
// animators of the others stay off.
void PlayerControl::EnableOreAnimation() {
  const size_t aboard = CreatedHumans.size();
  for (size_t i = 0; i < OreList.size(); ++i) {
    GameObject* oar = OreList[i].get();
    if (!oar) continue;
    Animator* anim = OarAnimator(*oar);
    if (anim) {
      anim->SetEnabled(false);
      anim->StopPlayback();
    }
    if (i >= aboard) continue;
    oar->SetActive(true);
    if (anim) {
      anim->SetEnabled(true);
      anim->Play("Ore", 0, 0.0f);
    }
  }
}

// The GameManager holds separate speed rules for the player and for rivals and receives this racer
// along with its count. Without a manager or CW the speed stays unchanged.
void PlayerControl::RefreshSpeedpeed() {
  auto* gm = GameManager::Instance();
  if (!gm || !CW) return;
  if (isPlayer)
    gm->GetBoatSpeed(data_itemcount, this);
  else
    gm->GetAiBoatSpeed(data_itemcount, this);
}

int PlayerControl::GetHeightIndex(int currentplayerHeight) const {
  return FallRowIndex(GameManager::Instance()->BoatFallAnimation, currentplayerHeight);
}

// Steps a rival through its list of movements. The index moves on before the wait, so an entry
// stays current for its own timeDelay; from index 0, three entries run 1, 2, 0 and round again.
Sequence PlayerControl::StartMovement() {
  ++currentAiControlIndex;
  if (currentAiControlIndex >= static_cast<int>(AiMovementControling.size())) currentAiControlIndex = 0;
  // With fewer than two entries there is nothing to switch between, so the chain ends here; this
  // also keeps the lookup below off an empty list.
  if (AiMovementControling.size() < 2) co_return;
  const float delay = AiMovementControling[static_cast<size_t>(currentAiControlIndex)].timeDelay;
  co_await Wait(delay);
  // Starts a new sequence for the next entry and lets this one finish, so each sequence handles a
  // single wait.
  StartSequence(*this, StartMovement());
}

}  // namespace game
