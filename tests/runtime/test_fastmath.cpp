// The fast math helpers and the generator, bit for bit against their worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hobixopt.h"

namespace {
// Copies out the representation so that EXPECT_EQ compares every bit. A plain float comparison
// would take -0.0f for 0.0f, while here they give 0x80000000 and 0.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
}  // namespace

// The expected values sit slightly off 1/sqrt(x): for 4 it is 0.49999782, not 0.5. A more exact
// hbxIsqrt would therefore fail here too.
TEST(FastMath, Isqrt) {
  const struct {
    float x, expected;
  } cases[] = {{1.0f, 0.9999956488609314f}, {4.0f, 0.4999978244304657f}, {2.0f, 0.7071066498756409f}, {100.0f, 0.09999963641166687f}};
  for (auto c : cases) EXPECT_EQ(bits(hbxIsqrt(c.x)), bits(c.expected)) << c.x;
  // Zero: the magic constant's float times 1.5 twice, finite.
  float magic;
  const uint32_t m = 0x5F3759DF;
  std::memcpy(&magic, &m, 4);
  const float zero = hbxIsqrt(0.0f);
  EXPECT_TRUE(std::isfinite(zero));
  EXPECT_EQ(bits(zero), bits(magic * 1.5f * 1.5f));
}

TEST(FastMath, Atan) {
  const struct {
    float x, expected;
  } cases[] = {{1.0f, 0.5f}, {-1.0f, -0.5f}, {0.5f, 0.2968830466270447f}, {2.0f, 0.7031169533729553f}, {0.0f, 0.0f}};
  for (auto c : cases) EXPECT_EQ(bits(hbxAtan(c.x)), bits(c.expected)) << c.x;
}

// Angles count quarter turns: (1, 1) gives 0.5 and (-1, 1) gives 3.5. With y = -0.0f and x = 1 the
// result is the full turn 4, not 0.
TEST(FastMath, Atan2) {
  const struct {
    float y, x, expected;
  } cases[] = {{1, 1, 0.5f},  {1, -1, 1.5f}, {-1, -1, 2.5f}, {-1, 1, 3.5f}, {0, -1, 2.0f},
               {0, 1, 0.0f},  {1, 0, 1.0f},  {-1, 0, 3.0f},  {3, 4, 0.41096287965774536f},
               {-0.0f, 1, 4.0f}, {0, 0, 0.0f}, {-0.0f, -0.0f, 0.0f}};
  for (auto c : cases) EXPECT_EQ(bits(hbxAtan2(c.y, c.x)), bits(c.expected)) << c.y << ", " << c.x;
}

// The generator keeps its state between calls, so these lines depend on their order. A positive
// argument seeds and returns 0; zero or a negative one draws. From seed 1 each draw multiplies by
// 16807 modulo 2147483647, giving 16807, then 282475249.
TEST(Random, ParkMillerSequence) {
  // Never seeded: 0 maps to 2147483647, which maps to itself.
  EXPECT_EQ(randValue(0), 2147483647);
  EXPECT_EQ(randValue(-5), 2147483647);
  EXPECT_EQ(randValue(1), 0);
  for (int expected : {16807, 282475249, 1622650073, 984943658, 1144108930}) EXPECT_EQ(randValue(0), expected);
  EXPECT_EQ(randValue(1), 0);
  EXPECT_EQ(randValue(-1), 16807) << "a negative seed draws";
  EXPECT_EQ(randValue(2147483647), 0);
  EXPECT_EQ(randValue(0), 2147483647);
  EXPECT_EQ(randValue(0), 2147483647);
}
