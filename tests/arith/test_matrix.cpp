// Matrix products and block dot products: worked examples, the limits, every level and
// vector target against sequential models, rejections and the level rules.
#include <cmath>

#include "tests/arith/matbits_test.h"

namespace {
using namespace arithtest;
using matbits::eachLevel;

// The level tests below select an implementation through its slot, so each test starts by calling
// buildAllLevels.
class Matrix : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(Matrix, WorkedExamplesAndLimits) {
  // With depth 2, cell (r, c) is row r of a times column c of b: 1*5 + 2*7 = 19. Stride 0 stands
  // for packed rows, here and in the later calls.
  const int8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  int32_t d[4] = {};
  hbxMatrixMultiplys8s32(a, 2, 2, 0, b, 2, 0, d, 0);
  EXPECT_EQ(std::vector<int32_t>(d, d + 4), (std::vector<int32_t>{19, 22, 43, 50}));
  // The same array serves as a one-row and as a one-column operand. Two products of 16384 make
  // 32768, one more than int16_t holds, so a 16-bit pair sum would show up here.
  const int8_t m[2] = {-128, -128};
  hbxMatrixMultiplys8s32(m, 2, 1, 0, m, 1, 0, d, 0);
  EXPECT_EQ(d[0], 32768);
  // At the width limit the one sum beyond 2^31 - 1 wraps to -2^31; one more is rejected.
  std::vector<int8_t> row(131073, -128);
  // 131072 products of 16384 add up to exactly 2^31, and the call is still accepted without an
  // error line.
  EXPECT_EQ(errorLines([&] { hbxMatrixMultiplys8s32(row.data(), 131072, 1, 0, row.data(), 1, 0, d, 0); }), 0u);
  EXPECT_EQ(d[0], INT32_MIN);
  // A known value goes in first, so that the rejected call can be seen to leave dst alone.
  d[0] = 5;
  EXPECT_EQ(errorLines([&] { hbxMatrixMultiplys8s32(row.data(), 131073, 1, 0, row.data(), 1, 0, d, 0); }), 1u);
  EXPECT_EQ(d[0], 5);
  // Partial sums of ones are exact in float up to 2^24, so 70000 comes out whatever order the
  // terms are added in.
  std::vector<float> wide(70000, 1.0f);
  float f = 0;
  hbxMatrixMultiplyf32(wide.data(), 70000, 1, 0, wide.data(), 1, 0, &f, 0);  // no width limit
  EXPECT_EQ(f, 70000.0f);

  // 65536 products of 65025 give 4261478400, still below 2^32. The next call is refused for its
  // 65537 elements, although that sum would fit as well; a refusal returns 0.
  std::vector<uint8_t> full(65536, 255);
  EXPECT_EQ(hbxBlockDotProductu8(full.data(), 256, 256, 0, full.data(), 0), 65025u * 65536u);
  EXPECT_EQ(hbxBlockDotProductu8(full.data(), 65537, 1, 0, full.data(), 0), 0u);
  // w*h is formed without wrapping: 65536 x 65537 is rejected before anything is read.
  EXPECT_EQ(hbxBlockDotProductu8(full.data(), 65536, 65537, 0, full.data(), 0), 0u);
  // In 32 bits the size above would wrap to 65536, which is just the accepted limit, and this one
  // to 0.
  EXPECT_EQ(hbxBlockDotProductu8(full.data(), 65536, 65536, 0, full.data(), 0), 0u);
}

// src1 has height rows of depth elements, src2 has depth rows of width elements, and the product
// has height rows of width elements.
struct Shape {
  uint32_t depth, height, width;  // src1Width, src1Height, src2Width
};
const Shape kShapes[] = {{1, 1, 1}, {2, 2, 2}, {3, 5, 7}, {17, 9, 33}, {64, 6, 65}, {5, 4, 128}, {40, 13, 19}};

// Operands with padded strides at odd addresses; every level must give the model's bits.
template <class T, class O>
void productAtEveryLevel(hbx::SlotRef slot,
                         void (*fn)(const T*, uint32_t, uint32_t, uint32_t, const T*, uint32_t, uint32_t, O*, uint32_t),
                         const std::function<O(const Plane&, const Plane&, uint32_t, uint32_t, uint32_t)>& model) {
  // Counts on across shapes, pads and levels, so each run multiplies fresh data.
  uint32_t seed = 1;
  for (const Shape& s : kShapes)
    for (uint32_t pad : {0u, 4u, 7u})
      eachLevel(slot, [&](const std::string& where) {
        // With pad 7 and 4-byte elements the stride is no multiple of the element size. Depth 3
        // gives sa = 19, while the plane is laid out with 19 / 4 * 4 = 16 bytes per row, so the
        // function has to round the stride down in the same way to find the rows.
        const uint32_t sa = s.depth * sizeof(T) + pad, sb = s.width * sizeof(T) + pad, so = s.width * sizeof(O) + pad;
        Plane a(s.depth * sizeof(T), s.height, sa / sizeof(T) * sizeof(T), pad % 3),
            b(s.width * sizeof(T), s.depth, sb / sizeof(T) * sizeof(T), 1), o(s.width * sizeof(O), s.height,
                                                                              so / sizeof(O) * sizeof(O), 2);
        a.fillRandom(seed++), b.fillRandom(seed++), o.fill(0x5A);
        // Random bytes can form NaN, infinity or huge values, so float operands are overwritten
        // before the call.
        if constexpr (std::is_same_v<T, float>) {  // finite values of a few magnitudes
          std::mt19937 rng(seed);
          std::uniform_real_distribution<float> u(-8.0f, 8.0f);
          for (Plane* p : {&a, &b})
            for (uint32_t y = 0; y < p->height(); ++y)
              for (uint32_t x = 0; x < p->rowBytes() / 4; ++x) put<float>(p->row(y), x, u(rng));
        }
        // Pad 0 passes stride 0 and so covers the packed default; the other pads pass the byte
        // strides unrounded.
        fn(a.as<T>(), s.depth, s.height, pad ? sa : 0, b.as<T>(), s.width, pad ? sb : 0, o.as<O>(), pad ? so : 0);
        // A failed ASSERT returns from this lambda only: it skips the guard check of this run but
        // does not itself leave the loops outside.
        for (uint32_t r = 0; r < s.height; ++r)
          for (uint32_t c = 0; c < s.width; ++c)
            ASSERT_TRUE(same(get<O>(o.row(r), c), model(a, b, r, c, s.depth)))
                << where << " " << s.depth << "x" << s.height << "x" << s.width << " pad " << pad << " at " << r << ","
                << c << ": " << get<O>(o.row(r), c) << " vs " << model(a, b, r, c, s.depth);
        EXPECT_TRUE(o.guardsIntact()) << where;
      });
}

TEST_F(Matrix, ProductsAtEveryLevelAgainstSequentialModels) {
  productAtEveryLevel<int8_t, int32_t>(hbx::slot::hbxMatrixMultiplys8s32, hbxMatrixMultiplys8s32,
                                       [](const Plane& a, const Plane& b, uint32_t r, uint32_t c, uint32_t k) {
                                         int64_t sum = 0;
                                         for (uint32_t i = 0; i < k; ++i)
                                           sum += int64_t{get<int8_t>(a.row(r), i)} * get<int8_t>(b.row(i), c);
                                         // Reduces the sum modulo 2^32, the wrap expected at the
                                         // width limit. Depths here go up to 64, so the sum stays
                                         // within 2^20 and the cast changes nothing.
                                         return static_cast<int32_t>(static_cast<uint32_t>(sum));
                                       });
  // Because bits are compared, every level has to add the products of a cell in order of i,
  // rounding once after the multiplication and once after the addition. A fused multiply-add or
  // regrouped partial sums can differ in the last bits.
  productAtEveryLevel<float, float>(hbx::slot::hbxMatrixMultiplyf32, hbxMatrixMultiplyf32,
                                    [](const Plane& a, const Plane& b, uint32_t r, uint32_t c, uint32_t k) {
                                      volatile float sum = 0.0f;  // one rounding per operation
                                      for (uint32_t i = 0; i < k; ++i) {
                                        volatile float p = get<float>(a.row(r), i) * get<float>(b.row(i), c);
                                        sum = sum + p;
                                      }
                                      return static_cast<float>(sum);
                                    });
}

TEST_F(Matrix, BlockDotsAtEveryLevel) {
  // 256 x 256 is exactly the 65536 elements that the u8 dot product still accepts.
  const Layout shapes[] = {{1, 1, 0, 0, false}, {7, 3, 5, 1, false}, {64, 16, 0, 0, true},
                           {65, 17, 8, 3, false}, {256, 256, 0, 0, false}, {31, 40, 1, 2, false}};
  uint32_t seed = 7;
  for (const Layout& l : shapes) {
    eachLevel(hbx::slot::hbxBlockDotProductu8, [&](const std::string& where) {
      Image a(l, l.width, l.height), b(l, l.width, l.height);
      a.plane.fillRandom(seed++), b.plane.fillRandom(seed++);
      uint64_t want = 0;
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) want += uint64_t{a.row(y)[x]} * b.row(y)[x];
      EXPECT_EQ(hbxBlockDotProductu8(a.ptr<uint8_t>(), l.width, l.height, a.stride, b.ptr<uint8_t>(), b.stride), want)
          << hbxtest::describe(l) << " " << where;
    });
    eachLevel(hbx::slot::hbxBlockDotProductf32, [&](const std::string& where) {
      Image a(l, 4 * l.width, l.height, 4), b(l, 4 * l.width, l.height, 4);
      std::mt19937 rng(seed++);
      std::uniform_real_distribution<float> u(-100.0f, 100.0f);
      // A product of two floats needs at most 48 significant bits and fits a double unrounded, so
      // exact is off only by the double additions. The absolute products are summed for the error
      // bound below.
      double exact = 0, magnitude = 0;
      float sequential = 0;
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) {
          const float p = u(rng), q = u(rng);
          put<float>(a.row(y), x, p), put<float>(b.row(y), x, q);
          exact += double{p} * q, magnitude += std::fabs(double{p} * q);
          const volatile float product = p * q;  // rounded on its own, whatever the compiler's contraction
          sequential = sequential + product;
        }
      const float got = hbxBlockDotProductf32(a.ptr<float>(), l.width, l.height, a.stride, b.ptr<float>(), b.stride);
      // A term meets at most n roundings, one for its product and up to n - 1 for additions, each
      // with a relative error of at most 2^-24. This holds for any grouping, so a level may sum in
      // lanes. For 1 x 1 only the rounding of the product is left.
      const double bound = static_cast<double>(l.width) * l.height * std::ldexp(1.0, -24) * magnitude;
      EXPECT_LE(std::fabs(got - exact), bound) << hbxtest::describe(l) << " " << where;
      // Level 0 alone is held to the plain left-to-right sum.
      if (where == "level 0") {
        EXPECT_EQ(got, sequential) << hbxtest::describe(l);
      }
    });
  }
}

TEST_F(Matrix, RejectionsWriteNothing) {
  alignas(16) int8_t a[64] = {};
  alignas(16) float f[64] = {};
  int32_t d[16];
  float df[16];
  std::fill(d, d + 16, 7), std::fill(df, df + 16, 7.0f);
  // Each entry breaks one rule and keeps the other arguments valid. Strides count bytes: 7 is one
  // short of the 8 that two 4-byte elements need.
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"s8 null src2", [&] { hbxMatrixMultiplys8s32(a, 2, 2, 0, nullptr, 2, 0, d, 0); }},
      {"s8 zero height", [&] { hbxMatrixMultiplys8s32(a, 2, 0, 0, a, 2, 0, d, 0); }},
      {"s8 src1Stride below width", [&] { hbxMatrixMultiplys8s32(a, 4, 2, 3, a, 2, 0, d, 0); }},
      {"s8 dstStride 4w - 1", [&] { hbxMatrixMultiplys8s32(a, 2, 2, 0, a, 2, 0, d, 7); }},
      {"f32 src1Stride below 4w", [&] { hbxMatrixMultiplyf32(f, 2, 2, 7, f, 2, 0, df, 0); }},
      {"f32 null dst", [&] { hbxMatrixMultiplyf32(f, 2, 2, 0, f, 2, 0, nullptr, 0); }},
      {"f32 zero src2Width", [&] { hbxMatrixMultiplyf32(f, 2, 2, 0, f, 0, 0, df, 0); }},
      {"f32 src2Stride below 4w", [&] { hbxMatrixMultiplyf32(f, 2, 2, 0, f, 2, 7, df, 0); }},
  };
  for (const auto& c : cases) EXPECT_EQ(errorLines(c.call), 1u) << c.what;
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(d[i], 7);
    ASSERT_EQ(df[i], 7.0f);
  }
  // The data is nonzero, and an accepted 4 x 2 call would return 204, so a 0 shows the refusal.
  // Unlike the matrix products, the dot products refuse without an error line.
  const uint8_t u[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(errorLines([&] {
              EXPECT_EQ(hbxBlockDotProductf32(f, 2, 2, 0, nullptr, 0), 0.0f);
              EXPECT_EQ(hbxBlockDotProductf32(f, 2, 2, 7, f, 0), 0.0f);
              EXPECT_EQ(hbxBlockDotProductu8(u, 0, 2, 0, u, 0), 0u);
              EXPECT_EQ(hbxBlockDotProductu8(u, 4, 2, 3, u, 0), 0u);
            }),
            0u);
}

TEST_F(Matrix, LevelRules) {
  std::vector<float> buf(40004);
  // Skips 1 to 4 floats to reach a 16-byte boundary, which the four spare ones allow. q and o lie
  // 40000 and 80000 bytes further on, both multiples of 16, so all three are aligned. The 20000
  // floats from o hold the largest result, 132 x 132 = 17424.
  float* p = buf.data() + (16 - reinterpret_cast<uintptr_t>(buf.data()) % 16) / 4;
  float *q = p + 10000, *o = p + 20000;
  hbxtest::setLevel(hbx::slot::hbxMatrixMultiplyf32, HBX_LEVEL_DSP);
  // Falls back only when both 4 k h and 4 k w are at most HBX_DSP_MIN_SIZE (exactly is at most).
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplyf32(p, 96, 66, 0, q, 66, 0, o, 0); }), 1);
  // One row more makes src1 4 * 96 * 67 = 25728 bytes, against 25344 above. One operand over the
  // limit is enough to stay on level 2; the next call shows the same for src2.
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplyf32(p, 96, 67, 0, q, 2, 0, o, 0); }), 2);
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplyf32(p, 96, 2, 0, q, 67, 0, o, 0); }), 2);
  // With the checks off even a 2 x 2 product stays on level 2. The variable is global, so it is
  // set back before the cases below, which rely on the checks.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplyf32(p, 2, 2, 0, q, 2, 0, o, 0); }), 2);
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(hbx::slot::hbxMatrixMultiplys8s32, HBX_LEVEL_DSP);
  auto* s8 = reinterpret_cast<int8_t*>(p);
  auto* t8 = reinterpret_cast<int8_t*>(q);
  auto* o32 = reinterpret_cast<int32_t*>(o);
  // Elements are one byte here, so 192 * 132 = 25344 is the same boundary.
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplys8s32(s8, 192, 132, 0, t8, 132, 0, o32, 0); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplys8s32(s8, 192, 133, 0, t8, 1, 0, o32, 0); }), 2);
  hbxtest::setLevel(hbx::slot::hbxMatrixMultiplys8s32, HBX_LEVEL_GPU);
  // Only the src1 address differs between these two calls: one byte off alignment drops to level
  // 1.
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplys8s32(s8 + 1, 2, 2, 0, t8, 2, 0, o32, 0); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxMatrixMultiplys8s32(s8, 2, 2, 0, t8, 2, 0, o32, 0); }), 3);
  hbxtest::setLevel(hbx::slot::hbxBlockDotProductu8, HBX_LEVEL_GPU);
  const uint8_t* u = reinterpret_cast<const uint8_t*>(p);
  // Only the src1 stride differs between these two calls: 12 falls back, 16 does not.
  EXPECT_EQ(calledLevel([&] { hbxBlockDotProductu8(u, 12, 2, 12, u, 16); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxBlockDotProductu8(u, 12, 2, 16, u, 16); }), 3);
  hbxtest::setLevel(hbx::slot::hbxBlockDotProductf32, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxBlockDotProductf32(p, 1, 1, 0, p, 0); }), 2);  // never falls back
}

}  // namespace
