// Box reductions by 2 and 4 at every level against the block-mean model, on padded,
// misaligned and packed planes, with the entry rules of both revisions.
#include <gtest/gtest.h>

#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;

// Checks the reductions by 2 and 4 against a plain integer block mean computed in this file.
// checkReduction walks the shapes, fills a source plane, runs both revisions at each level and
// compares pixel by pixel with blockMean. A second test feeds bad sizes, strides and pointers and
// expects -1 with no log line and no write. The last one forces a preferred level and reads back
// which level really answered; it depends on the hardware flag and the slot level set just before
// each group of calls, so their order matters.
struct Shape {
  // A pad of 0 also makes the checks pass stride 0 instead of the real one; offset shifts the
  // start of the plane.
  uint32_t w, h, pad, offset;
};
// Widths with whole vectors only, a scalar tail, and blocks narrower than a vector.
const Shape kShapes[] = {{256, 16, 0, 0}, {1928, 8, 8, 0}, {76, 12, 5, 3}, {8, 4, 0, 1}, {4, 8, 3, 0}};

// Adding half the block area before dividing rounds halves up: for k = 2 a sum of 10 gives (10 +
// 2) / 4 = 3.
uint8_t blockMean(const Plane& s, uint32_t x, uint32_t y, uint32_t k) {
  uint32_t sum = 0;
  for (uint32_t r = 0; r < k; ++r)
    for (uint32_t c = 0; c < k; ++c) sum += s.row(y * k + r)[x * k + c];
  return static_cast<uint8_t>((sum + k * k / 2) / (k * k));
}

using Reduce = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using ReduceFirst = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);

void checkReduction(hbx::SlotRef slot, uint32_t k, Reduce v2, ReduceFirst v1) {
  for (const Shape& s : kShapes) {
    Plane src(s.w, s.h, s.pad ? s.w + s.pad : 0, s.offset);
    src.fillRandom(s.w * 7 + s.h);
    // Each shape must be a multiple of 4 on both sides, since these divisions have to be exact for
    // both factors.
    const uint32_t dw = s.w / k, dh = s.h / k;
    hbxtest::atEachLevel(slot, [&](int level) {
      for (int first = 0; first < 2; ++first) {
        // The first revision has no stride parameters, so it can only run on packed planes.
        if (first && s.pad) continue;
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " pad " << s.pad << " level " << level << (first ? " first" : ""));
        Plane dst(dw, dh, s.pad ? dw + 3 : 0, s.offset);
        ASSERT_EQ(first ? v1(src.data(), s.w, s.h, dst.data())
                        : v2(src.data(), s.w, s.h, s.pad ? src.stride() : 0, dst.data(), s.pad ? dst.stride() : 0),
                  0);
        // Both loops stop after five mismatches, so a broken level does not flood the output.
        int bad = 0;
        for (uint32_t y = 0; y < dh && bad < 5; ++y)
          for (uint32_t x = 0; x < dw && bad < 5; ++x)
            if (dst.row(y)[x] != blockMean(src, x, y, k)) {
              // The unary plus promotes the byte to int; otherwise the stream would print it as a
              // character.
              ADD_FAILURE() << "(" << x << ", " << y << ") is " << +dst.row(y)[x] << ", expected " << +blockMean(src, x, y, k);
              ++bad;
            }
        EXPECT_TRUE(dst.guardsIntact());
      }
    });
  }
}

TEST(BoxReduce, MatchesTheBlockMeanAtEachLevel) {
  checkReduction(hbx::slot::hbxScaleDownBy2u8, 2, hbxScaleDownBy2u8_v2, hbxScaleDownBy2u8);
  checkReduction(hbx::slot::hbxScaleDownBy4u8, 4, hbxScaleDownBy4u8_v2, hbxScaleDownBy4u8);
}

TEST(BoxReduce, RejectsWithoutALineOrAWrite) {
  Plane src(64, 16), dst(64, 16);
  LogCapture log;
  // Each row breaks one rule: a side that is not a multiple of k, a zero width, or a stride
  // shorter than its row. For k = 2 and width 8 the output row is 4 bytes, so a destination stride
  // of 3 is refused.
  struct Case {
    uint32_t k, w, h, ss, ds;
  } cases[] = {{2, 7, 4, 0, 0},  {2, 8, 3, 0, 0},  {2, 0, 4, 0, 0},  {2, 8, 4, 7, 0}, {2, 8, 4, 0, 3},
               {4, 6, 4, 0, 0},  {4, 8, 6, 0, 0},  {4, 8, 4, 7, 0},  {4, 8, 4, 0, 1}};
  for (const Case& c : cases) {
    const Reduce f = c.k == 2 ? hbxScaleDownBy2u8_v2 : hbxScaleDownBy4u8_v2;
    EXPECT_EQ(f(src.data(), c.w, c.h, c.ss, dst.data(), c.ds), -1) << c.k << ": " << c.w << "x" << c.h;
  }
  EXPECT_EQ(hbxScaleDownBy2u8(src.data(), 7, 4, dst.data()), -1);
  EXPECT_EQ(hbxScaleDownBy2u8(nullptr, 8, 4, dst.data()), -1);
  EXPECT_EQ(hbxScaleDownBy4u8(src.data(), 8, 4, nullptr), -1);
  EXPECT_EQ(hbxScaleDownBy4u8(src.data(), 10, 4, dst.data()), -1);
  EXPECT_EQ(log.lines.size(), 0u);
  EXPECT_TRUE(dst.untouched());
}

TEST(BoxReduce, RulesPickTheLevel) {
  hbxtest::buildAllLevels();
  Plane src(256, 200), dst(128, 100);
  // A default argument cannot name a captured local, so nullptr stands for the start of src.
  auto by2 = [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, const uint8_t* s = nullptr) {
    return hbxtest::levelOf([&] { EXPECT_EQ(hbxScaleDownBy2u8_v2(s ? s : src.data(), w, h, ss, dst.data(), ds), 0); });
  };
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy2u8, HBX_LEVEL_DSP);
  // 256 * 100 = 25600 pixels is enough for the DSP while the checks are on; two rows fewer are
  // not.
  EXPECT_EQ(by2(256, 100, 0, 0), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(by2(256, 98, 0, 0), hbxImplChar[HBX_LEVEL_VECTOR]);  // 25088 pixels
  EXPECT_EQ(by2(256, 100, 0, 130), hbxImplChar[HBX_LEVEL_VECTOR]);  // dstStride not a multiple of 4
  // 252 * 102 = 25704 pixels, so the size is not what turns this call away from the DSP.
  EXPECT_EQ(by2(252, 102, 0, 0, src.data() + 2), hbxImplChar[HBX_LEVEL_VECTOR]);
  hbxSetHWFlag(0);
  // With the flag at 0 even 16 pixels stay on the DSP.
  EXPECT_EQ(by2(8, 2, 0, 0), hbxImplChar[HBX_LEVEL_DSP]);
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy2u8, HBX_LEVEL_GPU);
  EXPECT_EQ(by2(64, 8, 0, 0), hbxImplChar[HBX_LEVEL_GPU]);
  // Both strides are multiples of 8 here, which leaves the width as the reason. The next call does
  // the reverse, with a good width and a destination stride of 36.
  EXPECT_EQ(by2(60, 8, 64, 32), hbxImplChar[HBX_LEVEL_VECTOR]);  // width not a multiple of 8
  EXPECT_EQ(by2(64, 8, 72, 36), hbxImplChar[HBX_LEVEL_VECTOR]);  // dstStride not a multiple of 8
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy4u8, HBX_LEVEL_GPU);
  // This call and the next differ only in the source start, 8 against 16 bytes into the plane, so
  // the GPU level depends on source alignment. The width of 60 that stopped the reduction by 2 is
  // accepted here.
  EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxScaleDownBy4u8(src.data() + 8, 60, 8, dst.data()), 0); }),
            hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxScaleDownBy4u8(src.data() + 16, 60, 8, dst.data()), 0); }),
            hbxImplChar[HBX_LEVEL_GPU]);
}

}  // namespace
