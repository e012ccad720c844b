// Pyramids against OpenCV: the u8 creators equal a cv::buildPyramid chain, and the Sobel
// pyramids cv::Sobel on each level.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

// Fills images with random bytes, lets OpenCV compute the expected result and requires hobixopt to
// give identical pixels. In each test atEachLevel runs the call once per implementation level of
// the named slot, so a single input image serves all of them. Results are compared by the infinity
// norm, the largest absolute difference of any pixel, which must be exactly 0. The last test
// chains two steps: it builds a u8 pyramid first and then derives gradient pyramids from it, which
// is why that source pyramid must outlive the level loops.
TEST(PyramidPeer, EqualsBuildPyramidAtEachLevel) {
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(104, 64), cv::Size(24, 8)}) {
    // buildPyramid takes the index of the last level, so n - 1 yields n images with the source
    // itself as level 0. The smallest size halves down to 3 x 1: 24 x 8, 12 x 4, 6 x 2, 3 x 1.
    const int n = 4;
    cv::Mat img(size, CV_8UC1);
    cv::randu(img, 0, 256);
    std::vector<cv::Mat> want;
    cv::buildPyramid(img, want, n - 1, cv::BORDER_REFLECT_101);
    hbxtest::atEachLevel(hbx::slot::hbxPyramidCreateu8_v2, [&](int level) {
      hbxPyramidLevel pyr[n];
      ASSERT_EQ(hbxPyramidAllocate_v2(pyr, size.width, size.height, 0, 1, n, 0), 0);
      ASSERT_EQ(hbxPyramidCreateu8_v2(img.data, size.width, size.height, static_cast<uint32_t>(img.step), n, pyr), 0);
      for (int i = 0; i < n; ++i) {
        // A view over the pyramid's own memory, not a copy: it follows the level's stride and is
        // valid only until hbxPyramidDelete below.
        const cv::Mat got(static_cast<int>(pyr[i].height), static_cast<int>(pyr[i].width), CV_8UC1, pyr[i].data,
                          pyr[i].stride);
        // cv::norm throws on images of different size, so the size is asserted first.
        ASSERT_EQ(got.size(), want[i].size()) << "level " << i;
        EXPECT_EQ(cv::norm(got, want[i], cv::NORM_INF), 0.0) << size << " level " << i << " at level " << level;
      }
      hbxPyramidDelete(pyr, n, 0);
    });
  }
}

TEST(PyramidPeer, GaussianReductionEqualsPyrDownAtEachLevel) {
  // pyrDown rounds odd sizes up, and 2 x 2 leaves a single pixel whose 5 x 5 window lies mostly
  // outside the image, so the border rule decides its value.
  for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(70, 38), cv::Size(2, 2)}) {
    cv::Mat img(size, CV_8UC1), want;
    cv::randu(img, 0, 256);
    cv::pyrDown(img, want);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2, [&](int level) {
      cv::Mat got(want.size(), CV_8UC1);
      // Both strides are passed as 0 for packed rows, which holds because a freshly created
      // cv::Mat is continuous.
      hbxScaleDownBy2Gaussian5x5u8_v2(img.data, size.width, size.height, 0, got.data, 0);
      EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << size << " level " << level;
    });
  }
}

TEST(PyramidPeer, GaussianExpansionEqualsPyrUp) {
  // pyrUp doubles both sides, so 37 x 5 becomes 74 x 10 and the one-column image becomes 2 x 6.
  for (const cv::Size size : {cv::Size(960, 540), cv::Size(37, 5), cv::Size(1, 3)}) {
    cv::Mat img(size, CV_8UC1), want;
    cv::randu(img, 0, 256);
    cv::pyrUp(img, want);
    hbxtest::atEachLevel(hbx::slot::hbxScaleUpBy2Gaussian5x5u8, [&](int level) {
      cv::Mat got(want.size(), CV_8UC1);
      hbxScaleUpBy2Gaussian5x5u8_v2(img.data, size.width, size.height, 0, got.data, 0);
      EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << size << " level " << level;
    });
  }
}

TEST(PyramidPeer, Gaussian3x3ReductionEqualsBlurAtEvenPixels) {
  for (const cv::Size size : {cv::Size(1921, 1081), cv::Size(8, 3)}) {
    cv::Mat img(size, CV_8UC1), blur;
    cv::randu(img, 0, 256);
    // With sigma 0 OpenCV derives the kernel from its size, which for 3 gives the weights 1/4,
    // 1/2, 1/4 on each axis.
    cv::GaussianBlur(img, blur, cv::Size(3, 3), 0, 0, cv::BORDER_REFLECT_101);
    // Rounding up keeps the last even pixel of an odd side: width 1921 gives 961 outputs, and the
    // last one reads column 1920.
    cv::Mat want((size.height + 1) / 2, (size.width + 1) / 2, CV_8UC1);
    for (int y = 0; y < want.rows; ++y)
      for (int x = 0; x < want.cols; ++x) want.at<uint8_t>(y, x) = blur.at<uint8_t>(2 * y, 2 * x);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownBy2Gaussian3x3u8, [&](int level) {
      cv::Mat got(want.size(), CV_8UC1);
      ASSERT_EQ(hbxScaleDownBy2Gaussian3x3u8(img.data, size.width, size.height, 0, got.data, 0), HBX_OK);
      EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << size << " level " << level;
    });
  }
}

TEST(PyramidPeer, SobelGradientsEqualSobelOnEachLevel) {
  const int n = 3;
  cv::Mat img(cv::Size(200, 120), CV_8UC1);
  cv::randu(img, 0, 256);
  hbxPyramidLevel pyr[n], dx[n], dy[n];
  ASSERT_EQ(hbxPyramidAllocate(pyr, 200, 120, 1, n, 0), 0);
  ASSERT_EQ(hbxPyramidCreateu8(img.data, 200, 120, n, pyr), 0);
  for (const int depth : {CV_16S, CV_32F}) {
    // Bytes per gradient value; it has to agree with depth, because the planes are allocated with
    // it and later viewed as that type.
    const uint32_t elem = depth == CV_16S ? 2 : 4;
    auto create = depth == CV_16S ? hbxPyramidSobelGradientCreatei16 : hbxPyramidSobelGradientCreatef32;
    // The slot follows the same choice as create, so the levels are switched on the function that
    // is really called.
    const hbx::SlotRef slot =
        depth == CV_16S ? hbx::slot::hbxPyramidSobelGradientCreatei16 : hbx::slot::hbxPyramidSobelGradientCreatef32;
    hbxtest::atEachLevel(slot, [&](int level) {
      ASSERT_EQ(hbxPyramidAllocate(dx, 200, 120, elem, n, 0), 0);
      ASSERT_EQ(hbxPyramidAllocate(dy, 200, 120, elem, n, 0), 0);
      ASSERT_EQ(create(pyr, dx, dy, n), 0);
      for (int i = 0; i < n; ++i) {
        const cv::Mat lv(static_cast<int>(pyr[i].height), static_cast<int>(pyr[i].width), CV_8UC1, pyr[i].data, pyr[i].stride);
        for (int axis = 0; axis < 2; ++axis) {
          cv::Mat want;
          // The two comparisons give derivative orders (1, 0) for axis 0 and (0, 1) for axis 1.
          // Nothing is normalised, so a step from 0 to 255 gives 4 * 255 = 1020, which still fits
          // 16 bits.
          cv::Sobel(lv, want, depth, axis == 0, axis == 1, 3);
          const hbxPyramidLevel& g = axis == 0 ? dx[i] : dy[i];
          const cv::Mat got(static_cast<int>(g.height), static_cast<int>(g.width), depth, g.data, g.stride);
          EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << "level " << i << " axis " << axis << " at level " << level;
        }
      }
      hbxPyramidDelete(dx, n, 0);
      hbxPyramidDelete(dy, n, 0);
    });
  }
  hbxPyramidDelete(pyr, n, 0);
}

}  // namespace
