#pragma once
// The gate runner's course furniture: arithmetic gates (a frame with panels side by side, only
// the first panel touched counts), trigger rings with a label, and the pickup marker.
#include <string>

#include "game/Common.h"
#include "platform/physics/Collider.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"

namespace game {

// The operation codes of PlayerController::UpdateItemCount.
enum class ItemOperatoin : int { ADD = 0, SUB = 1, MUL = 2, DIV = 3 };
// Only picks the frame's sprite.
enum class GateType : int { CHARACTER = 0, HEIGHT = 1 };
enum class TypeOFAdder : int { add = 0, minus = 1, mutiplier = 2 };

// A gate frame; once one of its panels has been used, the others do nothing.
class Mainblock : public Behaviour {
  ENGINE_COMPONENT(Mainblock)
 public:
  GateType gateType = GateType::CHARACTER;
  bool isCompleted = false;
  Ref<SpriteRenderer> gateSprite;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Start() override;
};

// One panel of a gate: applies its operation to the runner that passes through it.
class ItemPartData : public Behaviour {
  ENGINE_COMPONENT(ItemPartData)
 public:
  Ref<game::Mainblock> Mainblock;  // qualified: the field shares the type's name
  ItemOperatoin opertaion = ItemOperatoin::ADD;
  int Amount = 0;
  Ref<TextMesh> Amounttxt;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Start() override;
  void OnTriggerEnter(Collider& other) override;

  // "+3", "X2", "/0"...; empty for an unknown operation.
  static std::string Label(ItemOperatoin op, int amount);
};

// A trigger ring with a label; rings show its mesh, a pawn silences it.
class Adder : public Behaviour {
  ENGINE_COMPONENT(Adder)
 public:
  TypeOFAdder typeOfadder = TypeOFAdder::add;
  int value = 0;
  Ref<Transform> meshrender;
  Ref<TextMesh> text;

  void Reflect(Reflector& r) override;
  void OnTriggerEnter(Collider& other) override;
  void CheckNow();

  // "+5", "-2", "x3"; empty for an unknown kind.
  static std::string Label(TypeOFAdder kind, int value);
};

// Marks a pickup object; the runner finds pickups by tag.
class PickUpItem : public Behaviour {
  ENGINE_COMPONENT(PickUpItem)
};

}  // namespace game
