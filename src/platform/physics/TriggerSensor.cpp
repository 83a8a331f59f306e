/*
 * Counts, per object, the colliders that trigger events report inside, and answers queries from
 * those entries once objects that are gone have been pruned.
 */
#include "platform/physics/TriggerSensor.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

namespace engine {

// A handful of objects inside at once is usual: they come and go without growing the lists.
TriggerSensor::TriggerSensor() {
  constexpr size_t kUsual = 8;
  entries_.reserve(kUsual);
  view_.reserve(kUsual);
}

bool TriggerSensor::Accepts(const GameObject& obj) const {
  if (!layers.Contains(obj.layer())) return false;
  return tags.empty() || std::find(tags.begin(), tags.end(), obj.tag()) != tags.end();
}

void TriggerSensor::OnTriggerEnter(Collider& other) {
  if (!enabled()) return;
  GameObject* obj = other.gameObject();
  if (!Accepts(*obj)) return;
  for (Entry& e : entries_)
    if (e.object.get() == obj) {
      ++e.colliders;
      return;
    }
  entries_.push_back({Ref<GameObject>(obj), 1});
}

// The filters are not asked again, so an object whose tag or layer changed while inside is still
// counted out.
void TriggerSensor::OnTriggerExit(Collider& other) {
  const GameObject* obj = other.gameObject();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].object.get() == obj) {
      // With two colliders inside, the first exit leaves 1 and the object stays; the second
      // reaches 0 and erases it, keeping the rest in entry order.
      if (--entries_[i].colliders <= 0) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void TriggerSensor::OnDisable() {
  // Whatever is inside announces itself again once the volume is back.
  entries_.clear();
  view_.clear();
}

void TriggerSensor::Prune() {
  std::erase_if(entries_, [](const Entry& e) { return !e.object || e.object->IsDestroying(); });
}

const std::vector<GameObject*>& TriggerSensor::DetectedObjects() {
  Prune();
  // Callers get a reference to this one list, so the next call or a disable changes what they
  // hold.
  view_.clear();
  for (const Entry& e : entries_) view_.push_back(e.object.get());
  return view_;
}

bool TriggerSensor::IsDetected(const GameObject* obj) {
  Prune();
  return obj && std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object.get() == obj; });
}

void TriggerSensor::Reflect(Reflector& r) { r.Field("tags", tags).Field("layers", layers); }

}  // namespace engine
