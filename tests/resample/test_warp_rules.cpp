// Entry rules of the warps and remaps: rejected calls touch nothing and answer in their
// result style; zero strides stand for packed rows; the fall-back rules pick the level.
#include <gtest/gtest.h>

#include <functional>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

// C linkage makes the name match the library's symbol. The last test calls the implementation
// through this pointer directly, without the public entry point.
extern "C" hbxFunc hbx3ChannelWarpPerspectiveu8_v2R_;

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;

// The 16-byte alignment of these shared arguments keeps alignment from being the reason for a
// rejection or a change of level. Elements beyond the initialisers are zero.
alignas(16) const float kAffine[8] = {1, 0, 0.5f, 0, 1, 0.25f};
alignas(16) const float kProjection[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
alignas(16) const float kPosition[4] = {10, 10};
alignas(16) const uint8_t kColour[16] = {1, 2, 3};

// The three groups differ in how they report a bad call, but they share one destination, which is
// never filled here and is checked once at the end.
TEST(WarpRules, RejectedCallsTouchNothing) {
  Plane src(4 * 64, 64), dst(4 * 64, 64), mapX(4 * 64, 64), mapY(4 * 64, 64);
  src.fillRandom(1);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const float* mx = reinterpret_cast<const float*>(mapX.data());
  const float* my = reinterpret_cast<const float*>(mapY.data());
  // Void forms: one error line each.
  const std::function<void()> voids[] = {
      [&] { hbxTransformAffineClippedu8(nullptr, 8, 8, 0, kAffine, d, 8, 8, 0, 0); },
      [&] { hbxTransformAffineClippedu8(s, 8, 8, 7, kAffine, d, 8, 8, 0, 0); },
      [&] { hbxTransformAffineClippedu8(s, 8, 8, 0, kAffine, d, 8, 8, 7, 0); },
      [&] { hbx3ChannelTransformAffineClippedBCu8(s, 8, 8, 0, kAffine, d, 8, 8, 0, nullptr); },
      [&] { hbx3ChannelTransformAffineClippedBCu8(s, 0, 8, 0, kAffine, d, 8, 8, 0, kColour); },
      [&] { hbx3ChannelTransformAffineClippedBCu8(s, 8, 8, 23, kAffine, d, 8, 8, 0, kColour); },
      [&] { hbxWarpPerspectiveu8(s, 8, 8, d, 8, 0, kProjection); },
      [&] { hbxWarpPerspectiveu8(s, 8, 8, d, 8, 8, nullptr); },
      [&] { hbx3ChannelWarpPerspectiveu8(s, 8, 0, d, 8, 8, kProjection); },
      [&] { hbxWarpPerspectiveu8_v2(s, 8, 8, 7, d, 8, 8, 0, kProjection); },
      [&] { hbx3ChannelWarpPerspectiveu8_v2(s, 8, 8, 16, d, 8, 8, 0, kProjection); },  // 2w
      [&] { hbx3ChannelWarpPerspectiveu8_v2(s, 8, 8, 0, d, 8, 8, 23, kProjection); },
      [&] { hbxRemapRGBA8888NNu8(s, 8, 8, 31, d, 8, 8, 0, mx, my, 0); },
      [&] { hbxRemapRGBA8888NNu8(s, 8, 8, 0, d, 8, 8, 0, nullptr, my, 0); },
      [&] { hbxRemapRGBA8888BLu8(s, 8, 8, 0, d, 8, 8, 31, mx, my, 0); },
      [&] { hbxRemapRGBA8888BLu8(s, 8, 8, 0, d, 8, 8, 0, mx, my, 31); },
  };
  for (size_t i = 0; i < std::size(voids); ++i) {
    // A new capture for each case keeps the counts apart, so a silent case cannot be covered by
    // another one that logs twice.
    LogCapture log;
    voids[i]();
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "void case " << i;
  }
  // Value forms: -1, no line.
  LogCapture log;
  // The capture declared above stays alive through the status forms too, so the single count after
  // both loops covers them together.
  const std::function<int32_t()> values[] = {
      [&] { return hbxTransformAffine8x8u8(s, 0, 8, kPosition, kAffine, d); },
      [&] { return hbxTransformAffine8x8u8(s, 8, 8, nullptr, kAffine, d); },
      [&] { return hbxTransformAffine8x8u8_v2(s, 8, 8, 0, kPosition, kAffine, d, 7); },
      [&] { return hbxTransformAffine8x8u8_v2(s, 8, 8, 7, kPosition, kAffine, d, 0); },
      [&] { return hbxTransformAffineu8(s, 8, 8, kPosition, kAffine, d, 0, 4); },
      [&] { return hbxTransformAffineu8_v2(s, 8, 8, 0, kPosition, kAffine, d, 5, 5, 4); },
      [&] { return hbxTransformAffineu8_v2(s, 8, 8, 0, kPosition, nullptr, d, 5, 5, 0); },
  };
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(values[i](), -1) << "value case " << i;
  // Status forms: HBX_BAD_ARGUMENT, no line.
  const uint8_t* uv = s;
  const std::function<hbxStatus()> statuses[] = {
      [&] { return hbxTransformAffineClippedu8_v2(s, 8, 0, 0, kAffine, d, 8, 8, 0, 0, 0); },
      [&] { return hbxTransformAffineClippedu8_v2(s, 8, 8, 0, kAffine, d, 8, 8, 7, 0, 0); },
      [&] { return hbxWarpPerspectiveu8_v3(s, 8, 8, 0, d, 0, 8, 0, kProjection, 0); },
      [&] { return hbxWarpPerspectiveu8_v3(s, 8, 8, 7, d, 8, 8, 0, kProjection, 0); },
      [&] { return hbx2PlaneWarpPerspectiveu8(s, nullptr, 8, 8, 0, 0, d, d, 8, 8, 0, 0, kProjection); },
      // An odd width needs (w + 1) / 2 chroma pairs: a chroma stride of w is short.
      [&] { return hbx2PlaneWarpPerspectiveu8(s, uv, 7, 8, 0, 7, d, d, 8, 8, 0, 0, kProjection); },
      [&] { return hbx2PlaneWarpPerspectiveu8(s, uv, 8, 8, 0, 0, d, d, 7, 8, 0, 7, kProjection); },
      [&] { return hbxRemapu8(s, 8, 8, 0, d, 8, 8, 0, mx, my, 31, 0); },
      [&] { return hbxRemapu8(nullptr, 8, 8, 0, d, 8, 8, 0, mx, my, 0, 0); },
  };
  for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(statuses[i](), HBX_BAD_ARGUMENT) << "status case " << i;
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
  // This holds for all the cases above at once, so a failure here does not tell which call wrote.
  EXPECT_TRUE(dst.untouched());
}

TEST(WarpRules, ZeroStridesStandForPackedRows) {
  // The destination has 64 bytes per row while the calls below write 32 pixels, so there is room
  // for the doubled width.
  Plane src(16, 16), dst(64, 16);
  src.fillRandom(2);
  // dw = 2w with dstStride 0: dstStride = dw.
  EXPECT_EQ(hbxWarpPerspectiveu8_v3(src.data(), 16, 16, 0, dst.data(), 32, 16, 0, kProjection, 0), HBX_OK);
  EXPECT_EQ(hbxTransformAffineClippedu8_v2(src.data(), 16, 16, 0, kAffine, dst.data(), 32, 16, 0, 0, 0), HBX_OK);
  Plane src3(3 * 8, 8), dst3(3 * 8, 8);
  LogCapture log;
  // A stride of 0 has to become 3 * 8 = 24 bytes here; taking it as the pixel width would make the
  // rows overlap.
  hbx3ChannelWarpPerspectiveu8_v2(src3.data(), 8, 8, 0, dst3.data(), 8, 8, 0, kProjection);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
  EXPECT_EQ(dst3.payload(), src3.payload());  // identity
  Plane patch(8, 8);
  // With the centre at 10 and shifts of 0.5 and 0.25, the patch samples columns 7 to 14 and rows
  // from 6.75 to 13.75, all inside the 16x16 source.
  EXPECT_EQ(hbxTransformAffine8x8u8_v2(src.data(), 16, 16, 0, kPosition, kAffine, patch.data(), 0), 0);
  EXPECT_TRUE(patch.guardsIntact());
  Plane patch5(5, 3);
  EXPECT_EQ(hbxTransformAffineu8(src.data(), 16, 16, kPosition, kAffine, patch5.data(), 5, 3), 0);
  EXPECT_TRUE(patch5.guardsIntact());
}

TEST(WarpRules, RulesPickTheLevel) {
  hbxtest::buildAllLevels();
  // levelOf() reports which level served a call as a letter, so the expectations are letters from
  // the same table. This test checks no pixels, only the choice.
  const char C = hbxImplChar[HBX_LEVEL_VECTOR], Q = hbxImplChar[HBX_LEVEL_DSP], G = hbxImplChar[HBX_LEVEL_GPU];
  Plane src(3 * 200 + 8, 200), dst(3 * 200 + 8, 200), maps(4 * 200, 200);
  const float* m = reinterpret_cast<const float*>(maps.data());

  // A position only 4-byte aligned moves the any-size patch off both accelerators, checks off.
  alignas(16) float pos[4] = {3, 3, 3, 3};
  hbxSetHWFlag(0);
  for (int level : {HBX_LEVEL_DSP, HBX_LEVEL_GPU}) {
    hbxtest::setLevel(hbx::slot::hbxTransformAffineu8, level);
    auto at = [&](const float* p) {
      return hbxtest::levelOf(
          [&] { hbxTransformAffineu8_v2(src.data(), 16, 16, 0, p, kAffine, dst.data(), 5, 5, 0); });
    };
    EXPECT_EQ(at(pos + 1), C) << level;
    EXPECT_EQ(at(pos), hbxImplChar[level]) << level;
  }

  // The three-channel BC warp keeps the GPU only for packed rows; its DSP wants 20 rows.
  auto bc = [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t dh) {
    return hbxtest::levelOf([&] {
      hbx3ChannelTransformAffineClippedBCu8(src.data(), w, h, ss, kAffine, dst.data(), 8, dh, 0, kColour);
    });
  };
  hbxtest::setLevel(hbx::slot::hbx3ChannelTransformAffineClippedBCu8, HBX_LEVEL_GPU);
  // The stride of 32 is valid for 8 pixels but is not the packed 24, and that alone moves the call
  // to the vector level.
  EXPECT_EQ(bc(8, 8, 3 * 8 + 8, 8), C);
  EXPECT_EQ(bc(8, 8, 0, 8), G);
  // From here on the flag is 1, and the DSP expectations below depend on the image areas.
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbx3ChannelTransformAffineClippedBCu8, HBX_LEVEL_DSP);
  // This call and the next differ only in destination height, so 19 against 20 rows decides the
  // level.
  EXPECT_EQ(bc(200, 128, 0, 19), C);
  EXPECT_EQ(bc(200, 128, 0, 20), Q);  // 25600 pixels
  // Together with the case above, this places the source area limit over 25200 and at no more than
  // 25600 pixels.
  EXPECT_EQ(bc(200, 126, 0, 20), C);  // 25200 pixels

  // The nearest RGBA remap's GPU wants dw in multiples of 4.
  auto nn = [&](uint32_t dw) {
    return hbxtest::levelOf([&] { hbxRemapRGBA8888NNu8(src.data(), 8, 8, 0, dst.data(), dw, 2, 0, m, m, 0); });
  };
  hbxtest::setLevel(hbx::slot::hbxRemapRGBA8888NNu8, HBX_LEVEL_GPU);
  // A width of 6 is a legal call that still runs, only at another level.
  EXPECT_EQ(nn(6), C);
  EXPECT_EQ(nn(8), G);

  // The bilinear RGBA remap keeps the DSP when either area is large enough.
  auto bl = [&](uint32_t w, uint32_t h, uint32_t dw, uint32_t dh, uint32_t ds) {
    return hbxtest::levelOf(
        [&] { hbxRemapRGBA8888BLu8(src.data(), w, h, 0, dst.data(), dw, dh, ds, m, m, 0); });
  };
  hbxtest::setLevel(hbx::slot::hbxRemapRGBA8888BLu8, HBX_LEVEL_DSP);
  // Here only the source is large and in the next call only the destination; 8x8 on both sides,
  // with 4 * 64 = 256, is too small.
  EXPECT_EQ(bl(150, 43, 8, 8, 0), Q);   // 4 w h = 25800
  EXPECT_EQ(bl(8, 8, 150, 43, 0), Q);   // 4 dw dh = 25800
  EXPECT_EQ(bl(8, 8, 8, 8, 0), C);
  // The source is the one that passed above, and 34 is enough for 8 RGBA pixels, so the stride's
  // remainder alone causes the change.
  EXPECT_EQ(bl(150, 43, 8, 8, 34), C);  // dstStride not a multiple of 4
  // The flag goes back to the value set at the start of this test, so the area rules do not carry
  // over into later tests.
  hbxSetHWFlag(0);
}

// Slot 2 has no GPU cell, yet its remote pointer receives the GPU implementation: it must
// compute what the other levels do.
TEST(WarpRules, SlotTwoRemotePointerHoldsAWorkingGpuWarp) {
  hbxtest::buildAllLevels();
  uG();
  // A null pointer has to end the test here, because the pointer is called below.
  ASSERT_NE(hbx3ChannelWarpPerspectiveu8_v2R_, nullptr);
  using Warp = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t,
                        const float*);
  alignas(16) const float p[12] = {0.9f, 0.1f, 2.0f, -0.05f, 1.1f, 1.0f, 0.001f, 0.002f, 1.0f};
  // Both destinations get the same fill, so pixels that map outside the source and are left alone
  // compare equal.
  Plane src(3 * 24, 16), ours(3 * 24, 16), ref(3 * 24, 16);
  src.fillRandom(9), ours.fill(4), ref.fill(4);
  // The generic pointer must be cast to the exact signature before the call. The strides are
  // written out as 3 * 24 = 72, since the entry point that accepts 0 for packed rows is bypassed.
  reinterpret_cast<Warp>(hbx3ChannelWarpPerspectiveu8_v2R_)(src.data(), 24, 16, 72, ours.data(), 24, 16, 72, p);
  hbxtest::setLevel(hbx::slot::hbx3ChannelWarpPerspectiveu8_v2, HBX_LEVEL_REFERENCE);
  // The reference level goes through the public entry point, where strides of 0 mean the same 72
  // bytes.
  hbx3ChannelWarpPerspectiveu8_v2(src.data(), 24, 16, 0, ref.data(), 24, 16, 0, p);
  EXPECT_EQ(ours.payload(), ref.payload());
}

}  // namespace
