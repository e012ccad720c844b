// RGB888 and RGBA8888 to planar 4:2:0 at odd sizes beside libyuv's full-range RGB24ToJ420 and
// ARGBToJ420 (byte 0 blue, as here), whose chroma planes are (w + 1) / 2 by (h + 1) / 2 as well.
// libyuv averages 2x2 blocks where the library samples pixel 2k of row 2k, and rounds its chroma
// weights differently, so the images are made of uniform 2x2 blocks (cut to one column or row at
// an odd edge): then luma is identical and every chroma sample, the last column's and row's
// included, within 1 of libyuv's. The exact chroma values are held to the model.
#include <libyuv.h>

#include <random>

#include "tests/color/colortest.h"

namespace {

const colortest::ToYcc& planar420(int bytes) {
  for (const colortest::ToYcc& e : colortest::kToYcc)
    if (e.sub == 420 && e.planar && e.bytes == bytes) return e;
  std::abort();
}

testing::AssertionResult withinOne(const hbxtest::Plane& ours, const hbxtest::Plane& peer) {
  for (uint32_t r = 0; r < ours.height(); ++r)
    for (uint32_t x = 0; x < ours.rowBytes(); ++x)
      if (std::abs(ours.row(r)[x] - peer.row(r)[x]) > 1)
        return testing::AssertionFailure() << "row " << r << " sample " << x << ": " << int{ours.row(r)[x]} << ", libyuv "
                                           << int{peer.row(r)[x]};
  return testing::AssertionSuccess();
}

TEST(RgbToYCbCrPeer, OddSizesMatchLibyuvJ420Layout) {
  hbxtest::buildAllLevels();
  for (int bytes : {3, 4})
    for (uint32_t w = 3; w <= 33; w += 2)
      for (uint32_t h : {3u, 4u, 5u}) {
        const colortest::ToYcc& e = planar420(bytes);
        hbxtest::Operand src{hbxtest::Plane(w * bytes, h), 0};
        std::mt19937 rng(w * 8 + h);
        for (uint32_t r = 0; r < h; r += 2)
          for (uint32_t x = 0; x < w; x += 2) {
            const uint32_t c = rng();
            for (uint32_t py = r; py < std::min(r + 2, h); ++py)
              for (uint32_t px = x; px < std::min(x + 2, w); ++px) {
                uint8_t* p = src.plane.row(py) + px * bytes;
                p[0] = c & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c >> 16 & 0xFF;
                if (bytes == 4) p[3] = 255;
              }
          }
        const hbxtest::Layout packed{w, h, 0, 0, false};
        hbxtest::YccPlanes peer(420, true, packed);
        const uint32_t cs = peer.cb.stride;
        if (bytes == 3)
          libyuv::RGB24ToJ420(src.plane.data(), w * 3, peer.y.plane.data(), w, peer.cb.plane.data(), cs,
                              peer.cr.plane.data(), cs, w, h);
        else
          libyuv::ARGBToJ420(src.plane.data(), w * 4, peer.y.plane.data(), w, peer.cb.plane.data(), cs,
                             peer.cr.plane.data(), cs, w, h);
        const colortest::YccExpected want = colortest::yccModel(src.plane, bytes, 420, true, w, h);
        hbxtest::withEachKernelSet([&](bool vectorKernels) {
          SCOPED_TRACE(testing::Message() << e.name << " " << w << "x" << h << (vectorKernels ? " vector" : " reference")
                                          << " kernels");
          hbxtest::YccPlanes ours(420, true, packed);
          colortest::run(e, src, ours, w, h);
          EXPECT_EQ(ours.y.plane.payload(), peer.y.plane.payload()) << "luma";
          EXPECT_TRUE(withinOne(ours.cb.plane, peer.cb.plane)) << "Cb";
          EXPECT_TRUE(withinOne(ours.cr.plane, peer.cr.plane)) << "Cr";
          EXPECT_TRUE(hbxtest::samePayload(ours.cb.plane, want.cb)) << "Cb model";
          EXPECT_TRUE(hbxtest::samePayload(ours.cr.plane, want.cr)) << "Cr model";
        });
      }
}

}  // namespace
