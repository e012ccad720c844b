// Dot products at every level and vector target against int64 and fixed-order float models;
// the fixed-length forms, the normalised four-way forms, rejections and level rules.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>

#include "runtime/kernels.h"
#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;

// The fixture prepares the levels before each test. Most of the work then follows one pattern:
// compute the expected value with a plain model, run the function at each level and vector target,
// and compare.
class DotProducts : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// The generator is seeded by the caller, so a seed always gives the same data. With extremes set,
// each element is -128 or 255, the value whose square is largest for its type.
template <class T>
std::vector<T> randomBytes(size_t n, uint32_t seed, bool extremes = false) {
  std::mt19937 g(seed);
  std::vector<T> v(n);
  for (T& x : v) x = extremes ? (std::is_signed_v<T> ? T(-128) : T(255)) : static_cast<T>(g());
  return v;
}
// The sum is exact in 64 bits. Callers narrow it to the width of the function under test.
template <class T>
int64_t model(const T* a, const T* b, size_t n) {
  int64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += int64_t{a[i]} * b[i];
  return s;
}
// Conversion to unsigned reduces modulo 2 to the 32, so -1 becomes 0xFFFFFFFF. Signed and unsigned
// results can then be compared bit for bit.
uint32_t wrap(int64_t v) { return static_cast<uint32_t>(v); }

// The documented float order: 64 partial sums by i % 64, then halves.
float modelF32(const float* a, const float* b, size_t n) {
  // Partial sums that receive no element stay 0 and still take part in the halving, so short
  // inputs follow the same path.
  float s[64] = {};
  for (size_t i = 0; i < n; ++i) {
    // The product is a step of its own because the modelled order rounds twice, after the product
    // and after the sum. A fused multiply-add would round once and could differ in the last bit.
    const float p = a[i] * b[i];
    s[i % 64] = s[i % 64] + p;
  }
  // The upper half is added onto the lower half: 32 to 63 onto 0 to 31, then 16 to 31 onto 0 to
  // 15, until s[0] holds the total. Float addition is not associative, so another order can give
  // another result.
  for (size_t h = 32; h; h /= 2)
    for (size_t k = 0; k < h; ++k) s[k] = s[k] + s[k + h];
  return s[0];
}

TEST_F(DotProducts, AnyLengthAtEveryLevelAndTarget) {
  // The lengths lie on and next to 16, 32 and 64, with longer ones that leave a tail. Length 0
  // must give an empty sum.
  const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 33, 63, 64, 65, 100, 129, 1000, 4099};
  for (size_t n : lengths) {
    // One byte past an aligned start, so no form sees aligned data.
    auto s8 = randomBytes<int8_t>(n + 1, uint32_t(n)), t8 = randomBytes<int8_t>(n + 1, uint32_t(n + 9));
    auto u8 = randomBytes<uint8_t>(n + 1, uint32_t(n + 3)), v8 = randomBytes<uint8_t>(n + 1, uint32_t(n + 4));
    std::vector<float> f(n + 1), g(n + 1);
    std::mt19937 r{static_cast<uint32_t>(n)};
    std::uniform_real_distribution<float> u(-100.f, 100.f);
    // Every fifth factor is a thousand times smaller, which mixes magnitudes in the partial sums
    // and makes a changed order of additions easier to notice.
    for (size_t i = 0; i <= n; ++i) f[i] = u(r), g[i] = u(r) * (i % 5 == 0 ? 1e-3f : 1.f);
    eachLevelAndTarget(hbx::slot::hbxDotProducts8, [&](const std::string& where) {
      // At 4099 elements the sum is at most 4099 * 16384, about 67 million, so nothing wraps here;
      // wrapping has its own test below.
      EXPECT_EQ(uint32_t(hbxDotProducts8(s8.data() + 1, t8.data() + 1, uint32_t(n))), wrap(model(s8.data() + 1, t8.data() + 1, n)))
          << where << " n " << n;
    });
    eachLevelAndTarget(hbx::slot::hbxDotProductu8, [&](const std::string& where) {
      EXPECT_EQ(hbxDotProductu8(u8.data() + 1, v8.data() + 1, uint32_t(n)), wrap(model(u8.data() + 1, v8.data() + 1, n)))
          << where << " n " << n;
    });
    eachLevelAndTarget(hbx::slot::hbxDotProductf32, [&](const std::string& where) {
      EXPECT_TRUE(same(hbxDotProductf32(f.data() + 1, g.data() + 1, uint32_t(n)), modelF32(f.data() + 1, g.data() + 1, n)))
          << where << " n " << n;
    });
  }
}

// Sums beyond 32 bits wrap at every level.
TEST_F(DotProducts, LongSumsWrapModulo2To32) {
  // 140000 * 16384 is 2293760000, above the largest int32, and must come out as -2001207296. The
  // unsigned sum 140000 * 65025 passes 2 to the 32 twice and leaves 513565408.
  const size_t n = 140000;
  auto s8 = randomBytes<int8_t>(n, 1, true);
  auto u8 = randomBytes<uint8_t>(n, 1, true);
  eachLevelAndTarget(hbx::slot::hbxDotProducts8, [&](const std::string& where) {
    EXPECT_EQ(hbxDotProducts8(s8.data(), s8.data(), uint32_t(n)), int32_t(wrap(int64_t{16384} * n))) << where;
  });
  eachLevelAndTarget(hbx::slot::hbxDotProductu8, [&](const std::string& where) {
    EXPECT_EQ(hbxDotProductu8(u8.data(), u8.data(), uint32_t(n)), wrap(int64_t{65025} * n)) << where;
  });
}

// The reference code of hbxDotProducts8 calls its inner kernel through the pointer each time.
int32_t fortyTwo(const int8_t*, const int8_t*, uint32_t) { return 42; }
// Swaps the kernel pointer for a stub and expects the stub's answer, which fails if the pointer
// was read once and cached. The reference level has to be selected first, since that is the code
// that goes through the pointer.
TEST_F(DotProducts, ReferenceReadsTheKernelPointerPerCall) {
  auto a = randomBytes<int8_t>(77, 5), b = randomBytes<int8_t>(77, 6);
  hbxtest::setLevel(hbx::slot::hbxDotProducts8, HBX_LEVEL_REFERENCE);
  hbxtest::withEachKernelSet([&](bool) { EXPECT_EQ(uint32_t(hbxDotProducts8(a.data(), b.data(), 77)), wrap(model(a.data(), b.data(), 77))); });
  // The pointer is global, so it is saved here and put back at the end; otherwise later tests
  // would get 42 as well.
  const dotProductN_fn saved = dotProductN_;
  dotProductN_ = fortyTwo;
  // Exactly 42 also shows that one kernel call covers the 77 elements. Two calls whose results
  // were added would give 84.
  EXPECT_EQ(hbxDotProducts8(a.data(), b.data(), 77), 42);
  dotProductN_ = saved;
}

// Describes one vector length: the slots one, four and norm select the level for pair, x4 and nx4
// in that order. R is the 32-bit result type with the signedness of T.
template <class T, class R>
struct Fixed {
  hbx::SlotRef one, four, norm;
  R (*pair)(const T*, const T*);
  void (*x4)(const T*, const T*, const T*, const T*, const T*, R*);
  void (*nx4)(const T*, float, const T*, const T*, const T*, const T*, const float*, float*);
  size_t len;
};

// Runs the pair, four-way and normalised forms of one length against the same expected products,
// then passes null pointers to the four-way forms.
template <class T, class R>
void checkFixed(const Fixed<T, R>& f, uint32_t seed) {
  // The payload starts 3 bytes into a and 1 byte into each b, so the vectors are misaligned and
  // end exactly where their buffers end.
  auto a = randomBytes<T>(f.len + 3, seed);
  std::vector<std::vector<T>> b;
  for (int k = 0; k < 4; ++k) b.push_back(randomBytes<T>(f.len + 1, seed + 1 + k));
  // The factors include 0, which must give a zero result, and values such as 1/3 that have no
  // exact float form, so rounding has an influence.
  alignas(16) const float inv[4] = {0.125f, 1.0f / 3.0f, 0.0f, 7.5e-3f};
  const float invA = 0.0517f;
  R want[4];
  for (int k = 0; k < 4; ++k) want[k] = static_cast<R>(model(a.data() + 3, b[k].data() + 1, f.len));
  eachLevelAndTarget(f.one, [&](const std::string& where) {
    EXPECT_EQ(f.pair(a.data() + 3, b[0].data() + 1), want[0]) << where << " " << f.len;
  });
  eachLevelAndTarget(f.four, [&](const std::string& where) {
    alignas(16) R out[4];
    f.x4(a.data() + 3, b[0].data() + 1, b[1].data() + 1, b[2].data() + 1, b[3].data() + 1, out);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], want[k]) << where << " " << f.len << " k " << k;
  });
  eachLevelAndTarget(f.norm, [&](const std::string& where) {
    alignas(16) float out[4];
    f.nx4(a.data() + 3, invA, b[0].data() + 1, b[1].data() + 1, b[2].data() + 1, b[3].data() + 1, inv, out);
    for (int k = 0; k < 4; ++k) {
      // The integer product is scaled by invA first and by inv[k] second, with a rounding after
      // each. Multiplying the two factors together beforehand could change the last bit. The sum
      // itself converts exactly, as 128 * 65025 is 8323200, below 2 to the 24.
      const float d = static_cast<float>(want[k]), x = d * invA, y = x * inv[k];
      EXPECT_TRUE(same(out[k], y)) << where << " " << f.len << " k " << k;
    }
  });
  // A null pointer: one error line, out untouched.
  R out[4] = {R(5), R(5), R(5), R(5)};
  // A null in a single position is enough to reject the call, whether it is one of the vectors,
  // the output or, for the normalised form, the inverse lengths.
  EXPECT_EQ(errorLines([&] { f.x4(a.data(), b[0].data(), b[1].data(), nullptr, b[3].data(), out); }), 1u);
  EXPECT_EQ(errorLines([&] { f.x4(a.data(), b[0].data(), b[1].data(), b[2].data(), b[3].data(), nullptr); }), 1u);
  float fo[4] = {5, 5, 5, 5};
  EXPECT_EQ(errorLines([&] { f.nx4(a.data(), 1, b[0].data(), b[1].data(), b[2].data(), b[3].data(), nullptr, fo); }), 1u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[k], R(5));
    EXPECT_EQ(fo[k], 5.f);
  }
}

TEST_F(DotProducts, FixedLengthFormsAtEveryLevel) {
  namespace s = hbx::slot;
  // The slots and functions must be listed in the same order, or a level would be set for one
  // function while another is called. The last argument seeds the data.
  checkFixed<int8_t, int32_t>({s::hbxDotProduct36x1s8, s::hbxDotProduct36x4s8, s::hbxDotProductNorm36x4s8, hbxDotProduct36x1s8,
                               hbxDotProduct36x4s8, hbxDotProductNorm36x4s8, 36}, 1);
  checkFixed<uint8_t, uint32_t>({s::hbxDotProduct36x1u8, s::hbxDotProduct36x4u8, s::hbxDotProductNorm36x4u8, hbxDotProduct36x1u8,
                                 hbxDotProduct36x4u8, hbxDotProductNorm36x4u8, 36}, 2);
  checkFixed<int8_t, int32_t>({s::hbxDotProduct64x1s8, s::hbxDotProduct64x4s8, s::hbxDotProductNorm64x4s8, hbxDotProduct64x1s8,
                               hbxDotProduct64x4s8, hbxDotProductNorm64x4s8, 64}, 3);
  checkFixed<uint8_t, uint32_t>({s::hbxDotProduct64x1u8, s::hbxDotProduct64x4u8, s::hbxDotProductNorm64x4u8, hbxDotProduct64x1u8,
                                 hbxDotProduct64x4u8, hbxDotProductNorm64x4u8, 64}, 4);
  checkFixed<int8_t, int32_t>({s::hbxDotProduct128x1s8, s::hbxDotProduct128x4s8, s::hbxDotProductNorm128x4s8, hbxDotProduct128x1s8,
                               hbxDotProduct128x4s8, hbxDotProductNorm128x4s8, 128}, 5);
  checkFixed<uint8_t, uint32_t>({s::hbxDotProduct128x1u8, s::hbxDotProduct128x4u8, s::hbxDotProductNorm128x4u8, hbxDotProduct128x1u8,
                                 hbxDotProduct128x4u8, hbxDotProductNorm128x4u8, 128}, 6);
}

TEST_F(DotProducts, FailureValuesAndLevelRules) {
  const int8_t s[64] = {1};
  const uint8_t u[64] = {1};
  alignas(16) float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // On a null pointer the signed and float forms return -1 and the unsigned ones 0. Both are
  // possible dot products, and no error line is logged, so callers cannot rely on the value to
  // detect a failure.
  EXPECT_EQ(hbxDotProducts8(s, nullptr, 4), -1);
  EXPECT_EQ(hbxDotProductu8(u, nullptr, 4), 0u);
  EXPECT_EQ(hbxDotProductf32(f, nullptr, 4), -1.0f);
  EXPECT_EQ(hbxDotProduct36x1s8(nullptr, s), -1);
  EXPECT_EQ(hbxDotProduct128x1u8(u, nullptr), 0u);
  EXPECT_EQ(errorLines([&] { hbxDotProductf32(f, nullptr, 4); }), 0u);

  // Slot 171 always runs at level 1.
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    // Each level is selected in turn, the reference included, and the call must still report the
    // vector level.
    hbxtest::setLevel(hbx::slot::hbxDotProduct36x1s8, level);
    EXPECT_EQ(calledLevel([&] { hbxDotProduct36x1s8(s, s); }), HBX_LEVEL_VECTOR) << level;
  }
  // Pair forms leave level 2 while the checks are on.
  hbxtest::setLevel(hbx::slot::hbxDotProduct64x1u8, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxDotProduct64x1u8(u, u); }), HBX_LEVEL_VECTOR);
  // Clearing the flag lets the same call stay at level 2. It is set back at once because the cases
  // below depend on it.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxDotProduct64x1u8(u, u); }), HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  // f32: a null pointer or a misaligned vector moves level 3 to level 1.
  hbxtest::setLevel(hbx::slot::hbxDotProductf32, HBX_LEVEL_GPU);
  EXPECT_EQ(calledLevel([&] { EXPECT_EQ(hbxDotProductf32(nullptr, f, 4), -1.0f); }), HBX_LEVEL_VECTOR);
  // f is 16-byte aligned, so f + 1 is 4 bytes off and falls back, while f + 4 is 16 bytes further
  // on and stays at level 3.
  EXPECT_EQ(calledLevel([&] { hbxDotProductf32(f + 1, f, 4); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProductf32(f + 4, f, 4); }), HBX_LEVEL_GPU);
  // Byte forms at level 2: the size 2 * len and the alignment (4 bytes for s8, 8 for u8).
  std::vector<uint8_t> big(20000);
  const auto* bs = reinterpret_cast<const int8_t*>(big.data());
  hbxtest::setLevel(hbx::slot::hbxDotProducts8, HBX_LEVEL_DSP);
  hbxtest::setLevel(hbx::slot::hbxDotProductu8, HBX_LEVEL_DSP);
  // Twice 12672 is 25344, which still falls back; 12673 gives 25346 and stays at level 2. The next
  // two calls keep that length, so only alignment can be the cause of their fall-back.
  EXPECT_EQ(calledLevel([&] { hbxDotProducts8(bs, bs, 12672); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProducts8(bs, bs, 12673); }), HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxDotProducts8(bs + 2, bs, 12673); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProductu8(big.data() + 4, big.data(), 12673); }), HBX_LEVEL_VECTOR);
  // Four-way forms at level 3: out must be 16-byte aligned.
  alignas(16) int32_t out[8];
  hbxtest::setLevel(hbx::slot::hbxDotProduct36x4s8, HBX_LEVEL_GPU);
  EXPECT_EQ(calledLevel([&] { hbxDotProduct36x4s8(s, s, s, s, s, out); }), HBX_LEVEL_GPU);
  EXPECT_EQ(calledLevel([&] { hbxDotProduct36x4s8(s, s, s, s, s, out + 1); }), HBX_LEVEL_VECTOR);
  hbxtest::setLevel(hbx::slot::hbxDotProductNorm36x4s8, HBX_LEVEL_GPU);
  // Here the output f + 4 is aligned and the inverse lengths at f + 1 are not, so the input
  // factors are held to the alignment rule too.
  EXPECT_EQ(calledLevel([&] { hbxDotProductNorm36x4s8(s, 1, s, s, s, s, f + 1, f + 4); }), HBX_LEVEL_VECTOR);
}

// ---- Sums of squared differences ------------------------------------------------------------
template <class T>
uint64_t modelSsd(const T* a, const T* b, size_t n) {
  // The difference is widened to 64 bits before squaring, and the sum stays exact: 0 against 255
  // adds 65025.
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += uint64_t((int64_t{a[i]} - b[i]) * (int64_t{a[i]} - b[i]));
  return s;
}
// Uses the same scheme as the dot product model, but with 16 partial sums, so four halvings lead
// to the result.
float modelSsdF32(const float* a, const float* b, size_t n) {
  float s[16] = {};
  for (size_t i = 0; i < n; ++i) {
    const float d = a[i] - b[i], q = d * d;
    s[i % 16] = s[i % 16] + q;
  }
  for (size_t h = 8; h; h /= 2)
    for (size_t k = 0; k < h; ++k) s[k] = s[k] + s[k + h];
  return s[0];
}

TEST_F(DotProducts, SquaredDifferencesAgainstCandidatesAtEveryLevel) {
  for (uint32_t len : {1u, 15u, 36u, 100u, 1031u}) {
    // Stride 0 means packed candidates, so the model steps by len instead. The other stride leaves
    // a gap of three elements. For f32 the same number advances a float pointer, so the stride
    // counts elements and not bytes.
    for (uint32_t stride : {0u, len + 3}) {
      const uint32_t n = 5, step = stride ? stride : len;
      auto a8 = randomBytes<uint8_t>(len + 1, len), c8 = randomBytes<uint8_t>(size_t{step} * n, len + 1);
      auto as = randomBytes<int8_t>(len + 1, len + 2), cs = randomBytes<int8_t>(size_t{step} * n, len + 3);
      std::vector<float> af(len), cf(size_t{step} * n);
      std::mt19937 r{len};
      std::uniform_real_distribution<float> u(-10.f, 10.f);
      for (float& x : af) x = u(r);
      for (float& x : cf) x = u(r);
      // Candidate 2 gets up to four leading bytes of the query. At length 1 that makes it
      // identical, with distance 0.
      std::copy(a8.begin() + 1, a8.begin() + 1 + std::min<size_t>(len, 4), c8.begin() + 2 * step);  // near ties
      eachLevelAndTarget(hbx::slot::hbxSumOfSquaredDiffsu8, [&](const std::string& where) {
        // One extra element holding 7 stands behind the five results and shows a write past the
        // end.
        std::vector<uint64_t> out(n + 1, 7);
        uint32_t nearest = 99;
        hbxSumOfSquaredDiffsu8(a8.data() + 1, len, n, c8.data(), &nearest, stride, out.data());
        uint32_t best = 0;
        for (uint32_t k = 0; k < n; ++k) {
          EXPECT_EQ(out[k], modelSsd(a8.data() + 1, c8.data() + k * step, len)) << where << " len " << len << " k " << k;
          // The strict comparison keeps the lowest index when two distances are equal, which is
          // the rule nearest must follow.
          if (out[k] < out[best]) best = k;
        }
        EXPECT_EQ(out[n], 7u);
        EXPECT_EQ(nearest, best) << where;
      });
      eachLevelAndTarget(hbx::slot::hbxSumOfSquaredDiffss8, [&](const std::string& where) {
        std::vector<uint64_t> out(n);
        uint32_t nearest = 99;
        hbxSumOfSquaredDiffss8(as.data() + 1, len, n, cs.data(), &nearest, stride, out.data());
        for (uint32_t k = 0; k < n; ++k)
          EXPECT_EQ(out[k], modelSsd(as.data() + 1, cs.data() + k * step, len)) << where << " len " << len;
      });
      eachLevelAndTarget(hbx::slot::hbxSumOfSquaredDiffsf32, [&](const std::string& where) {
        std::vector<float> out(n);
        uint32_t nearest = 99;
        hbxSumOfSquaredDiffsf32(af.data(), len, n, cf.data(), &nearest, stride, out.data());
        for (uint32_t k = 0; k < n; ++k)
          EXPECT_TRUE(same(out[k], modelSsdF32(af.data(), cf.data() + k * step, len))) << where << " len " << len;
      });
    }
  }
  // Ties take the first; NaNs never win; none at all gives UINT32_MAX.
  const float a[2] = {0, 0}, c[8] = {NAN, 0, 1, 0, 1, 0, 3, 3};
  float out[4];
  uint32_t nearest = 0;
  // The distances are NaN, 1, 1 and 18. The NaN at index 0 is passed over and the first of the two
  // ones wins, so nearest is 1.
  hbxSumOfSquaredDiffsf32(a, 2, 4, c, &nearest, 0, out);
  EXPECT_EQ(nearest, 1u);
  // With the NaN candidate alone, and then with no candidates, nothing can win, and nearest
  // becomes UINT32_MAX.
  hbxSumOfSquaredDiffsf32(a, 2, 1, c, &nearest, 0, out);
  EXPECT_EQ(nearest, UINT32_MAX);
  hbxSumOfSquaredDiffsf32(a, 2, 0, c, &nearest, 0, out);
  EXPECT_EQ(nearest, UINT32_MAX);
  // Long vectors stay exact beyond 32 bits.
  std::vector<uint8_t> zero(70000, 0), full(70000, 255);
  uint64_t big = 0;
  // 70000 * 65025 is 4551750000, just above what 32 bits can hold, so a 32-bit accumulator would
  // fail here.
  hbxSumOfSquaredDiffsu8(zero.data(), 70000, 1, full.data(), &nearest, 0, &big);
  EXPECT_EQ(big, uint64_t{65025} * 70000);
  EXPECT_EQ(errorLines([&] { hbxSumOfSquaredDiffsu8(zero.data(), 1, 1, full.data(), nullptr, 0, &big); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSumOfSquaredDiffsf32(a, 1, 1, nullptr, &nearest, 0, out); }), 1u);
}

TEST_F(DotProducts, SquaredDifferencesDebugLineAndRules) {
  alignas(16) float a[8] = {}, c[8] = {};
  float out[1];
  uint32_t nearest;
  // f32: the debug line names the selected level, the call runs at the level after fall-back.
  hbxtest::setLevel(hbx::slot::hbxSumOfSquaredDiffsf32, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxSumOfSquaredDiffsf32(a + 1, 4, 1, c, &nearest, 0, out); }), HBX_LEVEL_DSP);
  hbxtest::setLevel(hbx::slot::hbxSumOfSquaredDiffsu8, HBX_LEVEL_DSP);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
  uint64_t o;
  // In contrast to the f32 form, the reported level shows the fall-back here: an address 4 bytes
  // off alignment gives level 1, the aligned one level 2.
  EXPECT_EQ(calledLevel([&] { hbxSumOfSquaredDiffsu8(p + 4, 4, 1, p, &nearest, 0, &o); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxSumOfSquaredDiffsu8(p, 4, 1, p, &nearest, 0, &o); }), HBX_LEVEL_DSP);
  // Slot 369 always runs at level 1.
  const int8_t d[36] = {1};
  alignas(16) float inv[4] = {1, 1, 1, 1}, r[4];
  hbxtest::setLevel(hbx::slot::hbxSumOfSquaredDiffs36x4s8, HBX_LEVEL_REFERENCE);
  EXPECT_EQ(calledLevel([&] { hbxSumOfSquaredDiffs36x4s8(d, 1, d, d, d, d, inv, r); }), HBX_LEVEL_VECTOR);
  // A null candidate, or null inverse lengths in the N form, gives one error line.
  EXPECT_EQ(errorLines([&] { hbxSumOfSquaredDiffs36x4s8(d, 1, d, d, d, nullptr, inv, r); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSumOfSquaredDiffs36xNs8(d, 1, d, nullptr, 1, r); }), 1u);
}

// Both descriptors are scaled before the subtraction, each step rounded on its own. With 36
// elements over 16 partial sums, sums 0 to 3 collect three terms and the others two.
float modelScaled(const int8_t* a, float sa, const int8_t* b, float sb) {
  float s[16] = {};
  for (size_t i = 0; i < 36; ++i) {
    const float x = float(a[i]) * sa, y = float(b[i]) * sb, d = x - y, q = d * d;
    s[i % 16] = s[i % 16] + q;
  }
  for (size_t h = 8; h; h /= 2)
    for (size_t k = 0; k < h; ++k) s[k] = s[k] + s[k + h];
  return s[0];
}

TEST_F(DotProducts, DescriptorDistancesAtEveryLevel) {
  // Nine candidates are two groups of four and one left over, so code that works in fours must
  // also handle a remainder.
  const uint32_t count = 9;
  auto a = randomBytes<int8_t>(36, 11), b = randomBytes<int8_t>(36 * count, 12);
  std::vector<float> inv(count);
  // Each candidate has its own factor, so a result computed with a neighbour's factor would not
  // match.
  for (uint32_t k = 0; k < count; ++k) inv[k] = 0.01f + 0.003f * k;
  const float invA = 0.0123f;
  // Output k belongs to the candidate 36 * k bytes into b. The four-way call below passes the
  // first four of those, so the same comparison serves both forms.
  auto check = [&](const float* out, uint32_t n, const std::string& where) {
    for (uint32_t k = 0; k < n; ++k)
      EXPECT_TRUE(same(out[k], modelScaled(a.data(), invA, b.data() + 36 * k, inv[k]))) << where << " k " << k;
  };
  // Only the N form's slot is stepped through the levels. The four-way form runs in the same loop
  // to meet each vector target.
  hbxtest::atEachLevel(hbx::slot::hbxSumOfSquaredDiffs36xNs8, [&](int level) {
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
      // Restricts Highway's dispatch to one target. The call with 0 after the loop lifts the
      // restriction, which would otherwise carry over into later tests.
      hwy::SetSupportedTargetsForTest(t);
      std::vector<float> out(count);
      hbxSumOfSquaredDiffs36xNs8(a.data(), invA, b.data(), inv.data(), count, out.data());
      check(out.data(), count, std::to_string(level) + hwy::TargetName(t));
      alignas(16) float four[4];
      alignas(16) float inv4[4] = {inv[0], inv[1], inv[2], inv[3]};
      hbxSumOfSquaredDiffs36x4s8(a.data(), invA, b.data(), b.data() + 36, b.data() + 72, b.data() + 108, inv4, four);
      check(four, 4, "36x4 " + std::string(hwy::TargetName(t)));
    }
    hwy::SetSupportedTargetsForTest(0);
  });
}

// ---- Normalisation --------------------------------------------------------------------------
TEST_F(DotProducts, NormalisationGivesTheInverseLengthsAtEveryLevel) {
  const uint32_t count = 6;
  auto src = randomBytes<int8_t>(36 * count, 21);
  std::fill(src.begin() + 36, src.begin() + 72, int8_t{0});   // a zero descriptor
  std::fill(src.begin() + 72, src.begin() + 108, int8_t{-128});  // the longest one
  eachLevelAndTarget(hbx::slot::hbxVecNormalize36s8f32, [&](const std::string& where) {
    // 0 packs the output at 36 floats per descriptor. 40 leaves four floats between descriptors,
    // which must keep their -5.
    for (uint32_t passA : {0u, 40u}) {
      const uint32_t step = passA ? passA : 36;
      std::vector<float> inv(count + 1, -5.f), dst(size_t{step} * count, -5.f);
      ASSERT_EQ(hbxVecNormalize36s8f32(src.data(), 36, inv.data(), count, 2.0f, dst.data(), passA), int32_t(count)) << where;
      for (uint32_t k = 0; k < count; ++k) {
        int64_t ss = 0;
        for (int i = 0; i < 36; ++i) ss += src[36 * k + i] * src[36 * k + i];
        // A zero descriptor gets the inverse length 0, not infinity, so its output is 0 as well.
        // For the descriptor of -128s the squares sum to 589824, whose root is 768, giving 1/768.
        const float want = ss ? 1.0f / std::sqrt(float(ss)) : 0.0f;
        EXPECT_TRUE(same(inv[k], want)) << where << " k " << k;
        for (int i = 0; i < 36; ++i) {
          // The element is multiplied by the inverse length first and by the factor 2.0 passed in
          // the call second.
          const float x = float(src[36 * k + i]) * want, y = x * 2.0f;
          ASSERT_TRUE(same(dst[size_t{k} * step + i], y)) << where << " k " << k << " i " << i;
        }
        for (uint32_t i = 36; i < step; ++i) EXPECT_EQ(dst[size_t{k} * step + i], -5.f);
      }
      EXPECT_EQ(inv[count], -5.f);
      EXPECT_EQ(inv[1], 0.0f);
    }
  });
  std::vector<float> inv(2, -5.f), dst(80, -5.f);
  // The source stride has no packed default: 0 is refused, whereas 0 is accepted for the
  // destination. A destination stride of 35 is below the 36 floats of a row. Rejected calls return
  // -1 and write nothing.
  EXPECT_EQ(hbxVecNormalize36s8f32(src.data(), 0, inv.data(), 2, 1, dst.data(), 0), -1);
  EXPECT_EQ(hbxVecNormalize36s8f32(src.data(), 36, inv.data(), 2, 1, dst.data(), 35), -1);
  EXPECT_EQ(hbxVecNormalize36s8f32(src.data(), 36, nullptr, 2, 1, dst.data(), 0), -1);
  EXPECT_EQ(inv[0], -5.f);
  EXPECT_EQ(dst[0], -5.f);
  // A count of 0 is valid and returns 0, the number of descriptors handled.
  EXPECT_EQ(hbxVecNormalize36s8f32(src.data(), 36, inv.data(), 0, 1, dst.data(), 0), 0);
}

// ---- Sort -----------------------------------------------------------------------------------
TEST_F(DotProducts, SortEightScoresAtEveryLevel) {
  // The inputs cover a full reversal, an already sorted row, complete ties, special values with
  // both zeros, and a mix with duplicates and a subnormal.
  const std::vector<std::array<float, 8>> cases = {
      {1, 2, 3, 4, 5, 6, 7, 8},
      {8, 7, 6, 5, 4, 3, 2, 1},
      {1, 1, 1, 1, 1, 1, 1, 1},
      {NAN, 3, -INFINITY, 0.0f, -0.0f, NAN, INFINITY, 3},
      {-1, 2, -3, 4, 2, -1, 0.5f, 1e-40f},
  };
  for (const auto& c : cases) {
    // Model: stable by descending value; +0 above -0; NaNs last in input order.
    std::vector<int> order(8);
    for (int i = 0; i < 8; ++i) order[i] = i;
    // The first member places NaNs after all numbers. Zeros become plus or minus 1e-300, which
    // separates the two yet stays closer to 0 than any nonzero float, so even subnormals keep
    // their place.
    auto key = [](float f) {
      if (std::isnan(f)) return std::make_pair(0, 0.0);
      return std::make_pair(1, f == 0 ? (std::signbit(f) ? -1e-300 : 1e-300) : double(f));
    };
    // Equal keys keep their input order. For the fourth case the resulting indices are 6, 1, 7, 3,
    // 4, 2, 0, 5: infinity, both threes, +0, -0, minus infinity, then the two NaNs.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return key(c[x]) > key(c[y]); });
    eachLevelAndTarget(hbx::slot::hbxSort8Scoresf32, [&](const std::string& where) {
      // The sort works in place, so each run gets a fresh copy.
      std::array<float, 8> s = c;
      uint32_t labels[8];
      // Labels start at 100 and follow their score, so each one tells which input position it came
      // from, even among equal scores.
      for (int i = 0; i < 8; ++i) labels[i] = 100 + i;
      hbxSort8Scoresf32(s.data(), labels);
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(labels[i], uint32_t(100 + order[i])) << where << " at " << i;
        EXPECT_TRUE(same(s[i], c[order[i]])) << where << " at " << i;
      }
    });
  }
  float s[8] = {};
  EXPECT_EQ(errorLines([&] { hbxSort8Scoresf32(s, nullptr); }), 1u);
}

// ---- Sums of absolute differences -----------------------------------------------------------
// Model: the patch's top-left on the element, coordinates clamped into the image.
uint16_t modelSad(const Pass& r, const uint8_t* patch, uint32_t ps, int B, uint32_t y, size_t x) {
  int64_t s = 0;
  for (int i = 0; i < B; ++i)
    for (int j = 0; j < B; ++j) {
      // Rows and columns past the edge repeat the last one. In an image 100 wide, patch column 5
      // at x = 97 reads column 99 instead of 102.
      const uint32_t yy = std::min<uint32_t>(y + i, r.h - 1);
      const size_t xx = std::min<size_t>(x + j, r.w - 1);
      s += std::abs(int(patch[i * ps + j]) - int(r.in<uint8_t>(0, yy, xx)));
    }
  // The largest sum, 16 * 16 * 255 = 65280, fits 16 bits, so the cast loses nothing.
  return uint16_t(s);
}

TEST_F(DotProducts, PerPositionSadsAtEveryLevelAndSize) {
  auto patch = randomBytes<uint8_t>(16 * 20, 31);
  auto s = [](Pass& r) -> Image& { return (*r.src)[0]; };
  // The second revision is tested under the slot of the first, so one level setting governs both.
  // Patch stride 11 differs from the block width and would expose code that assumes packed rows.
  sweep<uint16_t>({hbx::slot::hbxSumOfAbsoluteDiffs8x8u8, {{1, 1}}, {2, 2}},
                  [&](Pass& r) {
                    hbxSumOfAbsoluteDiffs8x8u8_v2(patch.data(), 11, s(r).ptr<uint8_t>(), r.w, r.h, s(r).stride,
                                                  r.dst->ptr<uint16_t>(), r.dst->stride);
                  },
                  [&](const Pass& r, uint32_t y, size_t x) { return modelSad(r, patch.data(), 11, 8, y, x); });
  // Patch stride 0 must act as 16, the value given to the model.
  sweep<uint16_t>({hbx::slot::hbxSumOfAbsoluteDiffs16x16u8, {{1, 1}}, {2, 2}},
                  [&](Pass& r) {
                    hbxSumOfAbsoluteDiffs16x16u8(patch.data(), 0, s(r).ptr<uint8_t>(), r.w, r.h, s(r).stride,
                                                 r.dst->ptr<uint16_t>(), r.dst->stride);
                  },
                  [&](const Pass& r, uint32_t y, size_t x) { return modelSad(r, patch.data(), 16, 16, y, x); });
  // The first revision: patch stride 8, packed destination; w = 100 with srcStride 0.
  hbxtest::atEachLevel(hbx::slot::hbxSumOfAbsoluteDiffs8x8u8, [&](int level) {
    // The destination plane is 200 bytes wide because each of the 100 positions holds a 16-bit
    // sum.
    hbxtest::Plane src(100, 12), dst(200, 12);
    src.fillRandom(9);
    hbxSumOfAbsoluteDiffs8x8u8(patch.data(), src.data(), 100, 12, 0, dst.as<uint16_t>());
    for (uint32_t y = 0; y < 12; ++y)
      for (uint32_t x = 0; x < 100; ++x) {
        int64_t t = 0;
        for (int i = 0; i < 8; ++i)
          for (int j = 0; j < 8; ++j)
            t += std::abs(int(patch[i * 8 + j]) - int(src.row(std::min(y + i, 11u))[std::min(x + j, 99u)]));
        ASSERT_EQ(get<uint16_t>(dst.row(y), x), uint16_t(t)) << "level " << level << " " << x << "," << y;
      }
    EXPECT_TRUE(dst.guardsIntact());
  });
}

TEST_F(DotProducts, PerPositionSadChecksAndRules) {
  hbxtest::Plane src(64, 8), dst(128, 8);
  const uint8_t patch[16 * 16] = {};
  // The image is 16 x 4, so the smallest strides are 8 for the patch, 16 for the source and 32
  // bytes for the destination. Each is tried one below its limit, and 0 selects the packed
  // default.
  auto v2 = [&](uint32_t ps, uint32_t ss, uint32_t ds) {
    return errorLines([&] { hbxSumOfAbsoluteDiffs8x8u8_v2(patch, ps, src.data(), 16, 4, ss, dst.as<uint16_t>(), ds); });
  };
  EXPECT_EQ(v2(7, 0, 0), 1u);
  EXPECT_EQ(v2(0, 15, 0), 1u);
  EXPECT_EQ(v2(0, 0, 31), 1u);
  EXPECT_EQ(errorLines([&] { hbxSumOfAbsoluteDiffs16x16u8(patch, 8, src.data(), 16, 4, 0, dst.as<uint16_t>(), 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSumOfAbsoluteDiffs8x8u8(nullptr, src.data(), 16, 4, 0, dst.as<uint16_t>()); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSumOfAbsoluteDiffs8x8u8(patch, src.data(), 16, 0, 0, dst.as<uint16_t>()); }), 1u);
  // This has to come before the valid calls below, which do write to dst.
  EXPECT_TRUE(dst.untouched());
  EXPECT_EQ(v2(0, 0, 0), 0u);
  EXPECT_EQ(errorLines([&] { hbxSumOfAbsoluteDiffs16x16u8(patch, 16, src.data(), 16, 4, 0, dst.as<uint16_t>(), 0); }), 0u);
  // Internal slot 9: level 2 and 3 move to level 1 on a misaligned plane, with or without checks.
  for (int level : {HBX_LEVEL_DSP, HBX_LEVEL_GPU}) {
    hbxtest::setLevel(hbx::slot::hbxSumOfAbsoluteDiffs16x16u8, level);
    HW_constraint_checks_enable = 0;
    EXPECT_EQ(calledLevel([&] { hbxSumOfAbsoluteDiffs16x16u8(patch, 0, src.data() + 1, 16, 4, 0, dst.as<uint16_t>(), 0); }),
              HBX_LEVEL_VECTOR);
    // On the aligned plane the selected level is kept, so the fall-back above comes from the
    // address alone.
    EXPECT_EQ(calledLevel([&] { hbxSumOfAbsoluteDiffs16x16u8(patch, 0, src.data(), 16, 4, 0, dst.as<uint16_t>(), 0); }), level);
    HW_constraint_checks_enable = 1;
  }
}

TEST_F(DotProducts, SingleBlockSadsAtEveryLevel) {
  // The buffers hold 16 rows at the largest stride used for each, plus one byte for the misaligned
  // start.
  auto a = randomBytes<uint8_t>(40 * 16 + 1, 41), b = randomBytes<uint8_t>(24 * 16 + 1, 42);
  auto model = [&](int B, uint32_t as, uint32_t bs) {
    uint32_t s = 0;
    for (int i = 0; i < B; ++i)
      for (int j = 0; j < B; ++j) s += std::abs(int(a[1 + i * as + j]) - int(b[1 + i * bs + j]));
    return s;
  };
  eachLevelAndTarget(hbx::slot::hbxSumOfAbsoluteDiff8x8u8, [&](const std::string& where) {
    // A stride of 0 for the second block means packed rows, so the model is given the block width,
    // 8 here and 16 for the larger form.
    EXPECT_EQ(hbxSumOfAbsoluteDiff8x8u8(a.data() + 1, 40, b.data() + 1, 0), model(8, 40, 8)) << where;
    EXPECT_EQ(hbxSumOfAbsoluteDiff8x8u8(a.data() + 1, 8, b.data() + 1, 24), model(8, 8, 24)) << where;
  });
  eachLevelAndTarget(hbx::slot::hbxSumOfAbsoluteDiff16x16u8, [&](const std::string& where) {
    EXPECT_EQ(hbxSumOfAbsoluteDiff16x16u8(a.data() + 1, 40, b.data() + 1, 0), model(16, 40, 16)) << where;
    EXPECT_EQ(hbxSumOfAbsoluteDiff16x16u8(a.data() + 1, 16, b.data() + 1, 24), model(16, 16, 24)) << where;
  });
  // A stride below the block width or a null pointer returns 0, the same value as for two
  // identical blocks.
  EXPECT_EQ(hbxSumOfAbsoluteDiff8x8u8(a.data(), 7, b.data(), 0), 0u);
  EXPECT_EQ(hbxSumOfAbsoluteDiff16x16u8(a.data(), 15, b.data(), 0), 0u);
  EXPECT_EQ(hbxSumOfAbsoluteDiff16x16u8(nullptr, 16, b.data(), 0), 0u);
  const uint8_t full[64] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  const uint8_t zero[64] = {};
  // Only the first 16 bytes of full are 255 and the rest are 0, so two of the eight rows
  // contribute and the sum is 4080.
  EXPECT_EQ(hbxSumOfAbsoluteDiff8x8u8(full, 8, zero, 0), 16u * 255);
  // Internal slot 7 never runs at level 2; slot 8 only with aligned blocks.
  hbxtest::setLevel(hbx::slot::hbxSumOfAbsoluteDiff16x16u8, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxSumOfAbsoluteDiff16x16u8(a.data(), 40, b.data(), 0); }), HBX_LEVEL_VECTOR);
  alignas(16) uint8_t blocks[2][64] = {};
  hbxtest::setLevel(hbx::slot::hbxSumOfAbsoluteDiff8x8u8, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxSumOfAbsoluteDiff8x8u8(blocks[0], 8, blocks[1], 0); }), HBX_LEVEL_DSP);
  // An address 8 bytes past a 16-byte boundary is not aligned enough for level 2.
  EXPECT_EQ(calledLevel([&] { hbxSumOfAbsoluteDiff8x8u8(blocks[0] + 8, 8, blocks[1], 0); }), HBX_LEVEL_VECTOR);
  HW_constraint_checks_enable = 1;
}

// ---- Patch dot products ---------------------------------------------------------------------
uint32_t modelPatch(const uint8_t* img, size_t stride, const uint8_t* patch, size_t ps, int R, int C) {
  // Sums R rows of C products, with separate strides for image and patch. The largest case, 132 *
  // 65025, is far below 32 bits.
  int64_t s = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) s += int64_t{img[i * stride + j]} * patch[i * ps + j];
  return uint32_t(s);
}

TEST_F(DotProducts, PatchDotProductsAtEveryLevel) {
  struct Size {
    uint32_t w, h, pass;
  };
  // The sizes include 12 x 11, which holds exactly one position of the larger patch, and 7 x 5,
  // which is too small for either patch. A pass of 0 means that rows are w bytes apart.
  const Size sizes[] = {{8, 8, 0}, {64, 16, 0}, {203, 37, 211}, {12, 11, 0}, {13, 30, 20}, {7, 5, 0}, {520, 9, 0}};
  auto patch = randomBytes<uint8_t>(20 * 16, 51);
  // The first 12 patch bytes and the first image bytes are 255, so the largest possible products
  // occur in the first row.
  std::fill(patch.begin(), patch.begin() + 12, uint8_t{255});
  for (const Size& z : sizes) {
    const size_t stride = z.pass ? z.pass : z.w;
    auto img = randomBytes<uint8_t>(stride * z.h + 1, z.w);
    std::fill(img.begin(), img.begin() + std::min<size_t>(img.size(), 40), uint8_t{255});
    // Only whole 8 x 8 blocks count: 203 x 37 gives 25 x 4. The output step leaves three elements
    // at the end of each row that must keep their 7.
    const uint32_t bx = z.w / 8, by = z.h / 8, step = bx + 3;
    eachLevelAndTarget(hbx::slot::hbxDotProduct8x8u8, [&](const std::string& where) {
      alignas(16) uint32_t out[80 * 8];
      std::fill(std::begin(out), std::end(out), 7u);
      hbxDotProduct8x8u8(img.data() + 1, patch.data(), z.w, z.h, z.pass, 16, step, out);
      for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < step; ++x)
          EXPECT_EQ(out[y * step + x], x < bx ? modelPatch(img.data() + 1 + y * 8 * stride + x * 8, stride, patch.data(), 16, 8, 8) : 7u)
              << where << " " << z.w << "x" << z.h << " block " << x << "," << y;
      // The element behind the last row must be untouched. For 7 x 5 there are no blocks, so this
      // is out[0] and shows that nothing was written.
      EXPECT_EQ(out[by * step], 7u);
    });
    eachLevelAndTarget(hbx::slot::hbxDotProduct11x12u8, [&](const std::string& where) {
      // The patch is 12 wide and 11 high, so 203 x 37 has 192 x 27 positions. The conditions stop
      // the unsigned subtraction from wrapping on images smaller than the patch.
      const uint32_t ow = z.w >= 12 ? z.w - 11 : 0, oh = z.h >= 11 ? z.h - 10 : 0;
      std::vector<uint32_t> out(size_t{ow} * oh + 1, 7u);
      hbxDotProduct11x12u8(img.data() + 1, patch.data(), z.w, z.h, z.pass, 0, out.data());
      for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x)
          ASSERT_EQ(out[y * ow + x], modelPatch(img.data() + 1 + y * stride + x, stride, patch.data(), 12, 11, 12))
              << where << " " << z.w << "x" << z.h << " at " << x << "," << y;
      EXPECT_EQ(out.back(), 7u);
    });
  }
  alignas(16) uint32_t out[4] = {9, 9, 9, 9};
  const uint8_t b[200] = {};
  // A zero width is an error with one line, as are a null patch and a null image, and out keeps
  // its nines.
  EXPECT_EQ(errorLines([&] { hbxDotProduct8x8u8(b, b, 0, 8, 0, 0, 0, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxDotProduct8x8u8(b, nullptr, 8, 8, 0, 0, 0, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxDotProduct11x12u8(b, b, 0, 11, 0, 0, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxDotProduct11x12u8(nullptr, b, 12, 11, 0, 0, out); }), 1u);
  EXPECT_EQ(out[0], 9u);
  // Level 2 of the 8x8 form needs a 16-byte out even with the checks off.
  hbxtest::setLevel(hbx::slot::hbxDotProduct8x8u8, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxDotProduct8x8u8(b, b, 8, 8, 0, 0, 0, out + 1); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProduct8x8u8(b, b, 8, 8, 0, 0, 0, out); }), HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  // With the flag back at 1, even the aligned call leaves level 2.
  EXPECT_EQ(calledLevel([&] { hbxDotProduct8x8u8(b, b, 8, 8, 0, 0, 0, out); }), HBX_LEVEL_VECTOR);
}

}  // namespace
