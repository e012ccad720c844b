// Box reductions against OpenCV's area resize and libyuv's box filter.
#include <gtest/gtest.h>
#include <libyuv/scale.h>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

// Compares the box reductions with two independent libraries on random images, at each level of
// the slot under test. How much difference is allowed depends on how the peer rounds: libyuv must
// match exactly for both factors, while OpenCV's area resize must match exactly for factor 2 and
// for odd block areas and may differ by 1 elsewhere. Each expected image is computed once, before
// the levels are run.
TEST(BoxReducePeer, EqualsAreaResizeAndLibyuvBox) {
  for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(72, 20)}) {
    cv::Mat img(size, CV_8UC1);
    cv::randu(img, 0, 256);
    for (const int k : {2, 4}) {
      const cv::Size out(size.width / k, size.height / k);
      cv::Mat yuv(out, CV_8UC1), area;
      libyuv::ScalePlane(img.data, static_cast<int>(img.step), size.width, size.height, yuv.data,
                         static_cast<int>(yuv.step), out.width, out.height, libyuv::kFilterBox);
      cv::resize(img, area, out, 0, 0, cv::INTER_AREA);
      hbxtest::atEachLevel(k == 2 ? hbx::slot::hbxScaleDownBy2u8 : hbx::slot::hbxScaleDownBy4u8, [&](int level) {
        cv::Mat got(out, CV_8UC1);
        auto f = k == 2 ? hbxScaleDownBy2u8_v2 : hbxScaleDownBy4u8_v2;
        ASSERT_EQ(f(img.data, size.width, size.height, 0, got.data, 0), 0);
        EXPECT_EQ(cv::norm(got, yuv, cv::NORM_INF), 0.0) << size << " by " << k << " level " << level;
        // Only factor 2 is compared with OpenCV, whose path for it rounds halves up as well. By 4
        // it rounds halves to even: a block sum of 40 is 2.5, which becomes 2 there and 3 here.
        if (k == 2) {
          EXPECT_EQ(cv::norm(got, area, cv::NORM_INF), 0.0) << size << " level " << level;
        }
      });
    }
  }
}

// Exact for odd block areas; OpenCV rounds exact halves to even, so an even area may differ by 1.
TEST(BoxReducePeer, IntegerFactorsEqualAreaResize) {
  cv::Mat img(cv::Size(1920, 1080), CV_8UC1);
  cv::randu(img, 0, 256);
  // The blocks are 3 x 3, 5 x 5 and 2 x 4, so two areas are odd and one is even.
  for (const cv::Size out : {cv::Size(640, 360), cv::Size(384, 216), cv::Size(960, 270)}) {
    cv::Mat want;
    cv::resize(img, want, out, 0, 0, cv::INTER_AREA);
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownu8, [&](int level) {
      cv::Mat got(out, CV_8UC1);
      hbxScaleDownu8(img.data, 1920, 1080, got.data, out.width, out.height);
      // The product is formed before the remainder: 3 * 3 = 9 is odd and allows no difference, 2 *
      // 4 = 8 is even and allows 1.
      const double slack = (1920 / out.width) * (1080 / out.height) % 2 == 0 ? 1.0 : 0.0;
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), slack) << out << " level " << level;
    });
  }
}

// OpenCV's area resize by 2/3 takes the same weights but rounds through fixed point: within 1.
TEST(BoxReducePeer, ThreeToTwoIsWithinOneOfAreaResize) {
  cv::Mat img(cv::Size(1920, 1080), CV_8UC1), want;
  cv::randu(img, 0, 256);
  // Both sides divide by 3, so the output of 1280 x 720 covers the whole source and no leftover
  // pixels blur the comparison.
  cv::resize(img, want, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
  hbxtest::atEachLevel(hbx::slot::hbxScaleDown3To2u8, [&](int level) {
    cv::Mat got(want.size(), CV_8UC1);
    ASSERT_EQ(hbxScaleDown3To2u8(img.data, 1920, 1080, 0, got.data, 0), 0);
    EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0) << "level " << level;
  });
}

}  // namespace
