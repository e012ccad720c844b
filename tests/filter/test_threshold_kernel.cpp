// The inverted threshold row kernel behind filterThresholdInvu8_: both kernels against the
// rule on every vector target, Otsu's inverted type at every level with either kernel, and a
// spy written into the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/kernels.h"
#include "tests/filter/filter_test.h"
#include "tests/support/targets.h"

namespace {

using namespace filtertest;

TEST(ThresholdInvertedKernel, BothKernelsFollowTheRuleOnEveryTarget) {
  constexpr uint8_t kGuard = 0xC3;
  std::vector<uint32_t> lengths;
  // Consecutive lengths from 0 to 70 cover the empty row, rows shorter than a vector and the
  // possible tails of vectors up to 64 bytes; 1000 adds a long run.
  for (uint32_t n = 0; n <= 70; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  std::vector<uint8_t> src(1000);
  // Without the i >> 3 term the bytes would repeat every 256 positions; with it each repeat is
  // shifted by 32.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 151 + (i >> 3));
  // 127 and 128 straddle the sign bit, where a kernel comparing bytes as signed would go wrong. At
  // 255 each pixel counts as not above.
  const uint8_t thresholds[] = {0, 1, 77, 127, 128, 254, 255};
  hbxtest::atEachVectorTarget([&](const char* target) {
    for (int kernel = 0; kernel < 2; ++kernel) {
      kernel == 0 ? uCHelper() : uVHelper();
      for (uint32_t n : lengths)
        for (uint8_t t : thresholds) {
          // The 16 bytes after n catch a kernel that finishes its tail with a whole vector store.
          std::vector<uint8_t> dst(n + 16, kGuard);
          filterThresholdInvu8_(src.data(), dst.data(), n, t, 0xA5, 0x3C);
          for (uint32_t x = 0; x < n; ++x)
            ASSERT_EQ(dst[x], src[x] <= t ? 0xA5 : 0x3C)
                << target << (kernel ? " vector" : " reference") << " n " << n << " t " << +t << " x " << x;
          for (uint32_t x = n; x < dst.size(); ++x) ASSERT_EQ(dst[x], kGuard) << target << " wrote past n = " << n;
        }
    }
  });
  // The kernel pointer is global, so the reference is put back for the tests that follow.
  uCHelper();
}

// Otsu's threshold by the definition: the first t that maximises the between-class variance of
// the split "<= t" / "> t".
int otsuModel(const Image<uint8_t>& img) {
  double hist[256] = {};
  for (uint32_t y = 0; y < img.h; ++y)
    for (uint32_t x = 0; x < img.w; ++x) ++hist[img.at(x, y)];
  const double total = double(img.w) * img.h;
  int best = 0;
  // A start below 0 lets the first valid split win even if its variance is 0.
  double bestVar = -1;
  for (int t = 0; t < 256; ++t) {
    double n0 = 0, s0 = 0, n1 = 0, s1 = 0;
    // Pixel counts go to n0 or n1 and value sums to s0 or s1, depending on the side of t that i
    // falls on.
    for (int i = 0; i < 256; ++i) (i <= t ? n0 : n1) += hist[i], (i <= t ? s0 : s1) += i * hist[i];
    // An empty side has no mean and would divide by zero. For an image of a single value each t is
    // skipped and the result is 0.
    if (n0 == 0 || n1 == 0) continue;
    const double var = n0 * n1 / (total * total) * std::pow(s0 / n0 - s1 / n1, 2);
    // Thresholds in a gap between populations give the same split and so the same variance. The
    // small margin keeps rounding noise from moving the choice to a later t, so the first one
    // stands.
    if (var > bestVar * (1 + 1e-12)) bestVar = var, best = t;
  }
  return best;
}

TEST(ThresholdInvertedKernel, OtsuNotAboveAtEachLevelWithEitherKernel) {
  for (const Layout& l : layoutsFor(1)) {
    Image<uint8_t> src(l);
    // Two populations, so that the split is well defined.
    src.fill([&](uint32_t x, uint32_t y) { return static_cast<uint8_t>(((x * 7 + y * 13) % 5 < 2 ? 60 : 170) + (x * y) % 23); });
    const int t = otsuModel(src);
    hbxtest::atEachLevel(hbx::slot::hbxFilterThresholdOtsuu8, [&](int level) {
      hbxtest::withEachKernelSet([&](bool vector) {
        Image<uint8_t> dst(l);
        dst.fill([](uint32_t, uint32_t) { return 0x5A; });
        hbxFilterThresholdOtsuu8(src.data(), l.width, l.height, strideArg(l, src), dst.data(), strideArg(l, dst),
                                 HBX_THRESHOLD_NOT_ABOVE);
        expectImage(dst, [&](uint32_t x, uint32_t y) { return src.at(x, y) <= t ? 255 : 0; },
                    at(l, level) + (vector ? " vector kernel" : " reference kernel"));
      });
    });
  }
  uCHelper();
}

struct SpyCall {
  const uint8_t* src;
  uint8_t* dst;
  uint32_t n;
  uint8_t threshold, t, f;
};
// Global because the kernel pointer holds a plain function, which cannot capture a local vector.
std::vector<SpyCall> spyCalls;
void spyKernel(const uint8_t* src, uint8_t* dst, uint32_t n, uint8_t threshold, uint8_t t, uint8_t f) {
  spyCalls.push_back({src, dst, n, threshold, t, f});
  // 0x77 is neither of the two values asked for, so finding it in the image proves that the spy's
  // output was kept.
  for (uint32_t x = 0; x < n; ++x) dst[x] = 0x77;
}

TEST(ThresholdInvertedKernel, OtsuReadsThePointerForEachRow) {
  Image<uint8_t> src(12, 5, 3), dst(12, 5, 1);
  src.fill([](uint32_t x, uint32_t) { return x < 6 ? 10 : 200; });
  hbxtest::atEachLevel(hbx::slot::hbxFilterThresholdOtsuu8, [&](int level) {
    // Installed inside the callback, once the level has been chosen, so that the spy is the kernel
    // in force for the call.
    filterThresholdInvu8_ = spyKernel;
    spyCalls.clear();
    dst.fill([](uint32_t, uint32_t) { return 0; });
    hbxFilterThresholdOtsuu8(src.data(), 12, 5, src.stride(), dst.data(), dst.stride(), HBX_THRESHOLD_NOT_ABOVE);
    // Stops here on a mismatch, because the loop below indexes the recorded calls by row.
    ASSERT_EQ(spyCalls.size(), 5u) << "level " << level;
    for (uint32_t y = 0; y < 5; ++y) {
      EXPECT_EQ(spyCalls[y].src, src.plane.row(y));
      EXPECT_EQ(spyCalls[y].dst, dst.plane.row(y));
      EXPECT_EQ(spyCalls[y].n, 12u);
      // Any t from 10 to 199 separates the two halves equally well, and the first of them is
      // taken, hence 10.
      EXPECT_EQ(spyCalls[y].threshold, 10);
      EXPECT_EQ(spyCalls[y].t, 255);
      EXPECT_EQ(spyCalls[y].f, 0);
    }
    expectImage(dst, [](uint32_t, uint32_t) { return 0x77; }, "spy's output, level " + std::to_string(level));
    spyCalls.clear();
    hbxFilterThresholdOtsuu8(src.data(), 12, 5, src.stride(), dst.data(), dst.stride(), HBX_THRESHOLD_ABOVE);
    EXPECT_TRUE(spyCalls.empty()) << "the above type has its own rows";
  });
  // Removes the spy, which would otherwise stay in the global pointer and serve later tests.
  uCHelper();
}

}  // namespace
