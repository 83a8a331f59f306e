#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Current.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/Methods.h"
#include "platform/core/Time.h"

namespace engine {

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {
  // Effects and thrown figures go with a delay, a few dozen at a busy moment: the list does not
  // grow in play.
  constexpr size_t kDelayedDestroys = 64;
  pendingDestroy_.reserve(kDelayedDestroys);
  dueDestroy_.reserve(kDelayedDestroys);
}

Scene::~Scene() {
  // Nothing of the old scene may run again: sequences and tweens go first, then every object
  // gets its OnDisable/OnDestroy, then modules (physics) go with the objects.
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->OnSceneEnding();
  invokes_.clear();
  for (GameObject* root : RootObjects()) DestroyNow(root);
  objects_.clear();
  modules_.clear();
}

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(this, std::move(name)));
  GameObject* obj = objects_.back().get();
  if (parent) obj->transform()->SetParent(parent, false);
  return obj;
}

GameObject* Scene::BuildAndWake(const std::function<std::vector<GameObject*>()>& build, const glm::vec3* position,
                                const glm::quat* rotation) {
  const bool wasLoading = loading_;
  loading_ = true;
  std::vector<GameObject*> created;
  try {
    created = build();
  } catch (...) {
    loading_ = wasLoading;
    throw;
  }
  GameObject* root = created.empty() ? nullptr : created.front();
  if (root && position) root->transform()->SetPositionAndRotation(*position, *rotation);
  loading_ = wasLoading;
  if (root && !loading_) WakeSubtree(root);
  return root;
}

void Scene::EndLoad(const std::vector<GameObject*>& created) {
  loading_ = false;
  for (GameObject* obj : created)
    if (obj->activeInHierarchy())
      for (auto& c : obj->components_) {
        WakeComponent(*c);
        EnableComponent(*c);
      }
}

void Scene::DiscardObjects(const std::vector<GameObject*>& roots) {
  for (GameObject* root : roots)
    if (root->IsAlive()) DestroyNow(root);
  CompactUpdateList();
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->IsAlive(); });
}

void Scene::WakeSubtree(GameObject* obj) {
  if (!obj->activeInHierarchy()) return;  // woken later, when it becomes active
  for (size_t i = 0; i < obj->components_.size(); ++i) {
    Component& c = *obj->components_[i];
    WakeComponent(c);
    EnableComponent(c);
  }
  const auto children = obj->transform()->children();  // hooks may re-parent
  for (Transform* child : children) WakeSubtree(child->gameObject());
}

void Scene::OnComponentAttached(Component& c) {
  c.order_ = ++componentOrder_;
  if (loading_ || !c.gameObject_->activeInHierarchy()) return;
  WakeComponent(c);
  EnableComponent(c);
}

void Scene::WakeComponent(Component& c) {
  if (c.awoken_ || c.destroyed_) return;
  c.awoken_ = true;
  List(c);
  Guarded("Awake", &c, [&] { c.Awake(); });
}

// Puts an awoken component on the per-frame lists, its Start to come; hooks already found empty
// stay off theirs.
void Scene::List(Component& c) {
  c.listed_ = true;
  c.started_ = false;
  updateList_.push_back(&c);
  if (!(c.emptyHooks_ & Component::kEmptyUpdate)) updateHooks_.push_back(&c);
  if (!(c.emptyHooks_ & Component::kEmptyFixedUpdate)) fixedUpdateHooks_.push_back(&c);
  if (!(c.emptyHooks_ & Component::kEmptyLateUpdate)) lateUpdateHooks_.push_back(&c);
  pendingStart_.push_back(&c);
}

void Scene::EnableComponent(Component& c) {
  if (!c.awoken_) WakeComponent(c);
  if (c.enabledCalled_ || !c.IsActiveAndEnabled()) return;
  c.enabledCalled_ = true;
  Guarded("OnEnable", &c, [&] { c.OnEnable(); });
}

void Scene::DisableComponent(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  Guarded("OnDisable", &c, [&] { c.OnDisable(); });
}

void Scene::RunPendingStarts() {
  // Objects created inside Start (a scene built by code, say) start in this same phase.
  bool ranAny = true;
  while (ranAny && !pendingStart_.empty()) {
    ranAny = false;
    // Both lists keep their storage from frame to frame: components that wait (inactive ones)
    // go back every frame, and that must not cost an allocation each time.
    startBatch_.swap(pendingStart_);
    for (Component* c : startBatch_) {
      if (c->destroyed_ || c->started_) continue;
      if (!c->IsActiveAndEnabled()) {
        pendingStart_.push_back(c);
        continue;
      }
      c->started_ = true;
      ranAny = true;
      Guarded("Start", c, [&] { c->Start(); });
    }
    startBatch_.clear();
  }
}

// Runs one per-frame hook over `list` in creation order; components whose hook proved to be the
// empty default leave the list afterwards, so a scene full of colliders and renderers costs
// nothing per frame for them.
template <class Hook>
void Scene::RunHook(std::vector<Component*>& list, unsigned char emptyBit, const char* name, Hook&& hook) {
  const size_t n = list.size();
  bool foundEmpty = false;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c->emptyHooks_ & emptyBit) {
      foundEmpty = true;
      continue;
    }
    if (c->started_ && c->IsActiveAndEnabled()) Guarded(name, c, [&] { hook(*c); });
    if (c->emptyHooks_ & emptyBit) foundEmpty = true;
  }
  if (foundEmpty) std::erase_if(list, [emptyBit](Component* c) { return (c->emptyHooks_ & emptyBit) != 0; });
}

void Scene::RunFixedUpdate() {
  RunHook(fixedUpdateHooks_, Component::kEmptyFixedUpdate, "FixedUpdate", [](Component& c) { c.FixedUpdate(); });
}

// Index loops: a hook run by a module may create another module (and grow the list).
void Scene::RunModulesFixedStep(float dt) {
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->FixedStep(dt);
}

void Scene::RunUpdate() {
  RunHook(updateHooks_, Component::kEmptyUpdate, "Update", [](Component& c) { c.Update(); });
}

void Scene::RunLateUpdate() {
  RunHook(lateUpdateHooks_, Component::kEmptyLateUpdate, "LateUpdate", [](Component& c) { c.LateUpdate(); });
}

void Scene::RunModulesAnimate(float dt) {
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->Animate(dt);
}

void Scene::DispatchPointerPressed(glm::vec2 screen) {
  for (size_t i = 0; i < moduleOrder_.size(); ++i)
    if (moduleOrder_[i]->OnUiPointerPressed(screen)) return;
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->OnWorldPointerPressed(screen);
}

void Scene::ScheduleInvoke(Behaviour& host, std::string method, float seconds) {
  invokes_.push_back({Ref<Behaviour>(&host), std::move(method), Time::time() + seconds});
}

void Scene::CancelInvokes(const Behaviour& host) {
  std::erase_if(invokes_, [&](const PendingInvoke& p) { return p.host.get() == &host; });
}

void Scene::NoteObjectStopped(GameObject& obj) {
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->OnObjectStopped(obj);
}

void Scene::RunInvokes(float now) {
  if (invokes_.empty()) return;
  // Calls may schedule further calls: take the due ones out first (into a list kept between
  // frames, so a frame with delayed calls does not allocate).
  std::vector<PendingInvoke>& due = dueInvokes_;
  due.clear();
  std::erase_if(invokes_, [&](PendingInvoke& p) {
    if (!p.host) return true;  // its behaviour is gone: the call is dropped
    if (!Time::Reached(now, p.at)) return false;
    due.push_back(std::move(p));
    return true;
  });
  for (auto& call : due) {
    Behaviour* host = call.host.get();
    if (!host) continue;
    Guarded("Invoke", host, [&] {
      if (!MethodRegistry::Get().Call(*host, call.method))
        Log::Diagnostic(std::string("Invoke: ") + host->TypeName() + " has no method \"" + call.method + "\"");
    });
  }
  due.clear();
}

void Scene::Destroy(GameObject* obj, float delay) {
  if (!obj || obj->scene_ != this) return;
  if (delay <= 0.0f) obj->destroying_ = true;
  pendingDestroy_.push_back({Ref<GameObject>(obj), Time::time() + std::max(0.0f, delay)});
}

void Scene::Destroy(Component* component) {
  if (component) pendingComponentDestroy_.push_back(Ref<Component>(component));
}

void Scene::FlushDestroyed(float now) {
  if (pendingDestroy_.empty() && pendingComponentDestroy_.empty() && !updateListHasHoles_) return;
  std::vector<GameObject*>& due = dueDestroy_;
  due.clear();
  std::erase_if(pendingDestroy_, [&](const PendingDestroy& p) {
    if (!p.obj) return true;
    if (!Time::Reached(now, p.at)) return false;
    due.push_back(p.obj.get());
    return true;
  });
  for (GameObject* obj : due)
    if (obj->IsAlive()) EndOrReturn(obj);
  due.clear();

  bool componentDied = false;
  for (auto& ref : pendingComponentDestroy_) {
    Component* c = ref.get();
    if (!c || c->destroyed_) continue;
    DisableComponent(*c);
    if (c->awoken_) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
    c->destroyed_ = true;
    componentDied = true;
  }
  pendingComponentDestroy_.clear();
  // Delayed destructions still waiting: nothing died, and the sweep over every object is skipped.
  if (!componentDied && !updateListHasHoles_) return;
  CompactUpdateList();
  // Instances that went back to their pool leave the lists but keep their memory.
  if (!componentDied && !objectsDied_) return;
  objectsDied_ = false;

  // Release the memory of what died.
  for (auto& o : objects_) {
    auto& comps = o->components_;
    std::erase_if(comps, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
  }
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->IsAlive(); });
}

void Scene::EndOrReturn(GameObject* obj) {
  if (obj->pooled_)
    for (size_t i = 0; i < moduleOrder_.size(); ++i)
      if (moduleOrder_[i]->TakeBack(*obj)) return;
  DestroyNow(obj);
}

void Scene::ForgetPendingDestroy(const GameObject* obj) {
  std::erase_if(pendingDestroy_, [obj](const PendingDestroy& p) { return p.obj.get() == obj; });
}

// Ends an object and its subtree now: sequences, hooks, physics, then it reads as dead.
void Scene::DestroyNow(GameObject* obj) {
  obj->destroying_ = true;
  NoteObjectStopped(*obj);
  for (auto& c : obj->components_) {
    if (c->destroyed_) continue;
    DisableComponent(*c);
    if (c->awoken_) Guarded("OnDestroy", c.get(), [&] { c->OnDestroy(); });
    c->destroyed_ = true;
  }
  // Each child leaves this list as it ends; one adopted by a hook meanwhile ends with it too.
  const auto& children = obj->transform()->children();
  while (!children.empty()) DestroyNow(children.front()->gameObject());
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->OnObjectDestroyed(*obj);
  obj->transform()->DetachFromParent();
  for (auto& c : obj->components_) c->MarkDead();
  obj->MarkDead();
  updateListHasHoles_ = true;
  objectsDied_ = true;
}

// Drops the dead and the pooled from the per-frame lists.
void Scene::CompactUpdateList() {
  auto gone = [](Component* c) { return c->destroyed_ || c->pooled_; };
  std::erase_if(updateHooks_, gone);
  std::erase_if(fixedUpdateHooks_, gone);
  std::erase_if(lateUpdateHooks_, gone);
  std::erase_if(pendingStart_, gone);
  std::erase_if(updateList_, [&](Component* c) {
    if (!gone(c)) return false;
    c->listed_ = false;
    return true;
  });
  updateListHasHoles_ = false;
}

std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> roots;
  for (const auto& o : objects_)
    if (!o->transform()->parent() && o->IsAlive()) roots.push_back(o.get());
  return roots;
}

GameObject* Scene::Find(std::string_view path) const {
  const size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (const auto& o : objects_) {
    if (o->transform()->parent() || o->IsDestroying() || o->name() != rootName) continue;
    if (slash == std::string_view::npos) return o.get();
    if (Transform* t = o->transform()->Find(path.substr(slash + 1))) return t->gameObject();
  }
  return nullptr;
}

GameObject* Scene::FindById(uint64_t id) const {
  for (const auto& o : objects_)
    if (o->id() == id && o->IsAlive()) return o.get();
  return nullptr;
}

// ---- Front doors ---------------------------------------------------------------------------------

void Destroy(GameObject* obj, float delay) {
  if (obj) obj->scene()->Destroy(obj, delay);
}
void Destroy(Component* component) {
  if (component) component->scene()->Destroy(component);
}

}  // namespace engine
