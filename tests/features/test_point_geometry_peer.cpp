// Lens distortion, undistortion, projection and the affine maps against OpenCV's.
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::calibration;
using geomtest::Floats;
using geomtest::Points;

namespace {

// Needs the forward calibration: the inverse one holds reciprocals in its first two entries, which
// OpenCV would take as focal lengths.
cv::Mat cameraMatrix(const Floats& c) {
  return (cv::Mat_<double>(3, 3) << c[0], 0, c[2], 0, c[1], c[3], 0, 0, 1);
}
// Entries 4 to 7 are already in OpenCV's order, two radial coefficients followed by two tangential
// ones, so they are passed straight on.
cv::Mat distCoeffs(const Floats& c) { return (cv::Mat_<double>(1, 4) << c[4], c[5], c[6], c[7]); }
cv::Mat cvVec(const geomtest::Vec3& v) { return (cv::Mat_<double>(3, 1) << v[0], v[1], v[2]); }

TEST(Lens, DistortionMatchesOpenCvAtEveryLevel) {
  hbxtest::buildAllLevels();
  const Floats c = calibration();
  const auto pts = geomtest::randomVector(2 * 500, 1, -0.6f, 0.6f);
  std::vector<cv::Point3d> obj;
  std::vector<cv::Point2d> pix;
  // At depth 1, with zero rotation and translation, the perspective division changes nothing.
  // projectPoints is then left with just the distortion and the camera matrix, which is what the
  // one-point call computes.
  for (int i = 0; i < 500; ++i) obj.emplace_back(pts[2 * i], pts[2 * i + 1], 1.0);
  cv::projectPoints(obj, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cameraMatrix(c), distCoeffs(c), pix);
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxGeomDistortPoint2x1f32, level);
    for (int i = 0; i < 500; ++i) {
      Floats in(2), out(2);
      in[0] = pts[2 * i], in[1] = pts[2 * i + 1];
      hbxGeomDistortPoint2x1f32(c.data(), in.data(), out.data());
      // The tolerance comes to 0.104 pixels, as this compares float results with a double
      // calculation and not bits.
      EXPECT_NEAR(out[0], pix[i].x, 2e-4 * 520) << i << " level " << level;
      EXPECT_NEAR(out[1], pix[i].y, 2e-4 * 520) << i << " level " << level;
    }
  }
}

// Two iterations, as OpenCV's undistortPoints with a count criterion of 2.
TEST(Lens, UndistortionMatchesOpenCvTwoIterations) {
  const Floats c = calibration(), rc = calibration(true);
  const uint32_t n = 1000;
  Points src(n, 8, 2, 20.0f, 620.0f, 2);
  // The factor turns the range 20 to 620 into 15 to 465 for v only.
  for (uint32_t i = 0; i < n; ++i) src.at(i)[1] = src.at(i)[1] * 0.75f;  // keep v within the image
  Floats dst(2 * n);
  hbxGeomUndistortPoint2xNf32(rc.data(), src.data(), 8, n, dst.data(), 8);
  std::vector<cv::Point2f> in(n), out;
  for (uint32_t i = 0; i < n; ++i) in[i] = {src.at(i)[0], src.at(i)[1]};
  // OpenCV takes the forward calibration where the library takes the inverse one. Without a
  // rectification and a new camera matrix it returns normalized coordinates, the same units as
  // dst. The criterion has to stay at a count of 2, since more rounds would come closer to the
  // true inverse than the library does.
  cv::undistortPoints(in, out, cameraMatrix(c), distCoeffs(c), cv::noArray(), cv::noArray(),
                      cv::TermCriteria(cv::TermCriteria::COUNT, 2, 0));
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_NEAR(dst[2 * i], out[i].x, 2e-6) << i;
    EXPECT_NEAR(dst[2 * i + 1], out[i].y, 2e-6) << i;
  }
}

TEST(Projection, MatchesOpenCvAtEveryLevel) {
  geomtest::ProjectionScene scene;
  const Floats& P = scene.P;
  const Floats c = calibration();
  const uint32_t n = scene.n;
  Points& pts = scene.pts;
  cv::Mat rvec = cvVec(geomtest::kProjectionRvec), tvec = cvVec(geomtest::kProjectionTvec);
  // The scene's own depth translation, the last entry of its 3x4 pose, replaces the constant's.
  // Without this OpenCV would project from another camera position.
  tvec.at<double>(2) = scene.pose[11];
  std::vector<cv::Point3f> obj(n);
  for (uint32_t i = 0; i < n; ++i) obj[i] = {pts.at(i)[0], pts.at(i)[1], pts.at(i)[2]};
  std::vector<cv::Point2f> pix;
  cv::projectPoints(obj, rvec, tvec, cameraMatrix(c), distCoeffs(c), pix);

  hbxtest::atEachLevel(hbx::slot::hbxGeomProjectPoint3xNf32, [&](int level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    Floats cam(4 * n, -9.0f), img(4 * n, -9.0f);
    std::vector<int32_t> flags(n, 7);
    hbxGeomProjectPoint3xNf32(P.data(), c.data(), pts.data(), 16, n, cam.data(), img.data(), 16, flags.data());
    // Only points with flag 1 are compared. At depth 0 the library writes nothing, so img still
    // holds the marker there.
    for (uint32_t i = 0; i < n; ++i)
      if (flags[i] == 1) {
        EXPECT_NEAR(img[4 * i], pix[i].x, 1e-3) << i;
        EXPECT_NEAR(img[4 * i + 1], pix[i].y, 1e-3) << i;
      }
  });
}

// Three pairs: OpenCV's exact affine transform.
TEST(AffineFit, ThreePairsAreOpenCvsAffineTransform) {
  // Three pairs give six equations for six unknowns, so a least-squares fit has no residual left
  // and must agree with the exact solution.
  const geomtest::PairSet s = geomtest::distinctAffinePairs(3);
  const hbxCorrespondenceSet set = s.set();
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxGeomAffineFitf32, 0);
  Floats ref(9);
  hbxGeomAffineFitf32(&set, ref.data());
  cv::Point2f f[3], t[3];
  for (int k = 0; k < 3; ++k) {
    // Pairs are reached through idx; the source then has three floats per point and the target
    // two.
    const uint16_t i = s.idx[k];
    f[k] = {s.from[3 * i], s.from[3 * i + 1]}, t[k] = {s.to[2 * i], s.to[2 * i + 1]};
  }
  const cv::Mat m = cv::getAffineTransform(f, t);
  // Index j runs over the 2x3 matrix by rows: j = 5 is row 1, column 2, a translation entry with
  // the wider tolerance.
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(ref[j], m.at<double>(j / 3, j % 3), j % 3 == 2 ? 2e-2 : 1e-4);
}

TEST(InvertAffine, MatchesOpenCv) {
  hbxtest::buildAllLevels();
  const auto r = geomtest::randomVector(6 * 50, 12, -3.0f, 3.0f);
  for (int t = 0; t < 50; ++t) {
    const float* M = &r[6 * t];
    Floats out(9, 4.0f);
    ASSERT_EQ(hbxInvertAffineTransformf32(M, out.data()), HBX_OK);
    const float det = M[0] * M[4] - M[1] * M[3];
    // This Mat is a header over the vector's memory, without a copy. The cast is needed because
    // the constructor takes a non-const pointer; the matrix is only read.
    cv::Mat m(2, 3, CV_32F, (void*)M), im;
    cv::invertAffineTransform(m, im);
    const double scale = 1 + cv::norm(im, cv::NORM_INF);
    // Rounding errors grow as the determinant nears 0, so the tolerance grows too. With det = 0.01
    // and a largest inverse entry of 49, it is 1e-5 * 50 * 101, about 0.05.
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], im.at<float>(j / 3, j % 3), 1e-5 * scale * (1 + std::fabs(1 / det)));
  }
}

}  // namespace
