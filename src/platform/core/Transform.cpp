#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/core/GameObject.h"

namespace engine {

const std::shared_ptr<LifeFlag>& Transform::Life() const { return gameObject_->Life(); }

namespace {
uint64_t g_globalChanges = 0;
uint64_t g_otherChanges = 0;
}  // namespace

uint64_t Transform::GlobalChangeCount() { return g_globalChanges; }
void Transform::NoteGlobalChange() {
  ++g_globalChanges;
  ++g_otherChanges;
}
uint64_t Transform::OtherChangeCount() { return g_otherChanges; }

void Transform::AddChangeListener(ChangeListener& listener) {
  WriteOwedPosesAbove();  // a listener hears only changes made after it came
  Observe();              // it hears the next change
  listener.nextListener_ = listeners_;
  listeners_ = &listener;
}

void Transform::RemoveChangeListener(ChangeListener& listener) {
  for (ChangeListener** at = &listeners_; *at; at = &(*at)->nextListener_)
    if (*at == &listener) {
      *at = listener.nextListener_;
      listener.nextListener_ = nullptr;
      return;
    }
}

bool Transform::ChildHeard() const {
  return std::any_of(children_.begin(), children_.end(), [](const Transform* c) { return c->HeardInSubtree(); });
}

void Transform::OwePose(PoseOwner& owner) {
  if (owedBy_ && owedBy_ != &owner) WriteOwedPose();  // an earlier writer's pose comes first
  owedBy_ = &owner;
  Invalidate();
}

void Transform::WriteOwedPosesAbove() const {
  for (const Transform* t = this; t; t = t->parent_) t->WriteOwedPose();
}

// Animators write bones parent first, and code moves a body several times a frame: an already
// settled subtree is not walked again.
void Transform::Invalidate() {
  ++g_globalChanges;
  if (settled_) return;
  ++stamp_;
  worldDirty_ = true;
  rotationDirty_ = true;
  for (ChangeListener* l = listeners_; l; l = l->nextListener_) l->TransformChanged();
  for (Transform* c : children_) c->Invalidate();
  settled_ = true;
}

// Settled ancestors stay settled only while their whole subtree is. An owed pose is settled (its
// bones were invalidated when it was owed): whatever looks at it, or below it, takes it first, so
// a pose still owed at its owner's next step has been seen by nobody.
void Transform::Unsettle() const {
  for (const Transform* t = this; t && t->settled_; t = t->parent_) {
    t->WriteOwedPose();
    t->settled_ = false;
  }
}

// Writing the value a transform already has is no change: it must not count as a move by code
// (which would teleport a body) nor dirty the subtree.
void Transform::SetLocalPosition(const glm::vec3& p) {
  WriteOwedPose();
  if (p == localPosition_) return;
  localPosition_ = p;
  Invalidate();
}
void Transform::SetLocalRotation(const glm::quat& q) {
  WriteOwedPose();
  localRotation_ = glm::normalize(q);
  Invalidate();
}
void Transform::SetLocalScale(const glm::vec3& s) {
  WriteOwedPose();
  localScale_ = s;
  Invalidate();
}
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }
glm::vec3 Transform::localEulerAngles() const { return EulerFromQuat(localRotation()); }

namespace {
// translate * rotate * scale, written out: the rotation's columns scaled, the position last.
// Gives the same numbers as the three full matrix products, for a fraction of the work.
glm::mat4 LocalMatrix(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
  const glm::mat3 r = glm::mat3_cast(q);
  return glm::mat4(glm::vec4(r[0] * s.x, 0.0f), glm::vec4(r[1] * s.y, 0.0f), glm::vec4(r[2] * s.z, 0.0f),
                   glm::vec4(p, 1.0f));
}

// a * b for two affine matrices (bottom row 0 0 0 1), leaving out the terms that are known zeros;
// the sums run in the order of the general product, so the result is the same.
glm::mat4 AffineProduct(const glm::mat4& a, const glm::mat4& b) {
  glm::mat4 m;
  for (int i = 0; i < 3; ++i) m[i] = a[0] * b[i][0] + a[1] * b[i][1] + a[2] * b[i][2];
  m[3] = a[0] * b[3][0] + a[1] * b[3][1] + a[2] * b[3][2] + a[3];
  return m;
}
}  // namespace

// A transform that owes its pose, or sits below one that does, is dirty: the walk up the dirty
// chain meets every owed pose, and writes it before this transform is marked as read.
const glm::mat4& Transform::localToWorldMatrix() const {
  if (worldDirty_) {
    const glm::mat4 parentWorld = parent_ ? parent_->localToWorldMatrix() : glm::mat4(1.0f);
    WriteOwedPose();
    Observe();
    const glm::mat4 local = LocalMatrix(localPosition_, localRotation_, localScale_);
    world_ = parent_ ? AffineProduct(parentWorld, local) : local;
    worldDirty_ = false;
  }
  return world_;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

// Cached at every level, as the world matrix is: the children of a moving object share their ancestors' turn.
glm::quat Transform::rotation() const {
  if (rotationDirty_) {
    const glm::quat parentRotation = parent_ ? parent_->rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    WriteOwedPose();
    Observe();
    worldRotation_ = parent_ ? parentRotation * localRotation_ : localRotation_;
    rotationDirty_ = false;
  }
  return worldRotation_;
}

glm::vec3 Transform::lossyScale() const {
  WriteOwedPosesAbove();
  glm::vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

glm::vec3 Transform::eulerAngles() const { return EulerFromQuat(rotation()); }

void Transform::SetPosition(const glm::vec3& p) {
  WriteOwedPose();
  if (p == position()) return;
  localPosition_ = parent_ ? glm::vec3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(p, 1.0f)) : p;
  Invalidate();
}

void Transform::SetRotation(const glm::quat& q) {
  WriteOwedPose();
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  Invalidate();
}

void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  SetPosition(p);
  SetRotation(q);
}

// Both parts in one change: the subtree is invalidated, and its listeners told, once per step.
void Transform::SetWorldPoseFromPhysics(const glm::vec3& p, const glm::quat& q, uint64_t& stampOut) {
  WriteOwedPose();
  const glm::vec3 local = parent_ ? glm::vec3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(p, 1.0f)) : p;
  const glm::quat localRot = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  if (local != localPosition_ || localRot != localRotation_) {
    localPosition_ = local;
    localRotation_ = localRot;
    Invalidate();
  }
  stampOut = changeStamp();
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1.0f));
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
  const glm::vec3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(LookRotation(dir, worldUp));
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  GameObject::NoteHierarchyChange();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && (newParent == this || newParent->IsChildOf(this))) return;  // would make a cycle
  WriteOwedPosesAbove();
  if (newParent) newParent->WriteOwedPosesAbove();
  const glm::vec3 worldPos = position();
  const glm::quat worldRot = rotation();
  const glm::vec3 worldScale = lossyScale();
  const bool wasActive = gameObject_->activeInHierarchy();
  DetachFromParent();
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  GameObject::NoteHierarchyChange();
  if (worldPositionStays) {
    worldDirty_ = true;
    rotationDirty_ = true;
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 parentScale = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    localScale_ = worldScale / glm::max(glm::abs(parentScale), glm::vec3(1e-6f)) * glm::sign(parentScale);
  }
  Invalidate();
  gameObject_->PropagateActivity(wasActive);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : current->children_)
      if (c->gameObject_->name() == part && !c->gameObject_->IsDestroying()) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == ancestor) return true;
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// ---- Rotation helpers --------------------------------------------------------------------------

float NormalizeAngle360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

glm::quat QuatFromEuler(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  // A zero angle turns by exactly nothing: leaving it out of the product (most animated bones
  // turn about one axis) saves its sine, cosine and multiplication.
  glm::quat q(1, 0, 0, 0);
  if (r.y != 0.0f) q = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  if (r.x != 0.0f) q = q * glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  if (r.z != 0.0f) q = q * glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return glm::normalize(q);
}

glm::vec3 EulerFromQuat(const glm::quat& qIn) { return EulerAxesFromQuat(qIn, 7u); }

glm::vec3 EulerAxesFromQuat(const glm::quat& qIn, unsigned axes) {
  // Decomposes R = Ry * Rx * Rz.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // m[col][row]; element (row 1, col 2) = -sin(x).
  const float sx = -m[2][1];
  const bool gimbal = std::abs(sx) > 0.99999f;
  glm::vec3 r(0.0f);
  if (axes & 1u) r.x = gimbal ? std::copysign(glm::half_pi<float>(), sx) : std::asin(std::clamp(sx, -1.0f, 1.0f));
  if (axes & 2u) r.y = gimbal ? std::atan2(-m[0][2], m[0][0]) : std::atan2(m[2][0], m[2][2]);
  if (axes & 4u) r.z = gimbal ? 0.0f : std::atan2(m[0][1], m[1][1]);
  glm::vec3 out(0.0f);
  for (int i = 0; i < 3; ++i) {
    if (!(axes & (1u << i))) continue;
    // Round away float noise so an exact 10 degree pitch reads as 10, not 10.000001.
    const float rounded = std::round(glm::degrees(r[i]) * 1e4f) / 1e4f;
    out[i] = NormalizeAngle360(rounded);
  }
  return out;
}

glm::quat LookRotation(const glm::vec3& direction, const glm::vec3& up) {
  if (glm::length(direction) < 1e-6f) return glm::quat(1, 0, 0, 0);  // no direction: no turn
  const glm::vec3 f = glm::normalize(direction);
  glm::vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);
  if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

glm::quat QuatLerp(const glm::quat& a, const glm::quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  glm::quat bb = glm::dot(a, b) < 0.0f ? -b : b;
  return glm::normalize(glm::quat(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                                  a.z + (bb.z - a.z) * t));
}

}  // namespace engine
