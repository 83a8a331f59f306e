/*
 * Sets layer 2's collision rule once, when the component wakes.
 */
#include "race/SetPhysicsLayersMatrix.h"

#include "platform/physics/Physics.h"

namespace game {

void SetPhysicsLayersMatrix::Awake() { Physics::IgnoreLayerCollision(2, 2, true); }

}  // namespace game
