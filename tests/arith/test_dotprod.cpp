// Dot products at every level and vector target against int64 and fixed-order float models;
// the fixed-length forms, the normalised four-way forms, rejections and level rules.
#include <climits>
#include <random>

#include "runtime/kernels.h"
#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;

class DotProducts : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

template <class T>
std::vector<T> randomBytes(size_t n, uint32_t seed, bool extremes = false) {
  std::mt19937 g(seed);
  std::vector<T> v(n);
  for (T& x : v) x = extremes ? (std::is_signed_v<T> ? T(-128) : T(255)) : static_cast<T>(g());
  return v;
}
template <class T>
int64_t model(const T* a, const T* b, size_t n) {
  int64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += int64_t{a[i]} * b[i];
  return s;
}
uint32_t wrap(int64_t v) { return static_cast<uint32_t>(v); }

// The documented float order: sixteen partial sums by i % 16, then halves.
float modelF32(const float* a, const float* b, size_t n) {
  float s[16] = {};
  for (size_t i = 0; i < n; ++i) {
    const float p = a[i] * b[i];
    s[i % 16] = s[i % 16] + p;
  }
  for (size_t h = 8; h; h /= 2)
    for (size_t k = 0; k < h; ++k) s[k] = s[k] + s[k + h];
  return s[0];
}

TEST_F(DotProducts, AnyLengthAtEveryLevelAndTarget) {
  const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 33, 64, 100, 1000, 4099};
  for (size_t n : lengths) {
    // One byte past an aligned start, so no form sees aligned data.
    auto s8 = randomBytes<int8_t>(n + 1, uint32_t(n)), t8 = randomBytes<int8_t>(n + 1, uint32_t(n + 9));
    auto u8 = randomBytes<uint8_t>(n + 1, uint32_t(n + 3)), v8 = randomBytes<uint8_t>(n + 1, uint32_t(n + 4));
    std::vector<float> f(n + 1), g(n + 1);
    std::mt19937 r{static_cast<uint32_t>(n)};
    std::uniform_real_distribution<float> u(-100.f, 100.f);
    for (size_t i = 0; i <= n; ++i) f[i] = u(r), g[i] = u(r) * (i % 5 == 0 ? 1e-3f : 1.f);
    eachLevelAndTarget(hbx::slot::hbxDotProducts8, [&](const std::string& where) {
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
TEST_F(DotProducts, ReferenceReadsTheKernelPointerPerCall) {
  auto a = randomBytes<int8_t>(77, 5), b = randomBytes<int8_t>(77, 6);
  hbxtest::setLevel(hbx::slot::hbxDotProducts8, HBX_LEVEL_REFERENCE);
  hbxtest::withEachKernelSet([&](bool) { EXPECT_EQ(uint32_t(hbxDotProducts8(a.data(), b.data(), 77)), wrap(model(a.data(), b.data(), 77))); });
  const dotProductN_fn saved = dotProductN_;
  dotProductN_ = fortyTwo;
  EXPECT_EQ(hbxDotProducts8(a.data(), b.data(), 77), 42);
  dotProductN_ = saved;
}

template <class T, class R>
struct Fixed {
  hbx::SlotRef one, four, norm;
  R (*pair)(const T*, const T*);
  void (*x4)(const T*, const T*, const T*, const T*, const T*, R*);
  void (*nx4)(const T*, float, const T*, const T*, const T*, const T*, const float*, float*);
  size_t len;
};

template <class T, class R>
void checkFixed(const Fixed<T, R>& f, uint32_t seed) {
  auto a = randomBytes<T>(f.len + 3, seed);
  std::vector<std::vector<T>> b;
  for (int k = 0; k < 4; ++k) b.push_back(randomBytes<T>(f.len + 1, seed + 1 + k));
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
      const float d = static_cast<float>(want[k]), x = d * invA, y = x * inv[k];
      EXPECT_TRUE(same(out[k], y)) << where << " " << f.len << " k " << k;
    }
  });
  // A null pointer: one error line, out untouched.
  R out[4] = {R(5), R(5), R(5), R(5)};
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
  EXPECT_EQ(hbxDotProducts8(s, nullptr, 4), -1);
  EXPECT_EQ(hbxDotProductu8(u, nullptr, 4), 0u);
  EXPECT_EQ(hbxDotProductf32(f, nullptr, 4), -1.0f);
  EXPECT_EQ(hbxDotProduct36x1s8(nullptr, s), -1);
  EXPECT_EQ(hbxDotProduct128x1u8(u, nullptr), 0u);
  EXPECT_EQ(errorLines([&] { hbxDotProductf32(f, nullptr, 4); }), 0u);

  // Slot 171 always runs at level 1.
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(hbx::slot::hbxDotProduct36x1s8, level);
    EXPECT_EQ(calledLevel([&] { hbxDotProduct36x1s8(s, s); }), HBX_LEVEL_VECTOR) << level;
  }
  // Pair forms leave level 2 while the checks are on.
  hbxtest::setLevel(hbx::slot::hbxDotProduct64x1u8, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxDotProduct64x1u8(u, u); }), HBX_LEVEL_VECTOR);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxDotProduct64x1u8(u, u); }), HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  // f32: a null pointer or a misaligned vector moves level 3 to level 1.
  hbxtest::setLevel(hbx::slot::hbxDotProductf32, HBX_LEVEL_GPU);
  EXPECT_EQ(calledLevel([&] { EXPECT_EQ(hbxDotProductf32(nullptr, f, 4), -1.0f); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProductf32(f + 1, f, 4); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxDotProductf32(f + 4, f, 4); }), HBX_LEVEL_GPU);
  // Byte forms at level 2: the size 2 * len and the alignment (4 bytes for s8, 8 for u8).
  std::vector<uint8_t> big(20000);
  const auto* bs = reinterpret_cast<const int8_t*>(big.data());
  hbxtest::setLevel(hbx::slot::hbxDotProducts8, HBX_LEVEL_DSP);
  hbxtest::setLevel(hbx::slot::hbxDotProductu8, HBX_LEVEL_DSP);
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
  EXPECT_EQ(calledLevel([&] { hbxDotProductNorm36x4s8(s, 1, s, s, s, s, f + 1, f + 4); }), HBX_LEVEL_VECTOR);
}

}  // namespace
