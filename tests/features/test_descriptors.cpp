// The 36-element descriptor and its inverse length, the sampled mean and variance, and the
// rotated 17x17 copy: fixtures with known answers, every level against the reference, and
// the entry-point rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/features/corners_testing.h"

namespace {
using cornertest::gSeen;

class Descriptors : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  // Runs after a failed test too, so neither spies nor a chosen level reach the next test. The
  // spies go first, then the levels are built again.
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
  }
};

// Both bounds are included: lo 0 and hi 40 draw from 41 values. Equal seeds give equal bytes.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int lo = 0, int hi = 255) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(lo + rng() % (hi - lo + 1));
  return v;
}

// ---- Descriptor ---------------------------------------------------------------------------
TEST_F(Descriptors, RampAndFlatPatches) {
  for (int level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    hbxtest::setLevel(hbx::slot::hbxDescriptor17x17u8To36s8, level);
    uint8_t patch[289];
    // The ramp runs from 136 to 216, so no value wraps in a byte and the gradient is the same at
    // every inner pixel.
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) patch[y * 17 + x] = static_cast<uint8_t>(200 - 4 * x + y);
    int8_t d[36];
    float inv = -1;
    ASSERT_EQ(hbxDescriptor17x17u8To36s8(patch, d, &inv), 0);
    // gx = -8 and gy = 2 everywhere: per cell sum gx = -200, |gx| 200, gy 50, |gy| 50.
    for (int c = 0; c < 9; ++c) {
      // Each cell holds the sums of gx, |gx|, gy and |gy| in this order, scaled so that the
      // largest magnitude becomes 127. The -200 comes from 25 pixels of -8.
      EXPECT_EQ(d[4 * c + 0], -127);
      EXPECT_EQ(d[4 * c + 1], 127);
      EXPECT_EQ(d[4 * c + 2], 32);  // (50 x 127 + 100) / 200 = 32.25 -> 32
      EXPECT_EQ(d[4 * c + 3], 32);
    }
    // The sum of squares is 9 x 34306 = 308754, so the inverse length is about 0.0018.
    EXPECT_EQ(inv, 1.0f / std::sqrt(float(9 * (2 * 127 * 127 + 2 * 32 * 32))));
    // A flat patch has no largest sum to scale by; it must give zeros and not a division by zero.
    std::memset(patch, 77, sizeof patch);
    ASSERT_EQ(hbxDescriptor17x17u8To36s8(patch, d, &inv), 0);
    for (int8_t e : d) EXPECT_EQ(e, 0);
    EXPECT_EQ(inv, 0.0f) << "an all-zero descriptor has inverse length 0";
  }
}

TEST_F(Descriptors, EveryLevelMatchesTheReferenceAndTheInverseLength) {
  hbxtest::atEachLevel(hbx::slot::hbxDescriptor17x17u8To36s8, [&](int level) {
    hbxtest::setLevel(hbx::slot::hbxDescriptor17x17u8To36s8, 0);
    for (uint32_t seed = 0; seed < 200; ++seed) {
      // Misaligned, tight allocations: the patch ends the buffer.
      const size_t off = seed % 7;
      std::vector<uint8_t> buf(289 + off);
      // Odd seeds use the full byte range, even seeds only 0 to 40, so that the scaling also meets
      // small sums.
      const std::vector<uint8_t> bytes = randomBytes(289, seed, 0, seed % 2 ? 255 : 40);
      std::memcpy(buf.data() + off, bytes.data(), 289);
      int8_t want[36], got[36];
      float wantInv, gotInv;
      // Level 0 is the reference and is computed afresh for each patch, then the level under test
      // gets the very same address.
      hbxtest::setLevel(hbx::slot::hbxDescriptor17x17u8To36s8, 0);
      ASSERT_EQ(hbxDescriptor17x17u8To36s8(buf.data() + off, want, &wantInv), 0);
      hbxtest::setLevel(hbx::slot::hbxDescriptor17x17u8To36s8, level);
      ASSERT_EQ(hbxDescriptor17x17u8To36s8(buf.data() + off, got, &gotInv), 0);
      ASSERT_EQ(0, std::memcmp(want, got, 36)) << "level " << level << " seed " << seed;
      ASSERT_EQ(wantInv, gotInv);
      int64_t sq = 0, top = 0;
      for (int8_t e : got) sq += e * e, top = std::max<int64_t>(top, std::abs(e));
      // Scaling by the largest sum means some element always reaches 127 in magnitude, unless the
      // patch is flat.
      EXPECT_EQ(top, 127);
      const float exact = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sq)));
      // The difference to the next float above is one rounding step, so the inverse length may be
      // off by one unit in the last place.
      EXPECT_LE(std::abs(gotInv - exact), std::nextafter(exact, 1.0f) - exact);
    }
  });
}

TEST_F(Descriptors, DescriptorRules) {
  int8_t d[36];
  float inv = 5;
  uint8_t patch[289] = {};
  // Marker values: a refused call must return -1 and leave both outputs as they were.
  std::memset(d, 0x11, sizeof d);
  EXPECT_EQ(hbxDescriptor17x17u8To36s8(nullptr, d, &inv), -1);
  EXPECT_EQ(hbxDescriptor17x17u8To36s8(patch, nullptr, &inv), -1);
  EXPECT_EQ(hbxDescriptor17x17u8To36s8(patch, d, nullptr), -1);
  EXPECT_EQ(d[0], 0x11);
  EXPECT_EQ(inv, 5.0f);
  // Level 2 with the checks on needs 4-, 8- and 4-byte alignment.
  const hbx::SlotRef s = hbx::slot::hbxDescriptor17x17u8To36s8;
  // From here on the calls end in spies, which record the level chosen; the tests below look at
  // that choice, not at a descriptor.
  cornertest::installSpies<decltype(hbxDescriptor17x17u8To36s8C)>(s);
  hbxtest::setLevel(s, 2);
  // The spare elements keep the shifted pointers inside the arrays: p + 2 needs 291 of 300 bytes
  // and q + 4 needs 40 of 48.
  alignas(16) uint8_t p[300];
  alignas(16) int8_t q[48];
  alignas(16) float f[2];
  auto level = [&](const uint8_t* a, int8_t* b, float* c) {
    hbxDescriptor17x17u8To36s8(a, b, c);
    return gSeen.level;
  };
  EXPECT_EQ(level(p, q, f), 2);
  // An address off by 2 breaks the 4-byte rule of the patch, and 4 in the next line breaks the
  // 8-byte rule of the descriptor. Either one alone drops the call to level 1.
  EXPECT_EQ(level(p + 2, q, f), 1);
  EXPECT_EQ(level(p, q + 4, f), 1);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(level(p + 2, q + 4, f), 2) << "gated";
  // The switch is global, so it is turned on again before the next check.
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(s, 3);
  EXPECT_EQ(level(p + 1, q + 1, f), 3) << "no GPU rule";
}

// ---- Sampled mean and variance -------------------------------------------------------------
TEST_F(Descriptors, SampledMeanAndVariance) {
  const uint32_t count = 103;
  std::vector<float> v(count * 36 + 1);
  std::mt19937 rng(3);
  // Multiples of 1/37 up to about 27 are mostly inexact in binary, so adding them in another order
  // would tend to change the last bits and fail the memcmp below.
  for (float& x : v) x = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 37.0f;
  // A step of 0 counts as 1, and maxSamples 0 means no cap. Step 5 takes samples 0, 5, ... 100,
  // which makes 21; a cap of 7 cuts that to 7, and step 200 leaves only the first.
  struct Case {
    uint32_t step, maxSamples, n;
  } cases[] = {{1, 0, 103}, {0, 0, 103}, {5, 0, 21}, {5, 7, 7}, {200, 0, 1}, {1, 103, 103}};
  hbxtest::atEachLevel(hbx::slot::hbxDescriptorSampledMeanAndVar36f32, [&](int level) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "level " << level << " step " << c.step << " max " << c.maxSamples);
      float mean[37], var[37], refMean[36], refVar[36];
      // Element 36 is a guard behind the 36 results and must keep its value.
      mean[36] = var[36] = 123.0f;
      uint32_t n = 0, refN = 0;
      hbxtest::setLevel(hbx::slot::hbxDescriptorSampledMeanAndVar36f32, 0);
      ASSERT_EQ(hbxDescriptorSampledMeanAndVar36f32(v.data(), count, c.step, refMean, refVar, &refN, c.maxSamples), 0);
      hbxtest::setLevel(hbx::slot::hbxDescriptorSampledMeanAndVar36f32, level);
      ASSERT_EQ(hbxDescriptorSampledMeanAndVar36f32(v.data(), count, c.step, mean, var, &n, c.maxSamples), 0);
      EXPECT_EQ(n, c.n);
      EXPECT_EQ(refN, c.n);
      EXPECT_EQ(0, std::memcmp(mean, refMean, sizeof refMean)) << "every level sums in sample order";
      EXPECT_EQ(0, std::memcmp(var, refVar, sizeof refVar));
      EXPECT_EQ(mean[36], 123.0f);
      EXPECT_EQ(var[36], 123.0f);
      const uint32_t step = c.step ? c.step : 1;
      for (int k = 0; k < 36; ++k) {
        // An independent check in double precision. The variance is divided by n, not n - 1, so a
        // single sample has variance 0.
        double s = 0, q = 0;
        for (uint32_t i = 0; i < c.n; ++i) s += v[size_t{i} * step * 36 + k];
        const double m = s / c.n;
        for (uint32_t i = 0; i < c.n; ++i) q += std::pow(v[size_t{i} * step * 36 + k] - m, 2);
        EXPECT_NEAR(mean[k], m, 1e-5 * 30);
        EXPECT_NEAR(var[k], q / c.n, 1e-5 * 800);
      }
    }
  });
}

TEST_F(Descriptors, SampledMeanAndVarianceEdges) {
  float v[36] = {}, mean[36], var[36];
  uint32_t n = 9;
  // No descriptors is a valid request: it succeeds with n 0 and zeroed results, whereas the null
  // pointers below return -1 and leave n alone.
  EXPECT_EQ(hbxDescriptorSampledMeanAndVar36f32(v, 0, 1, mean, var, &n, 0), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(mean[0], 0.0f);
  EXPECT_EQ(var[35], 0.0f);
  n = 9;
  EXPECT_EQ(hbxDescriptorSampledMeanAndVar36f32(nullptr, 1, 1, mean, var, &n, 0), -1);
  EXPECT_EQ(hbxDescriptorSampledMeanAndVar36f32(v, 1, 1, nullptr, var, &n, 0), -1);
  EXPECT_EQ(hbxDescriptorSampledMeanAndVar36f32(v, 1, 1, mean, nullptr, &n, 0), -1);
  EXPECT_EQ(hbxDescriptorSampledMeanAndVar36f32(v, 1, 1, mean, var, nullptr, 0), -1);
  EXPECT_EQ(n, 9u);
}

// ---- Rotated copy -------------------------------------------------------------------------
TEST_F(Descriptors, RotationsByQuarterTurnsAreExact) {
  const std::vector<uint8_t> src = randomBytes(625, 1);
  auto at = [&](int x, int y) { return src[y * 25 + x]; };
  hbxtest::atEachLevel(hbx::slot::hbxCopyRotated17x17u8, [&](int level) {
    for (int32_t turn : {0, 360, -720, 90, -270, 180, 270, -90}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " degrees " << turn);
      uint8_t out[289];
      hbxCopyRotated17x17u8(src.data(), out, turn);
      // The % operator keeps the sign in C++, so a full turn is added before the second one: -270
      // becomes 90 and q 1, -720 becomes 0.
      const int q = ((turn % 360) + 360) % 360 / 90;
      for (int v = -8; v <= 8; ++v)
        for (int u = -8; u <= 8; ++u) {
          // (c u - s v, s u + c v) for c, s of the quarter turn.
          const int c = q == 0 ? 1 : q == 2 ? -1 : 0, s = q == 1 ? 1 : q == 3 ? -1 : 0;
          // At 90 degrees the output pixel u = 8, v = 0 comes from source (12, 20). Quarter turns
          // land exactly on pixels, so equality can be asked for.
          ASSERT_EQ(out[(v + 8) * 17 + u + 8], at(12 + c * u - s * v, 12 + s * u + c * v)) << u << "," << v;
        }
    }
  });
}

TEST_F(Descriptors, EveryLevelOfTheRotatedCopyMatchesTheReference) {
  const std::vector<uint8_t> bytes = randomBytes(625, 2);
  hbxtest::atEachLevel(hbx::slot::hbxCopyRotated17x17u8, [&](int level) {
    // The range exceeds a full turn both ways, so negative and wrapped angles are covered. Level 3
    // takes every 37th degree, the others each one.
    for (int32_t deg = -400; deg < 400; deg += (level == 3 ? 37 : 1)) {
      // The extra last byte is a guard; it is checked and removed before the comparison.
      std::vector<uint8_t> src(bytes), ref(289), got(289 + 1, 0xEE);
      hbxtest::setLevel(hbx::slot::hbxCopyRotated17x17u8, 0);
      hbxCopyRotated17x17u8(src.data(), ref.data(), deg);
      hbxtest::setLevel(hbx::slot::hbxCopyRotated17x17u8, level);
      hbxCopyRotated17x17u8(src.data(), got.data(), deg);
      ASSERT_EQ(got[289], 0xEE);
      got.pop_back();
      ASSERT_EQ(got, ref) << "level " << level << " degrees " << deg;
    }
  });
}

TEST_F(Descriptors, RotatedCopyRules) {
  uint8_t src[625] = {}, out[289];
  std::memset(out, 0x42, sizeof out);
  {
    // The function returns nothing, so a refused call shows only in the log and in the untouched
    // output.
    hbxtest::LogCapture log;
    hbxCopyRotated17x17u8(nullptr, out, 0);
    hbxCopyRotated17x17u8(src, nullptr, 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
  }
  EXPECT_EQ(out[0], 0x42);
  const hbx::SlotRef s = hbx::slot::hbxCopyRotated17x17u8;
  cornertest::installSpies<decltype(hbxCopyRotated17x17u8C)>(s);
  hbxtest::setLevel(s, 2);
  hbxCopyRotated17x17u8(src, out, 45);
  EXPECT_EQ(gSeen.level, 1) << "level 2 falls back on every call while the checks are on";
  HW_constraint_checks_enable = 0;
  hbxCopyRotated17x17u8(src, out, 45);
  EXPECT_EQ(gSeen.level, 2);
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(s, 3);
  // Odd addresses and a negative angle must not move the call off level 3.
  hbxCopyRotated17x17u8(src + 1, out + 1, -45);
  EXPECT_EQ(gSeen.level, 3);
  EXPECT_EQ(static_cast<int32_t>(gSeen.args[2]), -45) << "the angle is passed on as given";
}

}  // namespace
