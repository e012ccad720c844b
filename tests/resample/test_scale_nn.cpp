// Nearest-neighbour scaling at every level against the truncated index model, both
// directions, with the argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::Plane;
using namespace resampletest;

TEST(ScaleNN, MatchesTheIndexModelInBothDirectionsAtEachLevel) {
  const struct {
    uint32_t w, h, dw, dh, pad;
  } cases[] = {{1920, 9, 1280, 6, 0}, {300, 7, 301, 11, 3}, {37, 5, 100, 13, 0}, {640, 4, 33, 3, 1},
               {100, 3, 17, 1, 0},    {16, 16, 16, 16, 0},  {1, 1, 40, 3, 0},    {1000, 2, 999, 5, 5},
               {64, 8, 200, 4, 2},    {900, 3, 150, 2, 0}};
  for (const auto& c : cases) {
    const auto img = randomImage(c.w, c.h, c.w * 7 + c.dw);
    Plane src(c.w, c.h, c.pad ? c.w + c.pad : 0);
    for (uint32_t y = 0; y < c.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * c.w], c.w);
    std::vector<uint8_t> want;
    for (uint32_t y = 0; y < c.dh; ++y)
      for (uint32_t x = 0; x < c.dw; ++x)
        want.push_back(img[uint64_t{y} * c.h / c.dh * c.w + uint64_t{x} * c.w / c.dw]);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownNNu8, [&](int level) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << " level " << level);
      Plane dst(c.dw, c.dh, c.pad ? c.dw + c.pad : 0);
      EXPECT_EQ(hbxScaleDownNNu8(src.data(), c.w, c.h, c.pad ? src.stride() : 0, dst.data(), c.dw, c.dh,
                                 c.pad ? dst.stride() : 0),
                0);
      EXPECT_TRUE(hbxtest::samePayload(dst, want));
      EXPECT_TRUE(dst.guardsIntact());
    });
  }
}

TEST(ScaleNN, RejectsWithoutTouchingTheDestination) {
  Plane src(64, 8), dst(64, 8);
  src.fillRandom(3);
  const struct {
    bool nullSrc, nullDst;
    uint32_t w, h, ss, dw, dh, ds;
  } cases[] = {{true, false, 64, 8, 0, 32, 4, 0},  {false, true, 64, 8, 0, 32, 4, 0}, {false, false, 0, 8, 0, 32, 4, 0},
               {false, false, 64, 0, 0, 32, 4, 0}, {false, false, 64, 8, 63, 32, 4, 0}, {false, false, 64, 8, 0, 0, 4, 0},
               {false, false, 64, 8, 0, 32, 0, 0}, {false, false, 64, 8, 0, 32, 4, 31}};
  for (const auto& c : cases)
    EXPECT_EQ(hbxScaleDownNNu8(c.nullSrc ? nullptr : src.data(), c.w, c.h, c.ss, c.nullDst ? nullptr : dst.data(), c.dw,
                               c.dh, c.ds),
              -1);
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
