// Bilinear scaling at every level against a direct model of the fixed-point positions and
// weights, both directions, with the argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// Checks bilinear scaling against a model that works out, for each axis separately, which two
// source pixels an output pixel lies between and how to weigh them. tapModel gives that pair and
// weight, and the first test blends four pixels from it and compares the result at each level. The
// other tests cover refused arguments, where the error log is what shows the refusal, and the area
// rule that decides between the DSP and vector levels.
struct Tap {
  // i0 and i1 are the neighbouring source indices and f is the weight of i1 in 256ths, from 0 to
  // 255; i0 gets 256 - f.
  int64_t i0, i1, f;
};
// Sizes here keep (2x + 1) n 2^16 well inside 64 bits.
Tap tapModel(int64_t x, int64_t n, int64_t m) {
  // Maps pixel centres, (x + 1/2) n / m - 1/2, in units of 1/65536. From 900 to 450, x = 0 gives
  // 65536 - 32768 = 32768, halfway between pixels 0 and 1. Enlarging makes the first positions
  // negative, and the clamp pins them to the edge pixel.
  const int64_t pos = std::clamp<int64_t>(((2 * x + 1) * n * 65536) / (2 * m) - 32768, 0, (n - 1) * 65536);
  // At the last pixel i1 would run past the end, so it is held at n - 1; a source one pixel wide
  // uses index 0 twice.
  return {pos >> 16, std::min(pos / 65536 + 1, n - 1), (pos >> 8) & 255};
}

TEST(ScaleBilinear, MatchesTheFixedPointModelInBothDirectionsAtEachLevel) {
  const std::vector<ScaleCase> cases = {{1920, 9, 1280, 6, 0}, {300, 7, 301, 11, 3}, {37, 5, 100, 13, 0},
                                        {640, 4, 33, 3, 1},    {100, 3, 17, 1, 0},    {16, 16, 16, 16, 0},
                                        {1, 1, 40, 3, 0},      {1000, 2, 999, 5, 5},  {64, 8, 200, 4, 2},
                                        {900, 3, 450, 2, 0},   {2, 50, 1, 70, 0},     {1200, 4, 1201, 2, 0}};
  expectEachLevelMatches(hbx::slot::hbxScaleDownBLu8, cases, 1, hbxScaleDownBLu8,
                         [](const std::vector<uint8_t>& img, const ScaleCase& c) {
                           std::vector<uint8_t> want;
                           for (uint32_t y = 0; y < c.dh; ++y) {
                             const Tap ty = tapModel(y, c.h, c.dh);
                             for (uint32_t x = 0; x < c.dw; ++x) {
                               const Tap tx = tapModel(x, c.w, c.dw);
                               // Blends along the row and keeps the 8 extra bits, at most 255 *
                               // 256, so that rounding happens just once, after the vertical
                               // blend.
                               auto across = [&](int64_t r) {
                                 return img[r * c.w + tx.i0] * (256 - tx.f) + img[r * c.w + tx.i1] * tx.f;
                               };
                               // Adding 32768 rounds halves up. With both weights at 128 and two
                               // equal rows of 10 and 13, across gives 2944, the sum is 753664,
                               // and (753664 + 32768) >> 16 = 12.
                               want.push_back(static_cast<uint8_t>(
                                   (across(ty.i0) * (256 - ty.f) + across(ty.i1) * ty.f + 32768) >> 16));
                             }
                           }
                           return want;
                         });
}

TEST(ScaleBilinear, RejectsWithOneLineWithoutTouchingTheDestination) {
  forEachRejectedScale(1, [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw, uint32_t dh,
                             uint32_t ds) {
    // Created inside the callback, so the count starts afresh for each rejected argument set.
    LogCapture log;
    hbxScaleDownBLu8(s, w, h, ss, d, dw, dh, ds);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
}

TEST(ScaleBilinear, DspNeedsBothAreasAboveTheMinimum) {
  hbxtest::buildAllLevels();
  hbxSetHWFlag(1);
  Plane src(160, 160), dst(160, 160);
  // 160 * 160 = 25600 pixels is enough and 159 * 159 = 25281 is not. The strides stay at 160 in
  // all three cases, so only the areas vary, and either one being too small is enough to lose the
  // DSP.
  const struct {
    uint32_t w, h, dw, dh;
    int level;
  } cases[] = {{160, 160, 160, 160, HBX_LEVEL_DSP}, {160, 160, 159, 159, HBX_LEVEL_VECTOR},
               {159, 159, 160, 160, HBX_LEVEL_VECTOR}};
  for (const auto& c : cases) {
    hbxtest::setLevel(hbx::slot::hbxScaleDownBLu8, HBX_LEVEL_DSP);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownBLu8(src.data(), c.w, c.h, 160, dst.data(), c.dw, c.dh, 160); }),
              hbxImplChar[c.level])
        << c.w << " to " << c.dw;
  }
}

}  // namespace
