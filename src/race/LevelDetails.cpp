/*
 * Puts a level's rival racers into the race and readies the objects the race will use. On waking,
 * the level registers itself and reserves passenger figures and effects, sized from the crews and
 * the pickups in the scene. The set-up sequence then spawns the rivals one by one with random
 * pauses, and hands over to the game manager's own sequence. Validation, reservation and spawning
 * all take the number of rivals from the same rule, so the data checked is the data used.
 * Extending the ground is separate from all this.
 */
#include "race/LevelDetails.h"

#include <algorithm>

#include "boats/PlayerControl.h"
#include "effects/EffectManager.h"
#include "race/GameManager.h"
#include "race/LevelManager.h"
#include "race/TagHandler.h"

namespace game {

void LevelDetails::Reflect(Reflector& r) {
  r.Field("aiNumber", aiNumber, Range{0, 16})
      .Field("aiPlayerTemplate", aiPlayerTemplate)
      .Field("LevelParent", LevelParent)
      .Field("OffSet", OffSet)
      .Field("Ground", Ground)
      .Field("PlayerStartPos", PlayerStartPos)
      .Field("AiStartPos", AiStartPos)
      .Field("AiProbablities", AiProbablities);
}

// Asking for more rivals than there are places yields one fewer than the places: 5 rivals with 4
// places gives 3, while 4 with 4 stays 4. The result never exceeds the number of places, so
// applying the rule again to its own result changes nothing.
int LevelDetails::RivalCount(int aiNumber, size_t startPositions) {
  const int positions = static_cast<int>(startPositions);
  return aiNumber > positions ? positions - 1 : aiNumber;
}

void LevelDetails::Validate(Validator& v) const {
  const int rivals = RivalCount(aiNumber, AiStartPos.size());
  // A level with a rival boat races it; a course without one (the runner's) has none.
  if (aiPlayerTemplate)
    v.Require(rivals > 0, aiNumber > 0 ? "AiStartPos" : "aiNumber",
              "\"AiStartPos\" has " + std::to_string(AiStartPos.size()) + " places for " + std::to_string(aiNumber) +
                  " rivals: a level with a rival template races at least one");
  // Past this point at least one rival will spawn, so what spawning dereferences or picks from
  // must be present.
  if (rivals <= 0) return;
  const std::string need = " (this level spawns " + std::to_string(rivals) + " rivals)";
  v.Require(static_cast<bool>(aiPlayerTemplate), "aiPlayerTemplate", "\"aiPlayerTemplate\" must be set" + need);
  v.Require(!AiProbablities.empty(), "AiProbablities", "\"AiProbablities\" needs at least one entry" + need);
  for (const auto& a : AiProbablities)
    v.Require(a != nullptr, "AiProbablities", "\"AiProbablities\" must not hold null entries");
  // Only the places that will be used must be set; the index stays in bounds because the rival
  // count never exceeds the list size.
  for (int i = 0; i < rivals; ++i)
    v.Require(static_cast<bool>(AiStartPos[static_cast<size_t>(i)]), "AiStartPos",
              "\"AiStartPos\" entry " + std::to_string(i) + " is not set" + need);
  // The manager checks apply only when the validator finds that manager.
  if (const auto* gm = v.Find<GameManager>()) {
    v.Require(!gm->NameStrings.empty(), "aiNumber", "GameManager \"NameStrings\" is empty" + need);
    v.Require(!gm->icons.empty(), "aiNumber", "GameManager \"icons\" is empty" + need);
  }
  if (const auto* lm = v.Find<LevelManager>())
    v.Require(lm->aiPlayerColors.size() >= static_cast<size_t>(rivals), "aiNumber",
              "LevelManager \"aiPlayerColors\" has " + std::to_string(lm->aiPlayerColors.size()) +
                  " colours, one per rival is needed" + need);
}

void LevelDetails::Awake() {
  Registered<LevelDetails>::Register(this);
  ReserveRaceObjects();
}

// Every passenger figure of the race, and the effects it spawns, are built now, with the level,
// rather than while racing. A race boards each boat's starting crew and one passenger per pickup
// taken, and never reuses a figure: those thrown overboard stay in the water.
void LevelDetails::ReserveRaceObjects() const {
  const auto* gm = GameManager::Instance();
  if (!gm || !gm->HumanObjectTemplate) return;
  const size_t rivals = static_cast<size_t>(RivalCount(aiNumber, AiStartPos.size()));
  size_t pickups = 0;
  // Counts pickups across the whole scene, leaving out objects already on their way out.
  for (const auto& obj : scene()->objects())
    if (obj->IsAlive() && !obj->IsDestroying() && obj->CompareTag(TagHandler::PickItemTag)) ++pickups;
  // Clamps before the cast, since a negative crew would wrap to a huge unsigned number.
  const auto crew = [](int n) { return static_cast<size_t>(std::max(n, 0)); };
  // With a crew of 2, 3 rivals of 2 each and 10 pickups, this is 2 + 6 + 10 = 18 figures.
  const size_t passengers = crew(gm->StartingCharacter) + rivals * crew(gm->StartingAiCharacter) + pickups;
  Pool().Reserve(*gm->HumanObjectTemplate, passengers);
  if (auto* effects = EffectManager::Instance()) effects->ReserveRaceEffects(passengers);
}

Sequence LevelDetails::SetUp() {
  // Stores the reduced count, which then drives both the loop and the pauses.
  aiNumber = RivalCount(aiNumber, AiStartPos.size());
  for (int i = 0; i < aiNumber; ++i) {
    SpawnRival(i);
    // The division shares about three seconds among the rivals: with 3 of them, each pause lasts
    // at most 1 second. It is reached only when there is at least one rival.
    const float wait = Random::Range(0.0f, 3.0f / static_cast<float>(aiNumber));
    co_await Wait(wait);
  }
  // Runs after the last rival's pause, so the rivals have drawn their names before the player's
  // racer is named.
  if (auto* gm = GameManager::Instance()) StartSequence(*this, gm->SetUp());
}

void LevelDetails::SpawnRival(int i) {
  auto* lm = LevelManager::Instance();
  auto* gm = GameManager::Instance();
  Transform* parent = lm ? lm->levelParent.get() : nullptr;
  GameObject* rival = Instantiate(*aiPlayerTemplate, parent);
  auto* pc = rival->GetComponent<PlayerControl>();
  if (!pc) pc = rival->GetComponentInChildren<PlayerControl>(true);
  if (!pc) return;
  // Drawn independently for each rival, so two rivals may share an entry.
  if (!AiProbablities.empty())
    pc->aiProprties = AiProbablities[static_cast<size_t>(Random::Range(0, static_cast<int>(AiProbablities.size())))];
  pc->SetUp(i);
  rival->transform()->SetPosition(AiStartPos[static_cast<size_t>(i)]->position());
  if (!gm) return;
  // An index outside the list leaves the name empty instead of reading out of bounds.
  const int k = gm->GiveMeUniqueNameIndex();
  const std::string name = (k >= 0 && k < static_cast<int>(gm->NameStrings.size()))
                               ? gm->NameStrings[static_cast<size_t>(k)]
                               : std::string();
  std::shared_ptr<const Sprite> icon;
  if (!gm->icons.empty()) icon = gm->icons[static_cast<size_t>(Random::Range(0, static_cast<int>(gm->icons.size())))];
  pc->SetUpPlayerData(name, icon);
}

void LevelDetails::LoadGround() {
  if (!Ground) return;
  Transform* parent = LevelParent ? LevelParent->transform() : nullptr;
  GameObject* copy = Instantiate(*Ground, Ground->transform()->position(), glm::quat(1, 0, 0, 0), parent);
  glm::vec3 local = copy->transform()->localPosition();
  local.z += OffSet;
  copy->transform()->SetLocalPosition(local);
  // The copy becomes the source for the next call, so pieces advance step by step: with an offset
  // of 50 and the same parent, local z goes 0, 50, 100.
  Ground = copy;
}

}  // namespace game
