#pragma once
// Position, rotation and scale of a GameObject, with its place in the hierarchy.
//
// Local values are the truth; the world matrix and rotation are cached and invalidated for the whole
// subtree on any change. Every change also bumps a stamp, which lets physics notice "moved by code" cheaply.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Ref.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject* owner) : gameObject_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return gameObject_; }
  const std::shared_ptr<LifeFlag>& Life() const;

  // Local space.
  glm::vec3 localPosition() const {
    WriteOwedPose();
    return localPosition_;
  }
  glm::quat localRotation() const {
    WriteOwedPose();
    return localRotation_;
  }
  glm::vec3 localScale() const {
    WriteOwedPose();
    return localScale_;
  }
  glm::vec3 localEulerAngles() const;
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  void SetLocalEulerAngles(const glm::vec3& degrees);

  // World space.
  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  glm::vec3 eulerAngles() const;  // degrees, each in [0, 360)
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  void SetEulerAngles(const glm::vec3& degrees);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }

  const glm::mat4& localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
  void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});
  void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world pose is kept, else the local values are.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
  const std::vector<Transform*>& children() const { return children_; }
  // Room for `n` children, so parenting objects here in play does not grow the list.
  void ReserveChildren(size_t n) { children_.reserve(n); }
  // Finds a descendant by a "a/b/c" path of child names.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;
  Transform* root();
  int GetSiblingIndex() const;

  // Bumped on the first change of this transform or of an ancestor since the stamp or the pose
  // was last read: changes nobody looked at in between count as one.
  uint64_t changeStamp() const {
    Observe();
    return stamp_;
  }
  // Bumped whenever any transform (or an object's layer) changes: lets physics skip its sync scan.
  static uint64_t GlobalChangeCount();
  static void NoteGlobalChange();

  // Physics writes simulated poses back through here without counting it as a code move.
  void SetWorldPoseFromPhysics(const glm::vec3& p, const glm::quat& q, uint64_t& stampOut);

  // Hears a change of this transform or of an ancestor as it happens (the first one since the
  // stamp or the pose was last read): physics keeps a list of what moved instead of scanning every
  // collider. A listener must only take note, never change transforms, and must be removed before
  // it or the transform goes away.
  class ChangeListener {
   public:
    virtual void TransformChanged() = 0;

   protected:
    ~ChangeListener() = default;

   private:
    friend class Transform;
    ChangeListener* nextListener_ = nullptr;
  };
  void AddChangeListener(ChangeListener& listener);
  void RemoveChangeListener(ChangeListener& listener);
  // Whether a change listener sits on this transform or below it.
  bool HeardInSubtree() const { return listeners_ || (!children_.empty() && ChildHeard()); }

  // A pose set now but written only when first needed: an animator puts off posing bones that
  // nothing may look at before its next step (in a run without a window, most of them). A read of
  // the transform or of one below it, a write of it, a new parent or a new listener below takes
  // the owed pose first, so nobody sees the difference. Only a subtree no change listener hears
  // may owe one: physics must hear every move when it happens.
  class PoseOwner {
   public:
    virtual void WriteOwedPose() = 0;

   protected:
    ~PoseOwner() = default;
  };
  // The transform (with its subtree) counts as changed now; `owner` writes its values later.
  void OwePose(PoseOwner& owner);
  // Called by the owner as it writes (or gives up) the pose.
  void SettleOwedPose(const PoseOwner& owner) {
    if (owedBy_ == &owner) owedBy_ = nullptr;
  }
  // Bumped by NoteGlobalChange alone (layer changes): what change listeners do not hear about.
  static uint64_t OtherChangeCount();

 private:
  friend class GameObject;
  friend class Scene;
  void Invalidate();
  // A read of the stamp or of a cached pose: the next change must reach this transform again.
  void Observe() const {
    if (settled_) Unsettle();
  }
  void Unsettle() const;
  void DetachFromParent();
  void WriteOwedPose() const {
    if (owedBy_) [[unlikely]]
      owedBy_->WriteOwedPose();
  }
  void WriteOwedPosesAbove() const;
  bool ChildHeard() const;

  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1, 0, 0, 0};
  glm::vec3 localScale_{1.0f};
  mutable glm::mat4 world_{1.0f};
  mutable bool worldDirty_ = true;
  mutable glm::quat worldRotation_{1, 0, 0, 0};  // rotation(), cached like the matrix
  mutable bool rotationDirty_ = true;
  uint64_t stamp_ = 1;
  // This transform and its whole subtree were invalidated and nothing read any of them since, so
  // a further change has nothing to tell them. Holds for every descendant of a settled transform.
  mutable bool settled_ = false;
  ChangeListener* listeners_ = nullptr;
  PoseOwner* owedBy_ = nullptr;  // whoever owes this transform its pose
};

// Euler angles in degrees, applied z (roll), then x (pitch), then y (yaw) — the usual game-engine order.
glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);  // each component in [0, 360)
// Only the components named by `axes` (bit 0 x, 1 y, 2 z), each exactly as EulerFromQuat gives
// it; the others read 0. Saves the trigonometry of axes about to be overwritten.
glm::vec3 EulerAxesFromQuat(const glm::quat& q, unsigned axes);
// A rotation whose forward (+z) points along direction, with up as close to `up` as possible.
glm::quat LookRotation(const glm::vec3& direction, const glm::vec3& up = {0, 1, 0});
// Normalised linear interpolation, t clamped to [0, 1].
glm::quat QuatLerp(const glm::quat& a, const glm::quat& b, float t);
float NormalizeAngle360(float degrees);

}  // namespace engine
