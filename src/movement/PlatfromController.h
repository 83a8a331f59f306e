#pragma once
// Keeps a racer's boat model (the turn body) banked with the player's drag and pitched with the
// course piece under it, and refreshes the racer's speed whenever that piece is found.
#include <string>
#include <vector>

#include "game/Common.h"

namespace game {

class PlayerControl;

// One item of a clothes category: its id and the object shown or hidden.
struct ItemBone {
  std::string ItemID;
  Ref<GameObject> ItemObject;
  void Reflect(Reflector& r) { r.Field("ItemID", ItemID).Field("ItemObject", ItemObject); }
};

// A clothes category; `About` and `CategoryID` are notes for the scene author.
struct ItemData {
  std::string About;
  std::string CategoryID;
  std::vector<ItemBone> Item;
  void Reflect(Reflector& r) { r.Field("About", About).Field("CategoryID", CategoryID).Field("Item", Item); }
};

class PlatfromController : public Behaviour {
  ENGINE_COMPONENT(PlatfromController)

 public:
  static PlatfromController* Instance() { return Registered<PlatfromController>::Get(); }

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void Update() override;
  void OnMouseDown() override;

  // Pitch from the course piece under the racer; refreshes the racer's speed on a hit.
  void GetAlignment();
  // Shows the items of one category whose id matches the name, hides the rest.
  void UpdateCharacterClothes(const std::string& characterItemid, const std::string& characterItemname);

  Ref<PlayerControl> PC;
  float dragSestivity = 5.0f;
  Ref<Transform> PlayerWalkBody;
  Ref<Transform> PlayerTurnBody;
  Ref<Transform> Player;
  float RotateSensitivity = 1.0f;
  float RotateSensitivityFreeForm = 1.0f;
  float zDistance = 1.0f;
  LayerMask mask;
  std::vector<ItemData> Items;
  float XRotation = 0.0f;

 private:
  void DragTurn();
  void LevelOut();
};

}  // namespace game
