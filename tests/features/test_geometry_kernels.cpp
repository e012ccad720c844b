// The kernel pointers of the geometry reference code: the point normalisation of the homography
// fits (normalise2dpts_) and the Jacobi sweeps of the SVD (hbxSVDf32_v2_). Each kernel against
// its definition, the vector normalisation against the reference on every target, the readers
// seen through spies written into the pointers, and the fit at every level with either kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <random>
#include <vector>

#include "runtime/kernels.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

// Points (stride floats apart) and pair indices into them.
struct PointSet {
  std::vector<float> from, to;
  std::vector<uint16_t> idx;
  uint32_t stride = 2;
  // The result points into the vectors, so the PointSet must outlive it and idx must not grow
  // while it is in use.
  hbxCorrespondenceSet set() const {
    return {from.data(), to.data(), stride, stride, 0, idx.data(), static_cast<uint32_t>(idx.size())};
  }
};

// n pairs of points related by a fixed homography; indices shuffled and some repeated.
PointSet pairsUnderHomography(uint32_t n, uint32_t stride, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-200.0f, 600.0f);
  PointSet p;
  p.stride = stride;
  p.from.assign(size_t{n} * stride, 0.0f);
  p.to.assign(size_t{n} * stride, 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng);
    // For x and y in -200 to 600 this stays between 0.8 and 1.28, so the divisions below are never
    // near zero.
    const double w = 0.0004 * x - 0.0002 * y + 1.0;
    p.from[i * stride] = static_cast<float>(x), p.from[i * stride + 1] = static_cast<float>(y);
    p.to[i * stride] = static_cast<float>((1.1 * x + 0.2 * y + 30.0) / w);
    p.to[i * stride + 1] = static_cast<float>((-0.1 * x + 0.9 * y - 12.0) / w);
  }
  // For n = 8 the order is 0, 7, 6, 5, 4, 3, 2, 1, and the next loop adds 0 once more. Below n = 5
  // nothing is repeated.
  for (uint32_t i = 0; i < n; ++i) p.idx.push_back(static_cast<uint16_t>((i * 7) % n));
  for (uint32_t i = 0; i < n / 5; ++i) p.idx.push_back(static_cast<uint16_t>(i));
  return p;
}

// The normalisation by its definition, in long double.
bool normalisationModel(const hbxCorrespondenceSet& c, const float* weights, bool target, long double t[3]) {
  // The result is t = {scale, centre x, centre y}. The scale brings the mean distance from the
  // centre to sqrt(2): two points 2 apart are each 1 from it, so d = 2, n = 2 and t[0] = sqrt(2).
  long double sx = 0, sy = 0, d = 0;
  uint32_t n = 0;
  auto point = [&](uint32_t k) {
    return target ? c.toPts + size_t{c.pairIndices[k]} * c.toPtStride : c.fromPts + size_t{c.pairIndices[k]} * c.fromPtStride;
  };
  // Weights only select. A pair with a positive weight counts once whatever its size, and zero or
  // negative drops it. A repeated index counts each time it occurs.
  for (uint32_t k = 0; k < c.numPairIndices; ++k)
    if (!weights || weights[k] > 0) sx += point(k)[0], sy += point(k)[1], ++n;
  if (n == 0) return false;
  t[1] = sx / n, t[2] = sy / n;
  for (uint32_t k = 0; k < c.numPairIndices; ++k)
    if (!weights || weights[k] > 0) d += std::hypot(point(k)[0] - t[1], point(k)[1] - t[2]);
  // Coincident points have no scale. By then t[1] and t[2] are already written, so callers must go
  // by the return value. Written this way round, the test also refuses a NaN.
  if (!(d > 0)) return false;
  t[0] = std::sqrt(2.0L) * n / d;
  return true;
}

TEST(Normalise2dPts, BothKernelsFollowTheDefinitionOnEveryTarget) {
  for (uint32_t n : {1u, 2u, 3u, 5u, 8u, 17u, 64u, 301u}) {
    for (uint32_t stride : {2u, 3u}) {
      const PointSet p = pairsUnderHomography(n, stride, n * 3 + stride);
      const hbxCorrespondenceSet c = p.set();
      std::vector<float> weights(c.numPairIndices);
      // Mixes kept, zero and negative weights: the first five are 0.5, 0, -1, 3.5, 0. For n = 2
      // and 3 only one pair is left, so the weighted runs also cover the refusal.
      for (size_t k = 0; k < weights.size(); ++k) weights[k] = k % 3 == 1 ? 0.0f : (k % 5 == 2 ? -1.0f : 0.5f + k);
      for (const float* w : {static_cast<const float*>(nullptr), static_cast<const float*>(weights.data())}) {
        for (int target = 0; target < 2; ++target) {
          long double want[3];
          const bool fits = normalisationModel(c, w, target, want);
          hbxtest::atEachVectorTarget([&](const char* name) {
            for (int kernel = 0; kernel < 2; ++kernel) {
              // The kernel is chosen inside the callback, so the pointer is set afresh for each
              // target.
              kernel == 0 ? uCHelper() : uVHelper();
              SCOPED_TRACE(testing::Message() << name << (kernel ? " vector" : " reference") << " n " << n << " stride "
                                              << stride << (w ? " weighted" : "") << " target " << target);
              double t[3] = {-1, -1, -1};
              ASSERT_EQ(normalise2dpts_(&c, w, target, t), fits ? 1 : 0);
              // Without a fit only the return value is compared.
              if (!fits) continue;
              for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(t[i], static_cast<double>(want[i]), 1e-12 * (std::fabs(static_cast<double>(want[i])) + 1)) << i;
            }
          });
        }
      }
    }
  }
  // The pointers are global to the program, so the reference kernels are put back for the tests
  // that follow.
  uCHelper();
}

TEST(Normalise2dPts, NothingToNormaliseGivesZero) {
  PointSet p = pairsUnderHomography(6, 2, 1);
  // Only the source side collapses. The targets stay spread, so the last check below can expect 1
  // from the same set and show that the sides are judged apart.
  for (size_t i = 0; i < p.from.size(); i += 2) p.from[i] = 3.0f, p.from[i + 1] = -4.0f;  // all coincide
  const hbxCorrespondenceSet c = p.set();
  const std::vector<float> none(c.numPairIndices, 0.0f);
  hbxCorrespondenceSet empty = c;
  empty.numPairIndices = 0;
  hbxtest::withEachKernelSet([&](bool vector) {
    double t[3];
    EXPECT_EQ(normalise2dpts_(&c, nullptr, 0, t), 0) << "coincident points, vector " << vector;
    EXPECT_EQ(normalise2dpts_(&c, none.data(), 1, t), 0) << "no pair in use, vector " << vector;
    EXPECT_EQ(normalise2dpts_(&empty, nullptr, 1, t), 0) << "no pairs, vector " << vector;
    EXPECT_EQ(normalise2dpts_(&c, nullptr, 1, t), 1) << "the targets are spread, vector " << vector;
  });
  uCHelper();
}

TEST(Normalise2dPts, FitAtEachLevelWithEitherKernelMatchesTheReference) {
  const PointSet p = pairsUnderHomography(40, 2, 9);
  const hbxCorrespondenceSet c = p.set();
  float want[9];
  // The reference kernel has to be in place before want is computed, or the comparison would have
  // no fixed base.
  uCHelper();
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxGeomHomographyFitf32, HBX_LEVEL_REFERENCE);
  hbxGeomHomographyFitf32(&c, want);
  // A homography is only defined up to scale, so the known 1.1 appears after dividing by the last
  // element. This ties want to the true mapping before the levels are compared with it.
  ASSERT_NEAR(want[0] / want[8], 1.1f, 1e-3f);
  hbxtest::atEachLevel(hbx::slot::hbxGeomHomographyFitf32, [&](int level) {
    hbxtest::withEachKernelSet([&](bool vector) {
      float H[9];
      hbxGeomHomographyFitf32(&c, H);
      // H is compared without dividing by H[8], so every level must also agree on scale and sign.
      for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(H[i], want[i], 1e-5f * (std::fabs(want[i]) + 1)) << "level " << level << " vector " << vector << " H" << i;
    });
  });
  uCHelper();
}

std::vector<int32_t> spyTargets;
// Returns 0, the answer for nothing to normalise, and leaves t unwritten. A fit that ignored the
// return value would go on with unset numbers.
int32_t refusingSpy(const hbxCorrespondenceSet*, const float*, int32_t target, double*) {
  spyTargets.push_back(target);
  return 0;
}

TEST(Normalise2dPts, TheReferenceFitsReadThePointer) {
  const PointSet p = pairsUnderHomography(12, 2, 4);
  const hbxCorrespondenceSet c = p.set();
  const std::vector<float> weights(c.numPairIndices, 1.0f);
  hbxtest::buildAllLevels();
  for (auto slot : {hbx::slot::hbxGeomHomographyFitf32, hbx::slot::hbxGeomHomographyFitf32_v2,
                    hbx::slot::hbxGeomHomographyRobustFitf32})
    hbxtest::setLevel(slot, HBX_LEVEL_REFERENCE);
  normalise2dpts_ = refusingSpy;
  float H[9];
  spyTargets.clear();
  // This form is checked by its output, nine zeros, while the two below report HBX_NO_SOLUTION.
  // Only target 0 is recorded, so the fit stopped before asking for the other side.
  hbxGeomHomographyFitf32(&c, H);
  EXPECT_EQ(spyTargets, (std::vector<int32_t>{0})) << "a refused source side ends the fit";
  for (float h : H) EXPECT_EQ(h, 0.0f);
  spyTargets.clear();
  EXPECT_EQ(hbxGeomHomographyFitf32_v2(&c, H, weights.data()), HBX_NO_SOLUTION);
  EXPECT_EQ(spyTargets.size(), 1u);
  spyTargets.clear();
  EXPECT_EQ(hbxGeomHomographyRobustFitf32(&c, H, 1.0f), HBX_NO_SOLUTION);
  EXPECT_FALSE(spyTargets.empty()) << "every RANSAC sample is normalised through the pointer";
  uCHelper();
  // The same input fits once the reference kernel is back, so the failures above came from the spy
  // alone.
  EXPECT_EQ(hbxGeomHomographyFitf32_v2(&c, H, weights.data()), HBX_OK);
}

// ---- SVD sweeps -------------------------------------------------------------------------

TEST(SvdSweeps, OrthogonaliseTheRowsAndRotateVtAlike) {
  // at holds n rows of m floats, one row per column of the matrix being decomposed, so the sweeps
  // work on rows 7 long.
  const uint32_t m = 7, n = 5;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> at0(m * n), vt(n * n, 0.0f);
  for (float& v : at0) v = u(rng);
  // Starting from the identity makes vt the product of the rotations, which the last check relies
  // on.
  for (uint32_t j = 0; j < n; ++j) vt[j * n + j] = 1.0f;
  // The sweeps overwrite at, so at0 is kept for that check.
  std::vector<float> at = at0;
  hbxSVDf32_v2_(at.data(), m, n, vt.data());
  auto dot = [](const float* a, const float* b, uint32_t len) {
    double s = 0;
    for (uint32_t k = 0; k < len; ++k) s += double(a[k]) * b[k];
    return s;
  };
  for (uint32_t p = 0; p < n; ++p)
    for (uint32_t q = 0; q < n; ++q) {
      if (p != q) {
        const double g = dot(&at[p * m], &at[q * m], m);
        // The bound is relative to the lengths of both rows, so it limits the cosine of their
        // angle and not the raw dot product.
        EXPECT_LE(std::fabs(g), 1e-5 * std::sqrt(dot(&at[p * m], &at[p * m], m) * dot(&at[q * m], &at[q * m], m)))
            << p << "," << q;
      }
      EXPECT_NEAR(dot(&vt[p * n], &vt[q * n], n), p == q ? 1.0 : 0.0, 1e-5) << "vt " << p << "," << q;
    }
  // Every rotation went to vt as well: at = vt at0.
  for (uint32_t p = 0; p < n; ++p)
    for (uint32_t i = 0; i < m; ++i) {
      double s = 0;
      for (uint32_t q = 0; q < n; ++q) s += double(vt[p * n + q]) * at0[q * m + i];
      EXPECT_NEAR(at[p * m + i], s, 1e-5) << p << "," << i;
    }
}

TEST(SvdSweeps, TheReferenceKeepsItsKernelInEveryMode) {
  uCHelper();
  // Taken after uCHelper, so this is the reference kernel whatever an earlier test left behind.
  // Neither uVHelper nor any listed mode may replace it.
  const hbxSVDf32_v2_fn reference = hbxSVDf32_v2_;
  uVHelper();
  EXPECT_EQ(hbxSVDf32_v2_, reference);
  for (hbxOperationMode mode : {HBX_OP_LOW_POWER, HBX_OP_PERFORMANCE, HBX_OP_CPU_OFFLOAD, HBX_OP_CPU_ONLY,
                                HBX_OP_EXT_REFERENCE, HBX_OP_EXT_VECTOR}) {
    hbxSetOperationMode(mode);
    EXPECT_EQ(hbxSVDf32_v2_, reference) << "mode " << mode;
  }
}

struct SweepCall {
  float* at;
  uint32_t m, n;
  float* vt;
};
std::vector<SweepCall> sweepCalls;
// Zeroing at makes the effect visible from outside: the singular values derived from it become 0
// and so does the rank.
void zeroingSpy(float* at, uint32_t m, uint32_t n, float* vt) {
  sweepCalls.push_back({at, m, n, vt});
  for (uint32_t i = 0; i < m * n; ++i) at[i] = 0.0f;
}

TEST(SvdSweeps, TheReferenceSvdReadsThePointerAtEachCall) {
  const uint32_t m = 4, n = 3;
  std::vector<float> A = {2, 0, 1, 0, 3, 0, 1, 0, 2, 1, 1, 1}, w(n), u(m * n), vt(n * n), work(m * n);
  // Starts at a value that no rank can have, so the check for 3 proves that it was written.
  int32_t rank = -2;
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxSVDf32, HBX_LEVEL_REFERENCE);
  const hbxSVDf32_v2_fn reference = hbxSVDf32_v2_;
  hbxSVDf32(A.data(), m, n, w.data(), u.data(), vt.data(), work.data(), &rank);
  EXPECT_EQ(rank, 3);
  // Two rounds of spy and reference catch a pointer that is read once and kept: the rank must go
  // 0, 3, 0, 3.
  for (int call = 0; call < 2; ++call) {
    hbxSVDf32_v2_ = zeroingSpy;
    sweepCalls.clear();
    hbxSVDf32(A.data(), m, n, w.data(), u.data(), vt.data(), work.data(), &rank);
    ASSERT_EQ(sweepCalls.size(), 1u);
    // The sweeps must run in the caller's own work and vt buffers, so addresses are compared and
    // not contents.
    EXPECT_EQ(sweepCalls[0].at, work.data());
    EXPECT_EQ(sweepCalls[0].vt, vt.data());
    EXPECT_EQ(sweepCalls[0].m, m);
    EXPECT_EQ(sweepCalls[0].n, n);
    EXPECT_EQ(rank, 0) << "the spy's zeroed columns";
    for (float v : w) EXPECT_EQ(v, 0.0f);
    hbxSVDf32_v2_ = reference;
    hbxSVDf32(A.data(), m, n, w.data(), u.data(), vt.data(), work.data(), &rank);
    EXPECT_EQ(rank, 3) << "the reference kernel again";
  }
}

// The SVD at every level against the reference (which sweeps through the pointer): singular
// values within the header's 1e-5 x w[0], and U diag(w) Vt rebuilding A.
TEST(SvdSweeps, SvdAtEveryLevelMatchesTheReference) {
  // A square, a tall and a wide matrix. For 4 x 7, k is 4 while w still has 7 entries, and the
  // last three must match the reference too.
  for (auto [m, n] : {std::pair<uint32_t, uint32_t>{9, 9}, {12, 5}, {4, 7}}) {
    std::mt19937 rng(m * 31 + n);
    std::uniform_real_distribution<float> u01(-1.0f, 1.0f);
    std::vector<float> A(m * n);
    for (float& v : A) v = u01(rng);
    const uint32_t k = std::min(m, n);
    std::vector<float> w0(n), u(m * k), vt(n * n), work(m * n), w(n);
    int32_t rank = 0;
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxSVDf32, HBX_LEVEL_REFERENCE);
    hbxSVDf32(A.data(), m, n, w0.data(), u.data(), vt.data(), work.data(), &rank);
    ASSERT_EQ(rank, static_cast<int32_t>(k));
    hbxtest::atEachLevel(hbx::slot::hbxSVDf32, [&](int level) {
      hbxSVDf32(A.data(), m, n, w.data(), u.data(), vt.data(), work.data(), &rank);
      EXPECT_EQ(rank, static_cast<int32_t>(k)) << "level " << level;
      // The tolerance scales with the largest singular value, so small ones are held to the same
      // absolute error as large ones.
      for (uint32_t j = 0; j < n; ++j) EXPECT_NEAR(w[j], w0[j], 1e-5f * w0[0]) << m << "x" << n << " level " << level;
      for (uint32_t i = 0; i < m; ++i)
        for (uint32_t c = 0; c < n; ++c) {
          // Levels may differ in the sign of a singular vector pair. u and vt are therefore not
          // compared directly; in this product a sign flipped in both cancels out.
          double s = 0;
          for (uint32_t j = 0; j < k; ++j) s += double(u[i * k + j]) * w[j] * vt[j * n + c];
          EXPECT_NEAR(s, A[i * n + c], 1e-5) << m << "x" << n << " level " << level << " (" << i << ", " << c << ")";
        }
    });
  }
}

}  // namespace
