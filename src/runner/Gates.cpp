/*
 * Reacts to the runner, rings and pawns entering the course's triggers. A panel checks the
 * isCompleted flag it shares with its frame's other panels, closes the frame, plays a sound and
 * hands its operation to PlayerController::UpdateItemCount, which does the arithmetic. The frame
 * takes its sprite from the race manager at Start. Adder stands apart: it shows or silences a ring
 * and leaves the count alone.
 */
#include "runner/Gates.h"

#include "effects/SoundManager.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"
#include "runner/PlayerController.h"

namespace game {

namespace {

// Not in the game's tag table: scenes with rings define them.
constexpr const char* kRingTag = "Ring";
constexpr const char* kPawnTag = "Pawn";

// Adding and multiplying sound bright, taking away and dividing sound low: the ear knows the
// gate's sign before the count changes.
const char* GateSound(ItemOperatoin op) {
  switch (op) {
    case ItemOperatoin::ADD:
      return "gate_add";
    case ItemOperatoin::SUB:
      return "gate_subtract";
    case ItemOperatoin::MUL:
      return "gate_multiply";
    case ItemOperatoin::DIV:
      return "gate_divide";
  }
  // Reached by a code outside the enum, which the one caller has already ruled out with
  // IsGateOperation.
  return "gate_add";
}

// Data can hold any integer, so the code is checked as a number. This relies on the operations
// running without gaps from ADD to DIV; one added outside that span would be refused.
bool IsGateOperation(ItemOperatoin op) {
  const int code = static_cast<int>(op);
  return code >= static_cast<int>(ItemOperatoin::ADD) && code <= static_cast<int>(ItemOperatoin::DIV);
}

}  // namespace

// ---- Mainblock -------------------------------------------------------------------------------

void Mainblock::Reflect(Reflector& r) {
  r.Field("gateType", gateType).Field("isCompleted", isCompleted).Required("gateSprite", gateSprite);
}

void Mainblock::Validate(Validator& v) const {
  const auto index = static_cast<size_t>(gateType);
  // A negative type fails the next check as well, because the cast to size_t turns -1 into a huge
  // index.
  v.Require(static_cast<int>(gateType) >= 0, "gateType", "the gate type must be 0 or more");
  if (const auto* gm = v.Find<GameManager>())
    v.Require(index < gm->gateSprite.size(), "gateType",
              "the race manager's gateSprite has no entry " + std::to_string(index) + " for this gate");
}

void Mainblock::Start() {
  const GameManager* gm = GameManager::Instance();
  const auto index = static_cast<size_t>(gateType);
  // When the manager, renderer or table entry is missing, the sprite set in the scene stays.
  if (!gm || !gateSprite || index >= gm->gateSprite.size()) return;
  gateSprite->sprite = gm->gateSprite[index];
}

// ---- ItemPartData ----------------------------------------------------------------------------

void ItemPartData::Reflect(Reflector& r) {
  r.Required("Mainblock", Mainblock)
      .Field("opertaion", opertaion)
      .Field("Amount", Amount)
      .Field("Amounttxt", Amounttxt);
}

void ItemPartData::Validate(Validator& v) const {
  v.Require(static_cast<bool>(Mainblock), "Mainblock", "a gate panel must name the frame it belongs to");
}

std::string ItemPartData::Label(ItemOperatoin op, int amount) {
  const char* sign = nullptr;
  switch (op) {
    case ItemOperatoin::ADD:
      sign = "+";
      break;
    case ItemOperatoin::SUB:
      sign = "-";
      break;
    case ItemOperatoin::MUL:
      sign = "X";
      break;
    case ItemOperatoin::DIV:
      sign = "/";
      break;
  }
  return sign ? sign + std::to_string(amount) : std::string();
}

void ItemPartData::Start() {
  // An unknown operation keeps whatever the scene wrote on the panel.
  if (Amounttxt && IsGateOperation(opertaion)) Amounttxt->SetText(Label(opertaion, Amount));
}

void ItemPartData::OnTriggerEnter(Collider& other) {
  GameObject* runner = other.gameObject();
  // The tag is tested before the frame is touched, so a passing object that is not the player
  // cannot use up the gate.
  if (!runner->CompareTag(TagHandler::PlayerTag)) return;
  Log::Info("Triggered");
  if (!Mainblock || Mainblock->isCompleted) return;
  // The gate closes before anything else can fail, so its other panels stay silent.
  Mainblock->isCompleted = true;
  auto* controller = runner->GetComponent<PlayerController>();
  if (!controller || !IsGateOperation(opertaion)) return;
  SoundManager::Play(GateSound(opertaion));
  // The enum's number is passed on as the function code: MUL with an Amount of 3 turns a count of
  // 4 into 12.
  controller->UpdateItemCount(static_cast<int>(opertaion), Amount);
}

// ---- Adder -----------------------------------------------------------------------------------

void Adder::Reflect(Reflector& r) {
  r.Field("typeOfadder", typeOfadder).Field("value", value).Field("meshrender", meshrender).Field("text", text);
}

std::string Adder::Label(TypeOFAdder kind, int value) {
  const char* sign = nullptr;
  switch (kind) {
    case TypeOFAdder::add:
      sign = "+";
      break;
    case TypeOFAdder::minus:
      sign = "-";
      break;
    case TypeOFAdder::mutiplier:
      sign = "x";
      break;
  }
  return sign ? sign + std::to_string(value) : std::string();
}

void Adder::CheckNow() {
  const std::string label = Label(typeOfadder, value);
  // An empty label means an unknown kind, and the text already on the ring is kept.
  if (text && !label.empty()) text->SetText(label);
}

void Adder::OnTriggerEnter(Collider& other) {
  GameObject* visitor = other.gameObject();
  if (visitor->CompareTag(kRingTag)) {
    if (meshrender) meshrender->gameObject()->SetActive(true);
  } else if (visitor->CompareTag(kPawnTag)) {
    // Switching off the box stops later visitors from triggering it; a collider of another shape
    // is left as it was.
    if (auto* box = gameObject()->GetComponent<BoxCollider>()) box->SetEnabled(false);
  }
}

}  // namespace game
