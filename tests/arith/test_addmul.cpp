// Sums, differences and products of two images and of an image and a scalar: worked examples,
// the corner values of each policy and scale, every entry point at every level against a
// per-element model, rejections, level rules and retry.
#include <climits>

#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;

// ---- Models ---------------------------------------------------------------------------------
int64_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Keeps the low 16 bits and reads them as signed, so 65025 (0xFE01) becomes -511 and 40000 becomes
// -25536.
int16_t wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The scale factor as register shifts: the low byte of the count, 32 or more shifts all out.
// Returns the 32-bit result as a signed value (arith) or an unsigned one.
int64_t scaled(int64_t p, int32_t scale, bool arith) {
  // Zero and negative scales shift left by the low byte of -scale. Negating in 64 bits keeps
  // INT_MIN defined: 2^31 has a zero low byte, so it means no shift, just as -256 does, while -257
  // shifts by 1.
  if (scale <= 0) {
    const int64_t n = static_cast<uint32_t>(-static_cast<int64_t>(scale)) & 255;
    // Counts from 32 up to 255 must be caught first, because a C++ shift of 64 or more is
    // undefined. Multiplying by a power of two instead of shifting keeps negative products
    // defined, and |p| <= 2^30 times 2^31 still fits 64 bits. Bits above 32 are then dropped, not
    // saturated.
    const int64_t v = n >= 32 ? 0 : wrap32(p * (int64_t{1} << n));
    return arith ? v : static_cast<uint32_t>(v);
  }
  // The rounding count and the shift count are masked separately, which matters near multiples of
  // 256. Scale 256 gives rc 255 and s 0, so neither rounding nor shift happens; scale 257 gives rc
  // 0 and s 1, the same as scale 1.
  const int64_t rc = (scale - 1) & 255, s = scale & 255;
  const int64_t r = rc >= 32 ? 0 : int64_t{1} << rc;
  // The rounding constant is added in 32 bits and may wrap before the shift. At scale 32 it is
  // 2^31, so a signed product of 0 turns into INT32_MIN and the result below is -1, while a
  // negative product gives 0.
  const int64_t sum = arith ? wrap32(p + r) : static_cast<uint32_t>(p + r);
  // With 32 or more places shifted out only copies of the sign remain: -1 for a negative signed
  // sum, otherwise 0.
  if (s >= 32) return arith && sum < 0 ? -1 : 0;
  // A negative sum is divided rounding down without right-shifting a negative number. For sum -5
  // and s 2 this is -((5 + 3) >> 2) = -2, the floor of -1.25.
  return arith ? (sum >= 0 ? sum >> s : -((-sum + (int64_t{1} << s) - 1) >> s)) : sum >> s;
}
// The policy acts on the 32-bit scaled value, after any wrap inside scaled(). 256 * 256 at scale
// -16 is 2^32, which wraps to 0, so even the saturating policy returns 0 and not 32767.
int16_t modelMulS16(int16_t a, int16_t b, int32_t scale, int policy) {
  const int64_t v = scaled(int64_t{a} * b, scale, true);
  return policy ? static_cast<int16_t>(clampTo(v, -32768, 32767)) : wrap16(v);
}
// Policy counts only for scales of zero or below; a positive scale keeps the low 16 bits whatever
// the policy. The scaled value is unsigned here, so saturation needs an upper bound only.
int16_t modelMulU8S16(uint8_t a, uint8_t b, int32_t scale, int policy) {
  const int64_t v = scaled(int64_t{a} * b, scale, false);
  if (scale > 0 || !policy) return wrap16(v);
  return static_cast<int16_t>(v > 32767 ? 32767 : v);
}
// Both policies start from the same unsigned 32-bit value: 16 * 16 at scale 0 is 256, which
// saturates to 255 or wraps to 0.
uint8_t modelMulU8(uint8_t a, uint8_t b, int32_t scale, int policy) {
  const int64_t v = scaled(int64_t{a} * b, scale, false);
  return static_cast<uint8_t>(policy ? (v > 255 ? 255 : v) : v & 255);
}
// Scales the square first, then adds the accumulator and saturates at 65535; there is no policy to
// choose wrapping. With a 3, acc 100 and scale -2 the square 9 becomes 36 and the result is 136.
uint16_t modelAddSquared(uint8_t a, uint16_t acc, int32_t scale) {
  const int64_t v = (acc + scaled(int64_t{a} * a, scale, false)) & 0xFFFFFFFF;
  return static_cast<uint16_t>(v > 65535 ? 65535 : v);
}
// Turns a float weight into a signed 16-bit count of 1/256 steps. 0.5 becomes 128, 200 becomes
// 51200 and wraps to -14336, and 128 wraps to -32768.
int64_t modelWeight(float w) {
  const float p = w * 256.0f;
  // NaN has to leave before the bounds below: fmin would replace it with 4e18, and the weight
  // would come out as -1 instead of 0.
  if (std::isnan(p)) return 0;
  // Adding half with the sign of p and truncating rounds ties away from zero: 0.5 gives 1, -0.5
  // gives -1, 1.5 gives 2.
  const double r = std::trunc(static_cast<double>(p) + (p >= 0 ? 0.5 : -0.5));
  // Converting an infinity or a huge double to int64_t is undefined, so the value is bounded to
  // 4e18 first. It then saturates to 32 bits and only after that wraps to 16, so 1e10 ends as
  // 0x7FFFFFFF and then -1, and -1e10 ends as 0.
  return wrap16(static_cast<int64_t>(clampTo(static_cast<int64_t>(std::fmax(std::fmin(r, 4e18), -4e18)), INT32_MIN, INT32_MAX)));
}
// The 128 rounds the sum to the nearest 1/256 step, and floor makes negative sums round down as an
// arithmetic shift would. Values 0 and 255 with weights 0.5 and -0.5 give -32640 + 128, which
// floors to -127 and clamps to 0.
uint8_t modelWeighted(uint8_t a, uint8_t b, float alpha, float beta) {
  const int64_t t = modelWeight(alpha) * a + modelWeight(beta) * b + 128;
  return static_cast<uint8_t>(clampTo(static_cast<int64_t>(std::floor(t / 256.0)), 0, 255));
}

class AddMul : public ::testing::Test {
 protected:
  // Runs before each test, so the levels and table entries that tests change are set up again for
  // the next one.
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// Values sit on both sides of the points where the model changes behaviour: 0, a count of 32, and
// the wrap of the low byte at 256. 288 has the low byte 32, and INT_MIN and INT_MAX check the
// arithmetic on the scale itself.
const int32_t kScales[] = {INT_MIN, -257, -256, -40, -33, -32, -31, -17, -16, -15, -3, -1, 0, 1, 2, 8, 15, 16,
                           17, 31, 32, 33, 40, 255, 256, 257, 288, INT_MAX};

// ---- Worked examples ----------------------------------------------------------------------
TEST_F(AddMul, WorkedExamples) {
  // Runs one 1x1 call and returns its status together with the output byte. The extra arguments
  // land between the second source's stride and the destination, where the policy, the scale and
  // policy, or the two weights go. The output starts at 0x77 so that a refused call can be seen to
  // leave it alone.
  auto u8 = [](auto fn, uint8_t a, uint8_t b, auto... extra) {
    uint8_t d = 0x77;
    const hbxStatus s = fn(&a, 1, 1, 0, &b, 0, extra..., &d, 0);
    return std::pair<hbxStatus, int>(s, d);
  };
  EXPECT_EQ(u8(hbxAddu8, 200, 100, 1), std::pair(HBX_OK, 255));
  // 300 - 256 = 44.
  EXPECT_EQ(u8(hbxAddu8, 200, 100, 0), std::pair(HBX_OK, 44));
  // Only 0 and 1 are policies; 2 is refused and the output keeps its starting value.
  EXPECT_EQ(u8(hbxAddu8, 200, 100, 2), std::pair(HBX_BAD_ARGUMENT, 0x77));
  EXPECT_EQ(u8(hbxSubtractu8, 10, 20, 1), std::pair(HBX_OK, 0));
  EXPECT_EQ(u8(hbxSubtractu8, 10, 20, 0), std::pair(HBX_OK, 246));
  EXPECT_EQ(u8(hbxElementMultiplyu8, 16, 16, 0, 1), std::pair(HBX_OK, 255));
  EXPECT_EQ(u8(hbxElementMultiplyu8, 16, 16, 0, 0), std::pair(HBX_OK, 0));
  // 256 halves to 128 with rounding, (256 + 1) >> 1, which fits a byte, so both policies agree.
  EXPECT_EQ(u8(hbxElementMultiplyu8, 16, 16, 1, 0), std::pair(HBX_OK, 128));
  EXPECT_EQ(u8(hbxElementMultiplyu8, 16, 16, 1, 1), std::pair(HBX_OK, 128));
  // A left shift by 40 moves out all 32 bits, so saturation sees 0 and not a large number.
  EXPECT_EQ(u8(hbxElementMultiplyu8, 16, 16, -40, 1), std::pair(HBX_OK, 0));
  // Each weight is 128, so the sum is 65280 + 128 = 65408, and 65408 >> 8 is 255 without clamping.
  EXPECT_EQ(u8(hbxAddWeightedu8, 255, 255, 0.5f, 0.5f), std::pair(HBX_OK, 255));
  EXPECT_EQ(u8(hbxAddWeightedu8, 0, 255, 0.5f, -0.5f), std::pair(HBX_OK, 0));
  EXPECT_EQ(u8(hbxAddWeightedu8, 255, 0, 0.5f / 256, 0.0f), std::pair(HBX_OK, 1));  // weight 1: (255 + 128) >> 8
  EXPECT_EQ(u8(hbxAddWeightedu8, 255, 0, 128.0f, 0.0f), std::pair(HBX_OK, 0));       // weight -32768

  int16_t s = 0;
  const uint8_t z = 0, ff = 255;
  EXPECT_EQ(hbxSubtractu8s16(&z, 1, 1, 0, &ff, 0, &s, 0), HBX_OK);
  EXPECT_EQ(s, -255);
  auto s16 = [](auto fn, int16_t a, int16_t b, auto... extra) {
    int16_t d = 0;
    EXPECT_EQ(fn(&a, 1, 1, 0, &b, 0, extra..., &d, 0), HBX_OK);
    return d;
  };
  // 40000 wraps to 40000 - 65536 = -25536 under policy 0.
  EXPECT_EQ(s16(hbxAdds16_v2, 30000, 10000, 0), -25536);
  EXPECT_EQ(s16(hbxAdds16_v2, 30000, 10000, 1), 32767);
  EXPECT_EQ(s16(hbxAdds16_v2, -30000, -10000, 1), -32768);
  // Ties round toward positive infinity: (6 + 2) >> 2 = 2, (-6 + 2) >> 2 = -1, (2 + 2) >> 2 = 1
  // and (-2 + 2) >> 2 = 0.
  const int16_t products[][3] = {{2, 3, 2}, {-2, 3, -1}, {1, 2, 1}, {-1, 2, 0}};  // scale 2: 6, -6, 2, -2
  for (const auto& p : products) EXPECT_EQ(s16(hbxElementMultiplys16, p[0], p[1], 2, 1), p[2]) << p[0] * p[1];
  EXPECT_EQ(s16(hbxElementMultiplys16, 5, 7, -3, 1), 280);
  // The product is 2^30, which saturates to 32767; its low 16 bits are zero, hence the 0 under the
  // wrapping policy.
  EXPECT_EQ(s16(hbxElementMultiplys16, -32768, -32768, 0, 1), 32767);
  EXPECT_EQ(s16(hbxElementMultiplys16, -32768, -32768, 0, 0), 0);
  int16_t a16 = 30000, b16 = 10000, r16 = 0;
  // This form takes no policy and gives no status to check; it saturates in both directions.
  hbxAdds16(&a16, 1, 1, 0, &b16, 0, &r16, 0);
  EXPECT_EQ(r16, 32767);
  a16 = -30000, b16 = -10000;
  hbxAdds16(&a16, 1, 1, 0, &b16, 0, &r16, 0);
  EXPECT_EQ(r16, -32768);

  // The largest accumulator plus one separates the policies: 65536 stays at 65535 or wraps to 0.
  // The output starts at 7 so an unwritten result would show.
  uint16_t u16 = 65535, r = 7;
  const uint8_t one = 1;
  EXPECT_EQ(hbxAddu16u8u16(&u16, 1, 1, 0, &one, 0, 1, &r, 0), HBX_OK);
  EXPECT_EQ(r, 65535);
  EXPECT_EQ(hbxAddu16u8u16(&u16, 1, 1, 0, &one, 0, 0, &r, 0), HBX_OK);
  EXPECT_EQ(r, 0);

  int16_t m = 0;
  const uint8_t f = 255, e = 7, g = 9;
  // Policy 7 is accepted because a positive scale leaves the policy unread; the same policy at
  // scale 0 is refused below.
  EXPECT_EQ(hbxElementMultiplyu8s16(&e, 1, 1, 0, &g, 0, 1, 7, &m, 0), HBX_OK);
  EXPECT_EQ(m, 32);  // (63 + 1) >> 1
  EXPECT_EQ(hbxElementMultiplyu8s16(&e, 1, 1, 0, &g, 0, 0, 7, &m, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxElementMultiplyu8s16(&f, 1, 1, 0, &f, 0, 0, 1, &m, 0), HBX_OK);
  EXPECT_EQ(m, 32767);
  EXPECT_EQ(hbxElementMultiplyu8s16(&f, 1, 1, 0, &f, 0, 0, 0, &m, 0), HBX_OK);
  EXPECT_EQ(m, -511);
  // Scale 256 is a right shift by 0 with the policy unread: 65025 keeps its low 16 bits.
  EXPECT_EQ(hbxElementMultiplyu8s16(&f, 1, 1, 0, &f, 0, 256, 1, &m, 0), HBX_OK);
  EXPECT_EQ(m, -511);

  // The result is the accumulator plus the scaled square. 65000 + 65025 saturates to 65535, and at
  // scale 10 the square of 255 gives (65025 + 512) >> 10 = 64.
  auto sq = [](uint8_t a, uint16_t acc, int32_t scale) {
    uint16_t d = 0;
    EXPECT_EQ(hbxAddSquaredu8u16(&a, 1, 1, 0, &acc, 0, scale, &d, 0), HBX_OK);
    return d;
  };
  EXPECT_EQ(sq(255, 65000, 0), 65535);
  EXPECT_EQ(sq(255, 0, 10), 64);
  EXPECT_EQ(sq(3, 100, -2), 136);

  const int16_t sv[] = {32000, -32000, 3, -3, 20000, -32768};
  int16_t so[6];
  // Both outputs are written here but only the first is checked, 33000 saturating to 32767. The
  // next call overwrites so[1] with a single-element sum, -33000 saturating to -32768.
  EXPECT_EQ(hbxAddScalars16(sv, 2, 1, 0, 1000, so, 0), HBX_OK);
  EXPECT_EQ(so[0], 32767);
  EXPECT_EQ(hbxAddScalars16(sv + 1, 1, 1, 0, -1000, so + 1, 0), HBX_OK);
  EXPECT_EQ(so[1], -32768);
  // Ties again go up: (9 + 1) >> 1 = 5 but (-9 + 1) >> 1 = -4.
  EXPECT_EQ(hbxMultiplyScalars16(sv + 2, 2, 1, 0, 3, 1, so, 0), HBX_OK);
  EXPECT_EQ(so[0], 5);
  EXPECT_EQ(so[1], -4);
  // 40000 shifted left by one is 80000, so the multiply by a scalar saturates although it takes no
  // policy.
  EXPECT_EQ(hbxMultiplyScalars16(sv + 4, 1, 1, 0, 2, -1, so, 0), HBX_OK);
  EXPECT_EQ(so[0], 32767);
  EXPECT_EQ(hbxMultiplyScalars16(sv + 5, 1, 1, 0, -32768, 0, so, 0), HBX_OK);
  EXPECT_EQ(so[0], 32767);
  // At scale 40 the rounding constant is already shifted out, so only the sign of each product is
  // left: 0 or -1.
  EXPECT_EQ(hbxMultiplyScalars16(sv, 4, 1, 0, 1, 40, so, 0), HBX_OK);
  EXPECT_EQ(std::vector<int16_t>(so, so + 4), (std::vector<int16_t>{0, -1, 0, -1}));

  // 1e-45f is the smallest positive float. Half of it is a tie that rounds to even, giving exactly
  // 0, while adding 0.0f must return it unchanged, so a sum that flushed tiny inputs to zero would
  // fail.
  const float fv[] = {1.0f, -3.0f, 1e-45f, 7.5f};
  float fo[4];
  EXPECT_EQ(hbxMultiplyScalarf32(fv, 4, 1, 0, 0.5f, fo, 0), HBX_OK);
  EXPECT_EQ(std::vector<float>(fo, fo + 4), (std::vector<float>{0.5f, -1.5f, 0.0f, 3.75f}));
  EXPECT_EQ(hbxAddScalarf32(fv, 4, 1, 0, 0.0f, fo, 0), HBX_OK);
  EXPECT_EQ(std::vector<float>(fo, fo + 4), std::vector<float>(fv, fv + 4));
}

// ---- Corner tables --------------------------------------------------------------------------
// Every pair of 8-bit operands at each corner scale and policy, at every level.
TEST_F(AddMul, EightBitProductsAtEveryScaleAndPolicy) {
  // The low and high bytes of i run through all 65536 operand pairs. Three more elements make the
  // row length odd, so it is not a whole number of 8- or 16-element blocks.
  std::vector<uint8_t> a(65536 + 3), b(a.size());
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i), b[i] = static_cast<uint8_t>(i >> 8);
  const uint32_t n = static_cast<uint32_t>(a.size());
  for (int32_t scale : kScales)
    for (int policy : {0, 1}) {
      eachLevelAndTarget(hbx::slot::hbxElementMultiplyu8, [&](const std::string& where) {
        std::vector<uint8_t> d(n);
        // The picture is one row high, so the strides can stay 0.
        ASSERT_EQ(hbxElementMultiplyu8(a.data(), n, 1, 0, b.data(), 0, scale, policy, d.data(), 0), HBX_OK);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(d[i], modelMulU8(a[i], b[i], scale, policy)) << where << " " << +a[i] << "*" << +b[i] << " scale " << scale << " policy " << policy;
      });
      eachLevelAndTarget(hbx::slot::hbxElementMultiplyu8s16, [&](const std::string& where) {
        std::vector<int16_t> d(n);
        ASSERT_EQ(hbxElementMultiplyu8s16(a.data(), n, 1, 0, b.data(), 0, scale, policy, d.data(), 0), HBX_OK);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(d[i], modelMulU8S16(a[i], b[i], scale, policy)) << where << " " << +a[i] << "*" << +b[i] << " scale " << scale << " policy " << policy;
      });
    }
  std::vector<uint16_t> acc(n);
  // The multiplier spreads the accumulators over the 16-bit range, so that a byte value, which
  // returns every 256 elements, meets different accumulators.
  for (size_t i = 0; i < n; ++i) acc[i] = static_cast<uint16_t>(i * 40503u + (i >> 9));
  // Fixes both ends of the accumulator range: at scale 0, element 5 adds 25 to 65535 and must
  // saturate, while element 6 adds 36 to 0.
  acc[5] = 65535, acc[6] = 0;
  for (int32_t scale : kScales)
    eachLevelAndTarget(hbx::slot::hbxAddSquaredu8u16, [&](const std::string& where) {
      std::vector<uint16_t> d(n);
      ASSERT_EQ(hbxAddSquaredu8u16(a.data(), n, 1, 0, acc.data(), 0, scale, d.data(), 0), HBX_OK);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], modelAddSquared(a[i], acc[i], scale)) << where << " " << +a[i] << " scale " << scale;
    });
}

TEST_F(AddMul, SixteenBitProductsAtEveryScaleAndPolicy) {
  // All 256 ordered pairs are used. They include small products whose rounding ties show, 181 *
  // 181 = 32761 just below the 16-bit limit, and -32768 squared, the largest product.
  const int16_t corner[] = {0, 1, -1, 2, -2, 3, -3, 6, 255, 181, 12345, -23456, 32767, -32768, 32766, -32767};
  std::vector<int16_t> a, b;
  for (int16_t x : corner)
    for (int16_t y : corner) a.push_back(x), b.push_back(y);
  const uint32_t n = static_cast<uint32_t>(a.size());
  for (int32_t scale : kScales) {
    for (int policy : {0, 1})
      eachLevelAndTarget(hbx::slot::hbxElementMultiplys16, [&](const std::string& where) {
        std::vector<int16_t> d(n);
        ASSERT_EQ(hbxElementMultiplys16(a.data(), n, 1, 0, b.data(), 0, scale, policy, d.data(), 0), HBX_OK);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(d[i], modelMulS16(a[i], b[i], scale, policy)) << where << " " << a[i] << "*" << b[i] << " scale " << scale << " policy " << policy;
      });
    // The scalar form has no policy argument, so it is held to the saturating model.
    for (int16_t scalar : {int16_t{3}, int16_t{-32768}, int16_t{32767}, int16_t{-1}})
      eachLevelAndTarget(hbx::slot::hbxMultiplyScalars16, [&](const std::string& where) {
        std::vector<int16_t> d(n);
        ASSERT_EQ(hbxMultiplyScalars16(a.data(), n, 1, 0, scalar, scale, d.data(), 0), HBX_OK);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], modelMulS16(a[i], scalar, scale, 1)) << where << " " << a[i] << " scale " << scale;
      });
  }
}

TEST_F(AddMul, WeightsRoundHalfAwayAndWrapToSixteenBits) {
  // Covers exact ties at half a step, weights that pass 32767 steps and wrap, values beyond 32
  // bits, infinity and NaN.
  const float weights[] = {0.5f, -0.5f, 1.0f, 0.0f, 0.25f, 127.99f, 128.0f, -128.0f, 0.5f / 256, -0.5f / 256,
                           1.5f / 256, 200.0f, NAN, 1e10f, -1e10f, INFINITY};
  std::vector<uint8_t> a(65536), b(65536);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i), b[i] = static_cast<uint8_t>(i >> 8);
  for (size_t k = 0; k < std::size(weights); ++k) {
    // The table has 16 entries and 5 shares no factor with 16, so beta takes each entry once and
    // is never the same entry as alpha. The first pair is 0.5 with 0.0.
    const float alpha = weights[k], beta = weights[(k * 5 + 3) % std::size(weights)];
    eachLevelAndTarget(hbx::slot::hbxAddWeightedu8, [&](const std::string& where) {
      std::vector<uint8_t> d(a.size());
      ASSERT_EQ(hbxAddWeightedu8(a.data(), 65536, 1, 0, b.data(), 0, alpha, beta, d.data(), 0), HBX_OK);
      for (size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(d[i], modelWeighted(a[i], b[i], alpha, beta)) << where << " alpha " << alpha << " beta " << beta << " " << +a[i] << "," << +b[i];
    });
  }
}

TEST_F(AddMul, BadPolicyWritesNothing) {
  // The outputs start at 9, so a write made before the policy is rejected shows up in the
  // comparisons after the inner loop.
  uint8_t a[3] = {1, 2, 3}, d[3] = {9, 9, 9};
  int16_t s[3] = {1, 2, 3}, ds[3] = {9, 9, 9};
  uint16_t u[3] = {1, 2, 3}, du[3] = {9, 9, 9};
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    // The second forms of the 16-bit and the mixed sum have no entry of their own here, since they
    // take their level from hbxAdds16 and hbxAddu8u16.
    for (auto slot : {hbx::slot::hbxAddu8, hbx::slot::hbxSubtractu8, hbx::slot::hbxSubtracts16, hbx::slot::hbxAdds16,
                      hbx::slot::hbxAddu8u16, hbx::slot::hbxElementMultiplys16, hbx::slot::hbxElementMultiplyu8,
                      hbx::slot::hbxElementMultiplyu8s16})
      hbxtest::setLevel(slot, level);
    for (int policy : {2, -1, 7, INT_MIN}) {
      EXPECT_EQ(hbxAddu8(a, 3, 1, 0, a, 0, policy, d, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxSubtractu8(a, 3, 1, 0, a, 0, policy, d, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxAdds16_v2(s, 3, 1, 0, s, 0, policy, ds, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxSubtracts16(s, 3, 1, 0, s, 0, policy, ds, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxAddu16u8u16(u, 3, 1, 0, a, 0, policy, du, 0), HBX_BAD_ARGUMENT);
      // These two products check the policy at a positive scale too; only the 8-bit to 16-bit
      // product skips it there.
      EXPECT_EQ(hbxElementMultiplys16(s, 3, 1, 0, s, 0, 1, policy, ds, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxElementMultiplyu8(a, 3, 1, 0, a, 0, 1, policy, d, 0), HBX_BAD_ARGUMENT);
      EXPECT_EQ(hbxElementMultiplyu8s16(a, 3, 1, 0, a, 0, 0, policy, ds, 0), HBX_BAD_ARGUMENT);
      // -256 shifts by 0 just like 256, but it is not positive, so the policy is still read and
      // refused.
      EXPECT_EQ(hbxElementMultiplyu8s16(a, 3, 1, 0, a, 0, -256, policy, ds, 0), HBX_BAD_ARGUMENT);
    }
    EXPECT_EQ(std::vector<uint8_t>(d, d + 3), std::vector<uint8_t>(3, 9)) << level;
    EXPECT_EQ(std::vector<int16_t>(ds, ds + 3), std::vector<int16_t>(3, 9)) << level;
    EXPECT_EQ(std::vector<uint16_t>(du, du + 3), std::vector<uint16_t>(3, 9)) << level;
    // The accepted call writes its result, so it gets its own buffer and leaves ds to the rejected
    // calls.
    int16_t accepted[3];
    EXPECT_EQ(hbxElementMultiplyu8s16(a, 3, 1, 0, a, 0, 256, 7, accepted, 0), HBX_OK) << level;
  }
}

// ---- Every entry point at every level ------------------------------------------------------
template <class A, class B, class D>
struct PairCall {
  // Typed pointers and strides of one pass, so that the call lambdas need no casts. Strides are in
  // bytes: four floats need a stride of 16.
  const A* a;
  const B* b;
  D* d;
  uint32_t sa, sb, sd;
};
template <class A, class B, class D>
PairCall<A, B, D> pair(Pass& r) {
  auto& s = *r.src;
  return {s[0].ptr<A>(), s[1].ptr<B>(), r.dst->ptr<D>(), s[0].stride, s[1].stride, r.dst->stride};
}
// Runs a two-source entry point through the sweep against model(a, b).
template <class A, class B, class D, class Call, class Model>
void sweepPair(hbx::SlotRef slot, Call call, Model model, bool inPlace = false) {
  // The model's result is cast to D, so a model may return the plain sum and let the cast wrap it:
  // 200 + 100 into a byte compares as 44.
  sweep<D>({slot, {{sizeof(A), sizeof(A)}, {sizeof(B), sizeof(B)}}, {sizeof(D), sizeof(D)}, inPlace},
           [&](Pass& r) {
             auto p = pair<A, B, D>(r);
             // In-place runs point the destination and its stride at the first source. Rows then
             // share one stride, so A and D must have the same size, as they do in the calls below
             // that ask for it.
             if (inPlace) p.d = reinterpret_cast<D*>(const_cast<A*>(p.a)), p.sd = p.sa;
             call(p, r.w, r.h);
           },
           [&](const Pass& r, uint32_t y, size_t i) { return static_cast<D>(model(r.in<A>(0, y, i), r.in<B>(1, y, i))); });
}

TEST_F(AddMul, FirstFormsAtEveryLevel) {
  // Sums reach at most 510 and products 65025, so the widening forms need neither saturation nor a
  // policy.
  sweepPair<uint8_t, uint8_t, uint16_t>(
      hbx::slot::hbxAddu8u16, [](auto p, uint32_t w, uint32_t h) { hbxAddu8u16(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd); },
      [](int a, int b) { return a + b; });
  sweepPair<int16_t, int16_t, int16_t>(
      hbx::slot::hbxAdds16, [](auto p, uint32_t w, uint32_t h) { hbxAdds16(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd); },
      [](int a, int b) { return clampTo(a + b, -32768, 32767); });
  sweepPair<float, float, float>(
      hbx::slot::hbxAddf32, [](auto p, uint32_t w, uint32_t h) { hbxAddf32(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd); },
      [](float a, float b) { return a + b; });
  sweepPair<uint8_t, uint8_t, uint16_t>(
      hbx::slot::hbxElementMultiplyu8u16,
      [](auto p, uint32_t w, uint32_t h) { hbxElementMultiplyu8u16(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd); },
      [](int a, int b) { return a * b; });
  sweepPair<float, float, float>(
      hbx::slot::hbxElementMultiplyf32,
      [](auto p, uint32_t w, uint32_t h) { hbxElementMultiplyf32(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd); },
      [](float a, float b) { return a * b; });
}

TEST_F(AddMul, PolicyFormsAtEveryLevel) {
  for (int policy : {0, 1}) {
    // Under policy 0 the value goes back unbounded and is narrowed later, by wrap16 or by the cast
    // in sweepPair; 10 - 20 then becomes 246 in a byte.
    auto sat = [policy](int64_t v, int64_t lo, int64_t hi) { return policy ? clampTo(v, lo, hi) : v; };
    sweepPair<uint8_t, uint8_t, uint8_t>(
        hbx::slot::hbxAddu8,
        [=](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxAddu8(p.a, w, h, p.sa, p.b, p.sb, policy, p.d, p.sd), HBX_OK); },
        [=](int a, int b) { return sat(a + b, 0, 255); });
    sweepPair<uint8_t, uint8_t, uint8_t>(
        hbx::slot::hbxSubtractu8,
        [=](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxSubtractu8(p.a, w, h, p.sa, p.b, p.sb, policy, p.d, p.sd), HBX_OK); },
        [=](int a, int b) { return sat(a - b, 0, 255); });
    sweepPair<int16_t, int16_t, int16_t>(
        hbx::slot::hbxAdds16,  // the level of the first form decides
        [=](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxAdds16_v2(p.a, w, h, p.sa, p.b, p.sb, policy, p.d, p.sd), HBX_OK); },
        [=](int a, int b) { return wrap16(sat(a + b, -32768, 32767)); });
    sweepPair<int16_t, int16_t, int16_t>(
        hbx::slot::hbxSubtracts16,
        [=](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxSubtracts16(p.a, w, h, p.sa, p.b, p.sb, policy, p.d, p.sd), HBX_OK); },
        [=](int a, int b) { return wrap16(sat(a - b, -32768, 32767)); });
    // As with the 16-bit sum, the level is set on the slot of the first form, hbxAddu8u16,
    // although hbxAddu16u8u16 is called.
    sweepPair<uint16_t, uint8_t, uint16_t>(
        hbx::slot::hbxAddu8u16,
        [=](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxAddu16u8u16(p.a, w, h, p.sa, p.b, p.sb, policy, p.d, p.sd), HBX_OK); },
        [=](int a, int b) { return sat(a + b, 0, 65535); });
    // One scale for each path of the model: a left shift, none, a rounded right shift, and 33,
    // where the rounding constant is gone and only the sign remains.
    for (int32_t scale : {-2, 0, 3, 33}) {
      sweepPair<int16_t, int16_t, int16_t>(
          hbx::slot::hbxElementMultiplys16,
          [=](auto p, uint32_t w, uint32_t h) {
            EXPECT_EQ(hbxElementMultiplys16(p.a, w, h, p.sa, p.b, p.sb, scale, policy, p.d, p.sd), HBX_OK);
          },
          [=](int16_t a, int16_t b) { return modelMulS16(a, b, scale, policy); });
      sweepPair<uint8_t, uint8_t, int16_t>(
          hbx::slot::hbxElementMultiplyu8s16,
          [=](auto p, uint32_t w, uint32_t h) {
            EXPECT_EQ(hbxElementMultiplyu8s16(p.a, w, h, p.sa, p.b, p.sb, scale, policy, p.d, p.sd), HBX_OK);
          },
          [=](uint8_t a, uint8_t b) { return modelMulU8S16(a, b, scale, policy); });
      sweepPair<uint8_t, uint8_t, uint8_t>(
          hbx::slot::hbxElementMultiplyu8,
          [=](auto p, uint32_t w, uint32_t h) {
            EXPECT_EQ(hbxElementMultiplyu8(p.a, w, h, p.sa, p.b, p.sb, scale, policy, p.d, p.sd), HBX_OK);
          },
          [=](uint8_t a, uint8_t b) { return modelMulU8(a, b, scale, policy); });
    }
  }
  // The difference lies between -255 and 255, so it fits without a policy.
  sweepPair<uint8_t, uint8_t, int16_t>(
      hbx::slot::hbxSubtractu8s16,
      [](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxSubtractu8s16(p.a, w, h, p.sa, p.b, p.sb, p.d, p.sd), HBX_OK); },
      [](int a, int b) { return a - b; });
  // The weights become 77 and 179, which add up to 256, so two equal inputs come back unchanged.
  sweepPair<uint8_t, uint8_t, uint8_t>(
      hbx::slot::hbxAddWeightedu8,
      [](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxAddWeightedu8(p.a, w, h, p.sa, p.b, p.sb, 0.3f, 0.7f, p.d, p.sd), HBX_OK); },
      [](uint8_t a, uint8_t b) { return modelWeighted(a, b, 0.3f, 0.7f); });
  sweepPair<uint8_t, uint16_t, uint16_t>(
      hbx::slot::hbxAddSquaredu8u16,
      [](auto p, uint32_t w, uint32_t h) { EXPECT_EQ(hbxAddSquaredu8u16(p.a, w, h, p.sa, p.b, p.sb, 2, p.d, p.sd), HBX_OK); },
      [](uint8_t a, uint16_t b) { return modelAddSquared(a, b, 2); });
}

TEST_F(AddMul, InPlaceOnTheFirstSource) {
  sweepPair<uint8_t, uint8_t, uint8_t>(
      hbx::slot::hbxAddu8, [](auto p, uint32_t w, uint32_t h) { hbxAddu8(p.a, w, h, p.sa, p.b, p.sb, 1, p.d, p.sd); },
      [](int a, int b) { return std::min(a + b, 255); }, true);
  // The 16-bit accumulator is the first source, so it can hold the 16-bit result in place while
  // the second source stays 8 bits wide. Policy 0 lets the sum wrap.
  sweepPair<uint16_t, uint8_t, uint16_t>(
      hbx::slot::hbxAddu8u16, [](auto p, uint32_t w, uint32_t h) { hbxAddu16u8u16(p.a, w, h, p.sa, p.b, p.sb, 0, p.d, p.sd); },
      [](int a, int b) { return a + b; }, true);
  sweepPair<int16_t, int16_t, int16_t>(
      hbx::slot::hbxElementMultiplys16,
      [](auto p, uint32_t w, uint32_t h) { hbxElementMultiplys16(p.a, w, h, p.sa, p.b, p.sb, 4, 1, p.d, p.sd); },
      [](int16_t a, int16_t b) { return modelMulS16(a, b, 4, 1); }, true);
}

TEST_F(AddMul, ScalarFormsAtEveryLevel) {
  auto one = [](Pass& r) -> Image& { return (*r.src)[0]; };
  sweep<float>({hbx::slot::hbxAddScalarf32, {{4, 4}}, {4, 4}},
               [&](Pass& r) { hbxAddScalarf32(one(r).ptr<float>(), r.w, r.h, one(r).stride, -2.5f, r.dst->ptr<float>(), r.dst->stride); },
               [](const Pass& r, uint32_t y, size_t i) { return r.in<float>(0, y, i) + -2.5f; });
  sweep<float>({hbx::slot::hbxMultiplyScalarf32, {{4, 4}}, {4, 4}},
               [&](Pass& r) { hbxMultiplyScalarf32(one(r).ptr<float>(), r.w, r.h, one(r).stride, 3.1f, r.dst->ptr<float>(), r.dst->stride); },
               [](const Pass& r, uint32_t y, size_t i) { return r.in<float>(0, y, i) * 3.1f; });
  sweep<int16_t>({hbx::slot::hbxAddScalars16, {{2, 2}}, {2, 2}},
                 [&](Pass& r) { hbxAddScalars16(one(r).ptr<int16_t>(), r.w, r.h, one(r).stride, -1234, r.dst->ptr<int16_t>(), r.dst->stride); },
                 [](const Pass& r, uint32_t y, size_t i) { return static_cast<int16_t>(clampTo(r.in<int16_t>(0, y, i) - 1234, -32768, 32767)); });
  // Runs in place by passing the source as its own destination, since the redirection in sweepPair
  // serves two-source calls only. With input 100 the result is (-7700 + 4) >> 3 = -962.
  sweep<int16_t>({hbx::slot::hbxMultiplyScalars16, {{2, 2}}, {2, 2}, true},
                 [&](Pass& r) { hbxMultiplyScalars16(one(r).ptr<int16_t>(), r.w, r.h, one(r).stride, -77, 3, one(r).ptr<int16_t>(), one(r).stride); },
                 [](const Pass& r, uint32_t y, size_t i) { return modelMulS16(r.in<int16_t>(0, y, i), -77, 3, 1); });
}

// ---- Rejections, level rules, retry ----------------------------------------------------------
TEST_F(AddMul, RejectionsFollowTheResultStyle) {
  hbxtest::Plane a(64, 4), b(64, 4), d(64, 4);
  d.fill(0x33);
  // The snapshot is compared once at the end, so it covers both the status forms and the void
  // forms.
  const auto untouched = d.payload();
  hbxtest::LogCapture log;
  const uint8_t* u8 = a.data();
  const int16_t* s16 = a.as<int16_t>();
  const uint16_t* u16 = a.as<uint16_t>();
  // Status forms: 3 and no line.
  EXPECT_EQ(hbxAddu8(nullptr, 4, 4, 0, u8, 0, 0, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAddu8(u8, 0, 4, 0, u8, 0, 0, d.data(), 0), HBX_BAD_ARGUMENT);
  // A stride of 3 is shorter than a row of four bytes. The cases below use one byte less than a
  // row for the wider types: 7 for 16-bit rows and 15 for float rows.
  EXPECT_EQ(hbxAddu8(u8, 4, 4, 3, u8, 0, 0, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAdds16_v2(s16, 4, 4, 0, s16, 7, 0, d.as<int16_t>(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAddu16u8u16(u16, 4, 4, 0, u8, 3, 0, d.as<uint16_t>(), 0), HBX_BAD_ARGUMENT);
  // Stride 4 is enough for the 8-bit second source, so the refusal here comes from the 16-bit
  // destination's stride of 7.
  EXPECT_EQ(hbxAddu16u8u16(u16, 4, 4, 0, u8, 4, 0, d.as<uint16_t>(), 7), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSubtractu8s16(u8, 4, 4, 0, u8, 0, d.as<int16_t>(), 7), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAddSquaredu8u16(u8, 4, 4, 0, u16, 7, 0, d.as<uint16_t>(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAddWeightedu8(u8, 4, 0, 0, u8, 0, 1, 1, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxElementMultiplyu8s16(u8, 4, 4, 0, nullptr, 0, 0, 0, d.as<int16_t>(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxMultiplyScalars16(s16, 4, 4, 7, 1, 0, d.as<int16_t>(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxAddScalarf32(a.as<float>(), 4, 4, 0, 1, d.as<float>(), 15), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxMultiplyScalarf32(a.as<float>(), 4, 4, 0, 1, nullptr, 0), HBX_BAD_ARGUMENT);
  // A row of 2^31 16-bit elements takes 2^32 bytes, one more than a 32-bit stride can hold.
  EXPECT_EQ(hbxAddScalars16(s16, 1u << 31, 1, 0, 1, d.as<int16_t>(), 0), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(log.lines.empty());
  // Void forms: one error line each.
  hbxAddu8u16(u8, 4, 4, 0, u8, 3, d.as<uint16_t>(), 0);
  hbxAddu8u16(u8, 4, 4, 0, u8, 0, d.as<uint16_t>(), 7);
  hbxAdds16(s16, 4, 4, 0, nullptr, 0, d.as<int16_t>(), 0);
  hbxAddf32(a.as<float>(), 4, 4, 0, a.as<float>(), 15, d.as<float>(), 0);
  hbxElementMultiplyu8u16(u8, 4, 0, 0, u8, 0, d.as<uint16_t>(), 0);
  hbxElementMultiplyf32(a.as<float>(), 4, 4, 0, a.as<float>(), 0, d.as<float>(), 15);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 6u);
  // The total equals the error count, so the six calls log nothing at any other severity.
  EXPECT_EQ(log.lines.size(), 6u);
  EXPECT_EQ(d.payload(), untouched);
}

TEST_F(AddMul, FirstFormLevelRules) {
  // Large enough for the biggest case: 4000 rows at stride 8 take 32000 source bytes and 64000
  // destination bytes.
  hbxtest::Plane a(32768, 1), b(32768, 1), d(65536, 1);
  // Builds a deferred call. The numbers are captured by value because they are parameters that end
  // with this lambda; the planes outlive the calls and stay references. The offset moves only the
  // first source, and the destination stride doubles for 16-bit output.
  auto add = [&](uint32_t w, uint32_t h, uint32_t s, uint32_t off) {
    return [&, w, h, s, off] { hbxAddu8u16(a.data() + off, w, h, s, b.data(), s, d.as<uint16_t>(), 2 * s); };
  };
  // Each case requests a level and names the one that should really run. The size limit for the
  // DSP level is 25344 bytes of source and must be exceeded: 8 * 3168 falls back, 8 * 3169 does
  // not, and for floats 4 * 8 * 792 is again exactly the limit. The GPU cases are far smaller, and
  // their pointer rule holds even with checks off.
  struct Case {
    const char* what;
    int level;
    bool checks;
    std::function<void()> call;
    int want;
  } cases[] = {
      {"w*h above the limit", HBX_LEVEL_DSP, true, add(8, 3169, 8, 0), HBX_LEVEL_DSP},
      {"w*h at the limit", HBX_LEVEL_DSP, true, add(8, 3168, 8, 0), HBX_LEVEL_VECTOR},
      {"w below 8", HBX_LEVEL_DSP, true, add(7, 4000, 8, 0), HBX_LEVEL_VECTOR},
      {"checks off", HBX_LEVEL_DSP, false, add(7, 1, 8, 3), HBX_LEVEL_DSP},
      {"8-byte pointer", HBX_LEVEL_DSP, true, add(8, 3169, 8, 8), HBX_LEVEL_DSP},
      {"4-byte pointer", HBX_LEVEL_DSP, true, add(8, 3169, 8, 4), HBX_LEVEL_VECTOR},
      {"GPU aligned", HBX_LEVEL_GPU, true, add(8, 2, 8, 0), HBX_LEVEL_GPU},
      {"GPU 8-byte pointer", HBX_LEVEL_GPU, false, add(8, 2, 8, 8), HBX_LEVEL_VECTOR},
      {"GPU stride not %8", HBX_LEVEL_GPU, true, add(8, 2, 12, 0), HBX_LEVEL_VECTOR},
      {"mul w below 16", HBX_LEVEL_DSP, true,
       [&] { hbxElementMultiplyu8u16(a.data(), 8, 3200, 8, b.data(), 8, d.as<uint16_t>(), 16); }, HBX_LEVEL_VECTOR},
      {"mul w 16", HBX_LEVEL_DSP, true,
       [&] { hbxElementMultiplyu8u16(a.data(), 16, 1600, 16, b.data(), 16, d.as<uint16_t>(), 32); }, HBX_LEVEL_DSP},
      {"f32 4wh at the limit", HBX_LEVEL_DSP, true,
       [&] { hbxAddf32(a.as<float>(), 8, 792, 32, b.as<float>(), 32, d.as<float>(), 32); }, HBX_LEVEL_VECTOR},
      {"f32 w 4", HBX_LEVEL_DSP, true,
       [&] { hbxElementMultiplyf32(a.as<float>(), 4, 1600, 16, b.as<float>(), 16, d.as<float>(), 16); }, HBX_LEVEL_DSP},
      {"s16 2wh", HBX_LEVEL_DSP, true,
       [&] { hbxAdds16(a.as<int16_t>(), 8, 1585, 16, b.as<int16_t>(), 16, d.as<int16_t>(), 16); }, HBX_LEVEL_DSP},
  };
  for (const Case& c : cases) {
    // The cases call different functions, so all five slots get the requested level each time.
    for (auto s : {hbx::slot::hbxAddu8u16, hbx::slot::hbxElementMultiplyu8u16, hbx::slot::hbxAddf32,
                   hbx::slot::hbxElementMultiplyf32, hbx::slot::hbxAdds16})
      hbxtest::setLevel(s, c.level);
    HW_constraint_checks_enable = c.checks;
    EXPECT_EQ(calledLevel(c.call), c.want) << c.what;
  }
  // The flag is global, so the value left by the last case is replaced before other tests run.
  HW_constraint_checks_enable = 1;
}

// Stands in for an implementation that turns a call down: it writes nothing and asks for level 1.
// The parameters must match the entry it replaces, since it is called through a cast pointer.
hbxStatus decline(const uint8_t*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, int32_t, uint8_t*, uint32_t) {
  return HBX_RETRY_LEVEL1;
}
hbxStatus declineS16(const int16_t*, uint32_t, uint32_t, uint32_t, const int16_t*, uint32_t, int32_t, int16_t*, uint32_t) {
  return HBX_RETRY_LEVEL1;
}

TEST_F(AddMul, SecondSumsReadTheFirstFormsLevelAndRetryOnTheirOwnRow) {
  int16_t a[2] = {30000, 1}, d[2] = {0, 0};
  hbxtest::setLevel(hbx::slot::hbxAdds16, HBX_LEVEL_DSP);
  // Giving the second form's own slot a different level shows which one is read: the call must
  // land on the DSP level set for hbxAdds16.
  hbxtest::setLevel(hbx::slot::hbxAdds16_v2, HBX_LEVEL_REFERENCE);
  EXPECT_EQ(calledLevel([&] { hbxAdds16_v2(a, 2, 1, 0, a, 0, 1, d, 0); }), HBX_LEVEL_DSP);
  hbxtest::setLevel(hbx::slot::hbxAddu8u16, HBX_LEVEL_GPU);
  uint16_t u[1] = {1}, du[1];
  const uint8_t b[1] = {2};
  EXPECT_EQ(calledLevel([&] { hbxAddu16u8u16(u, 1, 1, 0, b, 0, 0, du, 0); }), HBX_LEVEL_GPU);
  EXPECT_EQ(du[0], 3);

  // A declined call is repeated on level 1 of the row it called.
  hbxFuncTable[hbx::slot::hbxAdds16_v2.index][HBX_LEVEL_DSP] = reinterpret_cast<hbxFunc>(&declineS16);
  // The level still comes from hbxAdds16, DSP, but the function comes from the second form's row,
  // where the declining one now sits. The caller sees only the repeat: HBX_OK, with 60000
  // saturated to 32767 and 1 + 1 = 2.
  EXPECT_EQ(hbxAdds16_v2(a, 2, 1, 0, a, 0, 1, d, 0), HBX_OK);
  EXPECT_EQ(d[0], 32767);
  EXPECT_EQ(d[1], 2);
  hbxFuncTable[hbx::slot::hbxAddu8.index][HBX_LEVEL_GPU] = reinterpret_cast<hbxFunc>(&decline);
  hbxtest::setLevel(hbx::slot::hbxAddu8, HBX_LEVEL_GPU);
  uint8_t x = 200, y = 100, z = 0;
  EXPECT_EQ(hbxAddu8(&x, 1, 1, 0, &y, 0, 0, &z, 0), HBX_OK);
  // Policy 0 survives the repeat: 300 wraps to 44. Since decline() writes nothing, the value must
  // come from the second attempt.
  EXPECT_EQ(z, 44);
  // Rebuilds the levels after the declining functions were written into hbxFuncTable, so later
  // code does not run into them.
  hbxtest::buildAllLevels();
}

}  // namespace
