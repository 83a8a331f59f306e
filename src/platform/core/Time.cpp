/*
 * Holds the single clock state, built on first use, behind Time's accessors.
 */
#include "platform/core/Time.h"

namespace engine {

Time::State& Time::state() {
  static State s;
  return s;
}

}  // namespace engine
