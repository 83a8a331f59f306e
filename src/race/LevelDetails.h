#pragma once
// The race set-up of the loaded level: rivals, their start positions, template and tuning pool.
#include <memory>
#include <vector>

#include "boats/AiCapability.h"
#include "game/Common.h"

namespace game {

class LevelDetails : public Behaviour {
  ENGINE_COMPONENT(LevelDetails)
 public:
  static LevelDetails* Instance() { return Registered<LevelDetails>::Get(); }

  int aiNumber = 0;
  TemplateRef aiPlayerTemplate;
  Ref<GameObject> LevelParent;
  float OffSet = 0.0f;
  Ref<GameObject> Ground;
  Ref<Transform> PlayerStartPos;
  std::vector<Ref<Transform>> AiStartPos;
  std::vector<std::shared_ptr<const AiCapability>> AiProbablities;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;

  // Spawns the rivals one by one, then starts the race manager's SetUp.
  Sequence SetUp();
  // Appends a copy of the ground piece, OffSet further along the level parent's forward axis.
  void LoadGround();

  // How many rivals SetUp spawns for these values (the lowering rule).
  static int RivalCount(int aiNumber, size_t startPositions);

 private:
  void SpawnRival(int i);
  void ReserveRaceObjects() const;
};

}  // namespace game
