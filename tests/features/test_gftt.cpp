// Good features to track and sub-pixel refinement: properties of the lists, every level against
// the reference, synthetic corners, and the cross-slot level rules.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/features/corners_testing.h"

namespace {
using cornertest::gSeen;
using hbxtest::Plane;

// Rebuilds the level table before each test, because the tests force levels and install spies in
// state shared by the whole process. Tear-down takes the spies out first and then rebuilds, so
// that a test which ended early on an ASSERT leaves nothing behind for the next one.
class Gftt : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
  }
};

// A checkerboard junction at (cx, cy) (bright where both rotated offsets have one sign), edges
// antialiased by 16 x 16 supersampling, rotated by `angle`.
std::vector<uint8_t> corner(uint32_t w, uint32_t h, float cx, float cy, float angle) {
  std::vector<uint8_t> img(size_t{w} * h);
  const float c = std::cos(angle), s = std::sin(angle);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Counts how many of the pixel's 256 sub-samples fall in a bright quadrant.
      int in = 0;
      for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
          // Pixel centres lie on whole coordinates, so pixel x covers x - 0.5 to x + 0.5. The 16
          // samples run from x - 0.46875 (j = 0) to x + 0.46875 (j = 15). The refined position is
          // compared with cx and cy directly, so a shift of this grid would show up as a
          // refinement error.
          const float dx = x - 0.5f + (j + 0.5f) / 16 - cx, dy = y - 0.5f + (i + 0.5f) / 16 - cy;
          in += (c * dx + s * dy > 0) == (-s * dx + c * dy > 0);
        }
      // Maps 0..256 samples to grey 40..200, the 128 rounding to nearest: 128 samples give 40 +
      // 20608 / 256 = 120.
      img[size_t{y} * w + x] = static_cast<uint8_t>(40 + (160 * in + 128) / 256);
    }
  return img;
}

struct List {
  hbxStatus status;
  std::vector<float> xy, score;
};
List gftt(const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss, float q, uint32_t cap, float d) {
  List l;
  // One element more than the capacity holds, so that xy[2 * n] exists even when the list is full,
  // and data() has storage behind it when cap is 0.
  l.xy.assign(2 * size_t{cap} + 1, -5.0f);
  l.score.assign(cap + 1, -5.0f);
  // Starts at 0 so that a call which leaves the count alone yields empty lists.
  uint32_t n = 0;
  l.status = hbxGoodFeatureToTracku8(p, w, h, ss, q, cap, d, l.xy.data(), l.score.data(), &n);
  EXPECT_EQ(l.xy[2 * size_t{n}], -5.0f);
  l.xy.resize(2 * size_t{n});
  l.score.resize(n);
  return l;
}

TEST_F(Gftt, ListsAreStrongestFirstAndSpaced) {
  const uint32_t w = 90, h = 70;
  Plane img(w, h);
  cornertest::fillCorners(img.data(), w, h, w, 12);
  // With d = 0 the spacing check below holds for any list; 4 and 10.5 are the values that test it.
  for (float d : {0.0f, 4.0f, 10.5f}) {
    const List l = gftt(img.data(), w, h, w, 0.01f, 500, d);
    ASSERT_EQ(l.status, HBX_OK);
    // Keeps the loops below from passing on an empty list, and gives the prefix comparison at
    // least the 3 corners it reads from l.
    ASSERT_GT(l.score.size(), 5u);
    for (size_t i = 1; i < l.score.size(); ++i) EXPECT_GE(l.score[i - 1], l.score[i]);
    for (size_t i = 0; i < l.score.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const float dx = l.xy[2 * i] - l.xy[2 * j], dy = l.xy[2 * i + 1] - l.xy[2 * j + 1];
        // Compares squares, so no root is taken; corners exactly d apart are allowed.
        EXPECT_GE(dx * dx + dy * dy, d * d);
      }
    // A smaller capacity gives the first corners of the same list.
    const List some = gftt(img.data(), w, h, w, 0.01f, 3, d);
    EXPECT_TRUE(std::equal(some.xy.begin(), some.xy.end(), l.xy.begin()));
  }
  EXPECT_TRUE(gftt(img.data(), w, h, w, 0.01f, 0, 0).xy.empty());
  EXPECT_TRUE(gftt(img.data(), w, h, w, 1.5f, 10, 0).xy.empty()) << "nothing is above the largest";
}

TEST_F(Gftt, EveryLevelMatchesTheReference) {
  // 400 takes its level from 401, 399 from 400.
  const hbx::SlotRef levelOf400 = hbx::slot::hbxCrossProduct3x1f32, levelOf399 = hbx::slot::hbxGoodFeatureToTracku8;
  for (int level = 0; level < 4; ++level) {
    for (const hbxtest::Layout& l : hbxtest::standardLayouts()) {
      SCOPED_TRACE(testing::Message() << "level " << level << " " << hbxtest::describe(l));
      const uint32_t w = l.width + 12, h = l.height + 12;
      hbxtest::Operand in = hbxtest::operand(l, w, h);
      cornertest::fillCorners(in.plane.data(), w, h, in.plane.stride(), w * 3 + h);
      // The reference list is made at level 0 on the same image, then the level under test is set
      // again. The slot changed is the one list building reads, not its own.
      hbxtest::setLevel(levelOf400, 0);
      const List want = gftt(in.plane.data(), w, h, in.stride, 0.02f, 300, 3.0f);
      hbxtest::setLevel(levelOf400, level);
      const List got = gftt(in.plane.data(), w, h, in.stride, 0.02f, 300, 3.0f);
      // Lists must agree exactly, whereas the refined positions further down may differ by up to
      // 1e-3.
      EXPECT_EQ(got.xy, want.xy);
      EXPECT_EQ(got.score, want.score);

      uint32_t n = static_cast<uint32_t>(want.score.size());
      if (n == 0) continue;
      // Both refinements start from the reference list, so a difference can only come from the
      // refinement itself.
      std::vector<float> a(2 * n), b(2 * n);
      std::vector<uint32_t> ia(n), ib(n);
      hbxtest::setLevel(levelOf399, 0);
      ASSERT_EQ(hbxCornerRefineSubPixu8(in.plane.data(), w, h, in.stride, 5, 5, want.xy.data(), 0.01f, a.data(),
                                        ia.data(), &n),
                HBX_OK);
      hbxtest::setLevel(levelOf399, level);
      ASSERT_EQ(hbxCornerRefineSubPixu8(in.plane.data(), w, h, in.stride, 5, 5, want.xy.data(), 0.01f, b.data(),
                                        ib.data(), &n),
                HBX_OK);
      for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-3f) << i;
      EXPECT_TRUE(in.plane.guardsIntact());
    }
  }
}

TEST_F(Gftt, RefinementFindsSyntheticCorners) {
  const uint32_t w = 40, h = 36;
  for (int level : {0, 1})
    for (auto [cx, cy, angle] : {std::array<float, 3>{20.3f, 17.6f, 0.0f}, {18.75f, 19.2f, 0.4f}, {21.1f, 16.9f, -0.3f}}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " at " << cx << "," << cy);
      hbxtest::setLevel(hbx::slot::hbxGoodFeatureToTracku8, level);
      const std::vector<uint8_t> img = corner(w, h, cx, cy, angle);
      // Starts at the nearest whole pixel: 20.3, 17.6 becomes 20, 18. That is 0.3 and 0.4 away, so
      // the 0.1 tolerance is met only if the point really moves.
      float pt[2] = {std::round(cx), std::round(cy)}, out[2];
      uint32_t it = 0, n = 1;
      ASSERT_EQ(hbxCornerRefineSubPixu8(img.data(), w, h, 0, 11, 11, pt, 0.001f, out, &it, &n), HBX_OK);
      EXPECT_NEAR(out[0], cx, 0.1f);
      EXPECT_NEAR(out[1], cy, 0.1f);
      EXPECT_GE(it, 1u);
      // In place, and a start far outside the image stays inside it.
      float wild[4] = {std::round(cx), std::round(cy), -1e9f, NAN};
      n = 2;
      uint32_t its[2];
      ASSERT_EQ(hbxCornerRefineSubPixu8(img.data(), w, h, 0, 11, 11, wild, 0.001f, wild, its, &n), HBX_OK);
      EXPECT_NEAR(wild[0], out[0], 1e-6f);
      EXPECT_GE(wild[2], 0.0f);
      // A NaN that came through would fail here, since every ordered comparison with NaN is false.
      EXPECT_LT(wild[3], float(h));
    }
}

TEST_F(Gftt, RulesAndCrossSlotLevels) {
  alignas(16) static uint8_t img[40 * 40];
  float pts[2] = {20, 20}, out[2], sc[4];
  uint32_t it[1], n = 1;
  auto refine = [&](uint32_t w, uint32_t h, uint32_t ww, uint32_t wh, float eps) {
    n = 1;
    return hbxCornerRefineSubPixu8(img, w, h, 0, ww, wh, pts, eps, out, it, &n);
  };
  EXPECT_EQ(refine(40, 40, 36, 5, 0.1f), HBX_OK) << "width - 4";
  EXPECT_EQ(refine(40, 40, 37, 5, 0.1f), HBX_BAD_ARGUMENT);
  EXPECT_EQ(refine(40, 40, 5, 37, 0.1f), HBX_BAD_ARGUMENT);
  // Adding 4 to 0xFFFFFFFC in 32 bits gives 0, so a test of the form window + 4 <= width would
  // accept this window.
  EXPECT_EQ(refine(40, 40, 0xFFFFFFFCu, 5, 0.1f), HBX_BAD_ARGUMENT) << "no 32-bit wrap";
  EXPECT_EQ(refine(40, 40, 0, 5, 0.1f), HBX_BAD_ARGUMENT);
  EXPECT_EQ(refine(40, 40, 5, 5, 0.0f), HBX_BAD_ARGUMENT);
  // NaN needs its own case: eps <= 0 is false for it, so that test alone would let it through.
  EXPECT_EQ(refine(40, 40, 5, 5, NAN), HBX_BAD_ARGUMENT);
  EXPECT_EQ(refine(40, 40, 5, 5, -1.0f), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxCornerRefineSubPixu8(img, 40, 40, 0, 5, 5, pts, 0.1f, out, nullptr, &n), HBX_BAD_ARGUMENT);
  // A stride of 39 is shorter than the 40-pixel row; only 0 stands for the width.
  EXPECT_EQ(hbxCornerRefineSubPixu8(img, 40, 40, 39, 5, 5, pts, 0.1f, out, it, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGoodFeatureToTracku8(img, 5, 5, 0, 0.1f, 4, 1, out, sc, &n), HBX_OK);
  EXPECT_EQ(hbxGoodFeatureToTracku8(img, 4, 5, 0, 0.1f, 4, 1, out, sc, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGoodFeatureToTracku8(img, 5, 4, 0, 0.1f, 4, 1, out, sc, &n), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGoodFeatureToTracku8(img, 5, 5, 0, 0.1f, 4, 1, out, nullptr, &n), HBX_BAD_ARGUMENT);
  {
    // The arguments in this block are within the limits checked above, so the error can only come
    // from the failed allocation. The braces end the failing state before the spies are used.
    cornertest::FailingAllocator failing;
    EXPECT_EQ(hbxGoodFeatureToTracku8(img, 8, 8, 0, 0.1f, 4, 1, out, sc, &n), HBX_BAD_ARGUMENT);
    EXPECT_EQ(refine(40, 40, 5, 5, 0.1f), HBX_BAD_ARGUMENT);
  }

  // Level 3 forced on rows without a GPU implementation: the level read is the next slot's.
  cornertest::installSpies<decltype(hbxGoodFeatureToTracku8C)>(hbx::slot::hbxGoodFeatureToTracku8);
  hbxtest::setLevel(hbx::slot::hbxGoodFeatureToTracku8, 0);
  // The slot's own level is 0 and the next slot's is 3, so seeing 3 proves which one was read.
  hbxtest::setLevel(hbx::slot::hbxCrossProduct3x1f32, 3);
  hbxGoodFeatureToTracku8(img, 8, 8, 0, 0.1f, 4, 1, out, sc, &n);
  EXPECT_EQ(gSeen.level, 3);
  // Level 3 asks for a retry and level 1 answers 11, an arbitrary status that must come back
  // unchanged.
  cornertest::gAnswer[3] = HBX_RETRY_LEVEL1;
  cornertest::gAnswer[1] = 11;
  EXPECT_EQ(hbxGoodFeatureToTracku8(img, 8, 8, 0, 0.1f, 4, 1, out, sc, &n), 11);
  EXPECT_EQ(gSeen.level, 1);
  EXPECT_EQ(gSeen.args[3], 8u) << "zero stride replaced";

  cornertest::installSpies<decltype(hbxCornerRefineSubPixu8C)>(hbx::slot::hbxCornerRefineSubPixu8);
  hbxtest::setLevel(hbx::slot::hbxCornerRefineSubPixu8, 0);
  hbxtest::setLevel(hbx::slot::hbxGoodFeatureToTracku8, 2);
  refine(40, 40, 5, 5, 0.1f);
  EXPECT_EQ(gSeen.level, 2);
  cornertest::gAnswer[2] = HBX_RETRY_LEVEL1;
  cornertest::gAnswer[1] = 12;
  EXPECT_EQ(refine(40, 40, 5, 5, 0.1f), 12);
  // One call from the first refine and two from the second, which ran at level 2 and again at
  // level 1.
  EXPECT_EQ(gSeen.calls, 3);
}

}  // namespace
