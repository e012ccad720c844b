// Nearest-neighbour scaling at every level against the truncated index model, both
// directions, with the argument checks.
#include <gtest/gtest.h>

#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using namespace resampletest;

TEST(ScaleNN, MatchesTheIndexModelInBothDirectionsAtEachLevel) {
  // The list mixes reductions such as 640 to 33 columns, enlargements such as 37 to 100, the 16 x
  // 16 identity, and near-equal sizes such as 300 to 301, where a small index error shows up as a
  // shifted column.
  const std::vector<ScaleCase> cases = {{1920, 9, 1280, 6, 0}, {300, 7, 301, 11, 3}, {37, 5, 100, 13, 0},
                                        {640, 4, 33, 3, 1},    {100, 3, 17, 1, 0},    {16, 16, 16, 16, 0},
                                        {1, 1, 40, 3, 0},      {1000, 2, 999, 5, 5},  {64, 8, 200, 4, 2},
                                        {900, 3, 150, 2, 0}};
  expectEachLevelMatches(
      hbx::slot::hbxScaleDownNNu8, cases, 1,
      [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw, uint32_t dh, uint32_t ds) {
        // This entry returns a status, so the wrapper checks it on each call.
        EXPECT_EQ(hbxScaleDownNNu8(s, w, h, ss, d, dw, dh, ds), 0);
      },
      [](const std::vector<uint8_t>& img, const ScaleCase& c) {
        std::vector<uint8_t> want;
        // Each division truncates before the multiplication by c.w, which keeps the row offset a
        // whole number of rows. For 300 to 301 columns, x = 300 reads 90000 / 301 = 299, the last
        // source column.
        for (uint32_t y = 0; y < c.dh; ++y)
          for (uint32_t x = 0; x < c.dw; ++x)
            want.push_back(img[uint64_t{y} * c.h / c.dh * c.w + uint64_t{x} * c.w / c.dw]);
        return want;
      });
}

TEST(ScaleNN, RejectsWithoutTouchingTheDestination) {
  forEachRejectedScale(1, [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw, uint32_t dh,
                             uint32_t ds) { EXPECT_EQ(hbxScaleDownNNu8(s, w, h, ss, d, dw, dh, ds), -1); });
}

}  // namespace
