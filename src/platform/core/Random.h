#pragma once
// One seeded generator for the whole game, so a run is repeatable for a seed.
#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  static void Seed(uint64_t seed);
  // Integer in [a, b); a when the range is empty.
  static int Range(int a, int b);
  // Float in [a, b]; a when the range is empty.
  static float Range(float a, float b);
  static float value() { return Range(0.0f, 1.0f); }
  static std::mt19937_64& generator();
};

}  // namespace engine
