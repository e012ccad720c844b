// Camera pose operations: the three-point solver's rotations and rays, residuals against the
// projection and Jacobians against finite differences, the update against the exponential map,
// Gauss-Newton refinement, every level against the reference, bad input.
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;
using geomtest::leftCompose;
using geomtest::poseDiff;
using geomtest::Scene;

namespace {

// Levels are set per slot, so a test that wants the pose operations to run at one level has to
// move each entry. A slot missing from this list would stay at its old level when setPoseLevels is
// called.
const hbx::SlotRef kPoseSlots[] = {hbx::slot::hbxGeom3PointPoseEstimatef32, hbx::slot::hbxGeomPoseEvaluateErrorf32,
                                   hbx::slot::hbxGeomPoseEvaluatef32,       hbx::slot::hbxGeomPoseUpdatef32,
                                   hbx::slot::hbxGeomPoseOptimizeGNf32,     hbx::slot::hbxGeomPoseRefineGNf32};
void setPoseLevels(int level) {
  for (auto s : kPoseSlots) hbxtest::setLevel(s, level);
}

TEST(Pose, ThreePointSolutionsFitTheirRaysAndAFourthPairPicksTheTruePose) {
  hbxtest::buildAllLevels();
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    Scene s(4, seed);
    hbxCorrespondenceSet c = s.set();
    // Three pairs leave the solver nothing to choose by, so up to four poses may come back, 12
    // floats each. The fills of 7 and -1 make an output that was not written show up as a failure.
    c.numPairIndices = 3;
    Floats poses(48, 7.0f);
    int32_t count = -1;
    hbxGeom3PointPoseEstimatef32(&c, poses.data(), &count);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 4);
    // Places without a solution must be zeroed: with a count of 2, floats 24 to 47 replace their
    // 7.0 by 0.
    for (int k = count * 12; k < 48; ++k) EXPECT_EQ(poses[k], 0.0f);
    for (int k = 0; k < count; ++k) {  // each is a rotation that maps the three points onto their rays
      // A pose is a 3x4 matrix stored by rows, so the rotation's column a is q[a], q[4 + a], q[8 +
      // a] and the translation is q[3], q[7], q[11].
      const float* q = poses.data() + 12 * k;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          // The dot product of columns a and b gives the identity when the columns are orthogonal
          // and of unit length.
          const double d = q[a] * q[b] + q[4 + a] * q[4 + b] + q[8 + a] * q[8 + b];
          EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-5);
        }
      for (int i = 0; i < 3; ++i) {
        const double X = s.obj[i][0], Y = s.obj[i][1], Z = s.obj[i][2];
        const double z = q[8] * X + q[9] * Y + q[10] * Z + q[11];
        // Depth is checked on its own because the divisions by z below give the same image point
        // for a point mirrored behind the camera.
        EXPECT_GT(z, 0.0);
        EXPECT_NEAR((q[0] * X + q[1] * Y + q[2] * Z + q[3]) / z, s.img[i].x, 1e-5) << "pose " << k;
        EXPECT_NEAR((q[4] * X + q[5] * Y + q[6] * Z + q[7]) / z, s.img[i].y, 1e-5) << "pose " << k;
      }
    }
    // With the fourth pair only the first 12 floats are compared, so the chosen pose has to be the
    // first. Taking seed % 4 as the level spreads the 100 scenes over levels 0 to 3; seed 5, for
    // example, runs at level 1.
    c.numPairIndices = 4;
    setPoseLevels(seed % 4);
    hbxGeom3PointPoseEstimatef32(&c, poses.data(), &count);
    ASSERT_GE(count, 1);
    EXPECT_LT(poseDiff(poses.data(), s.pose.data()), 1e-3);
  }
}

TEST(Pose, ThreePointDegenerateSetsGiveNoPose) {
  hbxtest::buildAllLevels();
  // Points (0,0,0), (1,1,1) and (2,2,2) leave the rotation about their common line undetermined,
  // so three such pairs fix no pose. The fourth point must not rescue the set.
  const std::vector<float> from = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 1, 0};  // first three on a line
  const std::vector<float> to = {0, 0, 0.1f, 0.1f, 0.2f, 0.2f, 0, 0.1f};
  const uint16_t idx[4] = {0, 1, 2, 3};
  // Each case breaks one condition. The last number is the pair count, lowered to 2 in the second
  // case, and the first number is the source dimension, lowered to 2 in the third.
  struct Case {
    const char* what;
    hbxCorrespondenceSet c;
  } cases[] = {
      {"collinear", {from.data(), to.data(), 3, 2, 0, idx, 4}},
      {"two pairs", {from.data() + 3, to.data(), 3, 2, 0, idx, 2}},
      {"2-D source points", {from.data(), to.data(), 2, 2, 0, idx, 4}},
  };
  for (const auto& k : cases) {
    // Rejection still has to write its outputs: the count goes from 9 to 0 and the poses from 7.0
    // to 0.
    Floats poses(48, 7.0f);
    int32_t count = 9;
    hbxGeom3PointPoseEstimatef32(&k.c, poses.data(), &count);
    EXPECT_EQ(count, 0) << k.what;
    for (int i = 0; i < 48; ++i) EXPECT_EQ(poses[i], 0.0f) << k.what;
  }
}

TEST(Pose, ResidualsMatchTheProjectionAndJacobiansFiniteDifferences) {
  hbxtest::buildAllLevels();
  const geomtest::PoseResiduals r;
  const Scene& s = r.s;
  const std::vector<float>& res = r.res;
  const std::vector<float>& jac = r.jac, &JtJ = r.JtJ, &Jte = r.Jte;
  const float sum = r.sum;
  std::vector<std::array<double, 3>> obj;
  for (int i = 0; i < 9; ++i) obj.push_back({s.from[3 * i], s.from[3 * i + 1], s.from[3 * i + 2]});
  // Reference sums in double: the squared error, H for the product of the Jacobian with itself and
  // g for the Jacobian times the residuals.
  double want = 0, H[36] = {}, g[6] = {};
  for (int i = 0; i < 8; ++i) {
    const geomtest::Point2 proj = geomtest::projectPose(s.pose.data(), obj[i].data());
    const double rx = proj.x - s.to[2 * i], ry = proj.y - s.to[2 * i + 1];
    EXPECT_NEAR(res[2 * i], rx, 2e-6);
    EXPECT_NEAR(res[2 * i + 1], ry, 2e-6);
    want += rx * rx + ry * ry;
    for (int a = 0; a < 6; ++a) {
      // Each pair owns two rows of six Jacobian entries, x first: pair 2 has 24 to 29 and 30 to
      // 35. Feeding in the returned jac and res makes this a check of the summation alone; the
      // derivatives are checked separately below.
      g[a] += jac[12 * i + a] * res[2 * i] + jac[12 * i + 6 + a] * res[2 * i + 1];
      for (int b = 0; b < 6; ++b)
        H[a * 6 + b] += double(jac[12 * i + a]) * jac[12 * i + b] + double(jac[12 * i + 6 + a]) * jac[12 * i + 6 + b];
    }
    // Central differences of the residual along each twist coordinate.
    for (int a = 0; a < 6; ++a) {
      const double h = 1e-4;
      // Coordinates 0 to 2 of the twist go to w, 3 to 5 to v; a = 4, for instance, sets v[1].
      geomtest::Vec3 w, v;
      (a < 3 ? w : v)[a % 3] = h;
      const auto plus = leftCompose(s.pose.data(), w, v), minus = leftCompose(s.pose.data(), -w, -v);
      // The projection can stand in for the residual because the observed point is a constant and
      // cancels in the difference.
      auto proj1 = [&](const std::vector<float>& p, int d) {
        const geomtest::Point2 q = geomtest::projectPose(p.data(), obj[i].data());
        return d ? q.y : q.x;
      };
      // Row d starts at 12 * i + 6 * d. Steps of +h and -h lie 2h = 2e-4 apart, hence the divisor.
      for (int d = 0; d < 2; ++d)
        EXPECT_NEAR(jac[12 * i + 6 * d + a], (proj1(plus, d) - proj1(minus, d)) / (2 * h), 2e-3)
            << "pair " << i << " row " << d << " coordinate " << a;
    }
  }
  // The ninth pair must contribute nothing: its two residuals and twelve Jacobian entries are
  // zero, and the sums compared below run over the first eight pairs only.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(res[16 + k], 0.0f);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(jac[96 + k], 0.0f);
  // An absolute part keeps the tolerance usable for a tiny sum, and a relative part lets it grow
  // with the float rounding of a larger one.
  EXPECT_NEAR(sum, want, 1e-6 + 1e-5 * want);
  for (int a = 0; a < 6; ++a) EXPECT_NEAR(Jte[a], g[a], 1e-5 * (1 + std::fabs(g[a])));
  for (int a = 0; a < 36; ++a) EXPECT_NEAR(JtJ[a], H[a], 1e-5 * (1 + std::fabs(H[a])));
}

TEST(Pose, UpdateSolvesTheStepAndComposesItsExponential) {
  hbxtest::buildAllLevels();
  Scene s(12, 7, 0.0);
  // Only the rotation is disturbed, by a few hundredths of a radian, which is near enough for a
  // single step to remove most of the error.
  const auto start = leftCompose(s.pose.data(), {0.02, -0.01, 0.015}, {0.0, 0.0, 0.0});
  const hbxCorrespondenceSet c = s.set();
  // Sizes follow from 12 pairs: two residuals and two rows of six derivatives each, so 24 and 144.
  std::vector<float> res(24), jac(144), JtJ(36), Jte(6);
  // This evaluation also fills JtJ and Jte, which the update takes as input, so it has to come
  // first and at the same pose.
  const float e0 = hbxGeomPoseEvaluateErrorf32(&c, start.data(), res.data(), jac.data(), JtJ.data(), Jte.data());
  std::vector<float> updated(12), delta(6);
  ASSERT_EQ(hbxGeomPoseUpdatef32(JtJ.data(), Jte.data(), start.data(), updated.data(), 0.0f, delta.data()), 0);
  for (int a = 0; a < 6; ++a) {  // JtJ delta = -Jte
    double s2 = 0;
    for (int b = 0; b < 6; ++b) s2 += double(JtJ[a * 6 + b]) * delta[b];
    EXPECT_NEAR(s2, -Jte[a], 1e-4 * (std::fabs(Jte[a]) + 1e-6));
  }
  // The rotation part of exp(delta) is the rotation of its first three elements.
  const auto D = geomtest::rotation({delta[0], delta[1], delta[2]});
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) {
      double v = 0;
      // The step multiplies from the left, as D times the old rotation. D has three entries to a
      // row and the pose four, hence the different strides.
      for (int k = 0; k < 3; ++k) v += D[r * 3 + k] * start[k * 4 + col];
      EXPECT_NEAR(updated[r * 4 + col], v, 1e-6);
    }
  // JtJ and Jte are overwritten here with the values at the updated pose, and the non-finite case
  // below uses those.
  const float e1 = hbxGeomPoseEvaluateErrorf32(&c, updated.data(), res.data(), jac.data(), JtJ.data(), Jte.data());
  EXPECT_LT(e1, 0.01f * e0);

  // A singular system and a non-finite pose leave the pose as it was.
  std::vector<float> zeros(36, 0.0f), nanPose = start;
  nanPose[5] = NAN;
  // A system that cannot be solved returns 1, unlike the -1 for null arguments. Before the call
  // updated holds the moved pose, so equality with start proves that the old pose was written
  // back.
  EXPECT_EQ(hbxGeomPoseUpdatef32(zeros.data(), Jte.data(), start.data(), updated.data(), 0.5f, delta.data()), 1);
  EXPECT_EQ(updated, start);
  EXPECT_EQ(delta, std::vector<float>(6, 0.0f));
  // The call before left delta at zero, so it is refilled to make the next zero check mean
  // something. The pose itself is not compared there, because NaN is unequal even to itself.
  delta.assign(6, 3.0f);
  EXPECT_EQ(hbxGeomPoseUpdatef32(JtJ.data(), Jte.data(), nanPose.data(), updated.data(), 0.0f, delta.data()), 1);
  EXPECT_EQ(delta, std::vector<float>(6, 0.0f));
}

// The start pose of the refinement tests, off the true one in rotation and translation.
std::vector<float> refinementStart(const Scene& s) {
  return leftCompose(s.pose.data(), {0.05, -0.04, 0.03}, {0.1, 0.1, -0.3});
}

TEST(Pose, RefinementAgreesAcrossLevelsAndForms) {
  hbxtest::buildAllLevels();
  Scene s(40, 11, 0.002);
  const auto start = refinementStart(s);
  const hbxCorrespondenceSet c = s.set();
  std::vector<float> ref(12), got(12);
  float refMse = 0;
  hbxtest::atEachLevel(hbx::slot::hbxGeomPoseRefineGNf32, [&](int level) {
    int32_t used = -1;
    // A threshold of 0.0f keeps all pairs, so the used count must be the full 40.
    const float mse = hbxGeomPoseRefineGNf32(&c, 0, 0.0f, &used, start.data(), got.data());
    EXPECT_EQ(used, 40);
    EXPECT_LT(poseDiff(got.data(), s.pose.data()), 1e-2);
    // Level 0 supplies the reference and has to run before the other levels are compared. The
    // comparison is exact, so a kernel that sums in another order and rounds differently would
    // fail.
    if (level == 0) ref = got, refMse = mse;
    EXPECT_EQ(got, ref);
    EXPECT_EQ(mse, refMse);
  });
  // The packed form reaches the same pose, in place.
  hbxtest::atEachLevel(hbx::slot::hbxGeomPoseOptimizeGNf32, [&](int) {
    // A fresh copy is needed at each level because p is both the start pose and the result.
    std::vector<float> p = start;
    float mse = 0;
    EXPECT_GT(hbxGeomPoseOptimizeGNf32(s.from.data(), s.to.data(), p.data(), p.data(), 40, &mse), 0);
    EXPECT_LT(poseDiff(p.data(), ref.data()), 1e-4);
    EXPECT_NEAR(mse, refMse, 1e-9);
  });
}

TEST(Pose, RobustRefinementLeavesOutliersAndEvaluationCountsInliers) {
  hbxtest::buildAllLevels();
  Scene s(30, 13, 0.001);
  // Shifting x by 0.3 gives a squared error near 0.09, well above the threshold of 0.01 used
  // below, so pairs 0 to 5 drop out and 24 remain.
  for (int i = 0; i < 6; ++i) s.to[2 * i] += 0.3f;  // six gross outliers
  const hbxCorrespondenceSet c = s.set();
  const auto start = geomtest::leftCompose(s.pose.data(), {0.01, 0.0, -0.01}, {0.02, 0.0, 0.0});
  std::vector<float> got(12);
  int32_t used = 0;
  const float mse = hbxGeomPoseRefineGNf32(&c, 20, 0.01f, &used, start.data(), got.data());
  EXPECT_EQ(used, 24);
  EXPECT_LT(mse, 1e-5f);
  // The same pose as a plain refinement over the inliers alone.
  hbxCorrespondenceSet good = c;
  // The copied set shares its arrays with c; moving the index pointer by six skips the shifted
  // pairs without touching the data.
  good.pairIndices += 6, good.numPairIndices = 24;
  std::vector<float> plain(12);
  EXPECT_FLOAT_EQ(hbxGeomPoseRefineGNf32(&good, 20, 0.0f, nullptr, start.data(), plain.data()), mse);
  EXPECT_LT(poseDiff(got.data(), plain.data()), 1e-6);

  std::vector<uint16_t> inliers(30);
  float sum = -1;
  hbxtest::atEachLevel(hbx::slot::hbxGeomPoseEvaluatef32, [&](int) {
    EXPECT_EQ(hbxGeomPoseEvaluatef32(&c, 0.01f, &sum, got.data(), inliers.data()), 24);
    // Inliers are listed by pair index in ascending order, here 6 to 29.
    for (int k = 0; k < 24; ++k) EXPECT_EQ(inliers[k], k + 6);
    // The sum covers inliers only. Counting the six shifted pairs would add about 0.54.
    EXPECT_NEAR(sum, 24 * mse, 1e-6);
    // Here a threshold of 0 accepts nothing, whereas refinement takes 0 as no threshold. The sum
    // output may be null.
    EXPECT_EQ(hbxGeomPoseEvaluatef32(&c, 0.0f, nullptr, got.data(), inliers.data()), 0);
  });
  // The threshold is strict: a pair whose error equals it is an outlier.
  hbxCorrespondenceSet one = c;
  one.pairIndices += 6, one.numPairIndices = 1;
  float e6 = 0;
  // With a single pair the sum is that pair's own error, which gives the exact float needed to
  // test the boundary.
  ASSERT_EQ(hbxGeomPoseEvaluatef32(&one, 1.0f, &e6, got.data(), inliers.data()), 1);
  const int below = hbxGeomPoseEvaluatef32(&c, e6, nullptr, got.data(), inliers.data());
  // One representable step above e6 must admit pair 6 and no other.
  const int above = hbxGeomPoseEvaluatef32(&c, std::nextafter(e6, 1.0f), nullptr, got.data(), inliers.data());
  EXPECT_EQ(above, below + 1);
}

TEST(Pose, TooFewPairsLeaveThePoseAndReportFailure) {
  hbxtest::buildAllLevels();
  Scene s(2, 17);
  const hbxCorrespondenceSet c = s.set();
  std::vector<float> out(12, 9.0f);
  int32_t used = 5;
  // Failure still writes the outputs: the start pose replaces the 9.0 fill and the used count
  // becomes 0.
  EXPECT_EQ(hbxGeomPoseRefineGNf32(&c, 0, 0.0f, &used, s.pose.data(), out.data()), -1.0f);
  EXPECT_EQ(out, s.pose);
  EXPECT_EQ(used, 0);
  float mse = 0;
  out.assign(12, 9.0f);
  EXPECT_EQ(hbxGeomPoseOptimizeGNf32(s.from.data(), s.to.data(), s.pose.data(), out.data(), 2, &mse), -1);
  EXPECT_EQ(out, s.pose);
  EXPECT_EQ(mse, -1.0f);
  std::vector<float> nanPose = s.pose;
  nanPose[0] = NAN;
  // Ten pairs are enough, so this failure can only come from the NaN in the start pose.
  Scene big(10, 3);
  const hbxCorrespondenceSet cb = big.set();
  EXPECT_EQ(hbxGeomPoseRefineGNf32(&cb, 0, 0.0f, nullptr, nanPose.data(), out.data()), -1.0f);
}

TEST(Pose, RejectsNullArguments) {
  hbxtest::buildAllLevels();
  Scene s(5, 19);
  const hbxCorrespondenceSet c = s.set();
  hbxCorrespondenceSet noPts = c, noIdx = c;
  const hbxCorrespondenceSet *pNoPts = &noPts, *pNoIdx = &noIdx;
  noPts.toPts = nullptr, noIdx.pairIndices = nullptr;
  // The output holds 48 floats because the three-point solver may write four poses into it.
  std::vector<float> p = s.pose, out(48), res(10), jac(60), H(36), g(6), d(6);
  std::vector<uint16_t> in(5);
  int32_t n = 0;
  float m = 0;
  // The cast gives the braced list one element type; a bare nullptr would stop the deduction.
  for (const hbxCorrespondenceSet* bad : {static_cast<const hbxCorrespondenceSet*>(nullptr), pNoPts, pNoIdx}) {
    EXPECT_EQ(hbxGeomPoseEvaluateErrorf32(bad, p.data(), res.data(), jac.data(), H.data(), g.data()), -1.0f);
    EXPECT_EQ(hbxGeomPoseEvaluatef32(bad, 1.0f, &m, p.data(), in.data()), -1);
    EXPECT_EQ(hbxGeomPoseRefineGNf32(bad, 0, 0.0f, &n, p.data(), out.data()), -1.0f);
    // The three-point solver returns nothing, so its rejection is seen through the log. A new
    // capture on each pass keeps the count at exactly one line.
    hbxtest::LogCapture log;
    hbxGeom3PointPoseEstimatef32(bad, out.data(), &n);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  EXPECT_EQ(hbxGeomPoseEvaluateErrorf32(&c, p.data(), res.data(), nullptr, H.data(), g.data()), -1.0f);
  EXPECT_EQ(hbxGeomPoseEvaluatef32(&c, 1.0f, &m, nullptr, in.data()), -1);
  EXPECT_EQ(hbxGeomPoseEvaluatef32(&c, 1.0f, &m, p.data(), nullptr), -1);
  EXPECT_EQ(hbxGeomPoseRefineGNf32(&c, 0, 0.0f, &n, nullptr, out.data()), -1.0f);
  EXPECT_EQ(hbxGeomPoseRefineGNf32(&c, 0, 0.0f, &n, p.data(), nullptr), -1.0f);
  // The step output is required too, even for a caller that wants only the pose.
  EXPECT_EQ(hbxGeomPoseUpdatef32(H.data(), g.data(), p.data(), out.data(), 0.0f, nullptr), -1);
  EXPECT_EQ(hbxGeomPoseUpdatef32(nullptr, g.data(), p.data(), out.data(), 0.0f, d.data()), -1);
  EXPECT_EQ(hbxGeomPoseOptimizeGNf32(s.from.data(), s.to.data(), p.data(), out.data(), 5, nullptr), -1);
  EXPECT_EQ(hbxGeomPoseOptimizeGNf32(s.from.data(), nullptr, p.data(), out.data(), 5, &m), -1);
  hbxtest::LogCapture log;
  hbxGeom3PointPoseEstimatef32(&c, out.data(), nullptr);
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
