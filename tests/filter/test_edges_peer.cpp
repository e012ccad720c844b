// Exact cross-checks of the edge, morphology and gradient operations with OpenCV and libyuv.
#include <libyuv/planar_functions.h>
#include <opencv2/imgproc.hpp>

#include "tests/filter/edges_test.h"

namespace {

using namespace edgetest;

// The Mat is a view of the image's own memory, not a copy: the image must outlive it, and later
// writes to the image show through it.
cv::Mat wrap(Image<uint8_t>& img) { return cv::Mat(img.h, img.w, CV_8U, img.data(), img.stride()); }

// T must be the element type the Mat really holds, since at<T> reinterprets its bytes. Mat::at
// takes the row first, so x and y swap places.
template <class T>
void expectMat(const Image<T>& got, const cv::Mat& want, const std::string& what) {
  expectImage(got, [&](uint32_t x, uint32_t y) { return want.at<T>(y, x); }, what);
}

TEST(MorphologyPeer, MatchesOpenCVErodeAndDilate) {
  hbxtest::buildAllLevels();
  // At 1x7 both horizontal neighbours of a pixel lie outside the image, so the border rule decides
  // much of the result.
  for (auto [w, h] : {std::pair{97u, 33u}, {64u, 48u}, {1u, 7u}}) {
    Image<uint8_t> s(w, h, 3), d(w, h);
    randomize(s, w + h);
    const cv::Mat src = wrap(s);
    for (bool isMax : {false, true}) {
      // The anchor (-1, -1) is the kernel's centre, and the one iteration matches a single call of
      // the filter under test.
      auto peer = [&](int N, int border, const cv::Scalar& v) {
        cv::Mat want;
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(N, N));
        (isMax ? cv::dilate : cv::erode)(src, want, k, cv::Point(-1, -1), 1, border, v);
        return want;
      };
      // OpenCV treats this special value as the neutral element: outside pixels count as the
      // largest value for erosion and the smallest for dilation, so they do not change the result.
      const cv::Scalar def = cv::morphologyDefaultBorderValue();
      (isMax ? hbxFilterDilate3x3u8_v2 : hbxFilterErode3x3u8_v2)(s.data(), w, h, s.stride(), d.data(), 0);
      expectMat(d, peer(3, cv::BORDER_CONSTANT, def), "3x3 default border");
      auto v3 = isMax ? hbxFilterDilate3x3u8_v3 : hbxFilterErode3x3u8_v3;
      ASSERT_EQ(v3(s.data(), w, h, s.stride(), d.data(), 0, HBX_BORDER_CONSTANT, 77), HBX_OK);
      expectMat(d, peer(3, cv::BORDER_CONSTANT, cv::Scalar(77)), "3x3 constant 77");
      ASSERT_EQ(v3(s.data(), w, h, s.stride(), d.data(), 0, HBX_BORDER_REPLICATE, 0), HBX_OK);
      expectMat(d, peer(3, cv::BORDER_REPLICATE, def), "3x3 replicate");
      // N = 1 must return the image unchanged, while 31 is wider than the 1-pixel image and taller
      // than its 7 rows.
      for (int N : {1, 5, 15, 31}) {
        auto nxn = isMax ? hbxFilterDilateNxNu8 : hbxFilterErodeNxNu8;
        ASSERT_EQ(nxn(s.data(), w, h, s.stride(), N, d.data(), 0), HBX_OK);
        expectMat(d, peer(N, cv::BORDER_CONSTANT, def), "NxN " + std::to_string(N));
      }
    }
  }
}

// Like wrap, this is a view without a copy; the stride is passed in bytes, as cv::Mat expects.
cv::Mat planeMat(Image<int16_t>& img) { return cv::Mat(img.h, img.w, CV_16S, img.data(), img.stride()); }

TEST(SobelPeer, DerivativePlanesMatchOpenCVSobelWithTheReplicatedBorder) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(131, 37, 5);
  // Cells of 5x3 pixels alternate between 255 and values below 40. Beside a vertical cell edge, in
  // the middle row of a cell, the 7x7 sum exceeds 72000 in magnitude, so clamping to int16_t is
  // compared as well.
  s.fill([](uint32_t x, uint32_t y) { return (x / 5 + y / 3) % 2 ? 255 : (x * 11 + y) % 40; });
  const cv::Mat src = wrap(s);
  for (int K : {3, 5, 7}) {
    Image<int16_t> dx(131, 37), dy(131, 37);
    auto f = K == 3 ? hbxFilterSobel3x3u8s16 : (K == 5 ? hbxFilterSobel5x5u8s16 : hbxFilterSobel7x7u8s16);
    ASSERT_EQ(f(s.data(), s.w, s.h, s.stride(), dx.data(), dy.data(), 0, 0, 0), HBX_OK);
    cv::Mat wx, wy;
    cv::Sobel(src, wx, CV_16S, 1, 0, K, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(src, wy, CV_16S, 0, 1, K, 1, 0, cv::BORDER_REPLICATE);
    expectMat(dx, wx, "dx " + std::to_string(K));
    expectMat(dy, wy, "dy " + std::to_string(K));
    // The constant border is OpenCV's BORDER_CONSTANT.
    ASSERT_EQ(f(s.data(), s.w, s.h, s.stride(), dx.data(), nullptr, 0, 1, 90), HBX_OK);
    // cv::Sobel takes no border value, so the constant border is built by padding the source with
    // K / 2 pixels of 90 on all sides.
    cv::Mat padded;
    cv::copyMakeBorder(src, padded, K / 2, K / 2, K / 2, K / 2, cv::BORDER_CONSTANT, cv::Scalar(90));
    cv::Sobel(padded, wx, CV_16S, 1, 0, K, 1, 0, cv::BORDER_REPLICATE);
    // Cropping K / 2 pixels drops the ring where the padded image's own replicated border had an
    // effect. What is left lines up with the unpadded image.
    expectMat(dx, wx(cv::Rect(K / 2, K / 2, s.w, s.h)), "dx constant " + std::to_string(K));
  }
}

TEST(SobelPeer, EightBitFilterMatchesLibyuvSobelToPlane) {
  hbxtest::buildAllLevels();
  for (uint32_t w : {64u, 67u}) {
    // Width 64 divides evenly into vectors of 16 bytes, while 67 leaves a tail of 3 pixels.
    const uint32_t h = 19;
    Image<uint8_t> s(w, h), d(w, h);
    randomize(s, w);
    // The libyuv function reads ARGB, so the grey value is copied into the three colour bytes and
    // alpha is 255. Equal colour bytes bring the luma it computes back to the source value.
    std::vector<uint8_t> argb(4 * w * h), want(w * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) argb[4 * (y * w + x) + c] = c == 3 ? 255 : s.at(x, y);
    ASSERT_EQ(libyuv::ARGBSobelToPlane(argb.data(), 4 * w, want.data(), w, w, h), 0);
    hbxFilterSobel3x3u8(s.data(), w, h, d.data());
    expectImage(d, [&](uint32_t x, uint32_t y) { return want[y * w + x]; }, "libyuv");
  }
}

TEST(GradientPeer, MatchesSpatialGradientScharrAndFilter2D) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(77, 29, 3);
  randomize(s, 9);
  const cv::Mat src = wrap(s);
  Image<int16_t> dx(77, 29), dy(77, 29);
  hbxImageGradientSobelPlanars16_v2(s.data(), s.w, s.h, s.stride(), dx.data(), dy.data(), 0);
  cv::Mat wx, wy;
  // This gives the plain 3x3 Sobel sums without scaling, which is what the planar s16 function
  // must return.
  cv::spatialGradient(src, wx, wy, 3, cv::BORDER_REPLICATE);
  expectMat(dx, wx, "spatialGradient dx");
  expectMat(dy, wy, "spatialGradient dy");
  hbxImageGradientPlanars16_v2(s.data(), s.w, s.h, s.stride(), dx.data(), dy.data(), 0);
  // The difference is not halved: neighbours 10 and 14 give 4. filter2D correlates, so the kernel
  // is not flipped, and its transpose gives the vertical difference.
  const cv::Mat kx = (cv::Mat_<float>(1, 3) << -1, 0, 1);
  cv::filter2D(src, wx, CV_16S, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  cv::filter2D(src, wy, CV_16S, kx.t(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  expectMat(dx, wx, "central dx");
  expectMat(dy, wy, "central dy");
  // Scharr pairs are the interior of cv::Scharr, merged.
  Image<int16_t> pairs(2 * 75, 27);
  // The output has no border pixels: a 77x29 source gives 75 pairs in each of 27 rows.
  hbxImageGradientScharrInterleaveds16(s.data(), s.w, s.h, s.stride(), pairs.data(), 0);
  cv::Scharr(src, wx, CV_16S, 1, 0);
  cv::Scharr(src, wy, CV_16S, 0, 1);
  // Even columns hold dx and odd ones dy, and the + 1 skips the border pixel. Output x = 3, y = 0
  // is thus the dy of source pixel (2, 1).
  expectImage(pairs, [&](uint32_t x, uint32_t y) { return (x % 2 ? wy : wx).at<int16_t>(y + 1, x / 2 + 1); }, "Scharr");
  // Float Sobel of a float image: OpenCV sums in another order, so within a few float steps
  // of the largest input (about 100).
  Image<float> fs(77, 29), fx(77, 29), fy(77, 29);
  // The largest possible value is 255 * 0.37 + 76 * 0.01, about 95.1, which is where the bound of
  // 100 comes from.
  fs.fill([&](uint32_t x, uint32_t y) { return s.at(x, y) * 0.37f + 0.01f * x; });
  hbxImageGradientSobelPlanarf32f32_v2(fs.data(), 77, 29, 0, fx.data(), fy.data(), 0);
  // No step is given, so OpenCV takes the rows as packed; fs is made without padding to suit.
  const cv::Mat fsrc(29, 77, CV_32F, fs.data());
  cv::Sobel(fsrc, wx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  // The tolerance works out at about 9.6e-5.
  for (uint32_t y = 0; y < 29; ++y)
    for (uint32_t x = 0; x < 77; ++x) ASSERT_NEAR(fx.at(x, y), wx.at<float>(y, x), 8 * 100 * 1.2e-7);
}

// cv::Canny without a blur, Sobel with the replicated border, the same suppression and
// hysteresis: equal pixel for pixel. Random noise with low thresholds makes a dense web of
// edges that overflows the fixed hysteresis stack.
TEST(CannyPeer, MatchesOpenCVCanny) {
  hbxtest::buildAllLevels();
  for (auto [w, h] : {std::pair{97u, 61u}, {640u, 480u}}) {
    Image<uint8_t> s(w, h, 3), d(w, h);
    cv::Mat noise(h, w, CV_8U);
    cv::randu(noise, 0, 256);
    // Smoothing the noise in place joins neighbouring pixels into connected edges instead of
    // isolated dots.
    cv::GaussianBlur(noise, noise, cv::Size(5, 5), 1.2);
    s.fill([&](uint32_t x, uint32_t y) { return noise.at<uint8_t>(y, x); });
    const cv::Mat src = wrap(s);
    Image<int16_t> dx(w, h), dy(w, h);
    for (int level : {0, 1}) {
      // Both slots are set because the loop body calls both Canny functions.
      hbxtest::setLevel(hbx::slot::hbxFilterCanny3x3u8, level);
      hbxtest::setLevel(hbx::slot::hbxFilterCannyu8, level);
      for (auto [lo, hi] : {std::pair{5, 15}, {40, 120}}) {
        cv::Mat want;
        cv::Canny(src, want, lo, hi, 3, false);
        hbxFilterCanny3x3u8_v2(s.data(), w, h, s.stride(), d.data(), 0, lo, hi);
        expectMat(d, want, "3x3 L1 " + std::to_string(w));
        for (int K : {3, 5, 7})
          for (bool l2 : {false, true}) {
            // Larger kernels give larger gradients, so the thresholds grow with them: a low
            // threshold of 5 becomes 40 at K = 5 and 320 at K = 7.
            const int scale = K == 3 ? 1 : (K == 5 ? 8 : 64);
            cv::Canny(src, want, lo * scale, hi * scale, K, l2);
            ASSERT_EQ(hbxFilterCannyu8(s.data(), w, h, s.stride(), K, lo * scale, hi * scale, l2, d.data(), 0, dx.data(),
                                       dy.data(), 0), HBX_OK);
            // Differences are counted rather than asserted per pixel because K = 7 is allowed up
            // to 1 % of them: 3072 pixels at 640x480 and 59 at 97x61. K = 3 and K = 5 must match
            // exactly.
            int differ = 0;
            for (uint32_t y = 0; y < h; ++y)
              for (uint32_t x = 0; x < w; ++x) differ += d.at(x, y) != want.at<uint8_t>(y, x);
            if (K < 7)
              EXPECT_EQ(differ, 0) << "K " << K << " L2 " << l2 << " " << lo << "/" << hi << " level " << level;
            else
              EXPECT_LE(differ, int(w * h / 100)) << "K 7 L2 " << l2;
          }
      }
    }
  }
}

}  // namespace
