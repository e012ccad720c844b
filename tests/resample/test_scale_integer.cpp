// Reduction by integer factors at every level against the rounded block mean, with the value
// rule and the argument checks of both revisions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

TEST(ScaleDownInteger, MatchesTheRoundedBlockMeanAtEachLevel) {
  const struct {
    uint32_t w, h, dw, dh, pad, offset;
  } cases[] = {{300, 12, 100, 4, 0, 0}, {100, 60, 25, 20, 7, 1}, {2100, 3, 1, 1, 0, 0}, {3000, 2, 2, 1, 0, 0},
               {17, 5, 17, 5, 3, 2},    {64, 64, 8, 4, 0, 0}};
  for (const auto& c : cases) {
    const auto img = randomImage(c.w, c.h, c.w + c.dw);
    Plane src(c.w, c.h, c.pad ? c.w + c.pad : 0, c.offset);
    for (uint32_t y = 0; y < c.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * c.w], c.w);
    const uint32_t fx = c.w / c.dw, fy = c.h / c.dh;
    std::vector<uint8_t> want;
    for (uint32_t y = 0; y < c.dh; ++y)
      for (uint32_t x = 0; x < c.dw; ++x) {
        uint64_t s = 0;
        for (uint32_t j = 0; j < fy; ++j)
          for (uint32_t i = 0; i < fx; ++i) s += img[size_t{y * fy + j} * c.w + x * fx + i];
        want.push_back(static_cast<uint8_t>((2 * s + fx * fy) / (2 * uint64_t{fx} * fy)));
      }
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
