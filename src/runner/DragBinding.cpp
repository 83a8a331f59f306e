/*
 * Passes each drag to a method looked up by name on the target, for as long as the component is
 * enabled.
 */
#include "runner/DragBinding.h"

#include "platform/input/Input.h"

namespace game {

void DragBinding::Reflect(Reflector& r) { r.Required("target", target).Field("method", method); }

void DragBinding::Validate(Validator& v) const {
  if (!target) return;
  v.Require(MethodRegistry::Get().HasVec2(target->TypeName(), method), "method",
            std::string(target->TypeName()) + " has no method \"" + method + "\" that takes a drag vector");
}

void DragBinding::OnEnable() {
  // Token 0 means not subscribed, so a repeated enable adds nothing; the callback holds this,
  // hence the unsubscribe in OnDisable.
  if (dragToken_ == 0) dragToken_ = CurrentInput().SubscribeDrag([this](glm::vec2 d) { Forward(d); });
}

void DragBinding::OnDisable() {
  if (dragToken_ != 0) CurrentInput().UnsubscribeDrag(dragToken_);
  dragToken_ = 0;
}

void DragBinding::Forward(glm::vec2 drag) {
  // A destroyed target simply stops receiving the drag.
  if (target) MethodRegistry::Get().Call(*target, method, drag);
}

}  // namespace game
