// Image moments at every level and with both tile kernel sets against direct sums.
#include <cmath>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

// Raw moments by direct summation in long double, in the order of hbxMoments.
template <class T>
std::array<long double, 10> direct(const Image<T>& s, bool binary) {
  std::array<long double, 10> m{};
  // The pairs are the powers of x and y for m00, m10, m01, m20, m11, m02, m30, m21, m12 and m03.
  // checkMoments relies on this order for its indices.
  const int e[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};
  for (uint32_t y = 0; y < s.h; ++y)
    for (uint32_t x = 0; x < s.w; ++x) {
      // In binary mode any non-zero pixel counts as 1, negative ones included.
      const long double p = binary ? (s.at(x, y) != 0) : static_cast<long double>(s.at(x, y));
      // std::pow(0, 0) is 1, so column 0 and row 0 still count towards moments whose power in that
      // direction is zero.
      for (int k = 0; k < 10; ++k) m[k] += p * std::pow((long double)x, e[k][0]) * std::pow((long double)y, e[k][1]);
    }
  return m;
}
// Indexing from m00 works because the raw moments are the leading, consecutive doubles of the
// struct. Reordering its fields would break the comparisons here.
const double* raw(const hbxMoments& m) { return &m.m00; }

template <class T, class F>
void checkMoments(hbx::SlotRef slot, F f, bool exact) {
  for (uint32_t mode : {0u, 1u})
    hbxtest::atEachLevelAndLayout("moments", slot, [&](const Layout& l) {
      Image<T> s(l.width, l.height, l.pad - l.pad % sizeof(T), l.offset - l.offset % sizeof(T));
      randomize(s, l.width * 3 + l.height + mode);
      // Floats replace the random fill with half-integers from -8.5 to 7.5, so sums cancel in part
      // and the total may come out as zero or negative.
      if constexpr (std::is_floating_point_v<T>)
        s.fill([&](uint32_t x, uint32_t y) { return static_cast<T>((x * 7 + y * 13) % 17) - 8.5f; });
      // Clearing the pixels where x + y is a multiple of 3 ensures that binary mode meets zeros as
      // well as non-zero values.
      if (mode) s.fill([&](uint32_t x, uint32_t y) { return (x + y) % 3 ? s.at(x, y) : T{0}; });
      hbxMoments m;
      // The pattern makes a moment that the call fails to write show up as a mismatch.
      std::memset(&m, 0x7F, sizeof m);
      f(s.data(), s.w, s.h, l.zeroStride ? 0 : s.stride(), &m, mode);
      const auto want = direct(s, mode);
      for (int k = 0; k < 10; ++k) {
        if (exact)
          ASSERT_EQ(raw(m)[k], static_cast<double>(want[k])) << "moment " << k << " mode " << mode;
        else
          ASSERT_NEAR(raw(m)[k], static_cast<double>(want[k]), 1e-9 * std::fabs(static_cast<double>(want[k])) + 1e-9)
              << "moment " << k;
      }
      // Central moments divide by the mass, so they are checked when it is non-zero. Two pixels of
      // 1 side by side give m00 = 2, m10 = 1 and m20 = 1, hence a centre of 0.5, mu20 = 1 - 0.5 =
      // 0.5 and nu20 = 0.5 / 4 = 0.125.
      if (want[0] != 0) {
        const long double cx = want[1] / want[0];
        EXPECT_NEAR(m.mu20, static_cast<double>(want[3] - cx * want[1]), 1e-6 * std::fabs(m.m20) + 1e-6);
        EXPECT_NEAR(m.nu20, m.mu20 / (m.m00 * m.m00), 1e-12 + 1e-9 * std::fabs(m.nu20));
      }
    });
}

TEST(Moments, ExactRawMomentsOf8And32BitImages) {
  checkMoments<uint8_t>(hbx::slot::hbxImageMomentsu8, hbxImageMomentsu8, true);
  checkMoments<int32_t>(hbx::slot::hbxImageMomentss32, hbxImageMomentss32, true);
}

TEST(Moments, FloatImagesWithinTolerance) { checkMoments<float>(hbx::slot::hbxImageMomentsf32, hbxImageMomentsf32, false); }

// Images larger than one tile in both directions, identical with either kernel set.
TEST(Moments, TilesCombineAlikeWithBothKernelSets) {
  Image<uint8_t> s(301, 77, 3, 1);
  randomize(s, 4);
  Image<int32_t> s32(97, 70);
  randomize(s32, 5);
  hbxtest::buildAllLevels();
  hbxMoments a[2], b[2];
  hbxtest::withEachKernelSet([&](bool v) {
    // The flag doubles as the array index, so a[0] and a[1] hold the results of the two kernel
    // sets.
    hbxImageMomentsu8(s.data(), 301, 77, s.stride(), &a[v], 0);
    hbxImageMomentss32(s32.data(), 97, 70, 0, &b[v], 0);
  });
  // Comparing bytes is stricter than comparing doubles: even 0.0 and -0.0 would differ. Both sets
  // must therefore accumulate to the same bits, and checking a[0] against the direct sums below
  // covers a[1] too.
  EXPECT_EQ(std::memcmp(&a[0], &a[1], sizeof a[0]), 0);
  EXPECT_EQ(std::memcmp(&b[0], &b[1], sizeof b[0]), 0);
  const auto want = direct(s, false);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(raw(a[0])[k], static_cast<double>(want[k])) << k;
}

TEST(Moments, EmptyImagesGiveZerosAndBadCallsWriteOneLine) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(8, 8);
  hbxMoments m;
  std::memset(&m, 0x7F, sizeof m);
  hbxImageMomentsu8(s.data(), 0, 8, 8, &m, 0);
  // The walk from m00 to nu03 covers the raw, central and normalised moments, and needs them to be
  // contiguous doubles.
  for (const double* p = &m.m00; p <= &m.nu03; ++p) EXPECT_EQ(*p, 0.0);
  Image<int32_t> t(8, 8);
  // In order: a null source, a stride of 7 for 8 bytes, a stride of 31 for 8 * 4 = 32 bytes, and a
  // null result.
  const std::vector<std::function<void()>> oneLine = {
      [&] { hbxImageMomentsu8(nullptr, 8, 8, 0, &m, 0); },
      [&] { hbxImageMomentsu8(s.data(), 8, 8, 7, &m, 0); },
      [&] { hbxImageMomentss32(t.data(), 8, 8, 31, &m, 0); },
      [&] { hbxImageMomentsf32(reinterpret_cast<float*>(t.data()), 8, 8, 0, nullptr, 0); },
  };
  for (size_t i = 0; i < oneLine.size(); ++i) {
    hbxtest::LogCapture log;
    oneLine[i]();
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << i;
  }
}

TEST(Moments, FallBackRules) {
  static uint8_t buf[64] __attribute__((aligned(16)));
  hbxMoments m;
  auto* t = reinterpret_cast<int32_t*>(buf);
  const auto u8 = hbx::slot::hbxImageMomentsu8, s32 = hbx::slot::hbxImageMomentss32;
  // Each row gives the level to set, whether constraint checks are on, and the level expected to
  // run, with -1 for a rejected call. 96 * 264 is exactly 25344 and stays on the DSP, while 96 *
  // 263 = 25248 drops to level 1. With checks off, even a misaligned 2x2 image stays.
  expectRules({
      {"u8 DSP keeps exactly 25344", u8, 2, true, 2, [&] { hbxImageMomentsu8(buf, 96, 264, 96, &m, 0); }},
      {"u8 DSP below", u8, 2, true, 1, [&] { hbxImageMomentsu8(buf, 96, 263, 96, &m, 0); }},
      {"u8 DSP stride % 4", u8, 2, true, 1, [&] { hbxImageMomentsu8(buf, 96, 300, 98, &m, 0); }},
      {"u8 DSP gated", u8, 2, false, 2, [&] { hbxImageMomentsu8(buf + 1, 2, 2, 0, &m, 0); }},
      {"s32 stride 0 is 4w", s32, 3, true, 3, [&] { hbxImageMomentss32(t, 8, 2, 0, &m, 0); }},
      {"s32 stride 4w - 1 rejected", s32, 0, true, -1, [&] { hbxImageMomentss32(t, 8, 2, 31, &m, 0); }},
      {"s32 GPU misaligned", s32, 3, true, 1, [&] { hbxImageMomentss32(t + 1, 8, 2, 0, &m, 0); }},
  });
}

}  // namespace
