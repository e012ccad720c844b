// Camera pose operations against OpenCV: the three-point solutions against solveP3P's, the
// residuals against projectPoints, Gauss-Newton refinement against solvePnP.
#include <opencv2/calib3d.hpp>

#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;
using geomtest::poseDiff;
using geomtest::Scene;

namespace {

geomtest::Vec3 vec3(const cv::Vec3d& v) { return {v[0], v[1], v[2]}; }
std::vector<float> makePose(cv::Vec3d r, cv::Vec3d t) { return geomtest::makePose(vec3(r), vec3(t)); }

// Splits a 3x4 pose stored by rows into what OpenCV takes: the fourth column becomes the
// translation, and Rodrigues turns the 3x3 part into a rotation vector.
void splitPose(const float* p, cv::Vec3d& rvec, cv::Vec3d& tvec) {
  cv::Matx33d R;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R(r, c) = p[r * 4 + c];
    tvec[r] = p[r * 4 + 3];
  }
  cv::Rodrigues(R, rvec);
}
std::vector<cv::Point3d> objectPoints(const Scene& s) {
  std::vector<cv::Point3d> o;
  for (const auto& p : s.obj) o.emplace_back(p[0], p[1], p[2]);
  return o;
}
std::vector<cv::Point2d> imagePoints(const Scene& s) {
  std::vector<cv::Point2d> o;
  for (const auto& p : s.img) o.emplace_back(p.x, p.y);
  return o;
}

TEST(Pose, ThreePointSolutionsIncludeOpenCvs) {
  hbxtest::buildAllLevels();
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    Scene s(4, seed);
    std::vector<cv::Mat> rvecs, tvecs;
    const auto obj = objectPoints(s);
    const auto img = imagePoints(s);
    // Both solvers get the same first three pairs, so neither has a fourth to pick a solution by.
    const std::vector<cv::Point3d> o3(obj.begin(), obj.begin() + 3);
    const std::vector<cv::Point2d> i3(img.begin(), img.begin() + 3);
    // The identity camera matrix and the absent distortion make OpenCV treat image points as plain
    // x/z and y/z, the form the scene uses.
    const int cvCount = cv::solveP3P(o3, i3, cv::Matx33d::eye(), cv::noArray(), rvecs, tvecs, cv::SOLVEPNP_P3P);
    hbxCorrespondenceSet c = s.set();
    c.numPairIndices = 3;
    Floats poses(48, 7.0f);
    int32_t count = -1;
    hbxGeom3PointPoseEstimatef32(&c, poses.data(), &count);
    for (int i = 0; i < cvCount; ++i) {  // every accurate OpenCV solution is among ours
      std::vector<cv::Point2d> pr;
      cv::projectPoints(o3, rvecs[i], tvecs[i], cv::Matx33d::eye(), cv::noArray(), pr);
      double reproj = 0;
      // The worst of the three distances decides, so one badly fitting point is enough to discard
      // a solution.
      for (int j = 0; j < 3; ++j) reproj = std::max(reproj, cv::norm(pr[j] - i3[j]));
      if (reproj > 1e-5) continue;  // near a double root OpenCV's solutions can be far off
      const auto want = makePose(rvecs[i], tvecs[i]);
      // The check runs one way: extra solutions of ours are allowed. With a count of 0, best stays
      // at 1e9 and the test fails.
      double best = 1e9;
      for (int k = 0; k < count; ++k) best = std::min(best, poseDiff(poses.data() + 12 * k, want.data()));
      EXPECT_LT(best, 1e-3) << "OpenCV solution " << i;
    }
  }
}

TEST(Pose, ResidualsMatchProjectPoints) {
  hbxtest::buildAllLevels();
  const geomtest::PoseResiduals r;
  const Scene& s = r.s;
  const std::vector<float>& res = r.res;
  const float sum = r.sum;
  cv::Vec3d rv, tv;
  splitPose(s.pose.data(), rv, tv);
  std::vector<cv::Point2d> proj;
  std::vector<cv::Point3d> obj;
  for (int i = 0; i < 9; ++i) obj.emplace_back(s.from[3 * i], s.from[3 * i + 1], s.from[3 * i + 2]);
  cv::projectPoints(obj, rv, tv, cv::Matx33d::eye(), cv::noArray(), proj);
  double want = 0;
  // Nine points are projected but only eight compared, as the sum leaves the ninth out.
  for (int i = 0; i < 8; ++i) {
    const double rx = proj[i].x - s.to[2 * i], ry = proj[i].y - s.to[2 * i + 1];
    EXPECT_NEAR(res[2 * i], rx, 2e-6);
    EXPECT_NEAR(res[2 * i + 1], ry, 2e-6);
    want += rx * rx + ry * ry;
  }
  EXPECT_NEAR(sum, want, 1e-6 + 1e-5 * want);
}

TEST(Pose, RefinementAgreesWithSolvePnP) {
  hbxtest::buildAllLevels();
  Scene s(40, 11, 0.002);
  const auto obj = objectPoints(s);
  const auto img = imagePoints(s);
  cv::Vec3d rv, tv;
  splitPose(s.pose.data(), rv, tv);
  cv::Vec3d rvCv = rv + cv::Vec3d(0.05, -0.04, 0.03), tvCv = tv + cv::Vec3d(0.1, 0.1, -0.3);
  // The start has to be built before solvePnP runs, because that call overwrites rvCv and tvCv.
  // This order gives both solvers the same starting pose.
  const auto start = makePose(rvCv, tvCv);
  // The argument true makes OpenCV begin from the passed vectors instead of finding its own first
  // estimate.
  cv::solvePnP(obj, img, cv::Matx33d::eye(), cv::noArray(), rvCv, tvCv, true, cv::SOLVEPNP_ITERATIVE);
  const auto want = makePose(rvCv, tvCv);
  std::vector<cv::Point2d> proj;
  cv::projectPoints(obj, rvCv, tvCv, cv::Matx33d::eye(), cv::noArray(), proj);
  double cvMse = 0;
  // The mean is taken over pairs, not over coordinates: a pair 0.002 away adds 4e-6 / 40 = 1e-7.
  for (int i = 0; i < 40; ++i) cvMse += std::pow(cv::norm(proj[i] - img[i]), 2) / 40;
  const hbxCorrespondenceSet c = s.set();
  std::vector<float> got(12);
  hbxtest::atEachLevel(hbx::slot::hbxGeomPoseRefineGNf32, [&](int) {
    int32_t used = -1;
    const float mse = hbxGeomPoseRefineGNf32(&c, 0, 0.0f, &used, start.data(), got.data());
    EXPECT_LT(poseDiff(got.data(), want.data()), 1e-4);
    // The tolerance is relative, since an absolute one fit for poses would be far larger than an
    // error of this size.
    EXPECT_NEAR(mse, cvMse, 1e-4 * cvMse);
  });
  hbxtest::atEachLevel(hbx::slot::hbxGeomPoseOptimizeGNf32, [&](int) {
    // The packed form refines in place, so each level needs its own copy of the start.
    std::vector<float> p = start;
    float mse = 0;
    EXPECT_GT(hbxGeomPoseOptimizeGNf32(s.from.data(), s.to.data(), p.data(), p.data(), 40, &mse), 0);
    EXPECT_LT(poseDiff(p.data(), want.data()), 1e-4);
  });
}

}  // namespace
