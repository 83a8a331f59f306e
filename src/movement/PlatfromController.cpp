#include "movement/PlatfromController.h"

#include "boats/PlayerControl.h"
#include "movement/MovementMath.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace game {

namespace {

// Yaw, in [0, 360), of a look rotation along the horizontal part of `dir`. A look point right
// above or below the walk body gives no heading rather than an undefined rotation.
float HeadingYaw(const glm::vec3& dir) {
  const glm::vec3 flat(dir.x, 0.0f, dir.z);
  if (glm::dot(flat, flat) < 1e-12f) return 0.0f;
  return EulerFromQuat(LookRotation(flat, glm::vec3(0, 1, 0))).y;
}

}  // namespace

void PlatfromController::Reflect(Reflector& r) {
  r.Field("PC", PC)
      .Field("dragSestivity", dragSestivity)
      .Field("PlayerWalkBody", PlayerWalkBody)
      .Field("PlayerTurnBody", PlayerTurnBody)
      .Field("Player", Player)
      .Field("RotateSensitivity", RotateSensitivity)
      .Field("RotateSensitivityFreeForm", RotateSensitivityFreeForm)
      .Field("zDistance", zDistance)
      .Field("mask", mask)
      .Field("Items", Items)
      .Field("XRotation", XRotation);
}

void PlatfromController::Validate(Validator& v) const {
  // Runner scenes keep a disabled controller only for its turn body (the landing shake); only a
  // controller that runs steers a racer.
  if (enabled()) v.Require(static_cast<bool>(PC), "PC", "the boat-model controller needs its racer (\"PC\") set");
  v.Require(static_cast<bool>(PlayerWalkBody), "PlayerWalkBody", "\"PlayerWalkBody\" must be set");
  v.Require(static_cast<bool>(PlayerTurnBody), "PlayerTurnBody", "\"PlayerTurnBody\" must be set");
}

void PlatfromController::Awake() { Registered<PlatfromController>::Register(this); }

void PlatfromController::OnMouseDown() { Log::Error("Mouse Down"); }

void PlatfromController::Update() {
  if (CurrentGameStat() == GameStat::PLAYING) {
    if (PC->isPlayer && CurrentInput().GetMouseButton(0) && PC->isGrounded)
      DragTurn();
    else
      LevelOut();
  }
  GetAlignment();
}

void PlatfromController::DragTurn() {
  const float dx = CurrentInput().GetAxisRaw("Mouse X");
  const glm::vec3 walk = PlayerWalkBody->localPosition();
  const glm::vec3 look =
      transform()->TransformPoint(glm::vec3(dx * dragSestivity + walk.x, walk.y, walk.z + zDistance));
  const float yaw = HeadingYaw(look - PlayerWalkBody->position());
  // Keep the course pitch and roll by the heading, so a drag to one side banks the boat.
  const glm::quat target = QuatFromEuler(glm::vec3(XRotation, 0.0f, -yaw));
  PlayerTurnBody->SetRotation(QuatLerp(PlayerTurnBody->rotation(), target, RotateSensitivity * Time::deltaTime()));
}

void PlatfromController::LevelOut() {
  const glm::quat target = QuatFromEuler(glm::vec3(XRotation, 0.0f, 0.0f));
  PlayerTurnBody->SetRotation(
      QuatLerp(PlayerTurnBody->rotation(), target, RotateSensitivityFreeForm * Time::deltaTime()));
}

void PlatfromController::GetAlignment() {
  const glm::vec3 origin = transform()->position() + glm::vec3(0.0f, 2.0f, 0.0f);
  RaycastHit hit;
  if (!Physics::Raycast(origin, -transform()->up(), 10.0f, mask, hit)) return;
  // The course piece's own pitch, not the surface normal.
  XRotation = hit.transform->eulerAngles().x;
  // An emptied boat on its way down has had its speed taken to 0; the table would give it back.
  if (PC->data_itemcount <= 0 && PC->IsSinking()) return;
  PC->RefreshSpeedpeed();
}

void PlatfromController::UpdateCharacterClothes(const std::string& characterItemid,
                                                const std::string& characterItemname) {
  static constexpr const char* kCategories[] = {"H", "S", "P", "F"};
  size_t index = 0;
  while (index < 4 && characterItemid != kCategories[index]) ++index;
  if (index == 4) return;
  if (index >= Items.size()) {
    Log::Error("UpdateCharacterClothes: no clothes category " + characterItemid + " in Items (" +
               std::to_string(Items.size()) + " entries)");
    return;
  }
  for (const ItemBone& bone : Items[index].Item)
    if (bone.ItemObject) bone.ItemObject->SetActive(bone.ItemID == characterItemname);
}

}  // namespace game
