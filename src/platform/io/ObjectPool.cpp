#include "platform/io/ObjectPool.h"

#include <algorithm>

#include "platform/core/Current.h"
#include "platform/core/Guard.h"
#include "platform/core/Scene.h"
#include "platform/io/Instantiate.h"

namespace engine {

// The scene ends its objects before its modules: by now every instance has been forgotten.
ObjectPool::~ObjectPool() = default;

void ObjectPool::Reserve(const Template& tmpl, size_t count) {
  while (IdleCount(tmpl) < count) Park(Build(tmpl));
}

GameObject* ObjectPool::Take(const Template& tmpl, Transform* parent) { return Take(tmpl, parent, nullptr, nullptr); }

GameObject* ObjectPool::Take(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                             Transform* parent) {
  return Take(tmpl, parent, &position, &rotation);
}

size_t ObjectPool::IdleCount(const Template& tmpl) const {
  auto it = shelves_.find(&tmpl);
  return it == shelves_.end() ? 0 : it->second.idle.size();
}

size_t ObjectPool::BuiltCount(const Template& tmpl) const {
  auto it = shelves_.find(&tmpl);
  return it == shelves_.end() ? 0 : it->second.built;
}

// Placed and enabled in the order Instantiate follows: the root goes under its parent and to its
// pose while still switched off, its components restart (Awake's part), then one switch wakes
// them (OnEnable), and each Start comes in the next Start phase.
GameObject* ObjectPool::Take(const Template& tmpl, Transform* parent, const glm::vec3* position,
                             const glm::quat* rotation) {
  if (IdleCount(tmpl) == 0) Park(Build(tmpl));
  std::vector<Instance*>& idle = shelves_.find(&tmpl)->second.idle;
  Instance& inst = *idle.back();
  idle.pop_back();
  inst.idle = false;
  RestoreState(inst);
  GameObject* root = inst.root;
  root->SetActive(false);
  root->transform()->SetParent(parent, false);
  if (position) root->transform()->SetPositionAndRotation(*position, *rotation);
  for (Component* c : inst.components) {
    c->pooled_ = false;
    if (!c->awoken_ || c->destroyed_) continue;
    if (c->listed_) {
      // Back out before the scene swept the lists: it is still on them, only its Start is owed.
      c->started_ = false;
      scene_.pendingStart_.push_back(c);
    } else {
      scene_.List(*c);
    }
    Guarded("OnReuse", c, [c] { c->OnReuse(); });
  }
  root->SetActive(inst.objects.front().active);
  return root;
}

bool ObjectPool::Return(GameObject& root) {
  auto it = instances_.find(&root);
  if (it == instances_.end()) return false;
  Instance& inst = *it->second;
  root.destroying_ = false;
  if (inst.idle) return true;
  if (!Unchanged(inst)) {
    Forget(inst);
    return false;
  }
  Park(inst);
  return true;
}

void ObjectPool::OnObjectDestroyed(GameObject& obj) {
  if (!obj.pooled_) return;
  auto it = instances_.find(&obj);
  if (it != instances_.end()) Forget(*it->second);
}

// Built at the root like any instance (woken and enabled there), then its state as built is kept.
ObjectPool::Instance& ObjectPool::Build(const Template& tmpl) {
  GameObject* root = Instantiate(scene_, tmpl);
  auto owned = std::make_unique<Instance>();
  Instance& inst = *owned;
  inst.tmpl = &tmpl;
  inst.root = root;
  Capture(inst, root, nullptr);
  root->pooled_ = true;
  instances_.emplace(root, std::move(owned));
  Shelf& shelf = shelves_[&tmpl];
  shelf.idle.reserve(++shelf.built);
  return inst;
}

void ObjectPool::Capture(Instance& inst, GameObject* obj, Transform* parent) {
  const Transform* t = obj->transform();
  inst.objects.push_back({obj, parent, obj->name(), obj->tag(), obj->layer(), obj->activeSelf(), t->localPosition(),
                          t->localRotation(), t->localScale(), obj->components_.size()});
  for (const auto& c : obj->components_) {
    inst.components.push_back(c.get());
    inst.enabled.push_back(c->IsBehaviour() && static_cast<const Behaviour&>(*c).enabled());
    inst.fields.Keep(*c);
  }
  for (Transform* child : t->children()) Capture(inst, child->gameObject(), obj->transform());
}

bool ObjectPool::Unchanged(const Instance& inst) const {
  size_t objectIndex = 0, componentIndex = 0;
  return Unchanged(inst, inst.root, objectIndex, componentIndex) && objectIndex == inst.objects.size();
}

bool ObjectPool::Unchanged(const Instance& inst, GameObject* obj, size_t& objectIndex, size_t& componentIndex) const {
  if (objectIndex >= inst.objects.size()) return false;
  const ObjectState& s = inst.objects[objectIndex++];
  if (s.obj != obj || obj->components_.size() != s.componentCount) return false;
  if (s.parent && obj->transform()->parent() != s.parent) return false;
  for (const auto& c : obj->components_)
    if (c->destroyed_ || inst.components[componentIndex++] != c.get()) return false;
  for (Transform* child : obj->transform()->children())
    if (!Unchanged(inst, child->gameObject(), objectIndex, componentIndex)) return false;
  return true;
}

// Out of play: what would end with the instance ends, and switching it off (under the inactive
// shelf) disables it and takes it out of physics. The scene drops its components from the
// per-frame lists at its next sweep.
void ObjectPool::Park(Instance& inst) {
  for (const ObjectState& s : inst.objects)
    for (size_t i = 0; i < scene_.moduleOrder_.size(); ++i) scene_.moduleOrder_[i]->OnObjectPooled(*s.obj);
  for (Component* c : inst.components)
    if (c->IsBehaviour()) scene_.CancelInvokes(static_cast<const Behaviour&>(*c));
  scene_.ForgetPendingDestroy(inst.root);
  inst.root->transform()->SetParent(ShelfTransform(), false);
  for (Component* c : inst.components) c->pooled_ = true;
  scene_.updateListHasHoles_ = true;
  inst.idle = true;
  shelves_.find(inst.tmpl)->second.idle.push_back(&inst);
}

// Everything kept at build time goes back while the instance is idle (switched off, so no hook
// runs): data fields, names, tags, layers, activity flags, local poses and enabled flags.
void ObjectPool::RestoreState(Instance& inst) {
  inst.fields.Restore();
  for (const ObjectState& s : inst.objects) {
    GameObject* obj = s.obj;
    obj->name_ = s.name;
    obj->tag_ = s.tag;
    if (obj->layer() != s.layer) obj->SetLayer(s.layer);
    obj->SetActive(s.active);
    Transform* t = obj->transform();
    t->SetLocalPosition(s.position);
    t->SetLocalRotation(s.rotation);
    t->SetLocalScale(s.scale);
  }
  for (size_t i = 0; i < inst.components.size(); ++i)
    if (inst.components[i]->IsBehaviour()) static_cast<Behaviour*>(inst.components[i])->SetEnabled(inst.enabled[i]);
}

// The instance leaves the pool for good (it dies, or it changed and will be destroyed).
void ObjectPool::Forget(Instance& inst) {
  auto shelf = shelves_.find(inst.tmpl);
  if (inst.idle) std::erase(shelf->second.idle, &inst);
  --shelf->second.built;
  inst.root->pooled_ = false;
  instances_.erase(inst.root);
}

ObjectPool& Pool() { return Current<Scene>::Require().Module<ObjectPool>(); }

Transform* ObjectPool::ShelfTransform() {
  if (!shelfObject_) {
    GameObject* shelf = scene_.CreateObject("ObjectPool");
    shelf->SetActive(false);
    shelfObject_ = shelf;
  }
  return shelfObject_->transform();
}

}  // namespace engine
