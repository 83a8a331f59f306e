/*
 * Forwards a component's questions to its game object, and its switching and delayed calls to the
 * scene. gameObject_ is set on attachment, so none of these may be called from a constructor.
 */
#include "platform/core/Component.h"

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace engine {

Transform* Component::transform() const { return gameObject_->transform(); }
Scene* Component::scene() const { return gameObject_->scene(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }

bool Component::IsActiveAndEnabled() const {
  if (destroyed_ || !gameObject_->activeInHierarchy()) return false;
  if (IsBehaviour()) return static_cast<const Behaviour*>(this)->enabled();
  return true;
}

void Behaviour::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  Scene* s = scene();
  // While the object is inactive or the scene is loading, only the flag changes and no enable or
  // disable is delivered here.
  if (!gameObject()->activeInHierarchy() || s->IsLoading()) return;
  if (on)
    s->EnableComponent(*this);
  else
    s->DisableComponent(*this);
}

void Behaviour::Invoke(std::string_view method, float seconds) {
  scene()->ScheduleInvoke(*this, std::string(method), seconds);
}
void Behaviour::CancelInvoke() { scene()->CancelInvokes(*this); }

}  // namespace engine
