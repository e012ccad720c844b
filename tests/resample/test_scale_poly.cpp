// Polyphase cubic scaling, planar and interleaved, at every level against a direct model of
// the phases and weights, both directions, with the argument checks and the DSP limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// The four clamped source indices for one output position on one axis, with their weights in
// 1/256. The weights sum to 256 and may be negative.
struct Taps {
  int64_t i[4], w[4];
};
// Sizes here keep (2x + 1) n 2^16 well inside 64 bits.
Taps tapsModel(int64_t x, int64_t n, int64_t m) {
  // Pixel centres are mapped onto each other in 1/65536 of a source pixel. For 96 to 192, x = 0
  // gives 16384 - 32768 = -16384, a quarter pixel left of the first centre.
  const int64_t pos = ((2 * x + 1) * n * 65536) / (2 * m) - 32768;
  // Division in C++ truncates toward zero, so negative positions need their own form to round
  // down. The position -16384 gives -1 and not 0.
  const int64_t i = pos >= 0 ? pos / 65536 : -((-pos + 65535) / 65536);
  // The fraction is made non-negative and cut to 256 phases. For -16384 it is 49152 >> 8 = 192, so
  // t = 0.75.
  const double t = static_cast<double>(((pos % 65536 + 65536) % 65536) >> 8) / 256.0, a = -0.75;
  // The outer part of the cubic kernel, for distances from 1 to 2; inner covers 0 to 1. At t = 0
  // they give 0, 1 and 0, so an unscaled axis copies its pixels.
  auto near = [&](double d) { return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a; };
  auto inner = [&](double d) { return (a + 2) * d * d * d - (a + 3) * d * d + 1; };
  Taps r;
  r.w[0] = std::lround(near(t + 1) * 256), r.w[1] = std::lround(inner(t) * 256), r.w[2] = std::lround(inner(1 - t) * 256);
  // The last weight takes the remainder instead of being rounded by itself, so a flat area keeps
  // its value. At t = 0.75 the weights are -9, 67, 225 and 256 - 283 = -27.
  r.w[3] = 256 - r.w[0] - r.w[1] - r.w[2];
  // Taps beyond an edge repeat the edge pixel. With i = -1 the indices -2, -1, 0, 1 become 0, 0,
  // 0, 1.
  for (int k = 0; k < 4; ++k) r.i[k] = std::clamp<int64_t>(i - 1 + k, 0, n - 1);
  return r;
}

std::vector<uint8_t> cubicModel(const std::vector<uint8_t>& img, const ScaleCase& c, int64_t ch) {
  std::vector<uint8_t> want;
  for (int64_t y = 0; y < c.dh; ++y) {
    const Taps ty = tapsModel(y, c.h, c.dh);
    for (int64_t x = 0; x < c.dw; ++x) {
      const Taps tx = tapsModel(x, c.w, c.dw);
      for (int64_t b = 0; b < ch; ++b) {
        // Both axes scale by 256, so the sum carries 16 fraction bits and 32768 is one half. The
        // row sums are not rounded on their own.
        int64_t s = 32768;
        for (int j = 0; j < 4; ++j) {
          int64_t across = 0;
          for (int k = 0; k < 4; ++k) across += tx.w[k] * img[(ty.i[j] * c.w + tx.i[k]) * ch + b];
          s += ty.w[j] * across;
        }
        // Negative weights can take the result below 0 or above 255 next to sharp edges, so it
        // must be clamped before the narrowing cast.
        want.push_back(static_cast<uint8_t>(std::clamp<int64_t>(s >> 16, 0, 255)));
      }
    }
  }
  return want;
}

TEST(ScalePoly, MatchesTheCubicModelInBothDirectionsAtEachLevel) {
  const std::vector<ScaleCase> cases = {{96, 9, 192, 18, 0},  {300, 7, 301, 11, 3}, {37, 5, 100, 13, 0},
                                        {190, 4, 10, 3, 1},   {100, 3, 17, 1, 0},   {16, 16, 16, 16, 0},
                                        {1, 1, 40, 3, 0},     {2, 3, 9, 8, 0},      {250, 2, 249, 5, 5},
                                        {64, 8, 200, 4, 2},   {90, 3, 45, 2, 0}};
  expectEachLevelMatches(hbx::slot::hbxScaleUpPolyu8, cases, 1, hbxScaleUpPolyu8,
                         [](const std::vector<uint8_t>& img, const ScaleCase& c) { return cubicModel(img, c, 1); });
  expectEachLevelMatches(hbx::slot::hbxScaleUpPolyInterleaveu8, cases, 2, hbxScaleUpPolyInterleaveu8,
                         [](const std::vector<uint8_t>& img, const ScaleCase& c) { return cubicModel(img, c, 2); });
}

TEST(ScalePoly, RejectsWithOneLineWithoutTouchingTheDestination) {
  for (uint32_t px : {1u, 2u})
    forEachRejectedScale(px, [px](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw,
                                  uint32_t dh, uint32_t ds) {
      // A new capture for each rejected call makes the count apply to that call alone.
      LogCapture log;
      (px == 1 ? hbxScaleUpPolyu8 : hbxScaleUpPolyInterleaveu8)(s, w, h, ss, d, dw, dh, ds);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    });
}

TEST(ScalePoly, DspKeepsOnlyEnlargementsUpTo254) {
  hbxtest::buildAllLevels();
  hbxSetHWFlag(1);
  Plane src(160, 160), dst(160 * 2, 170);
  const struct {
    uint32_t w, dw, dh;
    int level;
  } cases[] = {{160, 320, 170, HBX_LEVEL_DSP}, {160, 152, 170, HBX_LEVEL_VECTOR}, {160, 320, 150, HBX_LEVEL_VECTOR},
               {160, 164, 170, HBX_LEVEL_VECTOR}};  // 164: not a multiple of 8
  for (const auto& c : cases) {
    // Each case asks for the DSP level, so a vector result means that the call itself fell back.
    // The cases fail one condition at a time: a smaller width, a smaller height, then a width that
    // is not a multiple of 8.
    hbxtest::setLevel(hbx::slot::hbxScaleUpPolyu8, HBX_LEVEL_DSP);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleUpPolyu8(src.data(), c.w, 160, 160, dst.data(), c.dw, c.dh, 320); }),
              hbxImplChar[c.level])
        << c.dw << "x" << c.dh;
  }
  // dw above 254 w: an 8 x 3200 source (25600 pixels) to 2040 wide.
  Plane narrow(8, 3200), wide(2040, 3200);
  hbxtest::setLevel(hbx::slot::hbxScaleUpPolyu8, HBX_LEVEL_DSP);
  auto at = [&](uint32_t dw) {
    return hbxtest::levelOf([&] { hbxScaleUpPolyu8(narrow.data(), 8, 3200, 8, wide.data(), dw, 3200, 2040); });
  };
  // 2032 is 254 x 8, the largest ratio still kept. 2040 is 255 x 8 and also a multiple of 8, so
  // the ratio alone causes the fallback.
  EXPECT_EQ(at(2032), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(at(2040), hbxImplChar[HBX_LEVEL_VECTOR]);
}

}  // namespace
