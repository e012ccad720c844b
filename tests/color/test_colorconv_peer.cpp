// Grey, HSV, Lab, the swap, the rotations and the video-range conversions against libyuv and
// OpenCV: exact where the peer computes the same bytes, otherwise within the differences the
// formulas allow (rounding against truncation, hue scales), at levels 0 and 1.
#include <libyuv.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/color/peertest.h"
#include "tests/support/hbxtest.h"

namespace {

using peertest::Bytes;
using peertest::randomBytes;
using peertest::atCpuLevels;

// Both are even, so the 4:2:0 images below hold whole chroma samples: 198 * 66 * 3 / 2 = 19602
// bytes, or 99 rows of 198. The width is no multiple of 4, so a row does not divide evenly into
// groups of 4, 8 or 16 pixels.
constexpr int W = 198, H = 66;

// Every byte of ours minus the peer's within [lo, hi]; `circular` takes the difference mod 256.
void expectWithin(const Bytes& ours, const uint8_t* peer, int lo, int hi, size_t channels, size_t channel, bool circular = false) {
  // Walks one channel of interleaved pixels, starting at its byte offset and stepping by the pixel
  // size. A failed ASSERT leaves just this function, so the caller goes on to its next comparison.
  for (size_t i = channel; i < ours.size(); i += channels) {
    int d = int(ours[i]) - int(peer[i]);
    // Reducing to a signed byte makes the hue wrap: 255 against 0 gives 255, which becomes -1, one
    // step below rather than a whole turn.
    if (circular) d = int8_t(uint8_t(d));
    ASSERT_TRUE(d >= lo && d <= hi) << "byte " << i << ": " << int(ours[i]) << " against " << int(peer[i]);
  }
}

TEST(ColorConvPeer, SwapEqualsSwapUVPlane) {
  const Bytes src = randomBytes(2 * W * H, 1);
  atCpuLevels({hbx::slot::hbxColorCbCrSwapu8}, [&] {
    Bytes ours(src.size()), peer(src.size());
    hbxColorCbCrSwapu8(src.data(), W, H, 0, ours.data(), 0);
    libyuv::SwapUVPlane(src.data(), 2 * W, peer.data(), 2 * W, W, H);
    EXPECT_EQ(ours, peer);
  });
}

TEST(ColorConvPeer, RgbRotationEqualsBgr565AndFlip) {
  const Bytes src = randomBytes(3 * W * H, 2);
  atCpuLevels({hbx::slot::hbxColorRGB888ToRGB565Rotate180u8}, [&] {
    Bytes ours(2 * W * H);
    hbxColorRGB888ToRGB565Rotate180u8(src.data(), W, H, 0, ours.data(), 0);
    cv::Mat in(H, W, CV_8UC3, const_cast<uint8_t*>(src.data())), packed, turned;
    cv::cvtColor(in, packed, cv::COLOR_BGR2BGR565);
    // Packing comes before the flip so that whole 16-bit pixels move and the two bytes within each
    // keep their order. Code -1 mirrors both axes, which is a half turn.
    cv::flip(packed, turned, -1);
    EXPECT_EQ(ours, Bytes(turned.data, turned.data + ours.size()));
  });
}

TEST(ColorConvPeer, GreyHsvLabNearOpenCV) {
  cv::setNumThreads(1);
  const Bytes rgb = randomBytes(3 * W * H, 3), rgba = randomBytes(4 * W * H, 4);
  atCpuLevels({hbx::slot::hbxColorRGB888ToGrayu8, hbx::slot::hbxColorRGB888ToHSV888u8, hbx::slot::hbxColorRGBA8888ToLABu8}, [&] {
    cv::Mat in(H, W, CV_8UC3, const_cast<uint8_t*>(rgb.data())), grey, hsv;
    Bytes g(W * H), h(3 * W * H), lab(4 * W * H);
    hbxColorRGB888ToGrayu8(rgb.data(), W, H, 0, g.data(), 0);
    cv::cvtColor(in, grey, cv::COLOR_RGB2GRAY);
    expectWithin(g, grey.data, -1, 1, 1, 0);
    ASSERT_EQ(hbxColorRGB888ToHSV888u8(rgb.data(), W, H, 0, h.data(), 0), HBX_OK);
    cv::cvtColor(in, hsv, cv::COLOR_RGB2HSV_FULL);
    expectWithin(h, hsv.data, -1, 0, 3, 0, true);  // hue: 255 / 6 per sextant here, 256 / 6 there
    expectWithin(h, hsv.data, -1, 1, 3, 1);
    expectWithin(h, hsv.data, 0, 0, 3, 2);
    // Lab on float BGR input: byte 0 is blue here too.
    hbxColorRGBA8888ToLABu8(rgba.data(), W, H, 0, lab.data(), 0);
    // The peer runs in floating point because OpenCV's 8-bit Lab rescales L to 0..255 and offsets
    // a and b by 128. Float input scaled to 0..1 gives L in 0..100 and signed a and b, the scale
    // our bytes use.
    cv::Mat in4(H, W, CV_8UC4, const_cast<uint8_t*>(rgba.data())), bgr, f, ref;
    cv::cvtColor(in4, bgr, cv::COLOR_BGRA2BGR);
    bgr.convertTo(f, CV_32F, 1.0 / 255);
    cv::cvtColor(f, ref, cv::COLOR_BGR2Lab);
    for (int i = 0; i < W * H; ++i) {
      const cv::Vec3f v = ref.at<cv::Vec3f>(i / W, i % W);
      ASSERT_LE(std::abs(int(lab[4 * i]) - int(std::lround(v[0]))), 1) << "L of pixel " << i;
      // a and b are stored as two's-complement bytes, so 246 has to be read as -10 before it is
      // compared.
      ASSERT_LE(std::abs(int(int8_t(lab[4 * i + 1])) - int(std::lround(v[1]))), 1) << "a of pixel " << i;
      ASSERT_LE(std::abs(int(int8_t(lab[4 * i + 2])) - int(std::lround(v[2]))), 1) << "b of pixel " << i;
      ASSERT_EQ(lab[4 * i + 3], 0);
    }
  });
}

TEST(ColorConvPeer, VideoRangeNearOpenCV) {
  cv::setNumThreads(1);
  Bytes yuv = randomBytes(W * H * 3 / 2, 5);
  const Bytes rgb = randomBytes(3 * W * H, 6);
  atCpuLevels({hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8, hbx::slot::hbxColorYUV420toRGB565u8,
               hbx::slot::hbxColorRGB888toYCrCbu8}, [&] {
    cv::Mat in(H * 3 / 2, W, CV_8UC1, yuv.data()), rgbaRef, rgbRef, yccRef;
    Bytes rgba(4 * W * H);
    hbxColorYUV420toRGB8888u8(yuv.data(), W, H, rgba.data());
    cv::cvtColor(in, rgbaRef, cv::COLOR_YUV2RGBA_NV21);
    for (size_t c = 0; c < 4; ++c) expectWithin(rgba, rgbaRef.data, -1, 0, 4, c);
    // NV12 to RGB for luma of 16 and above, where neither clamps: fields of the 565 word within
    // one truncated step below OpenCV's rounded channels.
    Bytes bright = yuv;
    // Changes the luma plane and leaves the chroma as drawn. The result lies in 16..255: 250
    // becomes 16 + 250 % 240 = 26.
    for (int i = 0; i < W * H; ++i) bright[i] = uint8_t(16 + bright[i] % 240);
    cv::Mat brightIn(H * 3 / 2, W, CV_8UC1, bright.data());
    Bytes w565(2 * W * H);
    hbxColorYUV420toRGB565u8(bright.data(), W, H, w565.data());
    cv::cvtColor(brightIn, rgbRef, cv::COLOR_YUV2RGB_NV12);
    for (int i = 0; i < W * H; ++i) {
      const unsigned v = w565[2 * i] | w565[2 * i + 1] << 8;
      // The low five bits line up with the peer's byte 0, red, and the top five with blue.
      // Multiplying by 8, 4 and 8 gives the lower edge of the 8-bit step each field stands for.
      const int fields[3] = {int(v & 31) * 8, int(v >> 5 & 63) * 4, int(v >> 11) * 8}, steps[3] = {8, 4, 8};
      for (int c = 0; c < 3; ++c) {
        const int peer = rgbRef.data[3 * i + c];
        // The upper bound is inclusive because rounding can carry the peer into the next step:
        // 103.6 truncates to field 12, or 96, while the peer rounds to 104 = 96 + 8.
        ASSERT_TRUE(fields[c] <= peer && peer <= fields[c] + steps[c]) << "pixel " << i << " channel " << c;
      }
    }
    cv::Mat rgbIn(H, W, CV_8UC3, const_cast<uint8_t*>(rgb.data()));
    Bytes ycc(3 * W * H);
    hbxColorRGB888toYCrCbu8(rgb.data(), W, H, ycc.data());
    cv::cvtColor(rgbIn, yccRef, cv::COLOR_RGB2YCrCb);
    expectWithin(ycc, yccRef.data, 0, 1, 3, 0);
    expectWithin(ycc, yccRef.data, -1, 1, 3, 1);
    expectWithin(ycc, yccRef.data, -1, 1, 3, 2);
  });
}

}  // namespace
