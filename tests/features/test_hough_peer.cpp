// Hough lines against cv::HoughLines with the same steps: the strongest lines agree.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

TEST(HoughPeer, StrongestLinesAsOpenCv) {
  for (uint32_t seed = 0; seed < 4; ++seed) {
    cv::Mat img(150, 210, CV_8U, cv::Scalar(0));
    std::mt19937 rng(seed);
    for (int i = 0; i < 5; ++i)
      cv::line(img, {int(rng() % 210), 0}, {int(rng() % 210), 149}, cv::Scalar(255), 1, cv::LINE_8);
    cv::Canny(img, img, 50, 150);
    std::vector<cv::Vec2f> want;
    cv::HoughLines(img, want, 1, CV_PI / 180, 40);
    std::vector<float> got(2 * 64);
    uint32_t n = 64;
    hbxHoughLineu8(img.data, 210, 150, uint32_t(img.step), float(CV_PI / 180), 40, got.data(), &n);
    ASSERT_GT(want.size(), 0u);
    // Same count (up to a capacity); each of ours within one step of one of OpenCV's.
    EXPECT_NEAR(double(n), double(std::min<size_t>(want.size(), 64)), 2) << seed;
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 5); ++i) {
      bool near = false;
      for (const auto& l : want)
        near |= std::fabs(l[0] - got[2 * i]) <= 1 && std::fabs(l[1] - got[2 * i + 1]) <= float(CV_PI / 180) * 1.01f;
      EXPECT_TRUE(near) << "line " << i << ": " << got[2 * i] << ", " << got[2 * i + 1];
    }
  }
}

}  // namespace
