// The game's random draws: the numbers a seed gives (races are recorded and balanced against
// them), and the edges of each draw's range, driven by a generator that answers chosen values.
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

using namespace engine;

namespace {

constexpr uint64_t kMaxDraw = ~0ull;

// Answers the given draws in order, and counts what was taken.
struct ScriptedDraws {
  using result_type = uint64_t;
  static constexpr uint64_t min() { return 0; }
  static constexpr uint64_t max() { return kMaxDraw; }
  std::vector<uint64_t> draws;
  size_t taken = 0;
  uint64_t operator()() {
    if (taken >= draws.size()) {
      ADD_FAILURE() << "more draws taken than scripted";
      return 0;
    }
    return draws[taken++];
  }
};

ScriptedDraws Repeat(uint64_t draw, size_t times) { return {std::vector<uint64_t>(times, draw)}; }

TEST(RandomTest, ASeedGivesTheSameNumbersWithEveryLibrary) {
  // The generator's own output is fixed by the C++ standard (its 10000th number from the default
  // seed); the draws over it are ours, so the numbers below are what a seed plays everywhere.
  std::mt19937_64 standard;
  standard.discard(9999);
  EXPECT_EQ(standard(), 9981545732273789042ull);

  Random::Seed(42);
  std::vector<int> ints;
  for (int i = 0; i < 8; ++i) ints.push_back(Random::Range(0, 100));
  EXPECT_EQ(ints, (std::vector<int>{75, 63, 75, 13, 90, 9, 57, 37}));
  const float floats[] = {-0.17837777733802795f, 0.17081257700920105f, -0.9628517627716064f, 0.5711168050765991f};
  for (float expected : floats) EXPECT_EQ(Random::Range(-1.0f, 2.0f), expected);
  EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), 795734116);
  EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), 589862829);
  EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), 1402520520);
}

TEST(RandomTest, WideProductsKeepEveryBit) {
  struct Case {
    uint64_t x, y, high, low;
  };
  const Case cases[] = {
      {0, kMaxDraw, 0, 0},
      {1ull << 32, 1ull << 32, 1, 0},
      {kMaxDraw, kMaxDraw, kMaxDraw - 1, 1},                     // (2^64 - 1)^2 = 2^128 - 2^65 + 1
      {kMaxDraw, 3, 2, kMaxDraw - 2},                            // 3 · 2^64 - 3
      {0xffffffffull, 0xffffffffull, 0, 0xfffffffe00000001ull},  // carries only inside the low half
      {0x123456789abcdef0ull, 0x0fedcba987654321ull, 0x0121fa00ad77d742ull, 0x2236d88fe5618cf0ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draws::Multiply(c.x, c.y).high, c.high) << c.x << " * " << c.y;
    EXPECT_EQ(draws::Multiply(c.x, c.y).low, c.low) << c.x << " * " << c.y;
    EXPECT_EQ(draws::Multiply(c.y, c.x).high, c.high);
  }
#ifdef __SIZEOF_INT128__
  const uint64_t values[] = {0, 1, 3, 0xffffffffull, 0x100000000ull, 0x9e3779b97f4a7c15ull, kMaxDraw - 1, kMaxDraw};
  for (uint64_t x : values) {
    for (uint64_t y : values) {
      const unsigned __int128 full = static_cast<unsigned __int128>(x) * y;
      EXPECT_EQ(draws::Multiply(x, y).high, static_cast<uint64_t>(full >> 64)) << x << " * " << y;
      EXPECT_EQ(draws::Multiply(x, y).low, static_cast<uint64_t>(full)) << x << " * " << y;
    }
  }
#endif
}

TEST(RandomTest, IntegerRangesReachBothEndsAndEmptyOnesDrawNothing) {
  struct Case {
    int a, b;
  };
  const Case cases[] = {{0, 1}, {-1, 1}, {0, 100}, {-7, -3}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN + 1}, {0, INT_MAX}};
  for (const Case& c : cases) {
    // Zero is no draw to try here: it is among the refused ones wherever the width does not divide
    // 2^64. One is the smallest draw every width takes.
    ScriptedDraws lowest = Repeat(1, 1), highest = Repeat(kMaxDraw, 1);
    EXPECT_EQ(draws::IntIn(lowest, c.a, c.b), c.a) << c.a << ".." << c.b;
    EXPECT_EQ(draws::IntIn(highest, c.a, c.b), c.b - 1) << c.a << ".." << c.b;
  }
  for (const Case& empty : {Case{5, 5}, Case{7, 2}, Case{INT_MAX, INT_MIN}}) {
    ScriptedDraws none;
    EXPECT_EQ(draws::IntIn(none, empty.a, empty.b), empty.a);
    EXPECT_EQ(none.taken, 0u);
  }
}

TEST(RandomTest, DrawsThatWouldFavourSomeAnswersAreDrawnAgain) {
  // For n = 2^63 + 1, 2^64 mod n = 2^63 - 1 draws are unfair. A draw of 2 is one of them (its low
  // product is 2): taken as it is it would answer 1. The next draw, all ones, is fair and answers n - 1.
  const uint64_t n = (1ull << 63) + 1;
  ScriptedDraws unfairFirst{{2, kMaxDraw}};
  EXPECT_EQ(draws::Below(unfairFirst, n), n - 1);
  EXPECT_EQ(unfairFirst.taken, 2u);
  // Where n divides 2^64 no draw is unfair, not even zero.
  ScriptedDraws zero = Repeat(0, 1);
  EXPECT_EQ(draws::Below(zero, 1ull << 40), 0u);
  EXPECT_EQ(zero.taken, 1u);
  // For n = 3 exactly one draw (zero) is unfair.
  ScriptedDraws zeroThenOne{{0, 1}};
  EXPECT_EQ(draws::Below(zeroThenOne, 3), 0u);
  EXPECT_EQ(zeroThenOne.taken, 2u);
}

TEST(RandomTest, EverySmallRangeValueComesEquallyOften) {
  std::mt19937_64 g(7);
  constexpr int kSides = 6, kRolls = 60000;
  int counts[kSides] = {};
  for (int i = 0; i < kRolls; ++i) ++counts[draws::IntIn(g, 10, 10 + kSides) - 10];
  double chiSquare = 0;
  for (int c : counts) chiSquare += (c - kRolls / kSides) * (c - kRolls / kSides) / double(kRolls / kSides);
  EXPECT_LT(chiSquare, 20.5) << "five degrees of freedom: above 20.5 one time in a thousand";
}

TEST(RandomTest, FloatRangesReachBothEndsExactlyAndNeverLeaveThem) {
  struct Case {
    float a, b;
  };
  const Case cases[] = {{0.0f, 1.0f},        {-1.0f, 0.5f},        {0.0f, 0.75f}, {1e-30f, 1.0000001f},
                        {-FLT_MAX, FLT_MAX}, {100.0f, 100.00001f}, {-3.0f, -2.9f}};
  const uint64_t draws[] = {0, 1ull << 40, 0x8000000000000000ull, kMaxDraw >> 24, kMaxDraw - (1ull << 40), kMaxDraw};
  for (const Case& c : cases) {
    ScriptedDraws lowest = Repeat(0, 1), highest = Repeat(kMaxDraw, 1);
    EXPECT_EQ(draws::FloatIn(lowest, c.a, c.b), c.a);
    EXPECT_EQ(draws::FloatIn(highest, c.a, c.b), c.b);
    for (uint64_t d : draws) {
      ScriptedDraws one = Repeat(d, 1);
      const float f = draws::FloatIn(one, c.a, c.b);
      EXPECT_TRUE(f >= c.a && f <= c.b) << f << " from " << d << " in " << c.a << ".." << c.b;
    }
  }
  ScriptedDraws none;
  EXPECT_EQ(draws::FloatIn(none, 2.0f, 1.0f), 2.0f);
  EXPECT_TRUE(std::isnan(draws::FloatIn(none, NAN, 1.0f)));
  EXPECT_EQ(draws::FloatIn(none, 1.0f, NAN), 1.0f);
  EXPECT_EQ(none.taken, 0u);
  // Only the top 24 bits count: the bits below them change nothing.
  ScriptedDraws high = Repeat(0x1234560000000000ull, 1), highAndLow = Repeat(0x123456ffffffffffull, 1);
  EXPECT_EQ(draws::Fraction(high), draws::Fraction(highAndLow));
}

TEST(RandomTest, NearNormalDrawsAreCentredWithUnitSpreadAndBounded) {
  // Extreme draws give the extremes, mirror images of each other, just inside ±6.
  ScriptedDraws lowest = Repeat(0, 12), highest = Repeat(kMaxDraw, 12);
  const float low = draws::NearNormal(lowest), high = draws::NearNormal(highest);
  EXPECT_EQ(low, -high);
  EXPECT_GT(low, -6.0f);
  EXPECT_LT(low, -5.999f);
  EXPECT_EQ(lowest.taken, 12u);
  // Draws at the middle of their range sum to the centre.
  ScriptedDraws middle{};
  for (int i = 0; i < 6; ++i) middle.draws.insert(middle.draws.end(), {0x7fffff0000000000ull, 0x8000000000000000ull});
  EXPECT_EQ(draws::NearNormal(middle), 0.0f);

  std::mt19937_64 g(11);
  constexpr int kDraws = 40000;
  double sum = 0, squares = 0;
  int beyondTwo = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double z = draws::NearNormal(g);
    sum += z;
    squares += z * z;
    beyondTwo += std::abs(z) > 2.0;
  }
  const double mean = sum / kDraws;
  EXPECT_NEAR(mean, 0.0, 0.02);
  EXPECT_NEAR(squares / kDraws - mean * mean, 1.0, 0.03);
  // A normal draw falls beyond two deviations 4.55 % of the time.
  EXPECT_NEAR(beyondTwo / double(kDraws), 0.0455, 0.005);
}

}  // namespace
