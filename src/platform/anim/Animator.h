#pragma once
// An animation state machine on a scene object: it plays the states of its controller asset,
// follows the transitions whose conditions hold, and writes the clips' properties once a frame
// (after the tweens). Disabled, or on an inactive object, it holds still and keeps its state.
// A pose of bones that only drawing or a script may look at (no physics below them) is owed
// rather than written: the bones write it when first read or written (Transform::PoseOwner).
//
// In data: {"type": "Animator", "controller": "anim/Walker"} (or an inline controller object).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Component.h"

namespace engine {

class CanvasGroup;

class Animator : public Behaviour, private Transform::PoseOwner {
  ENGINE_COMPONENT(Animator)
 public:
  std::shared_ptr<const AnimatorController> controller;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Back to the controller's default state and parameters, as Awake leaves it.
  void OnReuse() override { ResetMachine(); }
  void OnDestroy() override;
  ~Animator() override;

  // Parameters. Unknown names (and a bool/trigger mix-up) write one diagnostic and do nothing.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);

  // Jumps to a state at once, from `normalizedTime` (0 = start, 1 = end; negative means the
  // start). Only layer 0 exists; -1 also names it.
  void Play(std::string_view state, int layer = 0, float normalizedTime = 0.0f);
  // Blends into a state over `normalizedDuration` × the target state's length. Fading into the
  // state that is already playing (and not fading) changes nothing.
  void CrossFade(std::string_view state, float normalizedDuration, int layer = 0, float normalizedTime = 0.0f);
  // Halts the machine where it is: no time passes, no transition fires and nothing is written
  // until the next Play or CrossFade. Parameters can still be set.
  void StopPlayback();

  // Read-outs (debug views and tests).
  const std::string& currentStateName() const;
  bool IsInState(std::string_view name) const { return currentStateName() == name; }
  bool HasState(std::string_view name) const;
  float normalizedTime() const;  // of the current state, counting loops (1.5 = halfway through the 2nd)
  bool IsInTransition() const { return fading_; }
  const std::string& previousStateName() const;  // the state being faded out, "" when not fading
  bool stopped() const { return stopped_; }

  // One step of `dt` seconds: time passes, transitions fire, properties are written. The scene's
  // animation module calls it every frame for active, enabled animators, in creation order.
  void Advance(float dt);

 protected:
  struct Playing {
    int state = -1;
    float time = 0.0f;  // seconds of clip time (speed applied)
  };
  const AnimatorController* machine() const { return controller.get(); }
  const AnimatorState* StateAt(int index) const;
  const Playing& current() const { return current_; }
  const Playing& previous() const { return previous_; }
  // Blend weight of the current state while fading in, 0..1 (1 when not fading).
  float fadeWeight() const;
  bool EnsureMachine();

  // Hooks for subclasses (the camera director).
  virtual void OnTransitionStarted() {}
  virtual void OnMachineReset() {}
  virtual void WriteExtra(float /*dt*/) {}

 private:
  struct Binding {
    const ClipCurve* curve = nullptr;
    Ref<Transform> target;
    Ref<CanvasGroup> group;  // for alpha
    int rotation = -1;       // rotation curves: the target's slot in rotations_
  };
  struct Sample {
    Transform* target;
    ClipProperty property;
    float value;
    int rotation;
  };
  // The Euler axes of one rotated target, gathered so its rotation is set once, not per axis.
  // Kept from frame to frame: while the target still holds the rotation written last, the axes
  // the clip leaves alone need not be read back out of it, and an unchanged pose is not
  // written again.
  struct RotationWrite {
    Transform* target;
    unsigned animatedAxes;  // bit per axis the pose sets; the others keep the transform's value
    glm::vec3 euler{0.0f};  // this frame's angles (the kept axes as read back)
    glm::vec3 lastEuler{0.0f};
    glm::quat written{1, 0, 0, 0};  // the rotation last written, as the transform stores it
    bool hasWritten = false;
    bool gathered = false;  // euler holds this frame's kept axes
  };

  void ResetMachine();
  void Enter(int state, float normalizedTime, float fadeDuration);
  void FireTransitions();
  bool ConditionsHold(const AnimatorTransition& t) const;
  float NormalizedOf(const Playing& p) const;
  float SampleTime(const Playing& p) const;
  void Bind(int state, std::vector<Binding>& out);
  void CollectRotations();
  void WriteRotation(RotationWrite& r);
  void Evaluate(const Playing& p, const std::vector<Binding>& bindings, std::vector<Sample>& out) const;
  static float ReadProperty(const Binding& b);
  void WritePose(const Playing& playing);
  // Owing the current pose to the bones (or writing it), writing an owed one, or dropping it.
  void PoseBones();
  void WriteOwedPose() override;
  void ForgetOwedPose();
  int ParamIndex(std::string_view name, bool wantTrigger, const char* op) const;
  int StateIndex(std::string_view name, int layer, const char* op) const;
  void Warn(const std::string& key, const std::string& text) const;

  const AnimatorController* builtFor_ = nullptr;
  std::shared_ptr<const AnimatorController> builtHold_;  // alive while an owed pose may still need it
  std::vector<char> values_;  // per parameter: bool value or trigger set
  Playing current_, previous_;
  std::vector<Binding> currentBindings_, previousBindings_;
  std::vector<Sample> snapshot_;  // values before the fade, for properties only the target animates
  bool fading_ = false;
  float fadeElapsed_ = 0.0f, fadeDuration_ = 0.0f;
  bool stopped_ = false;
  bool registered_ = false;
  mutable std::vector<std::string> warned_;
  std::vector<Sample> scratchA_, scratchB_;
  std::vector<RotationWrite> rotations_;  // one per target the current state rotates
  bool posesOnly_ = false;                 // the current state sets positions, rotations and scales only
  bool owesPose_ = false;                  // the bones of the current state wait for the pose of `owed_`
  Playing owed_;
};

// std::fmod(time, length) for the times of a looping clip, cheaper.
float LoopTime(float time, float length);

}  // namespace engine
