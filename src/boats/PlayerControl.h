#pragma once
// The racer: one on the player's boat and one on every rival. Passengers and boat size, speed
// from the shared tables, falls and landings, drops and sinking, the rivals' pace and steering,
// the finish line and rock hits. The walker controller (CW) does the moving.
#include <memory>
#include <string>
#include <vector>

#include "boats/AiCapability.h"
#include "game/Common.h"
#include "platform/anim/Animator.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"

namespace engine {
class Rigidbody;
class TriggerSensor;
}  // namespace engine

namespace game {

class CharacterWalkerController;
class GameManager;

// A timed entry of the rivals' movement cycle.
struct AiManualMovement {
  glm::vec3 targetVector{0.0f};
  float timeDelay = 0.0f;
  void Reflect(Reflector& r);
};

// Local positions of the three effect anchors for one boat size (row k: sizes 10k to 10k+9).
struct BoatEffectPositionUpdate {
  glm::vec3 BackEffect{0.0f};
  glm::vec3 LeftEffect{0.0f};
  glm::vec3 RightEffect{0.0f};
  void Reflect(Reflector& r);
};

class PlayerControl : public Behaviour {
  ENGINE_COMPONENT(PlayerControl)
 public:
  Ref<CharacterWalkerController> CW;
  std::shared_ptr<const AiCapability> aiProprties;
  bool isPlayer = true;
  float ForwardSpeed = 1.0f;
  Ref<Transform> HuamnParent;
  std::vector<Ref<Transform>> HumanTransforms;
  std::vector<Ref<Transform>> CreatedHumans;
  int data_itemcount = 0;
  int data_heightcount = 0;
  std::vector<Ref<GameObject>> OreList;
  bool isGrounded = false;
  bool isLastGround = false;
  bool isGroundedMidLand = false;
  bool isLastGroundMidLand = false;
  Ref<Animator> BoatAnimator;
  bool isFallen = false;
  float isFallenCounter = 0.0f;
  float isFallenTime = 0.3f;
  float XClamp = 5.0f;
  float MoveSpeed = 0.0f;
  std::vector<Ref<GameObject>> BubbleEffectArray;
  Ref<Rigidbody> RB;
  glm::vec3 CollidePos{0.0f};
  glm::vec3 DifferancePos{0.0f};
  int drop = 0;
  Ref<GameObject> WaterSplashPoint;
  Ref<SkinnedMeshRenderer> SMR;
  Ref<TriggerSensor> sensor;
  Ref<Transform> BoatParentMove;
  glm::vec3 BoatOffset{0.0f};
  std::vector<AiManualMovement> AiMovementControling;
  std::vector<BoatEffectPositionUpdate> BoatEffectPosition;
  Ref<Transform> BackEffectTrans;
  Ref<Transform> LeftEffectTrans;
  Ref<Transform> RightEffectTrans;
  Ref<TextMesh> RankText;
  int Rank = 0;
  Ref<TextMesh> NameText;
  Ref<SpriteRenderer> PlayerIcon;
  Ref<GameObject> RankParent;
  float DistanceFromLastGround = 0.0f;
  std::vector<Ref<Transform>> RockTrans;
  bool isPlayerBehind = false;
  Ref<GameObject> LastDetected;
  Ref<GameObject> currentTarget;
  bool isFalling = false;
  int currentAiControlIndex = 0;
  bool isSppedModOn = false;

  void Reflect(Reflector& r) override;
  void Validate(Validator& v) const override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCollisionEnter(const Collision& other) override;

  // Set-up and race start.
  void SetUp(int index);
  void SetUpPlayerData(const std::string& name, std::shared_ptr<const Sprite> img);
  void playerSetup();

  // Passengers, size and speed.
  void GOnTriggerEnter(Collider& other);
  void UpdateItemCount(int func, int amount);
  void UpdateBoatSize();
  void UpdateEffectPositions(float final);
  void EnableOreAnimation();
  void RefreshSpeedpeed();
  int GetHeightIndex(int currentplayerHeight) const;
  Sequence StartMovement();

  // Ground, falls, drops and sinking.
  bool IsGrounded() const;
  bool IsGroundedMidLand() const;
  void BubbleEffect(bool active);
  void DropPlayer(int count, int eventIndex);
  Sequence SinkTheBoat();
  // True from the moment an emptied boat starts going down.
  bool IsSinking() const { return sinking_; }

  // Rivals.
  Sequence SpeedUpDownTheBoat(int UpDown);

  // Finish line and bumps.
  Sequence FinishLineComplete();
  void CollideWithOtherPlayer();

  // Passengers thrown off at a landing from fall height h (halves go to the even neighbour).
  static int DropForHeight(float h);
  // Passengers a landing from fall height h throws overboard from a boat with room for them all.
  static int LandingDrop(float h);

 private:
  LayerMask groundLayer;
  LayerMask groundLayerMidLand;
  bool sinking_ = false;
  float oarStrokeClock_ = 0.0f;  // time since the player's last heard oar stroke

  void ReserveForRace(const GameManager& gm);
  void BoardOne(int seatIndex);
  void Land();
  void ShakeTurnBody(int height);
  void ThrowOverboard(float sideways);
  void RivalStep();
  void RowToTheBeat();
  void ChooseTarget();
  void SteerToTarget();
  void FinishLineRule();
  void RockHit(Transform* rock);
  bool OnLayerNamed(const char* layerName) const;
  // IsGrounded and IsGroundedMidLand together, as they would each answer.
  void ProbeGround(bool& ground, bool& midLand) const;
};

}  // namespace game
