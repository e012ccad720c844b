// Hough circles against OpenCV's gradient method, loosely: on synthetic discs both find each
// disc, centres and radii within two pixels.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

TEST(HoughCirclesPeer, BothFindTheSyntheticDiscs) {
  hbxtest::buildAllLevels();
  std::mt19937 rng(4);
  for (int round = 0; round < 4; ++round) {
    cv::Mat img(240, 320, CV_8U, cv::Scalar(30));
    std::vector<cv::Vec3i> truth;
    while (truth.size() < 3) {
      // Centres lie in 40..279 by 40..199 with radii 15..34, so each disc fits in the image: 279 +
      // 34 = 313 and 199 + 34 = 233.
      const cv::Vec3i d(40 + rng() % 240, 40 + rng() % 160, 15 + rng() % 20);
      bool apart = true;
      // Leaves more than 10 pixels between rims, which puts centres over 40 apart, beyond the
      // minimum distance of 20 given to both detectors.
      for (const auto& t : truth) apart &= std::hypot(t[0] - d[0], t[1] - d[1]) > t[2] + d[2] + 10;
      if (apart) truth.push_back(d);
    }
    for (const auto& d : truth) cv::circle(img, {d[0], d[1]}, d[2], cv::Scalar(200), -1);
    std::vector<cv::Vec3f> theirs;
    cv::Mat smooth;  // their usual input; ours smooths its gradients itself
    cv::GaussianBlur(img, smooth, {5, 5}, 1.5);
    cv::HoughCircles(smooth, theirs, cv::HOUGH_GRADIENT, 1, 20, 100, 20, 10, 50);
    std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(320, 240));
    int32_t ours[30];
    uint32_t n = 10;
    // Distance and radius range match the OpenCV call; the other thresholds are on different
    // scales and are not meant to be equal.
    hbxHoughCircleu8(img.data, 320, 240, 320, ours, &n, 1500, 100, 10, 50, 20, 30, work.data());
    for (const auto& d : truth) {
      // Asks whether each disc was found by each detector. Extra circles from either are not
      // counted against it.
      bool a = false, b = false;
      for (const auto& c : theirs)
        a |= std::hypot(c[0] - d[0], c[1] - d[1]) <= 2 && std::abs(c[2] - d[2]) <= 2;
      for (uint32_t i = 0; i < n; ++i)
        b |= std::hypot(ours[3 * i] - d[0], ours[3 * i + 1] - d[1]) <= 2 && std::abs(ours[3 * i + 2] - d[2]) <= 2;
      EXPECT_TRUE(a) << "OpenCV, round " << round;
      EXPECT_TRUE(b) << "ours, round " << round;
    }
  }
}

}  // namespace
