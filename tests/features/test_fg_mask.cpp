// Foreground-mask clean-up: worked specks and holes, rejections and allocation failure (the
// component model at every layout and level: test_fg_mask_peer.cpp).
#include <gtest/gtest.h>

#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

TEST(SegmentFGMask, RemovesSpecksAndFillsAPinhole) {
  // Specks of 1 and 2 pixels, a ring around a 1-pixel hole, and a 2-pixel hole kept.
  const char* rows[] = {"..........", ".x...xxx..", ".x...x.x..", ".....xxx..", "xx.......x", "..........",
                        ".xxxxx....", ".x..xx....", ".xxxxx...."};
  const char* want[] = {"..........", ".....xxx..", ".....xxx..", ".....xxx..", "..........", "..........",
                        ".xxxxx....", ".x..xx....", ".xxxxx...."};
  const uint32_t w = 10, h = 9;
  std::vector<uint8_t> m, expect;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Kept pixels go in as 9 and must come out as 255, so the clean-up also has to normalise
      // values.
      m.push_back(rows[y][x] == 'x' ? 9 : 0);
      expect.push_back(want[y][x] == 'x' ? 255 : 0);
    }
  hbxSegmentFGMasku8(m.data(), w, h, w, 3, 1);
  EXPECT_EQ(m, expect);
}

TEST(SegmentFGMask, RejectionsAndAllocationFailureLeaveTheMask) {
  // A successful clean-up would turn these twelve 7s into 255, so an unwanted write shows up in
  // the final comparison, which covers the rejected calls as well as the failed allocation.
  std::vector<uint8_t> m(12, 7);
  struct Case {
    uint8_t* mask;
    uint32_t w, h, stride;
  } cases[] = {{nullptr, 4, 3, 4}, {m.data(), 0, 3, 4}, {m.data(), 4, 0, 4}, {m.data(), 4, 3, 0}, {m.data(), 4, 3, 3}};
  for (const Case& c : cases) {
    hbxtest::LogCapture log;
    hbxSegmentFGMasku8(c.mask, c.w, c.h, c.stride, 2, 2);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.w << "x" << c.h << " stride " << c.stride;
  }
  heapprobe::reset();
  heapprobe::failAll(true);
  hbxtest::LogCapture log;
  hbxSegmentFGMasku8(m.data(), 4, 3, 4, 2, 2);
  heapprobe::failAll(false);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_EQ(m, std::vector<uint8_t>(12, 7));
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace
