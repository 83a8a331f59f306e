#pragma once
// One seeded generator for the whole game, so a run is repeatable for a seed, and the draws made
// from it. The generator is the standard 64-bit Mersenne twister, whose output the C++ standard
// fixes; its distributions it leaves to each library, so one seed would play different races with
// different libraries. The draws below are our own, written out so that they give the same numbers
// everywhere: only integer arithmetic, and floats made from integers by exact or correctly rounded
// operations.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

namespace engine {

namespace draws {

// The 128-bit product of x and y as its high and low halves, from 32-bit pieces so that it needs no
// compiler's 128-bit type.
struct Wide {
  uint64_t high, low;
};
constexpr Wide Multiply(uint64_t x, uint64_t y) {
  const uint64_t xl = x & 0xffffffffu, xh = x >> 32, yl = y & 0xffffffffu, yh = y >> 32;
  const uint64_t ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
  const uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xffffffffu)};
}

// The generators these draws accept: every 64-bit value equally likely.
template <class G>
constexpr bool kFullRange64 = G::min() == 0 && G::max() == std::numeric_limits<uint64_t>::max();

// Uniform in [0, n), n > 0. Multiply-shift: the high half of draw × n. The low half tells which
// draws would make some answers one draw more likely than others (2^64 mod n of them); those are
// drawn again, so every answer is exactly as likely.
template <class G>
uint64_t Below(G& g, uint64_t n) {
  static_assert(kFullRange64<G>);
  Wide m = Multiply(g(), n);
  if (m.low < n) {
    const uint64_t unfair = (0 - n) % n;  // 2^64 mod n
    while (m.low < unfair) m = Multiply(g(), n);
  }
  return m.high;
}

// Integer in [a, b); a when the range is empty.
template <class G>
int IntIn(G& g, int a, int b) {
  if (a >= b) return a;
  const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  return static_cast<int>(a + static_cast<int64_t>(Below(g, width)));
}

// A fraction in [0, 1], both ends included: the draw's top 24 bits (a float's precision) over
// 2^24 - 1. Both are exact floats, so the one rounded division gives the same float everywhere.
template <class G>
float Fraction(G& g) {
  static_assert(kFullRange64<G>);
  constexpr uint32_t kTop = (1u << 24) - 1;
  return static_cast<float>(static_cast<uint32_t>(g() >> 40)) / static_cast<float>(kTop);
}

// Float in [a, b], both ends reachable; a when the range is empty (or not a range). Worked in double
// so that b - a cannot overflow, and kept inside [a, b] against rounding at the ends. For ranges
// whose ends are within a few binary orders of each other (all the game's) the product is exact in
// double, so a compiler that fuses the multiply and add gives the same float as one that does not.
template <class G>
float FloatIn(G& g, float a, float b) {
  if (!(a < b)) return a;
  const double f = Fraction(g);
  const double x = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * f;
  return std::clamp(static_cast<float>(x), a, b);
}

// A near-normal draw with mean 0 and variance 1: twelve uniform 24-bit draws summed, less their mean
// (the sum of twelve uniform fractions less six). Summed as integers and turned into a float once,
// it needs no logarithm or sine, whose last bits differ between maths libraries. It lies within ±6.
template <class G>
float NearNormal(G& g) {
  static_assert(kFullRange64<G>);
  constexpr int64_t kTop = (1 << 24) - 1;  // each part is 0 .. kTop, mean kTop / 2
  int64_t twiceSum = 0;
  for (int i = 0; i < 12; ++i) twiceSum += 2 * static_cast<int64_t>(g() >> 40);
  // (sum - 12 · kTop / 2) / (kTop + 1), kept exact in integers until the one conversion.
  return static_cast<float>(static_cast<double>(twiceSum - 12 * kTop) / static_cast<double>(2 * (kTop + 1)));
}

}  // namespace draws

class Random {
 public:
  static void Seed(uint64_t seed);
  // Integer in [a, b); a when the range is empty.
  static int Range(int a, int b) { return draws::IntIn(generator(), a, b); }
  // Float in [a, b]; a when the range is empty.
  static float Range(float a, float b) { return draws::FloatIn(generator(), a, b); }
  static float value() { return Range(0.0f, 1.0f); }
  static std::mt19937_64& generator();
};

}  // namespace engine
