#pragma once
// A scene owns its objects, its delayed calls and destruction queue, and the per-scene systems
// as modules (physics, timed sequences, tweens, object pools, pointer picking), which live in the
// modules above the core and are made on first use; the frame loop (Engine), which drives the
// scene, makes the timed ones and the picking with every scene it runs.
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"

namespace engine {

class ObjectPool;

// A per-scene system the frame loop calls at fixed points (physics, animation), and that hears of
// what happens to the scene's objects.
class SceneModule {
 public:
  virtual ~SceneModule() = default;
  virtual void FixedStep(float /*dt*/) {}         // after FixedUpdate, once per fixed step
  virtual void Animate(float /*dt*/) {}           // after the tweens, once per frame
  virtual void OnObjectDestroyed(GameObject&) {}  // before the object leaves the scene
  // The scene is closing: nothing of it may run again, and its objects are still whole.
  virtual void OnSceneEnding() {}
  // The object stops taking part: it was switched off, or it is being destroyed (before any of
  // its components hears OnDisable or OnDestroy).
  virtual void OnObjectStopped(GameObject&) {}
  // The object went back to a pool: what is bound to it ends, as at its destruction.
  virtual void OnObjectPooled(GameObject&) {}
  // A pooled object is being destroyed: a module may take it back instead (return true).
  virtual bool TakeBack(GameObject&) { return false; }
  // A pointer press this frame: UI modules may take it (return true) before the world sees it.
  virtual bool OnUiPointerPressed(glm::vec2 /*screen*/) { return false; }
  // A press the UI did not take (the input's picking finds the collider under it for OnMouseDown).
  virtual void OnWorldPointerPressed(glm::vec2 /*screen*/) {}
};

class Scene {
 public:
  Scene(std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }

  // Creates an empty object (root, or under parent). It is live at once.
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Runs `build`, which creates objects (the first its root), with their components held asleep;
  // places the root at `position`/`rotation` when given, then wakes it depth-first (unless the
  // scene is itself still loading, which wakes everything at the end). What `build` throws
  // passes on, the scene's loading state put back. Instantiate (io) builds templates with it.
  GameObject* BuildAndWake(const std::function<std::vector<GameObject*>()>& build, const glm::vec3* position,
                           const glm::quat* rotation);

  // Marks for destruction at the end of this frame (or after `delay` seconds of game time). An
  // instance an ObjectPool handed out goes back to its pool instead.
  void Destroy(GameObject* obj, float delay = 0.0f);
  void Destroy(Component* component);

  std::vector<GameObject*> RootObjects() const;
  GameObject* Find(std::string_view path) const;  // "Root/child/grandchild"
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  template <class T>
  T* FindObjectOfType() const {
    for (const auto& o : objects_)
      if (!o->IsDestroying())
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  GameObject* FindById(uint64_t id) const;

  template <class M>
  M& Module() {
    auto& slot = modules_[std::type_index(typeid(M))];
    if (!slot) {
      slot = std::make_unique<M>(*this);
      moduleOrder_.push_back(slot.get());
    }
    return static_cast<M&>(*slot);
  }
  template <class M>
  M* FindModule() const {
    auto it = modules_.find(std::type_index(typeid(M)));
    return it == modules_.end() ? nullptr : static_cast<M*>(it->second.get());
  }

  // Frame phases, called by the Engine in the order of the frame.
  void RunPendingStarts();
  void RunFixedUpdate();
  void RunModulesFixedStep(float dt);
  void RunUpdate();
  void RunLateUpdate();
  void RunModulesAnimate(float dt);
  void RunInvokes(float now);
  void DispatchPointerPressed(glm::vec2 screen);
  void FlushDestroyed(float now);

  // Loading support: while loading, new components wait; WakeAll wakes them in creation order.
  void BeginLoad() { loading_ = true; }
  void EndLoad(const std::vector<GameObject*>& created);
  // Removes objects that were built but never woken (a refused file), at once.
  void DiscardObjects(const std::vector<GameObject*>& roots);
  bool IsLoading() const { return loading_; }

  // Internal bookkeeping used by GameObject and Behaviour.
  uint64_t NextObjectId() { return ++lastId_; }
  void OnComponentAttached(Component& c);
  void WakeComponent(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void ScheduleInvoke(Behaviour& host, std::string method, float at);
  void CancelInvokes(const Behaviour& host);
  // Tells the modules that `obj` stopped taking part (see SceneModule::OnObjectStopped).
  void NoteObjectStopped(GameObject& obj);
  size_t liveComponentCount() const { return updateList_.size(); }

 private:
  friend class ObjectPool;
  void DestroyNow(GameObject* obj);
  void EndOrReturn(GameObject* obj);
  void ForgetPendingDestroy(const GameObject* obj);
  void List(Component& c);
  void WakeSubtree(GameObject* obj);
  void CompactUpdateList();
  template <class Hook>
  void RunHook(std::vector<Component*>& list, unsigned char emptyBit, const char* name, Hook&& hook);

  std::string name_;
  int buildIndex_;
  bool loading_ = false;
  uint64_t lastId_ = 0;
  uint64_t componentOrder_ = 0;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> updateList_;  // awoken components in creation order
  // The same, less those whose Update / FixedUpdate / LateUpdate turned out to be empty.
  std::vector<Component*> updateHooks_, fixedUpdateHooks_, lateUpdateHooks_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> startBatch_;  // the pending starts being run (storage kept)
  bool updateListHasHoles_ = false;
  bool objectsDied_ = false;  // since the last sweep that freed the dead
  struct PendingDestroy {
    Ref<GameObject> obj;
    float at;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  std::vector<Ref<Component>> pendingComponentDestroy_;
  struct PendingInvoke {
    Ref<Behaviour> host;
    std::string method;
    float at;
  };
  std::vector<PendingInvoke> invokes_;
  std::vector<PendingInvoke> dueInvokes_;  // RunInvokes' and FlushDestroyed's lists, kept between frames
  std::vector<GameObject*> dueDestroy_;
  std::unordered_map<std::type_index, std::unique_ptr<SceneModule>> modules_;
  std::vector<SceneModule*> moduleOrder_;
};

// Front doors for code that acts on the active scene (the one the running frame loop lends).
void Destroy(GameObject* obj, float delay = 0.0f);
void Destroy(Component* component);

}  // namespace engine
