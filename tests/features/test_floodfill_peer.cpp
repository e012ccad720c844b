// Flood fill against OpenCV's, with the same ranges: fixed and floating, 4-connected.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

// Runs both fills on six blurred noise images, each larger than the last, with tolerances from 2
// to 7. The floating range goes to hbxFloodfillMergedu8 and is judged by its mask alone; the fixed
// range goes to hbxFloodfillSimpleu8, whose area and bounding box must match too.
TEST(FloodfillPeer, SameRegionAsOpenCv) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    const int w = 97 + round * 13, h = 61 + round * 7;
    cv::Mat src(h, w, CV_8U);
    cv::randu(src, 0, 256);
    cv::GaussianBlur(src, src, cv::Size(7, 7), 2.5);  // smooth enough for sizeable regions
    const cv::Point seed(int(rng() % w), int(rng() % h));
    const int tol = 2 + round;
    for (bool floating : {false, true}) {
      cv::Mat cvMask(h + 2, w + 2, CV_8U, cv::Scalar(0));
      cv::Rect rect;
      // The low byte picks 4 neighbours, and 9 << 8 sets the mask value, the same 9 the other fill
      // is given. FLOODFILL_MASK_ONLY keeps src unchanged for the second fill.
      const int flags = 4 | cv::FLOODFILL_MASK_ONLY | (9 << 8) | (floating ? 0 : cv::FLOODFILL_FIXED_RANGE);
      const int area = cv::floodFill(src, cvMask, seed, cv::Scalar(), &rect, cv::Scalar(tol), cv::Scalar(tol), flags);
      cv::Mat mask(h, w, CV_8U, cv::Scalar(0));
      hbxConnectedComponent c{};
      if (floating) {
        ASSERT_EQ(hbxFloodfillMergedu8(src.data, w, h, uint32_t(src.step), mask.data, uint32_t(mask.step), seed.x,
                                       seed.y, tol, tol, 9),
                  HBX_OK);
      } else {
        std::vector<uint8_t> work(HBX_FLOODFILL_WORK_BYTES(w, h));
        hbxFloodfillSimpleu8(src.data, w, h, uint32_t(src.step), mask.data, uint32_t(mask.step), seed.x, seed.y, 9,
                             &c, uint8_t(tol), work.data());
        EXPECT_EQ(int(c.area), area);
        EXPECT_EQ(cv::Rect(c.left, c.top, c.width, c.height), rect);
      }
      // OpenCV's mask has a one pixel border, so image pixel (0, 0) sits at (1, 1) there.
      EXPECT_EQ(cv::norm(mask, cvMask(cv::Rect(1, 1, w, h)), cv::NORM_INF), 0) << round << " floating " << floating;
    }
  }
}

}  // namespace
