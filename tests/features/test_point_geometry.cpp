// Affine fit, evaluation and inversion, lens distortion, undistortion and projection: the
// formulas, every level bit for bit against the reference, the level rules and bad arguments.
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::calibration;
using geomtest::Floats;
using geomtest::Points;

namespace {

// ---- Independent models of the formulas, in the documented order -------------------------

void modelTerms(const float* c, float x, float y, float& rad, float& dx, float& dy) {
  // The brackets are part of the model: float addition is not associative and the tests compare
  // bits, so regrouping a sum can change the last bit. With x = 0.5 and y = 0, r2 is 0.25, which
  // gives rad = 1 + 0.25 c[4] + 0.0625 c[5], dx = 0.75 c[7] and dy = 0.25 c[6].
  const float r2 = x * x + y * y;
  rad = (1.0f + c[4] * r2) + c[5] * (r2 * r2);
  dx = c[7] * (r2 + 2.0f * (x * x)) + ((2.0f * c[6]) * x) * y;
  dy = c[6] * (r2 + 2.0f * (y * y)) + ((2.0f * c[7]) * x) * y;
}
void modelDistort(const float* c, float x, float y, float* out) {
  float rad, dx, dy;
  modelTerms(c, x, y, rad, dx, dy);
  // The lens terms are added in normalized coordinates, before c[0] and c[1] scale to pixels and
  // c[2] and c[3] shift to the image centre.
  out[0] = c[2] + c[0] * (x * rad + dx);
  out[1] = c[3] + c[1] * (y * rad + dy);
}
void modelUndistort(const float* c, float u, float v, float* out) {
  // c[0] and c[1] multiply here, so the caller must pass calibration(true), whose first two
  // entries are reciprocals of the forward ones.
  const float x0 = c[0] * (u - c[2]), y0 = c[1] * (v - c[3]);
  float x = x0, y = y0;
  // Fixed-point iteration with a fixed count and no convergence test. The lens terms come from the
  // latest estimate, while the numerators keep starting from x0 and y0. Two rounds only
  // approximate the inverse of modelDistort, and a different count would change the bits.
  for (int i = 0; i < 2; ++i) {
    float rad, dx, dy;
    modelTerms(c, x, y, rad, dx, dy);
    const float nx = (x0 - dx) / rad, ny = (y0 - dy) / rad;
    x = nx, y = ny;
  }
  out[0] = x, out[1] = y;
}

// ---- Lens model ------------------------------------------------------------------------------

TEST(Lens, OnePointFormulas) {
  hbxtest::buildAllLevels();
  const Floats c = calibration(), rc = calibration(true);
  const auto pts = geomtest::randomVector(2 * 500, 1, -0.6f, 0.6f);
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxGeomDistortPoint2x1f32, level);
    hbxtest::setLevel(hbx::slot::hbxGeomUndistortPoint2x1f32, level);
    for (int i = 0; i < 500; ++i) {
      Floats in(2), out(2), want(2), back(2), wantBack(2);
      in[0] = pts[2 * i], in[1] = pts[2 * i + 1];
      hbxGeomDistortPoint2x1f32(c.data(), in.data(), out.data());
      modelDistort(c.data(), in[0], in[1], want.data());
      ASSERT_TRUE(geomtest::bitEqual(out.data(), want.data(), 2)) << i << " level " << level;
      // The distorted pixel is the input here, and the expected value is the model applied to that
      // same pixel. Comparing with the original point would fail, since two iterations do not
      // bring it back exactly.
      hbxGeomUndistortPoint2x1f32(rc.data(), out.data(), back.data());
      modelUndistort(rc.data(), out[0], out[1], wantBack.data());
      ASSERT_TRUE(geomtest::bitEqual(back.data(), wantBack.data(), 2)) << i << " level " << level;
    }
  }
  // Without coefficients both are the pinhole maps.
  const Floats c0 = calibration(false, false), r0 = calibration(true, false);
  Floats in = geomtest::fromVec({0.25f, -0.125f}), out(2);
  hbxGeomDistortPoint2x1f32(c0.data(), in.data(), out.data());
  // With the four coefficients zero, rad is exactly 1 and dx and dy are 0, so the model shrinks to
  // one product and one sum and exact equality can be asked for.
  EXPECT_EQ(out[0], c0[2] + c0[0] * 0.25f);
  EXPECT_EQ(out[1], c0[3] + c0[1] * -0.125f);
  Floats px = geomtest::fromVec({400.0f, 100.0f});
  hbxGeomUndistortPoint2x1f32(r0.data(), px.data(), out.data());
  EXPECT_EQ(out[0], r0[0] * (400.0f - r0[2]));
  // r0[1] is a rounded reciprocal of c0[1], so multiplying by it and dividing by c0[1] may round
  // differently. That is why this check has a tolerance and the one above, which uses r0[0]
  // itself, has none.
  EXPECT_NEAR(out[1], (100.0f - r0[3]) / c0[1], 1e-6);
}

// The N-point forms: every count around the vector width, every stride kind, every level
// against the one-point model; bytes past each output point stay as they were.
TEST(Lens, ManyPointsAtEveryLevelAndStride) {
  const Floats c = calibration(), rc = calibration(true);
  // Strides are in bytes and their two low bits are ignored. So 9/11 must behave as 8/8, and a
  // source stride of 3 acts as 0, which reads the first point again for each output.
  struct Stride {
    uint32_t src, dst;
  } strides[] = {{8, 8}, {12, 16}, {9, 11}, {0, 8}, {3, 8}, {8, 0}};
  for (bool undistort : {false, true}) {
    const auto slot = undistort ? hbx::slot::hbxGeomUndistortPoint2xNf32 : hbx::slot::hbxGeomDistortPoint2xNf32;
    const float* cal = undistort ? rc.data() : c.data();
    hbxtest::atEachLevel(slot, [&](int level) {
      // With the constraint checks on, level 2 hands fewer than 1000 points to the vector code, as
      // the rules test at the end shows. The counts 1000 and 1003 are therefore the ones that
      // exercise that level itself. Zero must write nothing and still return.
      for (uint32_t n : {0u, 1u, 7u, 16u, 17u, 33u, 1000u, 1003u}) {
        for (const auto& s : strides) {
          SCOPED_TRACE(testing::Message() << (undistort ? "undistort" : "distort") << " level " << level << " n " << n
                                          << " strides " << s.src << "/" << s.dst);
          // Undistortion takes pixels and distortion takes normalized coordinates, hence the two
          // value ranges.
          Points src(n, s.src, 2, undistort ? 0.0f : -0.7f, undistort ? 640.0f : 0.7f, n + 3);
          Points dst(n, s.dst, 2, -1.0f, -1.0f, 0);
          // The whole buffer gets the marker, gaps between points included, so that a write beyond
          // the two result floats shows up in the check of element 2 below.
          std::fill_n(dst.buf.data(), dst.buf.size(), -7.0f);
          if (undistort) hbxGeomUndistortPoint2xNf32(cal, src.data(), s.src, n, dst.data(), s.dst);
          else hbxGeomDistortPoint2xNf32(cal, src.data(), s.src, n, dst.data(), s.dst);
          // A destination stride that masks to 0 leaves a single output slot to check, and none
          // when n is 0. This also keeps n - 1 below from being evaluated for n = 0, where it
          // would wrap around.
          const uint32_t last = (s.dst & ~3u) ? n : std::min(n, 1u);
          for (uint32_t i = 0; i < last; ++i) {
            // With a zero destination stride the last point stays; with a zero source stride
            // every point is the first.
            const uint32_t from = (s.dst & ~3u) ? i : n - 1;
            const float* p = (s.src & ~3u) ? src.at(from) : src.at(0);
            float want[2];
            if (undistort) modelUndistort(cal, p[0], p[1], want);
            else modelDistort(cal, p[0], p[1], want);
            ASSERT_TRUE(geomtest::bitEqual(dst.at(i), want, 2)) << "point " << i;
            // Element 2 is padding only when points are more than 8 bytes apart. At a stride of 8
            // it is the x of the next point, or lies past the last one.
            if ((s.dst & ~3u) > 8) {
              ASSERT_EQ(dst.at(i)[2], -7.0f);
            }
          }
        }
      }
    });
  }
}

// ---- Projection ------------------------------------------------------------------------------

void modelProject(const float* P, const float* c, const float* p, float* cam, float* img, int32_t* flag) {
  const float X = p[0], Y = p[1], Z = p[2];
  // P is a 3x4 matrix stored by rows, so the third row, entries 8 to 11, gives the depth. The
  // grouping is fixed for the bit comparison, as in modelTerms.
  const float z = ((X * P[8] + Y * P[9]) + Z * P[10]) + P[11];
  // A zero depth has no projection: the flag is cleared and cam and img keep what they held. A
  // negative depth is not caught here; it goes through the full calculation and only ends with
  // flag 0.
  if (z == 0.0f) {
    *flag = 0;
    return;
  }
  // One rounded reciprocal serves both coordinates. Dividing each by z instead would round once
  // rather than twice and could differ in the last bit.
  const float q = 1.0f / z;
  cam[0] = (((Y * P[1] + X * P[0]) + Z * P[2]) + P[3]) * q;
  cam[1] = (((Y * P[5] + X * P[4]) + Z * P[6]) + P[7]) * q;
  modelDistort(c, cam[0], cam[1], img);
  *flag = z > 0.0f;
}

TEST(Projection, MatchesModelAtEveryLevel) {
  geomtest::ProjectionScene scene;
  const Floats& P = scene.P;
  const Floats c = calibration();
  const uint32_t n = scene.n;
  Points& pts = scene.pts;

  hbxtest::atEachLevel(hbx::slot::hbxGeomProjectPoint3xNf32, [&](int level) {
    // atEachLevel is given only the N-point slot, so the one-point form has to be moved to the
    // same level by hand.
    hbxtest::setLevel(hbx::slot::hbxGeomProjectPoint3x1f32, level);
    SCOPED_TRACE(testing::Message() << "level " << level);
    // Strides of 16 bytes put point i at float 4 * i. The markers -9 and 7 are values the test can
    // tell apart from a written result.
    Floats cam(4 * n, -9.0f), img(4 * n, -9.0f);
    std::vector<int32_t> flags(n, 7);
    hbxGeomProjectPoint3xNf32(P.data(), c.data(), pts.data(), 16, n, cam.data(), img.data(), 16, flags.data());
    for (uint32_t i = 0; i < n; ++i) {
      // The expected values start from the same marker as the outputs. For a point with z = 0 the
      // model leaves them alone, so the bit comparison then proves that the library wrote nothing
      // either.
      float wc[2] = {-9.0f, -9.0f}, wi[2] = {-9.0f, -9.0f};
      int32_t wf;
      modelProject(P.data(), c.data(), pts.at(i), wc, wi, &wf);
      ASSERT_EQ(flags[i], wf) << i;
      ASSERT_TRUE(geomtest::bitEqual(&cam[4 * i], wc, 2)) << i;
      ASSERT_TRUE(geomtest::bitEqual(&img[4 * i], wi, 2)) << i;
      Floats one(2, -9.0f), oneImg(2, -9.0f);
      // The one-point form has no flag argument; it returns the flag.
      EXPECT_EQ(hbxGeomProjectPoint3x1f32(P.data(), c.data(), pts.at(i), one.data(), oneImg.data()), wf);
      ASSERT_TRUE(geomtest::bitEqual(one.data(), wc, 2));
      ASSERT_TRUE(geomtest::bitEqual(oneImg.data(), wi, 2));
    }
    // Points 3 and 4 of the scene are the special ones, at floats 12 and 16. Both get flag 0, so
    // only the outputs tell a point behind the camera from one with no depth.
    EXPECT_EQ(flags[3], 0);
    EXPECT_NE(img[12], -9.0f);  // behind the camera: written all the same
    EXPECT_EQ(img[16], -9.0f);  // z = 0: untouched
    EXPECT_EQ(cam[16], -9.0f);
  });
}

// The reference projection distorts through the distortion entry point, once per point.
TEST(Projection, DistortsThroughTheDistortionEntryPoint) {
  hbxtest::buildAllLevels();
  const Floats P = geomtest::fromVec(geomtest::makePose(geomtest::kProjectionRvec, geomtest::kProjectionTvec));
  const Floats c = calibration();
  Points pts(5, 12, 3, -0.5f, 0.5f, 9);
  Floats cam(10), img(10);
  int32_t flags[5];
  // The distortion slot gets a level different from the projection's, so its log lines carry the
  // letter Q and can be counted by exact text.
  hbxtest::setLevel(hbx::slot::hbxGeomDistortPoint2x1f32, HBX_LEVEL_DSP);
  // At level 0: the vector projection distorts whole vectors of points itself, and only its
  // tail (all five points where vectors are 16 lanes, one where they are 4) goes through the
  // entry point.
  hbxtest::setLevel(hbx::slot::hbxGeomProjectPoint3xNf32, 0);
  hbxtest::LogCapture log;
  // Level logging is switched on just around the call, after the capture exists, and off again so
  // that it does not leak into other tests.
  libLogPrint = 1;
  hbxGeomProjectPoint3xNf32(P.data(), c.data(), pts.data(), 12, 5, cam.data(), img.data(), 8, flags);
  libLogPrint = 0;
  size_t distortLines = 0;
  // Each comparison adds 0 or 1, so the sum is the number of matching lines.
  for (const auto& l : log.lines) distortLines += l.text == "hbxGeomDistortPoint2x1f32: level Q";
  EXPECT_EQ(distortLines, 5u);
}

// ---- Affine fit and evaluation ---------------------------------------------------------------

using geomtest::affinePairs;
using geomtest::PairSet;

TEST(AffineFit, RecoversExactMapsAndAgreesAcrossLevels) {
  const float* A = geomtest::kAffine;
  for (uint32_t count : {3u, 4u, 50u, 1000u}) {
    const PairSet s = geomtest::distinctAffinePairs(count);
    const hbxCorrespondenceSet set = s.set();
    Floats ref(9);
    hbxtest::atEachLevel(hbx::slot::hbxGeomAffineFitf32, [&](int level) {
      // The output starts at 5 so that the fixed bottom row 0, 0, 1 must really be written by the
      // fit.
      Floats out(9, 5.0f);
      hbxGeomAffineFitf32(&set, out.data());
      // Entries 2 and 5 are the translation and get a wider tolerance than the four linear
      // entries.
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], A[j], (j % 3 == 2 ? 2e-2 : 1e-4)) << count << " " << j;
      EXPECT_EQ(out[6], 0.0f);
      EXPECT_EQ(out[7], 0.0f);
      EXPECT_EQ(out[8], 1.0f);
      // Level 0 supplies the reference for the others, so it has to be visited first; otherwise
      // they would be compared with an unfilled ref.
      if (level == 0) ref = out;
      else EXPECT_TRUE(geomtest::bitEqual(out.data(), ref.data(), 9)) << count << " level " << level;
    });
  }
}

TEST(AffineFit, TooFewAndDegeneratePairs) {
  hbxtest::buildAllLevels();
  const float A[6] = {1, 0, 3, 0, 1, 4};
  PairSet two = affinePairs(A, 2, 2, 3);
  hbxCorrespondenceSet set = two.set();
  Floats out(9, 5.0f);
  hbxGeomAffineFitf32(&set, out.data());
  // With fewer than three pairs all nine entries become 0, the last one too. The singular case
  // below differs: it keeps 1 in entry 8, which lets a caller tell the two failures apart.
  for (int j = 0; j < 9; ++j) EXPECT_EQ(out[j], 0.0f);

  // Source points on one line: the normal matrix is singular.
  PairSet line = affinePairs(A, 10, 10, 4);
  // Setting y = 2x + 1 makes the y column a combination of the x column and the constant one.
  // Source points take three floats each, so y is at 3 * i + 1.
  for (uint32_t i = 0; i < 10; ++i) line.from[3 * i + 1] = 2.0f * line.from[3 * i] + 1.0f;
  set = line.set();
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxGeomAffineFitf32, level);
    hbxGeomAffineFitf32(&set, out.data());
    for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], 0.0f) << j;
    EXPECT_EQ(out[8], 1.0f);
  }
  hbxtest::LogCapture log;
  // Each null argument is reported by one logged error, unlike in hbxGeomAffineEvaluatef32, which
  // stays silent.
  hbxGeomAffineFitf32(nullptr, out.data());
  hbxGeomAffineFitf32(&set, nullptr);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
}

TEST(AffineEvaluate, InliersInPairOrderAtEveryLevel) {
  const float A[9] = {1.1f, 0.2f, -3.0f, -0.1f, 0.95f, 2.0f, 0, 0, 1};
  PairSet s = affinePairs(A, 60, 77, 8, 2.0f);
  // One pair exactly on the threshold and one NaN target.
  const float e = 1.5f;
  // A NaN error compares false with any threshold, so this pair is an outlier even at 1e9. It is
  // what keeps the outlier assertion below true for all three thresholds.
  s.to[2 * s.idx[5]] = std::nanf("");
  {
    const uint16_t i = s.idx[9];
    const float X = s.from[3 * i], Y = s.from[3 * i + 1];
    // The target is the mapped x minus 1, computed with the same grouping as the evaluation, so
    // that subtracting it again leaves exactly 1.
    s.to[2 * i] = (A[2] + (A[0] * X + A[1] * Y)) - 1.0f;  // ex = 1 ...
    s.to[2 * i + 1] = A[5] + (A[3] * X + A[4] * Y);       // ey = 0 ...
  }
  const hbxCorrespondenceSet set = s.set();
  const float e9 = 1.0f;  // ... so the squared error of pair 9 is exactly e9
  // Pair 9 has squared error 1: it is an inlier at 1.5 and an outlier at 1.0, because the
  // comparison is strict.
  for (float thr : {e, e9, 1e9f}) {
    std::vector<uint16_t> want;
    bool outlier = false;
    for (uint32_t k = 0; k < s.idx.size(); ++k) {
      const uint16_t i = s.idx[k];
      const float X = s.from[3 * i], Y = s.from[3 * i + 1];
      const float ex = (A[2] + (A[0] * X + A[1] * Y)) - s.to[2 * i];
      const float ey = (A[5] + (A[3] * X + A[4] * Y)) - s.to[2 * i + 1];
      // The list holds point indices, not positions in the pair list, in the order the pairs are
      // visited. The library must keep that order at each level.
      if (ex * ex + ey * ey < thr) want.push_back(i);
      else outlier = true;
    }
    ASSERT_TRUE(outlier);
    hbxtest::atEachLevel(hbx::slot::hbxGeomAffineEvaluatef32, [&](int level) {
      std::vector<uint16_t> got(s.idx.size(), 0xffff);
      int32_t count = -3;
      // The return value is -1 as soon as one pair is an outlier and 0 when there is none. Entries
      // of got beyond count are not checked.
      EXPECT_EQ(hbxGeomAffineEvaluatef32(&set, A, thr, got.data(), &count), -1);
      ASSERT_EQ(count, int32_t(want.size())) << "level " << level << " threshold " << thr;
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
      if (thr == e9) {
        EXPECT_EQ(std::count(got.begin(), got.begin() + count, s.idx[9]), 0) << "equal is an outlier";
      }
    });
  }
  // All inliers, no pairs, and rejections.
  PairSet clean = affinePairs(A, 20, 20, 9);
  hbxCorrespondenceSet cs = clean.set();
  std::vector<uint16_t> got(20);
  int32_t count = -3;
  EXPECT_EQ(hbxGeomAffineEvaluatef32(&cs, A, 1e-3f, got.data(), &count), 0);
  EXPECT_EQ(count, 20);
  // With no pairs there is no outlier, so the result is 0 with an empty list.
  cs.numPairIndices = 0;
  EXPECT_EQ(hbxGeomAffineEvaluatef32(&cs, A, 1e-3f, got.data(), &count), 0);
  EXPECT_EQ(count, 0);
  hbxtest::LogCapture log;
  // A null argument also gives -1, the same value as for outliers, and logs nothing, so the caller
  // cannot tell the two apart from the return value.
  EXPECT_EQ(hbxGeomAffineEvaluatef32(nullptr, A, 1.0f, got.data(), &count), -1);
  EXPECT_EQ(hbxGeomAffineEvaluatef32(&cs, A, 1.0f, got.data(), nullptr), -1);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
}

// ---- Affine inversion --------------------------------------------------------------------------

TEST(InvertAffine, FormulaAndSingular) {
  hbxtest::buildAllLevels();
  const auto r = geomtest::randomVector(6 * 50, 12, -3.0f, 3.0f);
  for (int t = 0; t < 50; ++t) {
    const float* M = &r[6 * t];
    Floats out(9, 4.0f);
    ASSERT_EQ(hbxInvertAffineTransformf32(M, out.data()), HBX_OK);
    const float det = M[0] * M[4] - M[1] * M[3];
    const float inv = 1.0f / det;
    // The translation is minus the inverse linear part times the original translation. For M = {2,
    // 0, 4, 0, 1, 3} det is 2 and inv 0.5, giving rows 0.5, 0, -2 and 0, 1, -3: the point (1, 0)
    // maps to (6, 3) and back. The sign is applied after the product, which matters for the sign
    // of a zero.
    const float want[9] = {inv * M[4], -(inv * M[1]), M[5] * (inv * M[1]) - (inv * M[4]) * M[2],
                           -(inv * M[3]), inv * M[0], (inv * M[3]) * M[2] - (inv * M[0]) * M[5], 0, 0, 1};
    ASSERT_TRUE(geomtest::bitEqual(out.data(), want, 9)) << t;
  }
  // The determinant is 1 * 4 - 2 * 2 = 0. The call still returns HBX_OK and writes zeros with a
  // final 1, so success does not mean that an inverse exists.
  const float singular[6] = {1, 2, 5, 2, 4, 7};
  Floats out(9, 4.0f);
  EXPECT_EQ(hbxInvertAffineTransformf32(singular, out.data()), HBX_OK);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(std::fabs(out[j]), 0.0f) << j;
  EXPECT_EQ(out[8], 1.0f);
  EXPECT_EQ(hbxInvertAffineTransformf32(nullptr, out.data()), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxInvertAffineTransformf32(singular, nullptr), HBX_BAD_ARGUMENT);
}

// ---- Level rules and rejections ----------------------------------------------------------------

TEST(PointGeometryRules, FallBackAndRejection) {
  hbxtest::buildAllLevels();
  Floats c = calibration(), buf(4 * 2000 + 8), cam(4 * 200 + 8), img(4 * 200 + 8), P(12, 0.5f);
  std::vector<int32_t> flags(200);
  // One float past the start of the buffer, used where a case needs a misaligned point or image.
  float* odd = buf.data() + 1;  // 4-byte aligned only
  // Each case asks for a level and names the letter of the level that must really run: Q for 2, G
  // for 3, V for the vector fallback. Turning checks off lifts the count and stride limits at
  // level 2, yet a misaligned undistortion point at level 3 falls back even then. The calls may
  // work in place on buf, as only the level is looked at.
  struct Case {
    const char* what;
    int level, checks;
    std::function<void()> call;
    const char* op;
    char want;
  } cases[] = {
      {"N < 1000 on the DSP", 2, 1, [&] { hbxGeomDistortPoint2xNf32(c.data(), buf.data(), 8, 999, buf.data(), 8); },
       "hbxGeomDistortPoint2xNf32", 'V'},
      {"N = 1000 stays", 2, 1, [&] { hbxGeomDistortPoint2xNf32(c.data(), buf.data(), 8, 1000, buf.data(), 8); },
       "hbxGeomDistortPoint2xNf32", 'Q'},
      {"checks off", 2, 0, [&] { hbxGeomUndistortPoint2xNf32(c.data(), buf.data(), 12, 5, buf.data(), 8); },
       "hbxGeomUndistortPoint2xNf32", 'Q'},
      {"stride 12 on the DSP", 2, 1, [&] { hbxGeomUndistortPoint2xNf32(c.data(), buf.data(), 12, 1000, buf.data(), 8); },
       "hbxGeomUndistortPoint2xNf32", 'V'},
      {"stride 12 on the GPU", 3, 1, [&] { hbxGeomDistortPoint2xNf32(c.data(), buf.data(), 12, 5, buf.data(), 8); },
       "hbxGeomDistortPoint2xNf32", 'V'},
      {"aligned on the GPU", 3, 0, [&] { hbxGeomDistortPoint2xNf32(c.data(), buf.data(), 16, 5, buf.data(), 8); },
       "hbxGeomDistortPoint2xNf32", 'G'},
      {"misaligned point on the GPU", 3, 0, [&] { hbxGeomUndistortPoint2x1f32(c.data(), odd, buf.data()); },
       "hbxGeomUndistortPoint2x1f32", 'V'},
      {"misaligned point on the DSP", 2, 1, [&] { hbxGeomUndistortPoint2x1f32(c.data(), odd, buf.data()); },
       "hbxGeomUndistortPoint2x1f32", 'Q'},
      {"misaligned point, distortion", 3, 0, [&] { hbxGeomDistortPoint2x1f32(c.data(), odd, buf.data()); },
       "hbxGeomDistortPoint2x1f32", 'G'},
      {"projection N < 100", 2, 1,
       [&] { hbxGeomProjectPoint3xNf32(P.data(), c.data(), buf.data(), 12, 99, cam.data(), img.data(), 8, flags.data()); },
       "hbxGeomProjectPoint3xNf32", 'V'},
      {"projection points misaligned on the DSP", 2, 1,
       [&] { hbxGeomProjectPoint3xNf32(P.data(), c.data(), odd, 12, 100, cam.data(), img.data(), 8, flags.data()); },
       "hbxGeomProjectPoint3xNf32", 'Q'},
      {"projection points misaligned on the GPU", 3, 1,
       [&] { hbxGeomProjectPoint3xNf32(P.data(), c.data(), odd, 12, 100, cam.data(), img.data(), 8, flags.data()); },
       "hbxGeomProjectPoint3xNf32", 'V'},
      {"one-point projection, image misaligned", 3, 1,
       [&] { hbxGeomProjectPoint3x1f32(P.data(), c.data(), buf.data(), cam.data(), odd); },
       "hbxGeomProjectPoint3x1f32", 'V'},
  };
  for (const auto& k : cases) {
    // All six slots are set for each case, so none keeps the level of the case before.
    for (auto s : {hbx::slot::hbxGeomDistortPoint2xNf32, hbx::slot::hbxGeomUndistortPoint2xNf32,
                   hbx::slot::hbxGeomUndistortPoint2x1f32, hbx::slot::hbxGeomDistortPoint2x1f32,
                   hbx::slot::hbxGeomProjectPoint3xNf32, hbx::slot::hbxGeomProjectPoint3x1f32})
      hbxtest::setLevel(s, k.level);
    HW_constraint_checks_enable = k.checks;
    EXPECT_EQ(geomtest::levelRun(k.op, k.call), k.want) << k.what;
  }
  // The switch is global, and the table may leave it at another value, so it is put back to 1 for
  // whatever runs next.
  HW_constraint_checks_enable = 1;

  hbxtest::buildAllLevels();
  hbxtest::LogCapture log;
  hbxGeomDistortPoint2x1f32(nullptr, buf.data(), buf.data());
  hbxGeomUndistortPoint2x1f32(c.data(), nullptr, buf.data());
  hbxGeomDistortPoint2xNf32(c.data(), buf.data(), 8, 4, nullptr, 8);
  hbxGeomUndistortPoint2xNf32(nullptr, buf.data(), 8, 4, buf.data(), 8);
  hbxGeomProjectPoint3xNf32(P.data(), c.data(), buf.data(), 12, 4, cam.data(), img.data(), 8, nullptr);
  // One error for each of the five calls above, covering a null calibration, source, destination
  // and flag array.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 5u);
  log.clear();
  // The one-point projection answers a null output with 0 and no log line. That is also the flag
  // of a point not in front of the camera.
  EXPECT_EQ(hbxGeomProjectPoint3x1f32(P.data(), c.data(), buf.data(), nullptr, img.data()), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
}

}  // namespace
