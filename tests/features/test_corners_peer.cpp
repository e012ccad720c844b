// Corners and descriptors beside OpenCV.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <map>
#include <set>
#include <utility>

#include "tests/features/corners_testing.h"

namespace {

class CornersPeer : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// The same seed gives the same picture. The row step is passed on, so the fill does not depend on
// the rows being tight.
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
      // The true asks for non-maximum suppression, so only local peaks of the score enter the
      // wanted set.
      cv::FAST(img, kp, t, true, cv::FastFeatureDetector::TYPE_9_16);
      std::set<std::pair<int, int>> want;
      std::map<std::pair<int, int>, float> response;
      for (const cv::KeyPoint& k : kp) {
        const std::pair<int, int> p{int(k.pt.x), int(k.pt.y)};
        want.insert(p);
        response[p] = k.response;
      }
      hbxtest::setLevel(hbx::slot::hbxCornerFast9Scoreu8, level);
      // Coordinates are stored as x, y pairs, hence twice as many entries as scores.
      std::vector<uint32_t> xy(2 * 20000), sc(20000);
      uint32_t n = 0;
      hbxCornerFast9Scoreu8(img.data, 320, 240, static_cast<uint32_t>(img.step), t, 3, xy.data(), sc.data(), 20000, &n);
      std::set<std::pair<int, int>> got;
      for (uint32_t i = 0; i < n; ++i) {
        const std::pair<int, int> p{int(xy[2 * i]), int(xy[2 * i + 1])};
        got.insert(p);
        // Scores are compared for shared corners only, because response[p] would insert a zero for
        // an unknown one. Extra or missing corners are caught by the set comparison below.
        if (response.count(p)) {
          EXPECT_EQ(float(sc[i]), response[p]) << p.first << "," << p.second;
        }
      }
      // Two empty sets would be equal too, so the picture must yield a fair number of corners.
      EXPECT_GT(want.size(), 20u);
      EXPECT_EQ(got, want);
    }
}

TEST_F(CornersPeer, HarrisResponseIsCornerHarrisScaled) {
  const int w = 97, h = 61;
  const cv::Mat img = scene(w, h, 6);
  for (int block : {3, 5, 7})
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " level " << level);
      hbxtest::setLevel(hbx::slot::hbxCornerHarrisScoreu8, level);
      cv::Mat got(h, w, CV_32F), want;
      std::vector<uint32_t> xy(2000);
      std::vector<float> sc(1000);
      uint32_t n = 0;
      ASSERT_EQ(hbxCornerHarrisScoreu8(img.data, w, h, uint32_t(img.step), got.ptr<float>(), uint32_t(got.step), xy.data(),
                                       sc.data(), 1000, 0, 0.04f, block, &n, 1, 0),
                HBX_OK);
      cv::cornerHarris(img, want, block, 3, 0.04);
      // OpenCV scales the gradients by 1 / (4 x block x 255).
      const double scale = 1.0 / (4.0 * block * 255.0);
      // Pixels whose result depends on border handling are left out: one for the 3x3 gradient plus
      // half the block. Block 7 gives a margin of 4 and compares the inner 89x53 pixels.
      const int m = 1 + block / 2;
      const cv::Rect inner(m, m, w - 2 * m, h - 2 * m);
      cv::Mat ours;
      // The response is a difference of products of two gradient products, so a gradient scale
      // enters to the fourth power. For block 3 the scale is 1 / 3060.
      got.convertTo(ours, CV_64F, std::pow(scale, 4));
      cv::Mat theirs;
      want.convertTo(theirs, CV_64F);
      double top = cv::norm(theirs(inner), cv::NORM_INF);
      // The tolerance is relative to the largest response, since the values differ widely in size
      // between block sizes.
      EXPECT_LE(cv::norm(ours(inner), theirs(inner), cv::NORM_INF), 1e-4 * top);
    }
}

TEST_F(CornersPeer, MaximaAreDilateAndCompare) {
  const cv::Mat img = scene(131, 77, 9);
  for (auto [ww, wh] : {std::pair{3, 3}, {5, 3}, {7, 7}})
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxFindMultipleMaximau8, level);
      cv::Mat dil;
      // Dilation gives each pixel the maximum of its window, so a pixel equal to it is a local
      // maximum and every pixel of a tie counts. cv::Mat::ones takes rows first, hence wh before
      // ww.
      cv::dilate(img, dil, cv::Mat::ones(wh, ww, CV_8U));
      // Filled as x, y pairs in raster order; the vectors are compared element by element, so the
      // order of the results matters too.
      std::vector<uint32_t> want;
      for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x)
          if (img.at<uint8_t>(y, x) == dil.at<uint8_t>(y, x) && img.at<uint8_t>(y, x) >= 30)
            want.push_back(x), want.push_back(y);
      std::vector<uint32_t> got(2 * 20000);
      uint32_t n = 0;
      ASSERT_EQ(hbxFindMultipleMaximau8(img.data, img.cols, img.rows, uint32_t(img.step), ww, wh, 20000, 1, 30, 0,
                                        got.data(), &n),
                HBX_OK);
      // Cuts the buffer to the n pairs reported, so that a wrong count also fails the comparison.
      got.resize(2 * size_t{n});
      EXPECT_EQ(got, want) << ww << "x" << wh << " level " << level;
    }
}

TEST_F(CornersPeer, GoodFeaturesAndRefinementBesideOpenCv) {
  const cv::Mat img = scene(240, 180, 21);
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    hbxtest::setLevel(hbx::slot::hbxCrossProduct3x1f32, level);
    hbxtest::setLevel(hbx::slot::hbxGoodFeatureToTracku8, level);
    std::vector<cv::Point2f> want;
    // The final false selects the smaller eigenvalue as the corner measure instead of Harris.
    cv::goodFeaturesToTrack(img, want, 200, 0.01, 5.0, cv::noArray(), 3, false);
    std::vector<float> xy(400), sc(200);
    uint32_t n = 0;
    ASSERT_EQ(hbxGoodFeatureToTracku8(img.data, 240, 180, uint32_t(img.step), 0.01f, 200, 5.0f, xy.data(), sc.data(), &n),
              HBX_OK);
    // The eigenvalue maps differ by rounding only: most corners are the same pixels.
    std::set<std::pair<int, int>> ours, theirs;
    for (uint32_t i = 0; i < n; ++i) ours.insert({int(xy[2 * i]), int(xy[2 * i + 1])});
    for (const cv::Point2f& p : want) theirs.insert({int(p.x), int(p.y)});
    size_t common = 0;
    for (const auto& p : ours) common += theirs.count(p);
    // If OpenCV returns 200 corners, at least 180 of them must be found here as well. Sets are
    // used because near-equal scores may change the order.
    EXPECT_GE(common, theirs.size() * 9 / 10) << n << " against " << theirs.size();

    // Refinement of those corners: within 0.05 pixel of cornerSubPix.
    std::vector<cv::Point2f> pts;
    for (uint32_t i = 0; i < n; ++i) pts.emplace_back(xy[2 * i], xy[2 * i + 1]);
    // cornerSubPix overwrites its points, so it works on a copy and both refinements start from
    // the same positions.
    std::vector<cv::Point2f> cvRefined = pts;
    // OpenCV takes half sizes: (5, 5) is the 11x11 window passed below. It stops after 40 steps or
    // once a step is under 0.001.
    cv::cornerSubPix(img, cvRefined, cv::Size(5, 5), cv::Size(-1, -1), cv::TermCriteria(3, 40, 0.001));
    std::vector<float> out(2 * size_t{n});
    std::vector<uint32_t> it(n);
    ASSERT_EQ(hbxCornerRefineSubPixu8(img.data, 240, 180, uint32_t(img.step), 11, 11, xy.data(), 0.001f, out.data(),
                                      it.data(), &n),
              HBX_OK);
    // Ours keeps every window inside the image; OpenCV replicates the edge: compare away from it.
    size_t close = 0, inside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const cv::Point2f& c = cvRefined[i];
      // Keeps x from 8 to 231 and y from 8 to 171.
      if (c.x < 8 || c.y < 8 || c.x > 240 - 9 || c.y > 180 - 9) continue;
      ++inside;
      close += std::abs(out[2 * i] - c.x) <= 0.05f && std::abs(out[2 * i + 1] - c.y) <= 0.05f;
    }
    // Makes sure the margin leaves enough corners for the percentage below to mean something.
    ASSERT_GT(inside, size_t{n} * 3 / 4);
    EXPECT_GE(close, inside * 98 / 100);
  }
}

TEST_F(CornersPeer, RotatedCopyIsWarpAffineToWithinTwoLevels) {
  cv::Mat src = scene(25, 25, 8);
  for (int level : {0, 1, 3})
    for (int deg = 0; deg < 360; deg += 7) {
      hbxtest::setLevel(hbx::slot::hbxCopyRotated17x17u8, level);
      cv::Mat got(17, 17, CV_8U), want;
      // No stride is passed: both pictures are freshly allocated matrices with tight rows.
      hbxCopyRotated17x17u8(src.data, got.data, deg);
      const double c = std::cos(deg * CV_PI / 180), s = std::sin(deg * CV_PI / 180);
      // With WARP_INVERSE_MAP the matrix leads from output to source, and its offsets send the
      // output centre (8, 8) to the source centre (12, 12). An output corner lies 8 x sqrt(2) =
      // 11.3 pixels from the centre, so no angle samples outside the 25x25 source.
      const cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, 12 - 8 * c + 8 * s, s, c, 12 - 8 * s - 8 * c);
      cv::warpAffine(src, want, m, cv::Size(17, 17), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 2) << "level " << level << " degrees " << deg;
    }
}

}  // namespace
