// Area (M/N) scaling, planar and interleaved, at every level and with both kernel sets
// against a direct model of the weights, with the ratio limits and the argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// The weight of source pixel i for output x of an axis of n pixels scaled to m (0 outside).
int64_t areaWeight(int64_t x, int64_t i, int64_t n, int64_t m) {
  auto share = [&](int64_t end) {
    const int64_t c = std::clamp<int64_t>(end - x * n, 0, n);
    return (c * 2048 + n / 2) / n;
  };
  return share((i + 1) * m) - share(i * m);
}

std::vector<uint8_t> areaModel(const std::vector<uint8_t>& img, const ScaleCase& c, uint32_t ch) {
  std::vector<uint8_t> want;
  for (int64_t y = 0; y < c.dh; ++y)
    for (int64_t x = 0; x < c.dw; ++x)
      for (uint32_t k = 0; k < ch; ++k) {
        int64_t s = 1 << 21;
        for (int64_t j = 0; j < c.h; ++j) {
          const int64_t wy = areaWeight(y, j, c.h, c.dh);
          if (wy == 0) continue;
          for (int64_t i = 0; i < c.w; ++i) s += wy * areaWeight(x, i, c.w, c.dw) * img[(j * c.w + i) * ch + k];
        }
        want.push_back(static_cast<uint8_t>(s >> 22));
      }
  return want;
}

const std::vector<ScaleCase> kCases = {{96, 9, 64, 6, 0},  {300, 7, 301, 11, 3}, {37, 5, 100, 13, 0}, {190, 4, 10, 3, 1},
                                       {100, 3, 17, 1, 0}, {16, 16, 16, 16, 0},  {1, 1, 40, 3, 0},    {250, 2, 249, 5, 5},
                                       {64, 8, 200, 4, 2}, {90, 3, 45, 2, 0}};

TEST(ScaleMN, MatchesTheAreaModelAtEachLevelWithBothKernelSets) {
  hbxtest::withEachKernelSet([](bool vector) {
    SCOPED_TRACE(vector ? "vector kernels" : "reference kernels");
    expectEachLevelMatches(hbx::slot::hbxScaleDownMNu8, kCases, 1, hbxScaleDownMNu8,
                           [](const std::vector<uint8_t>& img, const ScaleCase& c) { return areaModel(img, c, 1); });
    expectEachLevelMatches(hbx::slot::hbxScaleDownMNInterleaveu8, kCases, 2, hbxScaleDownMNInterleaveu8,
                           [](const std::vector<uint8_t>& img, const ScaleCase& c) { return areaModel(img, c, 2); });
  });
}

TEST(ScaleMN, KernelsAgreeOnColumnSums) {
  const auto img = randomImage(203, 21, 4);
  const std::vector<uint16_t> weights = {2048, 1365, 683, 1, 0, 2047, 100, 900, 48, 1000, 2000, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41};
  std::vector<uint32_t> a(203), b(203);
  hbxtest::withEachKernelSet([&](bool vector) {
    if (!vector) return ScaleDownMNu8Core_(img.data(), 203, 203, weights.data(), 21, a.data());
    hbxtest::atEachVectorTarget([&](const char* target) {
      ScaleDownMNu8Core_(img.data(), 203, 203, weights.data(), 21, b.data());
      EXPECT_EQ(a, b) << target;
    });
  });
}

TEST(ScaleMN, RejectsWithOneLineWithoutTouchingTheDestination) {
  for (uint32_t px : {1u, 2u})
    forEachRejectedScale(px, [px](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw,
                                  uint32_t dh, uint32_t ds) {
      LogCapture log;
      (px == 1 ? hbxScaleDownMNu8 : hbxScaleDownMNInterleaveu8)(s, w, h, ss, d, dw, dh, ds);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    });
}

TEST(ScaleMN, RatioLimits) {
  hbxtest::buildAllLevels();
  Plane src(402, 4), dst(200, 4);
  src.fillRandom(8);
  {
    // The planar form rejects a reduction by 20 (either axis) and accepts one just under it.
    LogCapture log;
    hbxScaleDownMNu8(src.data(), 200, 1, 0, dst.data(), 10, 1, 0);
    hbxScaleDownMNu8(src.data(), 1, 20, 8, dst.data(), 1, 1, 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
    EXPECT_TRUE(dst.untouched());
    hbxScaleDownMNu8(src.data(), 200, 1, 0, dst.data(), 11, 1, 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
    EXPECT_FALSE(dst.untouched());
  }
  // The interleaved form accepts any ratio and leaves level 2 only above 20.
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxScaleDownMNInterleaveu8, HBX_LEVEL_DSP);
  auto at = [&](uint32_t w, uint32_t h) {
    return hbxtest::levelOf([&] { hbxScaleDownMNInterleaveu8(src.data(), w, h, 0, dst.data(), 10, 1, 0); });
  };
  // 200 x 130 = 26000 pixels, above the DSP minimum.
  Plane tall(408, 130), small(20, 7);
  auto atTall = [&](uint32_t w) {
    return hbxtest::levelOf([&] { hbxScaleDownMNInterleaveu8(tall.data(), w, 130, 408, small.data(), 10, 7, 0); });
  };
  EXPECT_EQ(atTall(200), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(atTall(201), hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(at(200, 1), hbxImplChar[HBX_LEVEL_VECTOR]);  // area at the minimum
}

}  // namespace
