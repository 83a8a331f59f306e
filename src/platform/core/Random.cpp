/*
 * Holds the one shared generator, seeded with 1 until Seed restarts it.
 */
#include "platform/core/Random.h"

namespace engine {

std::mt19937_64& Random::generator() {
  static std::mt19937_64 g(1);
  return g;
}

void Random::Seed(uint64_t seed) { generator().seed(seed); }

}  // namespace engine
