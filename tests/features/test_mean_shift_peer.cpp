// Mean shift against OpenCV's meanShift under the same stopping rule, adaptive tracking near
// CamShift.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <random>

#include "tests/support/hbxtest.h"

namespace {

// Two blobs and noise: a probability image with a clear mode and distractors.
cv::Mat probability(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  cv::Mat f(h, w, CV_32F);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double a = ((x - 110.0) * (x - 110.0) + (y - 70.0) * (y - 70.0) * 2) / (2 * 15.0 * 15.0);
      const double b = ((x - 40.0) * (x - 40.0) + (y - 30.0) * (y - 30.0)) / (2 * 8.0 * 8.0);
      f.at<float>(y, x) = static_cast<float>(200 * std::exp(-a) + 90 * std::exp(-b) + rng() % 30);
    }
  return f;
}

TEST(MeanShiftPeer, SameWindowsAndIterationsAsMeanShift) {
  hbxtest::buildAllLevels();
  const cv::Mat f = probability(160, 120, 3);
  cv::Mat u8, s32;
  f.convertTo(u8, CV_8U);
  u8.convertTo(s32, CV_32S);
  cv::Mat s32f;
  s32.convertTo(s32f, CV_32F);
  const cv::Rect starts[] = {{60, 40, 30, 30}, {20, 10, 25, 15}, {140, 100, 40, 40}, {0, 0, 160, 120}, {-5, 90, 20, 50}};
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(hbx::slot::hbxMeanShiftu8, level);
    hbxtest::setLevel(hbx::slot::hbxMeanShifts32, level);
    hbxtest::setLevel(hbx::slot::hbxMeanShiftf32, level);
    for (const cv::Rect& start : starts)
      for (int eps : {0, 1, 3}) {
        const cv::TermCriteria crit(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, eps);
        struct Run {
          const cv::Mat& peer;
          int32_t ours;
          hbxTrackWindow win;
        };
        hbxTrackWindow a{start.x, start.y, start.width, start.height}, b = a, c = a;
        Run runs[] = {{u8, hbxMeanShiftu8(u8.data, 160, 120, 0, &a, 20, eps), a},
                      {s32f, hbxMeanShifts32(s32.ptr<int32_t>(), 160, 120, 0, &b, 20, eps), b},
                      {f, hbxMeanShiftf32(f.ptr<float>(), 160, 120, 0, &c, 20, eps), c}};
        for (const Run& r : runs) {
          cv::Rect want = start;
          const int iters = cv::meanShift(r.peer, want, crit);
          EXPECT_EQ(r.ours, iters) << "level " << level << " start " << start << " eps " << eps;
          EXPECT_EQ(cv::Rect(r.win.x, r.win.y, r.win.width, r.win.height), want);
        }
      }
  }
}

TEST(MeanShiftPeer, AdaptiveTrackingNearCamShift) {
  hbxtest::buildAllLevels();
  const cv::Mat f = probability(160, 120, 4);
  cv::Mat u8;
  f.convertTo(u8, CV_8U);
  for (const cv::Rect& start : {cv::Rect(90, 55, 30, 30), cv::Rect(30, 20, 20, 20)}) {
    cv::Rect want = start;
    const cv::RotatedRect box = cv::CamShift(u8, want, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 1));
    hbxTrackWindow win{start.x, start.y, start.width, start.height};
    hbxTrackBox ours;
    hbxConAdaTracku8(u8.data, 160, 120, 0, &win, 10, 1, &ours);
    EXPECT_EQ(cv::Rect(win.x, win.y, win.width, win.height), want);
    EXPECT_NEAR(ours.width, box.size.width, 1e-3 * box.size.width);
    EXPECT_NEAR(ours.height, box.size.height, 1e-3 * box.size.height);
    EXPECT_NEAR(ours.angle, box.angle, 0.01);
    // The centre is the centroid, inside the new window.
    EXPECT_NEAR(ours.centerX, win.x + win.width / 2.0, 1.0);
    EXPECT_NEAR(ours.centerY, win.y + win.height / 2.0, 1.0);
  }
}

}  // namespace
