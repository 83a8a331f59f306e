#pragma once
// The gate runner: runs forward on its own, slides sideways with the drag, carries an item count
// shown over its head as a number and as figures, and loses figures when it lands from high up.
#include <vector>

#include "game/Common.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/TextMesh.h"

namespace game {

class PlayerController : public Behaviour {
  ENGINE_COMPONENT(PlayerController)
 public:
  static PlayerController* Instance() { return Registered<PlayerController>::Get(); }

  // Operation codes of UpdateItemCount (the values of ItemOperatoin).
  static constexpr int kAdd = 0, kSub = 1, kMul = 2, kDiv = 3;
  // The runner never leaves the course sideways.
  static constexpr float kLateralLimit = 12.0f;
  // Drag shorter than this is finger jitter, not steering.
  static constexpr float kMinDrag = 0.2f;
  static constexpr float kGroundProbeRadius = 2.0f;
  // Falls from this high up or lower keep every figure aboard.
  static constexpr float kDropHeight = 50.0f;
  // The course ends against a wall, and nothing else stops the runner for long: once it has not
  // moved forward more than kRestDistance for kRestSeconds of the race, it has run the course out.
  static constexpr float kRestDistance = 0.05f;
  static constexpr float kRestSeconds = 1.0f;

  bool isPlayer = true;
  bool isGrounded = false;
  bool isLastGround = false;
  LayerMask groundLayer;
  Ref<Rigidbody> rb;
  glm::vec3 VelocityVector{0.0f};
  float speed = 20.0f;
  glm::vec3 movementVectorInput{0.0f};
  float MovementLerpSpeed = 0.0f;
  float EditorMovementLerpSpeed = 0.0f;
  glm::vec3 targetvector{0.0f};
  float currentSensitivity = 1.0f;
  bool isFallen = false;
  float isFallenCounter = 0.0f;
  float isFallenTime = 0.3f;
  int data_itemcount = 0;
  int data_heightcount = 0;
  bool CanMove = true;
  Ref<TextMesh> playerItemsTxt;
  std::vector<Ref<GameObject>> OreList;
  glm::vec3 CollidePos{0.0f};
  glm::vec3 DifferancePos{0.0f};
  int drop = 0;
  Ref<Transform> HuamnParent;
  std::vector<Ref<Transform>> HumanTransforms;
  std::vector<Ref<Transform>> CreatedHumans;
  float SpeedFactor = 0.0f;
  float SpeedReducer = 0.001f;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCollisionEnter(const Collision& collision) override;

  // Creates `amount` figures at the slot of the current count, then applies the operation.
  void UpdateItemCount(int func, int amount);
  void UpdatePlayerItemUpdateTxt();
  // One oar rows for every two figures, counting an odd one.
  void EnableOreAnimation();
  // Fills empty slots up to the count and removes figures beyond it.
  void CreateHumanCount();
  void PlayerMoveInput(glm::vec2 magnitude);
  // Sets the factor at once and eases it back to 1 over `duration`.
  void UpdateSpeedFactor(float reduce, float duration);
  bool IsGrounded() const;
  int GetHeightIndex(int currentplayerHeight) const;

  // The count after one operation: 32-bit, saturating, never below 0; unknown codes keep it.
  static int ApplyOperation(int count, int func, int amount);
  // Figures a landing from height h throws off (halves round to the even neighbour).
  static int DropFor(float h, int figures);

  // Whether the run is over: the runner came to rest at the course's end. Said once, with the
  // end's sound, and never taken back.
  bool hasRunEnded() const { return runEnded_; }
  // The game time the runner last moved forward (its start, before it has moved).
  float lastMovedAt() const { return movedAt_; }

 private:
  static bool IsPlaying();
  Transform* SlotFor(int count) const;
  void AddFigure(const Transform& slot);
  void WhileAirborne();
  void WhileGrounded();
  void Land();
  void ThrowOffFigures(int count);
  void ShakeTurnBody(float h);
  void FollowDrag();
  void WatchForTheEnd();

  bool watching_ = false;
  float movedFromZ_ = 0.0f;
  float movedAt_ = 0.0f;
  bool runEnded_ = false;
};

}  // namespace game
