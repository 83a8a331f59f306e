#include "race/GameManager.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "boats/PlayerControl.h"
#include "movement/PlatfromController.h"
#include "movement/WalkerController.h"
#include "race/SceneObjectUtils.h"

namespace game {

void PowerUpdateClass::Reflect(Reflector& r) {
  r.Field("About", About).Field("afterPlayrcount", afterPlayrcount).Field("Speed", Speed);
}

void HeightFallAnimationClass::Reflect(Reflector& r) {
  r.Field("About", About)
      .Field("Height", Height)
      .Field("Duration", Duration)
      .Field("Vibration", Vibration)
      .Field("Randomness", Randomness)
      .Field("Strength", Strength);
}

void RacerPair::Reflect(Reflector& r) { r.Field("first", first).Field("second", second); }

namespace {
// Passengers on a boat: seats, oars and figures are made for this many.
constexpr Range kCrewRange{0, 100};
}  // namespace

void GameManager::Reflect(Reflector& r) {
  r.Field("currentGameState", currentGameState)
      .Field("isDebugEnable", isDebugEnable)
      .Field("MobileLEanMuliplier", MobileLEanMuliplier)
      .Field("gateSprite", gateSprite)
      .Field("HumanObjectTemplate", HumanObjectTemplate)
      .Field("HumanObjectOffset", HumanObjectOffset)
      .Field("BoatRankLocalOffset", BoatRankLocalOffset)
      .Field("BoatRankOffset", BoatRankOffset)
      .Field("HumanPickUpEase", HumanPickUpEase)
      .Field("StartingCharacter", StartingCharacter, kCrewRange)
      .Field("StartingAiCharacter", StartingAiCharacter, kCrewRange)
      .Field("playerSpeedSetup", playerSpeedSetup)
      .Field("aiSpeedSetup", aiSpeedSetup)
      .Field("BoatFallAnimation", BoatFallAnimation)
      .Field("currentBoatSpeed", currentBoatSpeed)
      .Field("currentBoatAirSpeed", currentBoatAirSpeed)
      .Field("AdditionalForceTime", AdditionalForceTime)
      .Field("AdditionalRockCollideForceTime", AdditionalRockCollideForceTime)
      .Field("additionalSlideSpeed", additionalSlideSpeed)
      .Field("AdditionalSpeedUpDownTime", AdditionalSpeedUpDownTime)
      .Field("playerObject", playerObject)
      .Field("allPlayers", allPlayers)
      .Field("NameStrings", NameStrings)
      .Field("usedInts", usedInts)
      .Field("icons", icons)
      .Field("playerCollideRockDropAmount", playerCollideRockDropAmount, kCrewRange)
      .Field("FullBoatAmount", FullBoatAmount, kCrewRange)
      .Field("isFallOn", isFallOn)
      .Field("allFall", allFall);
}

int GameManager::LargestPassengerCount() const {
  return std::max({FullBoatAmount, StartingCharacter, StartingAiCharacter, 0});
}

void GameManager::Validate(Validator& v) const {
  v.Require(FullBoatAmount >= 0, "FullBoatAmount", "\"FullBoatAmount\" must not be negative");
  v.Require(StartingCharacter >= 0, "StartingCharacter", "\"StartingCharacter\" must not be negative");
  v.Require(StartingAiCharacter >= 0, "StartingAiCharacter", "\"StartingAiCharacter\" must not be negative");
  v.RequireSize(BoatRankLocalOffset, static_cast<size_t>(LargestPassengerCount()), "BoatRankLocalOffset",
                "one name-label place per passenger up to the larger of FullBoatAmount and the starting counts");
}

void GameManager::Awake() {
  Registered<GameManager>::Register(this);
  Time::SetTargetFrameRate(60);
  if (!isDebugEnable) Log::SetEnabled(false);
}

void GameManager::Update() {
  if (currentGameState != GameStat::PLAYING) return;
  RankRacers();
}

namespace {
const char* RankSuffix(int i) {
  static const char* const kSuffixes[] = {"<sup>st</sup> ", "<sup>nd</sup> ", "<sup>rd</sup> "};
  return (i >= 0 && i < 3) ? kSuffixes[i] : "<sup>th</sup> ";
}

// The place number of list position `i` ("1" for 0), in `digits`.
std::string_view PlaceNumber(int i, char (&digits)[16]) {
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, i + 1);
  return error == std::errc() ? std::string_view(digits, static_cast<size_t>(end - digits)) : std::string_view();
}

// Whether `text` already is RankLabel(i), checked without building the label.
bool LabelReads(std::string_view text, int i) {
  char digits[16];
  const std::string_view number = PlaceNumber(i, digits);
  return text.size() > number.size() && text.substr(0, number.size()) == number &&
         text.substr(number.size()) == RankSuffix(i);
}

// Writes RankLabel(i) into `label`, in the storage it already has.
void WriteRankLabel(std::string& label, int i) {
  char digits[16];
  label.assign(PlaceNumber(i, digits)).append(RankSuffix(i));
}
}  // namespace

std::string GameManager::RankLabel(int i) {
  std::string label;
  WriteRankLabel(label, i);
  return label;
}

void GameManager::RankRacers() {
  // A racer destroyed mid-race no longer takes a place.
  std::erase_if(allPlayers, [](const Ref<GameObject>& p) { return !p; });
  SceneObjectUtils::SortByDistanceInto(allPlayers, glm::vec3(0.0f), rankScratch_);
  allPlayers.swap(rankScratch_);
  rankScratch_.clear();
  std::reverse(allPlayers.begin(), allPlayers.end());
  for (size_t i = 0; i < allPlayers.size(); ++i) {
    auto* pc = allPlayers[i]->GetComponent<PlayerControl>();
    if (!pc) continue;
    const int position = static_cast<int>(i);
    // Places rarely change: a label that already reads right is left alone, and one that changes
    // is rewritten in its own storage (places from 10 on are too long for a string's inline room).
    if (pc->RankText && !LabelReads(pc->RankText->text, position)) {
      std::string label = std::move(pc->RankText->text);
      WriteRankLabel(label, position);
      pc->RankText->SetText(std::move(label));
    }
    pc->Rank = position + 1;
  }
}

void GameManager::GetBoatSpeed(int currentplayerCount, PlayerControl* PC) {
  ApplySpeedTable(playerSpeedSetup, currentplayerCount, PC);
}

void GameManager::GetAiBoatSpeed(int currentplayerCount, PlayerControl* PC) {
  ApplySpeedTable(aiSpeedSetup, currentplayerCount, PC);
}

namespace {
// Pitch of the racer's boat model in [0, 360); a nose-down slide reads above 10.
float TurnBodyPitch(const PlayerControl& pc) {
  auto* platform = pc.GetComponent<PlatfromController>();
  if (!platform || !platform->PlayerTurnBody) return 0.0f;
  return platform->PlayerTurnBody->eulerAngles().x;
}
}  // namespace

void GameManager::ApplySpeedTable(const std::vector<PowerUpdateClass>& table, int count, PlayerControl* PC) {
  // Every matching row is applied in turn, so the last match in table order decides. The pitch
  // does not change between rows: it is read once, at the first match.
  bool pitchRead = false, sliding = false;
  for (const auto& row : table) {
    if (count < row.afterPlayrcount) continue;
    currentBoatSpeed = static_cast<float>(row.Speed);
    if (!pitchRead) {
      sliding = TurnBodyPitch(*PC) > 10.0f;
      pitchRead = true;
    }
    PC->CW->movementSpeed = sliding ? currentBoatSpeed + additionalSlideSpeed : currentBoatSpeed;
  }
}

int GameManager::GiveMeUniqueNameIndex() {
  const int poolSize = static_cast<int>(NameStrings.size());
  std::vector<bool> taken(NameStrings.size(), false);
  int distinctTaken = 0;
  for (int i : usedInts)
    if (i >= 0 && i < poolSize && !taken[static_cast<size_t>(i)]) {
      taken[static_cast<size_t>(i)] = true;
      ++distinctTaken;
    }
  int index = Random::Range(0, poolSize);
  if (distinctTaken >= poolSize) {
    // Every name is taken: hand one out again rather than draw forever.
    Log::Error("GiveMeUniqueNameIndex: all " + std::to_string(poolSize) +
               " names of NameStrings are used; a name repeats");
    usedInts.push_back(index);
    return index;
  }
  while (taken[static_cast<size_t>(index)]) index = Random::Range(0, poolSize);
  usedInts.push_back(index);
  return index;
}

Sequence GameManager::SetUp() {
  co_await EndOfFrame();
  if (!playerObject) co_return;
  auto* pc = playerObject->gameObject()->GetComponent<PlayerControl>();
  if (!pc) co_return;
  std::shared_ptr<const Sprite> icon;
  if (!icons.empty()) icon = icons[static_cast<size_t>(Random::Range(0, static_cast<int>(icons.size())))];
  pc->SetUpPlayerData("You", icon);
}

}  // namespace game
