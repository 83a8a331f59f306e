#pragma once
// Prebuilt instances of templates, handed out in the state a fresh Instantiate gives and taken
// back instead of being destroyed: building an object from data costs a hundred allocations and
// more, which a running scene's frames must not pay for every spawned object. Fill a pool while
// a scene loads; Scene::Destroy (delayed or not) of an instance it handed out brings the
// instance back.
//
// Going back counts as the instance's end: its sequences, tweens and delayed calls stop, and its
// components get OnDisable (not OnDestroy). It lives on, idle, so references to it stay set: code
// that keeps one past the Destroy must let go of it. An instance whose objects or components
// changed while it was out (one destroyed or added) cannot be reused and is destroyed instead.
// Templates are told apart by address: one must outlive its pooled instances (Resources' cache
// keeps every loaded template).
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/io/Reflect.h"

namespace engine {

class ObjectPool : public SceneModule {
 public:
  explicit ObjectPool(Scene& scene) : scene_(scene) {}
  ~ObjectPool() override;

  // Builds instances of `tmpl` until at least `count` wait idle.
  void Reserve(const Template& tmpl, size_t count);
  // An instance of `tmpl` under `parent` (optionally placed in the world), woken and enabled with
  // its Start to come, as Scene::Instantiate gives one. When none waits, one is built.
  GameObject* Take(const Template& tmpl, Transform* parent = nullptr);
  GameObject* Take(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                   Transform* parent = nullptr);
  size_t IdleCount(const Template& tmpl) const;
  // Instances of `tmpl` this pool holds, idle or handed out.
  size_t BuiltCount(const Template& tmpl) const;

  // Scene::Destroy's end for a pooled instance: true when it went back (or already was idle),
  // false when it cannot be reused and must be destroyed.
  bool Return(GameObject& root);
  bool TakeBack(GameObject& root) override { return Return(root); }
  void OnObjectDestroyed(GameObject& obj) override;

 private:
  // One object of an instance as it was built, in depth-first order.
  struct ObjectState {
    GameObject* obj = nullptr;
    Transform* parent = nullptr;  // inside the instance (null for its root)
    std::string name, tag;
    int layer = 0;
    bool active = true;
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1.0f};
    size_t componentCount = 0;
  };
  struct Instance {
    const Template* tmpl = nullptr;
    GameObject* root = nullptr;
    bool idle = false;
    std::vector<ObjectState> objects;
    std::vector<Component*> components;  // all of them, object by object
    std::vector<char> enabled;           // per component: its behaviour's enabled flag
    FieldSnapshot fields;
  };
  struct Shelf {
    std::vector<Instance*> idle;  // room for every instance built, so going back never allocates
    size_t built = 0;
  };

  GameObject* Take(const Template& tmpl, Transform* parent, const glm::vec3* position, const glm::quat* rotation);
  Instance& Build(const Template& tmpl);
  void Capture(Instance& inst, GameObject* obj, Transform* parent);
  bool Unchanged(const Instance& inst) const;
  bool Unchanged(const Instance& inst, GameObject* obj, size_t& objectIndex, size_t& componentIndex) const;
  void Park(Instance& inst);
  void RestoreState(Instance& inst);
  void Forget(Instance& inst);
  Transform* ShelfTransform();

  Scene& scene_;
  Ref<GameObject> shelfObject_;  // the inactive root the idle instances wait under
  std::unordered_map<const GameObject*, std::unique_ptr<Instance>> instances_;
  std::unordered_map<const Template*, Shelf> shelves_;
};

// The active scene's pool, in the style of the Instantiate front doors.
ObjectPool& Pool();

}  // namespace engine
