/*
 * Loads and checks a button's binding, decides whether it may be pressed, and carries out a click.
 * Click calls the bound method by name and then the code listener; it does not consult
 * IsInteractable, so that test is up to the caller.
 */
#include "platform/ui/Button.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Methods.h"
#include "platform/io/Reflect.h"
#include "platform/io/Validator.h"
#include "platform/ui/CanvasGroup.h"

namespace engine {

void Button::Reflect(Reflector& r) {
  r.Field("target", target);
  r.Field("method", method);
  r.Field("interactable", interactable);
  r.Field("pressedTint", pressedTint);
  r.Field("disabledTint", disabledTint);
}

void Button::Validate(Validator& v) const {
  // No method is a valid setup: such a button works through onClick alone.
  if (method.empty()) return;
  v.Require(static_cast<bool>(target), "target", "a button with a method needs a target behaviour");
  v.Require(
      MethodRegistry::Get().Has(target->TypeName(), method), "method",
      std::string(target->TypeName()) + " has no method \"" + method +
          "\" callable by name (name the component with \"component\" in the reference if the object has several)");
}

bool Button::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the button's own object, and one locked group at any level is enough to
  // block it.
  for (const Transform* t = transform(); t; t = t->parent())
    for (const CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>())
      if (!g->interactable) return false;
  return true;
}

void Button::Click() {
  if (!method.empty()) {
    const std::string where = "button \"" + gameObject()->name() + "\"";
    // A missing target or method is only logged, and onClick still runs afterwards.
    if (!target)
      Log::Diagnostic(where + ": its target is gone; \"" + method + "\" not called");
    else if (!MethodRegistry::Get().Call(*target, method))
      Log::Diagnostic(where + ": " + target->TypeName() + " has no method \"" + method + "\"");
  }
  if (onClick) onClick();
}

}  // namespace engine
