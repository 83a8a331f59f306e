#include "platform/core/Random.h"

namespace engine {

std::mt19937_64& Random::generator() {
  static std::mt19937_64 g(1);
  return g;
}

void Random::Seed(uint64_t seed) { generator().seed(seed); }

int Random::Range(int a, int b) {
  if (a >= b) return a;
  std::uniform_int_distribution<int64_t> d(a, static_cast<int64_t>(b) - 1);
  return static_cast<int>(d(generator()));
}

float Random::Range(float a, float b) {
  if (!(a < b)) return a;
  // Inclusive of both ends: draw a fraction in [0, 1] and scale.
  std::uniform_int_distribution<uint32_t> d(0, 1u << 24);
  const float f = static_cast<float>(d(generator())) / static_cast<float>(1u << 24);
  return a + (b - a) * f;
}

}  // namespace engine
