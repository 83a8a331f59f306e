#pragma once
// Components and behaviours: what scene objects are made of.
#include <string>
#include <string_view>

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace engine {

class GameObject;
class Scene;
class Reflector;
class Validator;
class Collider;
struct Collision;

class Component : public Object {
 public:
  ~Component() override = default;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  Scene* scene() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  // The registered type name, as written in data files.
  virtual const char* TypeName() const = 0;
  // Declares the component's data fields once; loading, saving and cloning all use it.
  virtual void Reflect(Reflector&) {}
  // Checks rules that span fields (table sizes, required references) after loading.
  virtual void Validate(Validator&) const {}

  // Lifecycle hooks, all empty by default. The empty per-frame hooks note that they are empty,
  // so the scene stops calling them (an override must not call these base versions).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() { emptyHooks_ |= kEmptyUpdate; }
  virtual void FixedUpdate() { emptyHooks_ |= kEmptyFixedUpdate; }
  virtual void LateUpdate() { emptyHooks_ |= kEmptyLateUpdate; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnMouseDown() {}
  // A pool hands this component's object out again: its data fields are back to what they were
  // when it was built, and the object is placed but not yet enabled. A component whose play
  // changes state that Awake set up puts that state back here, as Awake would leave it.
  virtual void OnReuse() {}

  // Plain components (colliders, renderers) are always "enabled"; behaviours can switch.
  virtual bool IsBehaviour() const { return false; }
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;

 private:
  friend class GameObject;
  friend class Scene;
  friend class ObjectPool;
  GameObject* gameObject_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  bool destroyed_ = false;
  bool pooled_ = false;  // idle in an object pool: off the scene's per-frame lists
  bool listed_ = false;  // on the scene's per-frame lists (updateList_ and the hook lists)
  static constexpr unsigned char kEmptyUpdate = 1, kEmptyFixedUpdate = 2, kEmptyLateUpdate = 4;
  unsigned char emptyHooks_ = 0;  // per-frame hooks found to be the empty defaults
  uint64_t order_ = 0;            // creation order within the scene
};

class Behaviour : public Component {
 public:
  bool IsBehaviour() const override { return true; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);

  // Calls a registered method by name after `seconds` of game time (dropped if this dies first).
  void Invoke(std::string_view method, float seconds);
  void CancelInvoke();

 private:
  bool enabled_ = true;
};

// Declares the boilerplate a concrete component needs: its data-file type name.
#define ENGINE_COMPONENT(Type)                    \
 public:                                          \
  static constexpr const char* kTypeName = #Type; \
  const char* TypeName() const override { return kTypeName; }

}  // namespace engine
