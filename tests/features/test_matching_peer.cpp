// Clustering and patch correlation beside OpenCV: nearest-centre assignment against
// batchDistance, full runs against kmeans from the same centres, best positions against
// matchTemplate with minMaxLoc.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/features/matching_testing.h"

namespace {
using matchtest::Matching;

// Gives the same random data to our functions and to OpenCV's and compares labels, distances,
// centres and best positions. Equal scores can be resolved differently by rounding, so where the
// two disagree the tests ask for an equally good choice and cap how often that may happen. In the
// two tests that loop over levels, the slot is set before the call.
TEST_F(Matching, AssignmentEqualsBatchDistance) {
  cv::Mat x(5000, 36, CV_32F), c(64, 36, CV_32F);
  cv::randn(x, 0, 1);
  cv::randn(c, 0, 1);
  cv::Mat dist, nidx;
  cv::batchDistance(x, c, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxClusterEuclideanf32, level);
    std::vector<int32_t> labels(5000);
    std::vector<uint32_t> sizes(64);
    std::vector<float> d(5000), out(64 * 36);
    float comp;
    ASSERT_EQ(hbxClusterEuclideanf32(x.ptr<float>(), 0, 36, 5000, c.ptr<float>(), 1, 64, out.data(), 0, labels.data(),
                                     sizes.data(), &comp, d.data()),
              1);
    int differ = 0;
    for (int v = 0; v < 5000; ++v) {
      // Relative for large distances and absolute near zero, since the float error grows with the
      // squared distance.
      ASSERT_NEAR(d[v], dist.at<float>(v), 1e-4f * (1 + d[v]));
      if (labels[v] != nidx.at<int>(v)) {
        ++differ;
        // Only a float tie: the two centres are equally near to rounding.
        cv::Mat mine = x.row(v) - c.row(labels[v]), theirs = x.row(v) - c.row(nidx.at<int>(v));
        EXPECT_NEAR(mine.dot(mine), theirs.dot(theirs), 1e-4);
      }
    }
    EXPECT_LE(differ, 2);
  }
}

TEST_F(Matching, ClusteringRunsNearKMeansFromTheSameCentres) {
  // Five separated blobs and five starting centres, one near each.
  cv::Mat x(2000, 36, CV_32F);
  cv::randn(x, 0, 1);
  std::vector<float> init(5 * 36);
  // Point i moves by 8 along axis i % 5, so row 7 moves along axis 2. Rows 0 to 4 thus fall into
  // five different blobs and can serve as the starting centres.
  for (int i = 0; i < 2000; ++i) x.at<float>(i, i % 5) += 8.0f;
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 36; ++k) init[36 * i + k] = x.at<float>(i, k);
  std::vector<int32_t> labels(2000);
  std::vector<uint32_t> sizes(5);
  std::vector<float> d(2000), centres(5 * 36);
  float comp;
  ASSERT_GE(hbxClusterEuclideanf32(x.ptr<float>(), 0, 36, 2000, init.data(), 30, 5, centres.data(), 0, labels.data(),
                                   sizes.data(), &comp, d.data()),
            1);
  // kmeans starts from labels: those of the first assignment to the same centres.
  cv::Mat c0(5, 36, CV_32F, init.data()), dist, nidx;
  cv::batchDistance(x, c0, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
  // A copy, because kmeans overwrites the labels it starts from with the final ones.
  cv::Mat cvLabels = nidx.clone(), cvCentres;
  // A single attempt: further ones would start from centres of OpenCV's own choosing instead of
  // these labels.
  const double cvComp = cv::kmeans(x, 5, cvLabels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 30, 0), 1,
                                   cv::KMEANS_USE_INITIAL_LABELS, cvCentres);
  int agree = 0;
  for (int v = 0; v < 2000; ++v) agree += labels[v] == cvLabels.at<int>(v);
  // The labels compare directly, without matching clusters up first, because both runs number them
  // by the same starting centres.
  EXPECT_EQ(agree, 2000);
  EXPECT_NEAR(comp, cvComp, 1e-3 * cvComp);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 36; ++k) EXPECT_NEAR(centres[36 * i + k], cvCentres.at<float>(i, k), 1e-4);
}

TEST_F(Matching, CorrelationBestEqualsMatchTemplate) {
  cv::Mat img(120, 160, CV_8U);
  cv::randu(img, 0, 256);
  cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
  std::mt19937 rng(5);
  int ties = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const bool circle = trial % 2;
    const int r = 1 + int(rng() % 11);
    // An 8x8 window fits up to 152 across and 112 down, so the centre is itself a valid position
    // and the search area is not empty.
    const int x = int(rng() % 152), y = int(rng() % 112);
    const cv::Mat patch = img(cv::Rect(int(rng() % 152), int(rng() % 112), 8, 8)).clone();
    // Trials 0 and 1 run at level 0, 2 and 3 at level 1, so the square and the circle each get
    // both levels.
    hbxtest::setLevel(circle ? hbx::slot::hbxNCCPatchOnCircle8x8u8 : hbx::slot::hbxNCCPatchOnSquare8x8u8, trial % 4 / 2);
    uint32_t bx, by;
    float s;
    const auto f = circle ? hbxNCCPatchOnCircle8x8u8 : hbxNCCPatchOnSquare8x8u8;
    ASSERT_GT(f(patch.data, img.data, 160, 120, uint32_t(x), uint32_t(y), uint32_t(r), &bx, &by, &s, 0, nullptr, nullptr),
              0);
    // The search area: windows at (x - r .. x + r, y - r .. y + r) inside the image.
    const cv::Rect area = cv::Rect(x - r, y - r, 2 * r + 8, 2 * r + 8) & cv::Rect(0, 0, 160, 120);
    cv::Mat res;
    // Without clipping, r = 3 gives an area of 14 pixels a side and 7 x 7 scores, one for each
    // offset from -3 to 3.
    cv::matchTemplate(img(area), patch, res, cv::TM_CCOEFF_NORMED);
    if (circle)
      for (int i = 0; i < res.rows; ++i)
        for (int j = 0; j < res.cols; ++j) {
          // Offset of this score from the centre. For r = 3, (2, 2) stays with 8 <= 9 and (3, 1)
          // goes with 10 > 9. Normalized scores do not go below -1, so a cell set to -10 cannot
          // win.
          const int dx = area.x + j - x, dy = area.y + i - y;
          if (dx * dx + dy * dy > r * r) res.at<float>(i, j) = -10.0f;
        }
    double mx;
    cv::Point at;
    cv::minMaxLoc(res, nullptr, &mx, nullptr, &at);
    EXPECT_NEAR(s, mx, 1e-4) << trial;
    // bx and by count from the image's corner and at from the area's, hence the added corner.
    if (int(bx) != area.x + at.x || int(by) != area.y + at.y) {
      ++ties;
      // For the circle this also catches a position outside the radius, since its score was
      // replaced by -10.
      EXPECT_NEAR(res.at<float>(int(by) - area.y, int(bx) - area.x), mx, 1e-4) << "only a tie may differ";
    }
  }
  EXPECT_LE(ties, 4);
}

}  // namespace
