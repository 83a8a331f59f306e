#pragma once
// The race manager: game state, the racers and their ranking, and the tuning all racers share
// (speed tables, fall-shake table, passenger settings, rival names and icons).
#include <memory>
#include <string>
#include <vector>

#include "game/Common.h"
#include "platform/render/Sprite.h"
#include "platform/tween/Ease.h"
#include "race/GameStat.h"

namespace game {

class PlayerControl;

// One row of a speed table: from `afterPlayrcount` passengers on, the walker runs at `Speed`.
struct PowerUpdateClass {
  std::string About;
  int afterPlayrcount = 0;
  int Speed = 0;
  void Reflect(Reflector& r);
};

// One row of the fall-shake table: applies to falls higher than `Height`.
struct HeightFallAnimationClass {
  std::string About;
  float Height = 0.0f;
  float Duration = 2.0f;
  int Vibration = 5;
  float Randomness = 1.0f;
  glm::vec3 Strength{0.0f, 2.0f, 0.0f};
  void Reflect(Reflector& r);
};

// Two racers that fell together (kept for the scene's own use).
struct RacerPair {
  Ref<Transform> first;
  Ref<Transform> second;
  void Reflect(Reflector& r);
};

class GameManager : public Behaviour {
  ENGINE_COMPONENT(GameManager)
 public:
  static GameManager* Instance() { return Registered<GameManager>::Get(); }

  GameStat currentGameState = GameStat::START;
  bool isDebugEnable = false;
  float MobileLEanMuliplier = 10.0f;
  std::vector<std::shared_ptr<const Sprite>> gateSprite;
  TemplateRef HumanObjectTemplate;
  glm::vec3 HumanObjectOffset{0.0f};
  std::vector<glm::vec3> BoatRankLocalOffset;
  glm::vec3 BoatRankOffset{0.0f};
  Ease HumanPickUpEase = Ease::Unset;
  int StartingCharacter = 2;
  int StartingAiCharacter = 2;
  std::vector<PowerUpdateClass> playerSpeedSetup;
  std::vector<PowerUpdateClass> aiSpeedSetup;
  std::vector<HeightFallAnimationClass> BoatFallAnimation;
  float currentBoatSpeed = 1.0f;
  float currentBoatAirSpeed = 1.0f;
  float AdditionalForceTime = 0.25f;
  float AdditionalRockCollideForceTime = 0.25f;
  float additionalSlideSpeed = 2.0f;
  float AdditionalSpeedUpDownTime = 2.0f;
  Ref<Transform> playerObject;
  std::vector<Ref<GameObject>> allPlayers;
  std::vector<std::string> NameStrings;
  std::vector<int> usedInts;
  std::vector<std::shared_ptr<const Sprite>> icons;
  int playerCollideRockDropAmount = 1;
  int FullBoatAmount = 10;
  bool isFallOn = false;
  std::vector<RacerPair> allFall;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void Update() override;

  // Speed of `PC`'s walker from the player's / the rivals' table for `currentplayerCount`.
  void GetBoatSpeed(int currentplayerCount, PlayerControl* PC);
  void GetAiBoatSpeed(int currentplayerCount, PlayerControl* PC);
  // An index into NameStrings not handed out before in this scene (repeats once all are used).
  int GiveMeUniqueNameIndex();
  // Names the player's racer; started by the rival spawner when it is done.
  Sequence SetUp();

  // "1<sup>st</sup> " ... the rank label for list position `i` (0-based).
  static std::string RankLabel(int i);
  // Largest passenger count the boats' tables must cover.
  int LargestPassengerCount() const;

 private:
  void RankRacers();
  void ApplySpeedTable(const std::vector<PowerUpdateClass>& table, int count, PlayerControl* PC);

  std::vector<Ref<GameObject>> rankScratch_;  // the ranking's sorted list, storage kept
};

}  // namespace game
