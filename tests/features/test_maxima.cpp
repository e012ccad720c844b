// Multiple maxima: every level against the reference over windows, steps and thresholds,
// capacities and the entry-point rules.
#include <gtest/gtest.h>

#include "tests/features/corners_testing.h"

namespace {
using cornertest::gSeen;

class Maxima : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
  }
};

struct Found {
  hbxStatus status;
  std::vector<uint32_t> xy;
};
Found maxima(const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss, uint32_t ww, uint32_t wh, uint32_t cap,
             uint32_t step, uint32_t t, float rel) {
  std::vector<uint32_t> xy(2 * size_t{cap} + 1, 0xFEEDu);
  uint32_t n = 0xFFFF;
  Found f{hbxFindMultipleMaximau8(p, w, h, ss, ww, wh, cap, step, t, rel, xy.data(), &n), {}};
  EXPECT_EQ(xy[2 * size_t{std::min(n, cap)}], 0xFEEDu);
  if (f.status == HBX_OK) f.xy.assign(xy.begin(), xy.begin() + 2 * size_t{std::min(n, cap)});
  return f;
}

TEST_F(Maxima, EveryLevelMatchesTheReference) {
  struct Case {
    uint32_t ww, wh, step, t;
    float rel;
  } cases[] = {{3, 3, 1, 0, 0}, {1, 1, 1, 200, 0}, {5, 2, 1, 10, 0.5f}, {4, 7, 2, 0, 0}, {70, 1, 1, 0, 0},
               {1, 40, 3, 0, 0.9f}, {0x7FFFFFFF, 3, 1, 0, 0}, {9, 9, 1, 300, 0}};
  hbxtest::atEachLevelAndLayout("maxima", hbx::slot::hbxFindMultipleMaximau8, [&](const hbxtest::Layout& l) {
    hbxtest::Operand in = hbxtest::operand(l, l.width, l.height);
    cornertest::fillCorners(in.plane.data(), l.width, l.height, in.plane.stride(), l.width + l.height);
    const int level = hbxImplTable[hbx::slot::hbxFindMultipleMaximau8.index];
    for (const Case& c : cases) {
      hbxtest::setLevel(hbx::slot::hbxFindMultipleMaximau8, 0);
      const Found want = maxima(in.plane.data(), l.width, l.height, in.stride, c.ww, c.wh, 5000, c.step, c.t, c.rel);
      hbxtest::setLevel(hbx::slot::hbxFindMultipleMaximau8, level);
      const Found got = maxima(in.plane.data(), l.width, l.height, in.stride, c.ww, c.wh, 5000, c.step, c.t, c.rel);
      ASSERT_EQ(want.status, HBX_OK);
      EXPECT_EQ(got.status, HBX_OK);
      EXPECT_EQ(got.xy, want.xy) << c.ww << "x" << c.wh << " step " << c.step;
    }
  });
}

TEST_F(Maxima, PlateausThresholdsAndCapacity) {
  // 0 0 5 5 0 / 0 0 5 5 0 / 9 0 0 0 0: the plateau and the 9 are maxima of a 3x3 window.
  const uint8_t img[15] = {0, 0, 5, 5, 0, 0, 0, 5, 5, 0, 9, 0, 0, 0, 0};
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxFindMultipleMaximau8, level);
    EXPECT_EQ(maxima(img, 5, 3, 0, 3, 3, 10, 1, 1, 0).xy, (std::vector<uint32_t>{2, 0, 3, 0, 2, 1, 3, 1, 0, 2}));
    EXPECT_EQ(maxima(img, 5, 3, 0, 3, 3, 10, 1, 6, 0).xy, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(maxima(img, 5, 3, 0, 3, 3, 10, 1, 0, 0.6f).xy, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(maxima(img, 5, 3, 0, 3, 3, 2, 1, 1, 0).xy, (std::vector<uint32_t>{2, 0, 3, 0}));
    EXPECT_EQ(maxima(img, 5, 3, 0, 3, 3, 10, 2, 1, 0).xy, (std::vector<uint32_t>{2, 0, 0, 2}));
    EXPECT_TRUE(maxima(img, 5, 3, 0, 3, 3, 10, 1, 256, 0).xy.empty());
    // Rows overlap when the stride is below the width: accepted, reads (h - 1) x 2 + 5 bytes.
    EXPECT_EQ(maxima(img, 5, 3, 2, 1, 1, 10, 1, 5, 0).status, HBX_OK);
  }
}

TEST_F(Maxima, RulesRetryAndMemory) {
  uint8_t img[64] = {};
  uint32_t xy[8], n = 0;
  const uint32_t args[4] = {3, 3, 4, 1};
  for (int zero = 0; zero < 4; ++zero) {
    uint32_t a[4] = {args[0], args[1], args[2], args[3]};
    a[zero] = 0;
    EXPECT_EQ(hbxFindMultipleMaximau8(img, 8, 8, 0, a[0], a[1], a[2], a[3], 0, 0, xy, &n), HBX_BAD_ARGUMENT);
  }
  EXPECT_EQ(hbxFindMultipleMaximau8(nullptr, 8, 8, 0, 3, 3, 4, 1, 0, 0, xy, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFindMultipleMaximau8(img, 0, 8, 0, 3, 3, 4, 1, 0, 0, xy, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFindMultipleMaximau8(img, 8, 8, 0, 3, 3, 4, 1, 0, 0, nullptr, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFindMultipleMaximau8(img, 8, 8, 0, 3, 3, 4, 1, 0, 0, xy, nullptr), HBX_BAD_ARGUMENT);
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxFindMultipleMaximau8, level);
    cornertest::FailingAllocator failing;
    EXPECT_EQ(hbxFindMultipleMaximau8(img, 8, 8, 0, 3, 3, 4, 1, 0, 0, xy, &n), HBX_BAD_ARGUMENT);
    EXPECT_EQ(n, 0u);
  }
  const hbx::SlotRef s = hbx::slot::hbxFindMultipleMaximau8;
  cornertest::installSpies<decltype(hbxFindMultipleMaximau8C)>(s);
  hbxtest::setLevel(s, 3);
  cornertest::gAnswer[3] = HBX_RETRY_LEVEL1;
  cornertest::gAnswer[1] = 7;
  EXPECT_EQ(hbxFindMultipleMaximau8(img, 8, 8, 0, 3, 3, 4, 1, 0, 0, xy, &n), 7);
  EXPECT_EQ(gSeen.calls, 2);
  EXPECT_EQ(gSeen.args[3], 8u) << "zero stride replaced";
}

}  // namespace
