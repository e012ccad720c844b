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

// The vector row kernel at every target against the reference kernels, on tight sources (the
// last row ends the buffer): its groups of four outputs, their windows at the right edge and the
// last, overlapping group; groups of one output where four do not fit a window (reductions by
// more than about 4, up to 142 for pairs); the column-sum form for rows below 16 source or 4
// output bytes.
TEST(ScaleMN, VectorRowKernelMatchesTheReferenceAtEachTarget) {
  struct Case {
    uint32_t w, h, dw, dh, ch;
  };
  const Case cases[] = {
      {1920, 5, 1280, 3, 1}, {1920, 3, 1919, 2, 1}, {707, 9, 505, 7, 1},  {202, 4, 101, 2, 1}, {1001, 4, 500, 3, 1},
      {64, 5, 16, 2, 1},     {17, 3, 16, 2, 1},     {16, 2, 13, 2, 1},    {15, 3, 8, 2, 1},    {100, 3, 23, 1, 1},
      {59, 19, 3, 1, 1},     {31, 3, 97, 7, 1},     {19, 2, 1, 1, 1},     {333, 5, 222, 3, 2}, {201, 3, 100, 3, 2},
      {40, 3, 7, 2, 2},      {8, 4, 3, 2, 2},       {50, 30, 61, 41, 2},  {9, 2, 2, 1, 2},   {1920, 13, 320, 2, 1},
      {399, 40, 21, 3, 1},   {1003, 7, 167, 1, 1},  {1000, 3, 7, 1, 2},   {97, 5, 19, 2, 2},
  };
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxScaleDownMNu8, HBX_LEVEL_REFERENCE);
  hbxtest::setLevel(hbx::slot::hbxScaleDownMNInterleaveu8, HBX_LEVEL_REFERENCE);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << ", " << c.ch << " channels");
    const auto img = randomImage(c.w * c.ch, c.h, c.w + c.dw);
    const auto scale = c.ch == 1 ? hbxScaleDownMNu8 : hbxScaleDownMNInterleaveu8;
    auto run = [&] {
      hbxtest::Plane dst(c.dw * c.ch, c.dh);
      scale(img.data(), c.w, c.h, c.w * c.ch, dst.data(), c.dw, c.dh, dst.stride());
      EXPECT_TRUE(dst.guardsIntact());
      return dst.payload();
    };
    uCHelper();
    const auto want = run();
    uVHelper();
    hbxtest::atEachVectorTarget([&](const char* target) { EXPECT_EQ(run(), want) << target; });
  }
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
