// Pyramids against OpenCV: the u8 creators equal a cv::buildPyramid chain.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

TEST(PyramidPeer, EqualsBuildPyramidAtEachLevel) {
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(104, 64), cv::Size(24, 8)}) {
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
        const cv::Mat got(static_cast<int>(pyr[i].height), static_cast<int>(pyr[i].width), CV_8UC1, pyr[i].data,
                          pyr[i].stride);
        ASSERT_EQ(got.size(), want[i].size()) << "level " << i;
        EXPECT_EQ(cv::norm(got, want[i], cv::NORM_INF), 0.0) << size << " level " << i << " at level " << level;
      }
      hbxPyramidDelete(pyr, n, 0);
    });
  }
}

}  // namespace
