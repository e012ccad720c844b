// Reduction by integer factors at every level against the rounded block mean, with the value
// rule and the argument checks of both revisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// The rounded mean of each fx x fy block of a w-wide image.
std::vector<uint8_t> blockMeanModel(const std::vector<uint8_t>& img, uint32_t w, uint32_t fx, uint32_t fy, uint32_t dw,
                                    uint32_t dh) {
  std::vector<uint8_t> want;
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      uint64_t s = 0;
      for (uint32_t j = 0; j < fy; ++j)
        for (uint32_t i = 0; i < fx; ++i) s += img[size_t{y * fy + j} * w + x * fx + i];
      want.push_back(static_cast<uint8_t>((2 * s + fx * fy) / (2 * uint64_t{fx} * fy)));
    }
  return want;
}

TEST(ScaleDownInteger, MatchesTheRoundedBlockMeanAtEachLevel) {
  const struct {
    uint32_t w, h, dw, dh, pad, offset;
  } cases[] = {{300, 12, 100, 4, 0, 0}, {100, 60, 25, 20, 7, 1}, {2100, 3, 1, 1, 0, 0}, {3000, 2, 2, 1, 0, 0},
               {17, 5, 17, 5, 3, 2},    {64, 64, 8, 4, 0, 0}};
  for (const auto& c : cases) {
    const auto img = randomImage(c.w, c.h, c.w + c.dw);
    Plane src(c.w, c.h, c.pad ? c.w + c.pad : 0, c.offset);
    for (uint32_t y = 0; y < c.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * c.w], c.w);
    const auto want = blockMeanModel(img, c.w, c.w / c.dw, c.h / c.dh, c.dw, c.dh);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownu8, [&](int level) {
      for (int first = 0; first < 2; ++first) {
        if (first && c.pad) continue;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << " level " << level);
        Plane dst(c.dw, c.dh, c.pad ? c.dw + 5 : 0, c.offset);
        if (first)
          hbxScaleDownu8(src.data(), c.w, c.h, dst.data(), c.dw, c.dh);
        else
          hbxScaleDownu8_v2(src.data(), c.w, c.h, c.pad ? src.stride() : 0, dst.data(), c.dw, c.dh, c.pad ? dst.stride() : 0);
        EXPECT_TRUE(hbxtest::samePayload(dst, want));
        EXPECT_TRUE(dst.guardsIntact());
      }
    });
  }
}

// The vector rows on every target: factors 1 to 4 across (the de-interleaving loads) with block
// areas up to 256 (16-bit sums; 64 rows of 4 is the last), rows of exactly one vector of outputs
// and with overlapping tails; wider factors and larger areas take the column sums.
TEST(ScaleDownInteger, VectorRowsMatchTheBlockMeanOnEveryTarget) {
  const struct {
    uint32_t fx, fy, dw, dh;
  } cases[] = {{1, 1, 67, 2}, {1, 7, 33, 2},  {2, 1, 100, 3}, {2, 2, 16, 2},  {3, 3, 71, 3},   {3, 5, 32, 2},
               {4, 4, 40, 2}, {4, 64, 65, 1}, {4, 65, 35, 1}, {3, 85, 64, 1}, {5, 3, 70, 2},   {1, 256, 90, 1},
               {2, 128, 33, 1}, {1, 255, 40, 1}, {3, 86, 37, 1}, {4, 3, 8, 3}};
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxScaleDownu8, HBX_LEVEL_VECTOR);
  for (const auto& c : cases) {
    const uint32_t w = c.fx * c.dw + 3, h = c.fy * c.dh + 1;  // leftover columns and rows are not read
    SCOPED_TRACE(testing::Message() << c.fx << "x" << c.fy << " blocks, " << c.dw << "x" << c.dh << " outputs");
    auto img = randomImage(w, h, w + c.fy);
    // Saturated blocks probe the top of the 16-bit sums.
    std::fill(img.begin(), img.begin() + w, uint8_t{255});
    const auto want = blockMeanModel(img, w, c.fx, c.fy, c.dw, c.dh);
    hbxtest::atEachVectorTarget([&](const char* target) {
      Plane dst(c.dw, c.dh, c.dw + 3);
      hbxScaleDownu8_v2(img.data(), c.fx * c.dw, c.fy * c.dh, w, dst.data(), c.dw, c.dh, dst.stride());
      EXPECT_TRUE(hbxtest::samePayload(dst, want)) << target;
      EXPECT_TRUE(dst.guardsIntact()) << target;
    });
  }
}

TEST(ScaleDownInteger, ValueLineComesFirstAndZeroSizesNeverDivide) {
  Plane src(100, 60), dst(100, 60);
  src.fillRandom(4);
  // w = 100, dw = 30: the value line, no debug line, nothing called.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownu8(src.data(), 100, 60, dst.data(), 30, 20); }), 0);
  const struct {
    uint32_t w, h, dw, dh, ss, ds;
    bool nullDst;
  } cases[] = {{100, 60, 30, 20, 0, 0, false}, {100, 60, 0, 20, 0, 0, false}, {100, 60, 25, 0, 0, 0, false},
               {100, 60, 25, 20, 0, 0, true},  {0, 60, 25, 20, 0, 0, false},  {100, 60, 25, 20, 99, 0, false},
               {100, 60, 25, 20, 0, 24, false}};
  for (const auto& c : cases) {
    LogCapture log;
    hbxScaleDownu8_v2(src.data(), c.w, c.h, c.ss, c.nullDst ? nullptr : dst.data(), c.dw, c.dh, c.ds);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.w << " " << c.dw << " " << c.dh;
  }
  EXPECT_TRUE(dst.untouched());
  // w = 100, dw = 25, h = 60, dh = 20 proceeds with strides 100 and 25.
  Plane packed(25, 20);
  hbxScaleDownu8(src.data(), 100, 60, packed.data(), 25, 20);
  EXPECT_TRUE(packed.guardsIntact());
  EXPECT_FALSE(packed.untouched());
}

}  // namespace
