// Edge pixels against cv::Canny with the same thresholds and Sobel aperture: nearly the same set.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

TEST(EdgePixelsPeer, NearlyCannysSet) {
  cv::Mat img(120, 160, CV_8U, cv::Scalar(30));
  std::mt19937 rng(2);
  for (int i = 0; i < 6; ++i)
    cv::circle(img, {int(rng() % 160), int(rng() % 120)}, 10 + int(rng() % 20), cv::Scalar(double(80 + 30 * i)), -1);
  cv::GaussianBlur(img, img, cv::Size(5, 5), 1.2);
  for (bool l2 : {false, true}) {
    cv::Mat want;
    cv::Canny(img, want, 60, 150, 3, l2);
    std::vector<uint8_t> work(HBX_EDGE_PIXELS_WORK_BYTES(160, 120));
    std::vector<uint32_t> px(2 * 160 * 120);
    uint32_t n = 0;
    hbxImageDetectEdgePixelsu8(img.data, work.data(), uint32_t(img.step), 60, 150, 160, 120, l2, 1.0f, 160 * 120, &n,
                               px.data());
    uint32_t agree = 0;
    // px holds x, y pairs: pixel i has x in px[2 * i] and y in px[2 * i + 1], so the two swap
    // places for at(), which takes the row first.
    for (uint32_t i = 0; i < n; ++i) agree += want.at<uint8_t>(int(px[2 * i + 1]), int(px[2 * i])) != 0;
    const int theirs = cv::countNonZero(want);
    EXPECT_GT(n, 0u);
    EXPECT_GE(agree, n * 9 / 10) << "l2 " << l2;
    // The share of agreeing pixels alone would pass for a small subset of Canny's set, so the two
    // counts must also lie within 10% of each other, as 950 and 1000 do.
    EXPECT_NEAR(double(n), double(theirs), theirs * 0.1) << "l2 " << l2;
  }
}

}  // namespace
