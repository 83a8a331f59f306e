/*
 * Forwards trigger entries to the racer in PC; without one they are only logged.
 */
#include "boats/BoatTrigger.h"

#include "boats/PlayerControl.h"
#include "platform/physics/Collider.h"

namespace game {

void BoatTrigger::Reflect(Reflector& r) { r.Field("PC", PC); }

void BoatTrigger::OnTriggerEnter(Collider& other) {
  // The check avoids building the string when logging is off.
  if (Log::IsEnabled()) Log::Info("Trigger " + other.gameObject()->name());
  if (PC) PC->GOnTriggerEnter(other);
}

void BoatScript::Reflect(Reflector& r) { r.Field("PC", PC); }

}  // namespace game
