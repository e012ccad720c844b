// Homography fits, robust fits and the four-point perspective transform against OpenCV's
// findHomography and getPerspectiveTransform.
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;
using geomtest::mapDistance;
using Pairs = geomtest::HomographyPairs;

namespace {

// Expects an even number of floats laid out as x, y, x, y; each pass reads v[i + 1] as well, so an
// odd length would read past the end.
std::vector<cv::Point2f> cvPoints(const std::vector<float>& v) {
  std::vector<cv::Point2f> p;
  for (size_t i = 0; i < v.size(); i += 2) p.emplace_back(v[i], v[i + 1]);
  return p;
}

// Mean distance between each mapped source point and its target, taken over pairs from..end. The
// divisor is the number of pairs left, so from must be below the pair count.
double meanTransferError(const double* H, const Pairs& p, uint32_t from = 0) {
  double s = 0;
  for (size_t i = from; i < p.idx.size(); ++i)
    s += geomtest::distance(geomtest::mapPoint(H, p.from[2 * i], p.from[2 * i + 1]), {p.to[2 * i], p.to[2 * i + 1]});
  return s / (p.idx.size() - from);
}

TEST(HomographyFit, ExactAndNoisyPairsAgainstOpenCv) {
  for (uint32_t n : {4u, 10u, 100u, 1000u}) {
    for (double noise : {0.0, 0.5}) {
      // Four pairs give eight equations for eight unknowns, so a noisy set of four has no
      // redundancy to average over; it is tested noise-free.
      if (n == 4 && noise > 0) continue;
      const Pairs p(n, noise, 0.0, n);
      const hbxCorrespondenceSet s = p.set();
      const cv::Mat cvH = cv::findHomography(cvPoints(p.from), cvPoints(p.to), 0);
      Floats ref(9);
      hbxtest::atEachLevel(hbx::slot::hbxGeomHomographyFitf32, [&](int level) {
        SCOPED_TRACE(testing::Message() << n << " pairs, noise " << noise << ", level " << level);
        Floats H(9, 7.0f);
        hbxGeomHomographyFitf32(&s, H.data());
        // With noise the two matrices may differ visibly and still fit equally well, so this limit
        // is loose and the transfer error below is the stricter test.
        EXPECT_LE(mapDistance(H.data(), cvH.ptr<double>()), noise == 0 ? 2e-3 : 0.2);
        double h[9];
        for (int i = 0; i < 9; ++i) h[i] = H[i];
        // The 2 per cent allows for a different minimum; the added 1e-3 matters for noise-free
        // pairs, where both errors are close to zero and a ratio alone would fail on rounding.
        EXPECT_LE(meanTransferError(h, p), meanTransferError(cvH.ptr<double>(), p) * 1.02 + 1e-3);
        // Kept for the four-pair check after the loop, which compares the level 0 fit with the
        // exact transform.
        if (level == 0) ref = H;
      });
      if (n == 4) {
        const cv::Mat g = cv::getPerspectiveTransform(cvPoints(p.from), cvPoints(p.to));
        Floats out(9);
        hbxGetPerspectiveTransformf32(p.from.data(), p.to.data(), out.data());
        EXPECT_LE(mapDistance(out.data(), g.ptr<double>()), 1e-3);
        EXPECT_LE(mapDistance(ref.data(), g.ptr<double>()), 2e-3);
      }
    }
  }
}

TEST(HomographyRobustFit, AsCloseAsOpenCvsRansac) {
  hbxtest::buildAllLevels();
  const Pairs p(100, 0.3, 0.3, 12);
  const hbxCorrespondenceSet s = p.set();
  const cv::Mat cvH = cv::findHomography(cvPoints(p.from), cvPoints(p.to), cv::RANSAC, 2.0);
  Floats H(9);
  ASSERT_EQ(hbxGeomHomographyRobustFitf32(&s, H.data(), 4.0f), HBX_OK);
  double h[9];
  for (int i = 0; i < 9; ++i) h[i] = H[i];
  // Both means skip the first 30 of the 100 pairs and score the remaining 70.
  EXPECT_LE(meanTransferError(h, p, 30), meanTransferError(cvH.ptr<double>(), p, 30) * 1.05);
}

TEST(PerspectiveTransform, MatchesOpenCv) {
  hbxtest::buildAllLevels();
  const float src[8] = {10, 20, 300, 25, 290, 400, 5, 390}, dst[8] = {0, 0, 640, 0, 640, 480, 0, 480};
  const std::vector<cv::Point2f> s = {{10, 20}, {300, 25}, {290, 400}, {5, 390}}, d = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  const cv::Mat g = cv::getPerspectiveTransform(s, d);
  for (int checks : {1, 0}) {  // on the DSP, and moved off it
    hbxtest::setLevel(hbx::slot::hbxGetPerspectiveTransformf32, HBX_LEVEL_DSP);
    HW_constraint_checks_enable = checks;
    Floats out(9);
    hbxGetPerspectiveTransformf32(src, dst, out.data());
    // The tolerance grows with the entry: 1e-6 for an entry of 0, about 6.4e-4 for one of 640.
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(out[i], g.at<double>(i / 3, i % 3), 1e-6 * (1 + std::fabs(g.at<double>(i / 3, i % 3)))) << i;
  }
  // The flag is global, so it is put back for the tests that run later in the process.
  HW_constraint_checks_enable = 1;
}

}  // namespace
