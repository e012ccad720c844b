// Corners and descriptors beside OpenCV.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <utility>

#include "tests/features/corners_testing.h"

namespace {

class CornersPeer : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

cv::Mat scene(int w, int h, uint32_t seed) {
  cv::Mat m(h, w, CV_8U);
  cornertest::fillCorners(m.data, w, h, static_cast<uint32_t>(m.step), seed);
  cv::GaussianBlur(m, m, cv::Size(3, 3), 0.8);
  return m;
}

TEST_F(CornersPeer, Fast9FindsWhatOpenCvFinds) {
  const cv::Mat img = scene(320, 240, 4);
  for (int t : {5, 20, 50})
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "threshold " << t << " level " << level);
      std::vector<cv::KeyPoint> kp;
      cv::FAST(img, kp, t, true, cv::FastFeatureDetector::TYPE_9_16);
      std::set<std::pair<int, int>> want;
      std::map<std::pair<int, int>, float> response;
      for (const cv::KeyPoint& k : kp) {
        const std::pair<int, int> p{int(k.pt.x), int(k.pt.y)};
        want.insert(p);
        response[p] = k.response;
      }
      hbxtest::setLevel(hbx::slot::hbxCornerFast9Scoreu8, level);
      std::vector<uint32_t> xy(2 * 20000), sc(20000);
      uint32_t n = 0;
      hbxCornerFast9Scoreu8(img.data, 320, 240, static_cast<uint32_t>(img.step), t, 3, xy.data(), sc.data(), 20000, &n);
      std::set<std::pair<int, int>> got;
      for (uint32_t i = 0; i < n; ++i) {
        const std::pair<int, int> p{int(xy[2 * i]), int(xy[2 * i + 1])};
        got.insert(p);
        if (response.count(p)) {
          EXPECT_EQ(float(sc[i]), response[p]) << p.first << "," << p.second;
        }
      }
      EXPECT_GT(want.size(), 20u);
      EXPECT_EQ(got, want);
    }
}

}  // namespace
