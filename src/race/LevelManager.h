#pragma once
// Keeps the player's level index in the preference store and loads that level's template.
#include <memory>
#include <string>
#include <vector>

#include "game/Common.h"
#include "platform/render/Material.h"

namespace game {

class LevelManager : public Behaviour {
  ENGINE_COMPONENT(LevelManager)
 public:
  static LevelManager* Instance() { return Registered<LevelManager>::Get(); }
  static constexpr const char* kLevelKey = "CurrentLevelIndex";
  static constexpr const char* kLevelPathPrefix = "AllLevels/Level";

  int Maxlevels = 0;
  Ref<Transform> levelParent;
  bool isLevelTest = false;
  int LevelTestNumber = 1;
  std::vector<std::shared_ptr<const Material>> aiPlayerColors;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;

  // The 1-based number of the level to play.
  int CurrentLevelIndex() const;
  void SetCurrentLevelIndex(int value);
  // Clears the level parent and loads the template for CurrentLevelIndex (the argument is logged).
  void LoadLevel(int levelIndex);
  void Update() override;
  // The template number the last load used (after the wrap rule); 0 before any load.
  int loadedTemplateNumber() const { return loadedTemplate_; }

 private:
  int TemplateNumberFor(int index) const;
  int loadedTemplate_ = 0;
  int levelsChecked_ = 0;  // levels 1 to this one have been read and checked
};

}  // namespace game
