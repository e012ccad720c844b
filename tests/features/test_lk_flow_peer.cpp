// Lucas-Kanade tracking against OpenCV's calcOpticalFlowPyrLK on smooth shifts.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "tests/features/lk_testing.h"
#include "tests/support/hbxtest.h"

namespace {

// Runs both trackers over the same feature grid for three shifts and compares the end positions at
// levels 0 and 1. OpenCV's answer does not depend on the slot, so it is computed once per shift,
// ahead of the level loop.
TEST(LKFlowPeer, WithinATenthOfAPixelOfCalcOpticalFlowPyrLK) {
  hbxtest::buildAllLevels();
  for (const cv::Point2f shift : {cv::Point2f(2.3f, -1.6f), cv::Point2f(-4.7f, 3.2f), cv::Point2f(0.4f, 0.25f)}) {
    const lktest::Pair s(160, 120, 3, shift.x, shift.y);
    const auto prev = lktest::grid(160, 120, 16, 11);
    std::vector<cv::Point2f> p0, p1;
    for (size_t i = 0; i < prev.size(); i += 2) p0.emplace_back(prev[i], prev[i + 1]);
    std::vector<uint8_t> st;
    std::vector<float> err;
    // cv::Mat wraps the pixels without a copy and has no constructor for const data; the tracker
    // only reads them.
    const cv::Mat a(120, 160, CV_8U, const_cast<uint8_t*>(s.u1.data())), b(120, 160, CV_8U, const_cast<uint8_t*>(s.u2.data()));
    // OpenCV counts pyramid levels from 0, so 2 means three levels, like the 3 given to track.
    cv::calcOpticalFlowPyrLK(a, b, p0, p1, st, err, cv::Size(9, 9), 2,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxTrackLKOpticalFlowu8, level);
      const lktest::Tracked t = lktest::track(s, prev, 9, 3, false);
      for (size_t i = 0; i < p0.size(); ++i) {
        // Features OpenCV keeps are kept here too.
        if (!st[i]) continue;
        EXPECT_EQ(t.status[i], 1) << "feature " << i << " shift " << shift;
        EXPECT_NEAR(t.next[2 * i], p1[i].x, 0.1f) << "feature " << i << " shift " << shift;
        EXPECT_NEAR(t.next[2 * i + 1], p1[i].y, 0.1f);
      }
    }
  }
}

}  // namespace
