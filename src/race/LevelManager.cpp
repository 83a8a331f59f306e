#include "race/LevelManager.h"

#include "analytics/EventManagerSDK.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"

namespace game {

void LevelManager::Reflect(Reflector& r) {
  r.Field("Maxlevels", Maxlevels, Range{1, 10000})
      .Field("levelParent", levelParent)
      .Field("isLevelTest", isLevelTest)
      .Field("LevelTestNumber", LevelTestNumber, Range{1, 10000})
      .Field("aiPlayerColors", aiPlayerColors);
}

void LevelManager::Awake() { Registered<LevelManager>::Register(this); }

void LevelManager::Start() { LoadLevel(CurrentLevelIndex()); }

// Every level a player can reach is read and checked once, one a frame from the first frame on:
// a broken later level stops the game on the start screen, long before the count-down of the
// first race ends, rather than when the player gets there, and the start costs no more than one
// level's load. The checked templates stay cached, so later loads and restarts cost nothing more.
void LevelManager::Update() {
  if (isLevelTest) return;                      // only the test level is played, and its load checks it
  const int last = std::max(1, Maxlevels - 1);  // TemplateNumberFor never goes past it
  // Once a file was refused the run is ending: the same fault is not reported twice.
  if (levelsChecked_ >= last || !Engine::Get().dataFault().empty()) return;
  ++levelsChecked_;
  Engine::Get().resources().RequireTemplate(kLevelPathPrefix + std::to_string(levelsChecked_));
}

int LevelManager::CurrentLevelIndex() const {
  if (isLevelTest) return LevelTestNumber;
  // A damaged or hand-edited store can hold 0 or less; no template has such a number.
  return std::max(1, Prefs::GetInt(kLevelKey, 1));
}

void LevelManager::SetCurrentLevelIndex(int value) { Prefs::SetInt(kLevelKey, value); }

int LevelManager::TemplateNumberFor(int index) const {
  // Past the numbered levels a template is drawn anew at every load; Range(1, 1) gives 1 when
  // there are too few levels to draw from.
  if (index >= Maxlevels) return Random::Range(1, Maxlevels);
  return index;
}

void LevelManager::LoadLevel(int levelIndex) {
  Log::Info("Level :  " + std::to_string(levelIndex));
  if (!isLevelTest && Prefs::GetInt(kLevelKey, 1) < 1)
    Log::Error("Stored CurrentLevelIndex " + std::to_string(Prefs::GetInt(kLevelKey, 1)) +
               " is below 1; playing level 1");
  const int current = CurrentLevelIndex();
  if (levelParent) {
    const std::vector<Transform*> children = levelParent->children();
    for (Transform* child : children) Destroy(child->gameObject());
  }
  const int n = TemplateNumberFor(current);
  const std::string path = kLevelPathPrefix + std::to_string(n);
  // A missing or broken level file is a broken install: the loader's message (file and field)
  // ends the run (exit 2) rather than leaving a course with nothing to race on.
  Instantiate(*Engine::Get().resources().RequireTemplate(path), levelParent.get());
  loadedTemplate_ = n;
  if (auto* sdk = EventManagerSDK::Instance()) sdk->SSGameStarEventCall(std::to_string(current));
}

}  // namespace game
