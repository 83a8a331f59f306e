#include "platform/core/GameObject.h"

#include "platform/core/Current.h"
#include "platform/core/Scene.h"

namespace engine {

GameObject::GameObject(Scene* scene, std::string name)
    : scene_(scene), name_(std::move(name)), id_(scene->NextObjectId()), transform_(this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int l) {
  layer_ = (l < 0 || l > 31) ? 0 : l;
  Transform::NoteGlobalChange();
}

namespace {
// Bumped by every change of activity or parenting anywhere; an object's cached answer is good
// while the epoch it was computed in is current. Hooks ask this on every call, so it pays.
uint64_t g_hierarchyEpoch = 1;
}  // namespace

void GameObject::NoteHierarchyChange() { ++g_hierarchyEpoch; }

bool GameObject::activeInHierarchy() const {
  if (activeEpoch_ == g_hierarchyEpoch) return activeCached_;
  bool active = true;
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject()->activeSelf_) {
      active = false;
      break;
    }
  activeCached_ = active;
  activeEpoch_ = g_hierarchyEpoch;
  return active;
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  const bool wasActive = activeInHierarchy();
  activeSelf_ = on;
  NoteHierarchyChange();
  PropagateActivity(wasActive);
}

// Delivers enable/disable to this subtree after its effective activity may have changed.
void GameObject::PropagateActivity(bool wasActive) {
  const bool nowActive = activeInHierarchy();
  if (wasActive == nowActive || scene_->IsLoading()) return;
  if (nowActive) {
    for (auto& c : components_) {
      if (!c->awoken_) scene_->WakeComponent(*c);
      if (c->destroyed_) continue;
      scene_->EnableComponent(*c);
    }
  } else {
    // Sequences end when their host's object is deactivated.
    scene_->NoteObjectStopped(*this);
    for (auto& c : components_) scene_->DisableComponent(*c);
  }
  for (Transform* child : transform_.children()) {
    GameObject* go = child->gameObject();
    if (!go->activeSelf_) continue;  // its own flag keeps it inactive either way
    go->PropagateActivity(wasActive);
  }
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.gameObject_ = this;
  components_.push_back(std::move(component));
  scene_->OnComponentAttached(c);
}

}  // namespace engine
