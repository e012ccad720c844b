// Scaling to any size against OpenCV's resize.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

// Where OpenCV's scale factor and its products are exact, its nearest pixel is ours.
TEST(ScalePeer, NearestEqualsResizeNearest) {
  cv::Mat img(cv::Size(1920, 1080), CV_8UC1);
  cv::randu(img, 0, 256);
  // The ratios are 1.5, 2, 0.5 and 4, which binary floating point holds exactly, so the results
  // can be required to be equal.
  for (const cv::Size out : {cv::Size(1280, 720), cv::Size(960, 540), cv::Size(3840, 2160), cv::Size(480, 270)}) {
    cv::Mat want;
    cv::resize(img, want, out, 0, 0, cv::INTER_NEAREST);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownNNu8, [&](int level) {
      cv::Mat got(out, CV_8UC1);
      // Both images are freshly allocated and therefore continuous, which is what lets the strides
      // be passed as 0 for packed rows.
      ASSERT_EQ(hbxScaleDownNNu8(img.data, 1920, 1080, 0, got.data, out.width, out.height, 0), 0);
      EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << out << " level " << level;
    });
  }
}

// A smooth image: OpenCV's 11-bit weights and ours (8-bit) differ by at most one step.
cv::Mat smoothImage(cv::Size size) {
  // Differences in weight precision are multiplied by the difference between neighbouring pixels.
  // Blurring the noise keeps neighbours close, so the error stays within the tolerance of one.
  cv::Mat noise(size, CV_8UC1), img;
  cv::randu(noise, 0, 256);
  cv::GaussianBlur(noise, img, cv::Size(9, 9), 3.0);
  // The blur narrows the range of values, so it is stretched back to the full 0 to 255.
  cv::normalize(img, img, 0, 255, cv::NORM_MINMAX);
  return img;
}

TEST(ScalePeer, BilinearWithinOneOfResizeLinear) {
  const cv::Mat img = smoothImage(cv::Size(1920, 1080));
  // 1001 x 999 gives ratios that are not simple fractions, and 2000 x 700 enlarges one axis while
  // it reduces the other.
  for (const cv::Size out : {cv::Size(1280, 720), cv::Size(2880, 1620), cv::Size(1001, 999), cv::Size(2000, 700)}) {
    cv::Mat want;
    cv::resize(img, want, out, 0, 0, cv::INTER_LINEAR);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownBLu8, [&](int level) {
      cv::Mat got(out, CV_8UC1);
      hbxScaleDownBLu8(img.data, 1920, 1080, 0, got.data, out.width, out.height, 0);
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0) << out << " level " << level;
    });
  }
}

TEST(ScalePeer, AreaWithinOneOfResizeArea) {
  cv::Mat img(cv::Size(1920, 1080), CV_8UC1);
  cv::randu(img, 0, 256);
  // Plain noise is used here, without the smoothing of the bilinear and cubic tests. The last size
  // enlarges both axes by 1.5.
  for (const cv::Size out : {cv::Size(1280, 720), cv::Size(640, 360), cv::Size(1001, 999), cv::Size(2880, 1620)}) {
    cv::Mat want;
    cv::resize(img, want, out, 0, 0, cv::INTER_AREA);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownMNu8, [&](int level) {
      cv::Mat got(out, CV_8UC1);
      hbxScaleDownMNu8(img.data, 1920, 1080, 0, got.data, out.width, out.height, 0);
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0) << out << " level " << level;
    });
  }
  // Pairs: each byte of the pair as its own plane, as OpenCV's two-channel area resize.
  cv::Mat pairs(cv::Size(640, 360), CV_8UC2), want;
  cv::randu(pairs, 0, 256);
  cv::resize(pairs, want, cv::Size(427, 240), 0, 0, cv::INTER_AREA);
  cv::Mat got(cv::Size(427, 240), CV_8UC2);
  // The pair form is called once, at whatever level its slot holds at this point; only the planar
  // form above is taken through the levels.
  hbxScaleDownMNInterleaveu8(pairs.data, 640, 360, 0, got.data, 427, 240, 0);
  EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0);
}

TEST(ScalePeer, CubicWithinOneOfResizeCubic) {
  const cv::Mat img = smoothImage(cv::Size(960, 540));
  // The first size is an exact doubling, which repeats the same few phases. The second has ratios
  // near 1.501 and 1.502, so the phase drifts across the image and many weight sets are used.
  for (const cv::Size out : {cv::Size(1920, 1080), cv::Size(1441, 811)}) {
    cv::Mat want;
    cv::resize(img, want, out, 0, 0, cv::INTER_CUBIC);
    hbxtest::atEachLevel(hbx::slot::hbxScaleUpPolyu8, [&](int level) {
      cv::Mat got(out, CV_8UC1);
      hbxScaleUpPolyu8(img.data, 960, 540, 0, got.data, out.width, out.height, 0);
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0) << out << " level " << level;
    });
  }
}

}  // namespace
