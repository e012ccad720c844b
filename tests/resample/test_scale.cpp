// Scaling by mode: each mode at every level gives the bytes of the scaler it names; bad modes
// and arguments are refused without a line and without writing.
#include <gtest/gtest.h>

#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// Checks that hbxScaleu8 only selects a scaler by mode and adds nothing to its result. For each
// mode the named scaler, held at its reference level, produces the expected bytes; hbxScaleu8 then
// runs on the same source at each level of its own slot and must reproduce them. The second test
// passes unusable modes and argument sets and expects an error code, no error line and an
// unchanged destination.
TEST(Scale, EachModeGivesItsScalerAtEachLevel) {
  // The nearest scaler goes through a lambda without captures, which converts to ScaleFn and
  // forwards the arguments unchanged.
  const struct {
    uint32_t mode;
    hbx::SlotRef slot;
    ScaleFn scaler;
  } modes[] = {{HBX_SCALE_BILINEAR, hbx::slot::hbxScaleDownBLu8, hbxScaleDownBLu8},
               {HBX_SCALE_NEAREST, hbx::slot::hbxScaleDownNNu8,
                [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw, uint32_t dh,
                   uint32_t ds) { hbxScaleDownNNu8(s, w, h, ss, d, dw, dh, ds); }},
               {HBX_SCALE_AREA, hbx::slot::hbxScaleDownMNu8, hbxScaleDownMNu8},
               {HBX_SCALE_CUBIC, hbx::slot::hbxScaleUpPolyu8, hbxScaleUpPolyu8}};
  // 40 x 9 to 61 x 4 (dstStride 0 with dw > w packs at dw) and to 17 x 13.
  for (const ScaleCase& c : {ScaleCase{40, 9, 61, 4, 0}, ScaleCase{203, 9, 17, 13, 3}}) {
    const auto img = randomImage(c.w, c.h, c.dw);
    Plane src(c.w, c.h, c.w + c.pad);
    // The image is packed but the plane may not be (203 + 3 = 206 bytes per row in the second
    // case), so it is copied row by row.
    for (uint32_t y = 0; y < c.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * c.w], c.w);
    for (const auto& m : modes) {
      hbxtest::buildAllLevels();
      // Pinning the scaler's own slot to the reference level before it makes the expected bytes
      // keeps them independent of the faster implementations.
      hbxtest::setLevel(m.slot, HBX_LEVEL_REFERENCE);
      Plane want(c.dw, c.dh);
      m.scaler(src.data(), c.w, c.h, src.stride(), want.data(), c.dw, c.dh, 0);
      hbxtest::atEachLevel(hbx::slot::hbxScaleu8, [&](int level) {
        Plane got(c.dw, c.dh);
        EXPECT_EQ(hbxScaleu8(src.data(), c.w, c.h, src.stride(), got.data(), c.dw, c.dh, 0, m.mode), HBX_OK);
        EXPECT_TRUE(hbxtest::samePayload(got, want.payload())) << "mode " << m.mode << " level " << level;
        EXPECT_TRUE(got.guardsIntact());
      });
    }
  }
}

TEST(Scale, RefusesBadModesAndArgumentsWithoutALine) {
  Plane src(64, 8), dst(64, 8);
  src.fillRandom(2);
  LogCapture log;
  hbxtest::atEachLevel(hbx::slot::hbxScaleu8, [&](int) {
    // Sizes and pointers describe an ordinary halving, so the mode is the only thing left to
    // refuse, here and in the next call.
    EXPECT_EQ(hbxScaleu8(src.data(), 64, 8, 0, dst.data(), 32, 4, 0, 4), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxScaleu8(src.data(), 64, 8, 0, dst.data(), 32, 4, 0, 0xffffffffu), HBX_BAD_ARGUMENT);
  });
  // The mode is valid this time, so each refusal must come from the arguments that the helper
  // supplies.
  forEachRejectedScale(1, [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t dw, uint32_t dh,
                             uint32_t ds) { EXPECT_EQ(hbxScaleu8(s, w, h, ss, d, dw, dh, ds, HBX_SCALE_BILINEAR), HBX_BAD_ARGUMENT); });
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
