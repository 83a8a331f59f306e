#pragma once
// A scene object: name, tag, layer, activity, one transform and a list of components.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace engine {

class Scene;

// dynamic_cast<T*> of a component, with the answer for each component class remembered: the
// hierarchy walk costs up to thousands of instructions on a deep class, and per-frame code asks
// the same few questions again and again.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (!std::is_base_of_v<Component, T>) {
    return dynamic_cast<T*>(c);
  } else {
    struct Answer {
      const std::type_info* type = nullptr;
      bool is = false;
    };
    static thread_local std::array<Answer, 64> answers;
    const std::type_info& type = typeid(*c);
    Answer& a = answers[(reinterpret_cast<uintptr_t>(&type) >> 3) % answers.size()];
    if (a.type != &type) a = {&type, dynamic_cast<T*>(c) != nullptr};
    return a.is ? static_cast<T*>(c) : nullptr;
  }
}

class GameObject : public Object {
 public:
  GameObject(Scene* scene, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l);
  uint64_t id() const { return id_; }

  Transform* transform() { return &transform_; }
  const Transform* transform() const { return &transform_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  // Switches this object; OnEnable/OnDisable reach every component whose effective activity changes.
  void SetActive(bool on);
  bool IsDestroying() const { return destroying_; }

  // Adds a component; it wakes at once when the object is active in a running scene.
  template <class T>
  T* AddComponent() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    AttachComponent(std::move(owned));
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  // GetComponents without building a list (for per-frame walks).
  template <class T, class F>
  void ForEachComponent(F&& f) const {
    for (const auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) f(t);
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    for (Transform* child : transform_.children())
      child->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  void AttachComponent(std::unique_ptr<Component> component);

 private:
  friend class Scene;
  friend class Transform;
  friend class ObjectPool;
  void PropagateActivity(bool wasActive);
  // Invalidates every object's cached activeInHierarchy (SetActive, re-parenting).
  static void NoteHierarchyChange();

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroying_ = false;
  bool pooled_ = false;  // the root of an object pool's instance: Destroy hands it back
  mutable bool activeCached_ = true;
  mutable uint64_t activeEpoch_ = 0;
  uint64_t id_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace engine
