// Homography fits, robust fits, evaluation and the four-point perspective transform, against
// exact maps and across levels, with degenerate sets, weights, the level rule and bad arguments.
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;
using geomtest::kH;
using geomtest::mapDistance;
using Pairs = geomtest::HomographyPairs;

namespace {

// Fits homographies to generated pairs, holding noise-free fits to the true map kH and the other
// levels to the result of level 0. The four-point transform must find the same map from the same
// points.
TEST(HomographyFit, ExactAndNoisyPairsAcrossLevels) {
  for (uint32_t n : {4u, 10u, 100u, 1000u}) {
    for (double noise : {0.0, 0.5}) {
      // Four pairs determine a homography completely, so noise would pass straight into the map
      // with no further pairs to average it out.
      if (n == 4 && noise > 0) continue;
      const Pairs p(n, noise, 0.0, n);
      const hbxCorrespondenceSet s = p.set();
      Floats ref(9);
      hbxtest::atEachLevel(hbx::slot::hbxGeomHomographyFitf32, [&](int level) {
        SCOPED_TRACE(testing::Message() << n << " pairs, noise " << noise << ", level " << level);
        // The preset 7 shows up if a level leaves part of the matrix unwritten.
        Floats H(9, 7.0f);
        hbxGeomHomographyFitf32(&s, H.data());
        EXPECT_EQ(H[8], 1.0f);
        if (noise == 0) {
          EXPECT_LE(mapDistance(H.data(), kH), 2e-3);
        }
        // Relies on level 0 being visited first, since ref is empty of results until then. It
        // lives outside the callback to last across levels.
        if (level == 0) ref = H;
        else EXPECT_LE(mapDistance(H.data(), std::vector<double>(ref.data(), ref.data() + 9).data()), 1e-3);
      });
      if (n == 4) {  // the four-point transform is the same map
        Floats out(9);
        hbxGetPerspectiveTransformf32(p.from.data(), p.to.data(), out.data());
        EXPECT_LE(mapDistance(out.data(), kH), 2e-3);
      }
    }
  }
}

TEST(HomographyFit, DegeneratePairsAndWeights) {
  hbxtest::buildAllLevels();
  Pairs p(12, 0.0, 0.0, 3);
  hbxCorrespondenceSet s = p.set();
  Floats H(9, 7.0f);
  // Three pairs are too few: the plain form reports this by an all-zero matrix, the _v2 form by
  // its status.
  s.numPairIndices = 3;
  hbxGeomHomographyFitf32(&s, H.data());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(H[i], 0.0f);
  EXPECT_EQ(hbxGeomHomographyFitf32_v2(&s, H.data(), nullptr), HBX_BAD_ARGUMENT);

  // Four pairs, three of whose source points lie on a line; then all twelve on one line.
  Pairs line = p;
  // Puts every source point on y = 0.5x + 7; raising the point of pair 3 by 50 then leaves the
  // first four pairs with exactly three points in line.
  for (int i = 0; i < 12; ++i) line.from[2 * i + 1] = 0.5f * line.from[2 * i] + 7.0f;
  line.from[2 * 3 + 1] += 50.0f;
  hbxCorrespondenceSet ls = line.set();
  for (uint32_t n : {4u, 12u}) {
    ls.numPairIndices = n;
    // Puts pair 3 back on the line for the run over all twelve. The set was built earlier and sees
    // this change because it refers to the points of line and holds no copy.
    if (n == 12) line.from[2 * 3 + 1] -= 50.0f;
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxGeomHomographyFitf32, level);
      // Refilled before every fit, otherwise the zeros of the previous one would satisfy the
      // check.
      std::fill_n(H.data(), 9, 7.0f);
      hbxGeomHomographyFitf32(&ls, H.data());
      for (int i = 0; i < 9; ++i) EXPECT_EQ(H[i], 0.0f) << n << " level " << level;
    }
    std::fill_n(H.data(), 9, 7.0f);
    EXPECT_EQ(hbxGeomHomographyFitf32_v2(&ls, H.data(), nullptr), HBX_NO_SOLUTION);
    EXPECT_EQ(H[8], 0.0f);
  }

  // Weights of 0 (and NaN) leave the outliers out: the map is exact again.
  Pairs mixed(40, 0.0, 0.25, 4);
  std::vector<float> w(40, 1.0f);
  // A share of 0.25 of 40 pairs makes 10 outliers, the first ten. Even ones get NaN and odd ones
  // 0, so both ways of leaving a pair out are used.
  for (int i = 0; i < 10; ++i) w[i] = i % 2 ? 0.0f : std::nanf("");
  hbxCorrespondenceSet ms = mixed.set();
  ASSERT_EQ(hbxGeomHomographyFitf32_v2(&ms, H.data(), w.data()), HBX_OK);
  EXPECT_LE(mapDistance(H.data(), kH), 2e-3);
  ASSERT_EQ(hbxGeomHomographyFitf32_v2(&ms, H.data(), nullptr), HBX_OK);
  // The counter-check: without weights the same outliers pull the map away, so the exact fit above
  // is due to the weights.
  EXPECT_GT(mapDistance(H.data(), kH), 1.0);

  hbxtest::LogCapture log;
  hbxCorrespondenceSet bad = p.set();
  bad.toPtStride = 1;
  hbxGeomHomographyFitf32(&bad, H.data());
  EXPECT_EQ(hbxGeomHomographyFitf32_v2(&bad, H.data(), nullptr), HBX_BAD_ARGUMENT);
  bad = p.set();
  bad.pairIndices = nullptr;
  hbxGeomHomographyFitf32(&bad, H.data());
  EXPECT_EQ(hbxGeomHomographyFitf32_v2(&bad, H.data(), nullptr), HBX_BAD_ARGUMENT);
  hbxGeomHomographyFitf32(nullptr, H.data());
  // One error for each of the three plain calls (short stride, null indices, null set); the _v2
  // calls report by status and add none.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

TEST(HomographyRobustFit, RecoversTheMapAmongOutliers) {
  hbxtest::buildAllLevels();
  const Pairs p(100, 0.3, 0.3, 12);
  const hbxCorrespondenceSet s = p.set();
  Floats H(9), again(9);
  ASSERT_EQ(hbxGeomHomographyRobustFitf32(&s, H.data(), 4.0f), HBX_OK);
  // A last argument of 0 must give the same bits as the plain form, which takes no such argument.
  ASSERT_EQ(hbxGeomHomographyRobustFitf32_v2(&s, again.data(), 4.0f, 0), HBX_OK);
  EXPECT_TRUE(geomtest::bitEqual(H.data(), again.data(), 9)) << "same samples every call";
  EXPECT_LE(mapDistance(H.data(), kH), 0.5);

  // Fewer than 4 distinct points, a bad threshold, bad arguments.
  Pairs few = p;
  // Still 100 pairs, but they name only points 0, 1 and 2. The count check passes and the search
  // finds no solution, unlike the set of three pairs below, which is a bad argument.
  for (auto& i : few.idx) i = uint16_t(i % 3);
  const hbxCorrespondenceSet fs = few.set();
  EXPECT_EQ(hbxGeomHomographyRobustFitf32_v2(&fs, H.data(), 4.0f, 50), HBX_NO_SOLUTION);
  EXPECT_EQ(H[8], 0.0f);
  EXPECT_EQ(hbxGeomHomographyRobustFitf32(&s, H.data(), std::nanf("")), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGeomHomographyRobustFitf32(&s, H.data(), 0.0f), HBX_BAD_ARGUMENT);
  hbxCorrespondenceSet three = s;
  three.numPairIndices = 3;
  EXPECT_EQ(hbxGeomHomographyRobustFitf32(&three, H.data(), 4.0f), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGeomHomographyRobustFitf32_v2(nullptr, H.data(), 4.0f, 1), HBX_BAD_ARGUMENT);
  hbxCorrespondenceSet noPoints = s;
  noPoints.fromPts = nullptr;
  EXPECT_EQ(hbxGeomHomographyRobustFitf32(&noPoints, H.data(), 4.0f), HBX_BAD_ARGUMENT);
}

TEST(HomographyEvaluate, InliersAndErrorSumAtEveryLevel) {
  const Pairs p(77, 1.0, 0.2, 5);
  const hbxCorrespondenceSet s = p.set();
  float H[9];
  for (int i = 0; i < 9; ++i) H[i] = float(kH[i]);
  const float e = 2.0f;
  std::vector<uint16_t> want;
  float wantSum = 0.0f;
  // Works in float with fixed grouping and adds the errors in pair order, because the sum is later
  // compared for equality at every level.
  for (uint32_t k = 0; k < 77; ++k) {
    const float X = p.from[2 * k], Y = p.from[2 * k + 1];
    const float w = (H[6] * X + H[7] * Y) + H[8];
    const float u = ((H[0] * X + H[1] * Y) + H[2]) / w, v = ((H[3] * X + H[4] * Y) + H[5]) / w;
    const float d = (u - p.to[2 * k]) * (u - p.to[2 * k]) + (v - p.to[2 * k + 1]) * (v - p.to[2 * k + 1]);
    // The error is a squared distance and is compared with e directly, so e = 2 accepts points up
    // to about 1.41 away.
    if (d < e) want.push_back(uint16_t(k)), wantSum += d;
  }
  // Together with the next check this ensures that the set holds both inliers and outliers.
  ASSERT_GT(want.size(), 30u);
  ASSERT_LT(want.size(), 77u);
  hbxtest::atEachLevel(hbx::slot::hbxGeomHomographyEvaluatef32, [&](int level) {
    // The harness switches only the slot it was given; the _v2 form has its own and must follow.
    hbxtest::setLevel(hbx::slot::hbxGeomHomographyEvaluatef32_v2, level);
    std::vector<uint16_t> got(77), got2(77);
    int32_t count = -1, count2 = -1;
    float sum = -1.0f;
    // A return of -1 is expected here with valid arguments, since some pairs are outliers; 0 comes
    // back below, where all 77 are inliers.
    EXPECT_EQ(hbxGeomHomographyEvaluatef32(&s, H, e, got.data(), &count), -1);
    EXPECT_EQ(hbxGeomHomographyEvaluatef32_v2(&s, H, e, got2.data(), &count2, &sum), -1);
    ASSERT_EQ(count, int32_t(want.size())) << level;
    ASSERT_EQ(count2, count);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got2.begin()));
    EXPECT_EQ(sum, wantSum) << level;
  });
  std::vector<uint16_t> got(77);
  int32_t count;
  float sum;
  EXPECT_EQ(hbxGeomHomographyEvaluatef32(&s, H, 1e9f, got.data(), &count), 0);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(hbxGeomHomographyEvaluatef32(&s, H, -1.0f, got.data(), &count), -1);
  EXPECT_EQ(hbxGeomHomographyEvaluatef32(&s, H, std::nanf(""), got.data(), &count), -1);
  EXPECT_EQ(hbxGeomHomographyEvaluatef32_v2(&s, H, 1.0f, got.data(), &count, nullptr), -1);
  const float zero[9] = {};
  count = 5;
  // With w = 0 the projection is 0 / 0, a NaN. No comparison with NaN is true, so no pair counts
  // as an inlier, and the count goes from 5 to 0.
  EXPECT_EQ(hbxGeomHomographyEvaluatef32_v2(&s, zero, 1.0f, got.data(), &count, &sum), -1) << "w = 0: outliers";
  EXPECT_EQ(count, 0);
}

TEST(PerspectiveTransform, CollinearAndDspRule) {
  hbxtest::buildAllLevels();
  const float src[8] = {10, 20, 300, 25, 290, 400, 5, 390}, dst[8] = {0, 0, 640, 0, 640, 480, 0, 480};
  Floats out(9);
  hbxtest::setLevel(hbx::slot::hbxGetPerspectiveTransformf32, HBX_LEVEL_DSP);
  // With the constraint checks on, this call is not run as 'Q' although the DSP level is set;
  // turning the checks off changes just that.
  EXPECT_EQ(geomtest::levelRun("hbxGetPerspectiveTransformf32", [&] { hbxGetPerspectiveTransformf32(src, dst, out.data()); }), 'V');
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(geomtest::levelRun("hbxGetPerspectiveTransformf32", [&] { hbxGetPerspectiveTransformf32(src, dst, out.data()); }), 'Q');
  // This test has no fixture to restore the flag, so it must be set back here for the tests that
  // follow.
  HW_constraint_checks_enable = 1;
  // The first three points lie on y = x, so no homography maps them to the corners of a rectangle,
  // and the result is all zeros.
  const float line[8] = {0, 0, 1, 1, 2, 2, 5, 0};
  hbxGetPerspectiveTransformf32(line, dst, out.data());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], 0.0f);
  hbxtest::LogCapture log;
  hbxGetPerspectiveTransformf32(src, nullptr, out.data());
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
}

}  // namespace
