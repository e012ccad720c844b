// Line segments against OpenCV's detector, loosely: on filled rectangles, every long segment
// of ours lies along one of OpenCV's (midpoint within 3 pixels of its line, same direction).
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

// Draws four filled rectangles on a flat grey image for each seed, runs both detectors on the same
// pixels and looks up each longer segment of ours in OpenCV's list. The check goes one way: a
// segment that OpenCV alone finds fails nothing, and the lower bound on the long ones keeps an
// empty result from passing.
TEST(LineSegmentsPeer, LongSegmentsLieAlongOpenCvs) {
  for (uint32_t seed = 0; seed < 3; ++seed) {
    cv::Mat img(240, 320, CV_8U, cv::Scalar(50));
    std::mt19937 rng(seed);
    for (int i = 0; i < 4; ++i) {
      const cv::Point a(int(rng() % 220), int(rng() % 160));
      cv::rectangle(img, a, a + cv::Point(40 + int(rng() % 60), 30 + int(rng() % 50)),
                    cv::Scalar(double(120 + 40 * i)), -1);
    }
    std::vector<cv::Vec4f> theirs;
    cv::createLineSegmentDetector(cv::LSD_REFINE_NONE)->detect(img, theirs);
    std::vector<hbxLineSegment> ours(500);
    // Goes in as the capacity of ours and comes back as the number found, which bounds the loop
    // below.
    uint32_t n = 500;
    ASSERT_EQ(hbxImageDetectLineSegmentsu8(img.data, uint32_t(img.step), 0, 0.92f, 320, 240, 20, 12, ours.data(), &n),
              HBX_OK);
    int long_ = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const hbxLineSegment& s = ours[i];
      const float len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
      if (len < 25) continue;
      ++long_;
      const float mx = (s.x0 + s.x1) / 2, my = (s.y0 + s.y1) / 2;
      bool along = false;
      for (const auto& t : theirs) {
        const float dx = t[2] - t[0], dy = t[3] - t[1], tl = std::hypot(dx, dy);
        if (tl < 10) continue;
        // Distance to the endless line through t, so the two segments need not overlap.
        const float dist = std::fabs((mx - t[0]) * dy - (my - t[1]) * dx) / tl;
        // The absolute value lets the end points come in either order; 0.99 allows about 8
        // degrees.
        const float cosAngle = std::fabs(((s.x1 - s.x0) * dx + (s.y1 - s.y0) * dy) / (len * tl));
        along |= dist < 3 && cosAngle > 0.99f;
      }
      EXPECT_TRUE(along) << "seed " << seed << " segment " << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    }
    EXPECT_GE(long_, 8) << seed;
  }
}

}  // namespace
