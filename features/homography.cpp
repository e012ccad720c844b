// Homography fits (normalised DLT, weighted, and RANSAC), their inlier evaluation, and the
// perspective transform of four point pairs.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each extra target, so the code down to
// HWY_AFTER_NAMESPACE compiles several times, each time inside its own HWY_NAMESPACE. Anything
// that must be defined once belongs under HWY_ONCE.
#define HWY_TARGET_INCLUDE "features/homography.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/homography_core.h"
#include "features/vector_ops.h"
#include "runtime/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The points in use, gathered lane by lane (the pair indices scatter them), normalised with
// the coordinate sums, differences and square roots in double lanes.
int32_t Normalise2dPts(const hbxCorrespondenceSet* c, const float* weights, int32_t target, double* t) {
#if !HWY_HAVE_FLOAT64
  return normalise2dptsC(c, weights, target, t);  // no double lanes on this target
#else
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  // Sized for the widest vector a target can have, so N lanes fit. The alignment covers both
  // arrays because hn::Load needs it.
  HWY_ALIGN double xs[HWY_MAX_BYTES / sizeof(double)], ys[HWY_MAX_BYTES / sizeof(double)];
  // f(x, y) for each N points in use; lanes past the last point hold (padX, padY).
  auto forPoints = [&](double padX, double padY, const auto& f) HWY_ATTR {
    size_t fill = 0;
    for (uint32_t k = 0; k < c->numPairIndices; ++k) {
      if (!core::usable(weights, k)) continue;
      const float* p = core::pointOf(c, target != 0, k);
      xs[fill] = p[0], ys[fill] = p[1];
      if (++fill < N) continue;
      f(hn::Load(d, xs), hn::Load(d, ys));
      fill = 0;
    }
    // A point count that is a multiple of N leaves nothing over, so f doesn't see a batch made
    // only of padding.
    if (fill == 0) return;
    // With N = 4 and 6 points in use, the second batch holds points 5 and 6 in lanes 0 and 1, and
    // padding in lanes 2 and 3.
    for (size_t i = fill; i < N; ++i) xs[i] = padX, ys[i] = padY;
    f(hn::Load(d, xs), hn::Load(d, ys));
  };
  // Counted with the same test as forPoints applies, so n matches the number of points that enter
  // the sums.
  uint32_t n = 0;
  for (uint32_t k = 0; k < c->numPairIndices; ++k) n += core::usable(weights, k);
  auto sx = hn::Zero(d), sy = hn::Zero(d);
  forPoints(0.0, 0.0, [&](auto x, auto y) HWY_ATTR { sx = hn::Add(sx, x), sy = hn::Add(sy, y); });
  core::Similarity s;
  // A return of 0 here or after the distance pass leaves t unwritten.
  if (!core::similarityOf(n, hn::GetLane(hn::SumOfLanes(d, sx)), hn::GetLane(hn::SumOfLanes(d, sy)), s)) return 0;
  const auto cx = hn::Set(d, s.cx), cy = hn::Set(d, s.cy);
  auto dist = hn::Zero(d);
  // Padding with the centre gives the spare lanes dx = dy = 0, so they add no distance. Zeros, as
  // in the first pass, would add the length of the centre vector for each spare lane.
  forPoints(s.cx, s.cy, [&](auto x, auto y) HWY_ATTR {
    const auto dx = hn::Sub(x, cx), dy = hn::Sub(y, cy);
    dist = hn::Add(dist, hn::Sqrt(hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy))));
  });
  if (!core::scaleOf(n, hn::GetLane(hn::SumOfLanes(d, dist)), s)) return 0;
  t[0] = s.s, t[1] = s.cx, t[2] = s.cy;
  return 1;
#endif
}

int32_t FitHomography(const hbxCorrespondenceSet* c, float* H) {
  // Normalise2dPts is the version of the same target, so the fit and its normalisation share one
  // instruction set without another dispatch. The null weights select the unweighted fit.
  return core::fitHomography<VecOps>(c, nullptr, H, Normalise2dPts);
}

// Transfer errors of L pairs in lanes, then the inliers (and their error sum) in pair order.
int32_t EvaluateHomography(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers, int32_t* count,
                           float* sum) {
  *count = 0;
  float total = 0.0f;
  int32_t result = 0;
  PairErrors(
      c,
      [&](auto d, auto x, auto y, auto U, auto V) {
        const auto h = [&](int k) { return hn::Set(d, H[k]); };
        // The third row gives the divisor of both coordinates. With rows (2 0 1), (0 2 0), (0 0
        // 1), the point (3, 4) has w = 1 and maps to (7, 8); against a partner at (7, 10) the
        // error is 0 + 4 = 4. The value is a squared distance, so e must be squared too.
        const auto w = hn::Add(hn::Add(hn::Mul(h(6), x), hn::Mul(h(7), y)), h(8));
        const auto u = DivExact(hn::Add(hn::Add(hn::Mul(h(0), x), hn::Mul(h(1), y)), h(2)), w);
        const auto v = DivExact(hn::Add(hn::Add(hn::Mul(h(3), x), hn::Mul(h(4), y)), h(5)), w);
        const auto ex = hn::Sub(u, U), ey = hn::Sub(v, V);
        return hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey));
      },
      [&](uint32_t k) { return core::homographyError(c, H, k); },
      [&](float err, uint32_t k) {
        // The comparison is strict, so an error equal to e is no inlier, and neither is a NaN.
        const int32_t r = core::tallyInlier(err < e, c->pairIndices[k], inliers, count);
        if (r == 0) total += err;
        result |= r;
      });
  if (sum) *sum = total;
  return result;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cstdlib>

#include "runtime/entry.h"

namespace hbx {
// Each export builds the table of per-target functions that HWY_DYNAMIC_DISPATCH reads further
// down. It has to stand in the namespace that encloses HWY_NAMESPACE.
HWY_EXPORT(Normalise2dPts);
HWY_EXPORT(FitHomography);
HWY_EXPORT(EvaluateHomography);

namespace {

// Scalar counterpart of EvaluateHomography, with the same strict test, pair order and result.
// robustFit also uses it to list the inliers of its best model.
int32_t evaluateC(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers, int32_t* count,
                  float* sum) {
  *count = 0;
  float total = 0.0f;
  int32_t result = 0;
  for (uint32_t k = 0; k < c->numPairIndices; ++k) {
    const float err = core::homographyError(c, H, k);
    const int32_t r = core::tallyInlier(err < e, c->pairIndices[k], inliers, count);
    if (r == 0) total += err;
    result |= r;
  }
  if (sum) *sum = total;
  return result;
}

// Deterministic, so that every call and every level draws the same samples.
struct Lcg {
  uint32_t s;
  uint32_t next(uint32_t n) {
    // Wraps modulo 2^32 by unsigned arithmetic.
    s = s * 1664525u + 1013904223u;
    // Scales the upper 24 bits to 0..n-1 without a division: if s >> 8 is 8388608, half of 2^24,
    // and n is 10, the result is 5. The low bits of such a generator repeat quickly, so they are
    // dropped. The product needs 64 bits, since 24 bits times a 32-bit n can overflow 32.
    return static_cast<uint32_t>((uint64_t{s >> 8} * n) >> 24);
  }
};

// Fits random samples of four pairs, keeps the model with the most inliers, then refits on those
// inliers. H is cleared first and cleared again if no model is good enough, so a failing return
// from here leaves nine zeros.
int32_t robustFit(const hbxCorrespondenceSet* c, float* H, float maxSqError, uint32_t maxIterations) {
  std::memset(H, 0, 9 * sizeof(float));
  // Written as a negation so that NaN is refused along with zero and negative limits.
  if (!(maxSqError > 0.0f)) return HBX_BAD_ARGUMENT;
  if (!c->fromPts || !c->toPts || !c->pairIndices) return HBX_BAD_ARGUMENT;
  const uint32_t n = c->numPairIndices;
  if (maxIterations == 0) maxIterations = 2000;
  uint16_t* inliers = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * n));
  if (!inliers) {
    plainLine("homography robust fit: out of memory");
    return HBX_NO_SOLUTION;
  }
  // Sorting works on a copy because the caller's indices keep their order. Indices 5, 5, 7, 9 have
  // only three distinct values and stop here; the draw below would otherwise loop forever looking
  // for a fourth. The buffer later takes the inlier list.
  std::memcpy(inliers, c->pairIndices, sizeof(uint16_t) * n);  // samples need 4 distinct points
  std::sort(inliers, inliers + n);
  if (std::unique(inliers, inliers + n) - inliers < 4) {
    std::free(inliers);
    return HBX_NO_SOLUTION;
  }
  // Shares the point arrays and strides with c; only the index list and its length are replaced,
  // so c itself isn't changed.
  hbxCorrespondenceSet sample = *c;
  uint16_t pick[4];
  sample.pairIndices = pick;
  sample.numPairIndices = 4;
  Lcg rng{0x2545F491u ^ n};
  float candidate[9];
  int32_t best = 0;
  uint32_t needed = maxIterations;
  for (uint32_t it = 0; it < needed; ++it) {
    for (int j = 0; j < 4; ++j) {
      bool fresh;
      do {
        pick[j] = c->pairIndices[rng.next(n)];
        fresh = true;
        // Compares point indices, not positions in the list, because the list may name the same
        // pair twice.
        for (int i = 0; i < j; ++i) fresh &= pick[i] != pick[j];
      } while (!fresh);
    }
    // A sample that can't be fitted still uses up an iteration, which keeps the loop bounded.
    if (core::fitHomography<core::ScalarOps>(&sample, nullptr, candidate, normalise2dpts_) != HBX_OK) continue;
    int32_t count = 0;
    for (uint32_t k = 0; k < n; ++k) count += core::homographyError(c, candidate, k) < maxSqError;
    // On a tie the earlier model stays.
    if (count <= best) continue;
    best = count;
    std::memcpy(H, candidate, sizeof(candidate));
    // Estimates the chance that four random draws are all inliers.
    const double ratio = double(best) / n, p4 = ratio * ratio * ratio * ratio;
    // With every pair an inlier no better model can be found, and the logarithm below would be
    // taken of zero.
    if (p4 >= 1.0) break;
    // Number of samples that gives a 99.5 % chance of at least one free of outliers. For half the
    // pairs as inliers, p4 = 0.0625 and the quotient is about 82.1, so 83 samples.
    const double want = std::ceil(std::log(1.0 - 0.995) / std::log(1.0 - p4));
    // The limit only shrinks, so maxIterations stays the ceiling. If 83 is wanted but it is
    // already 100, needed becomes 101 and the loop ends after this pass.
    if (want < needed) needed = static_cast<uint32_t>(std::fmax(want, double(it + 1)));
  }
  int32_t status = HBX_NO_SOLUTION;
  if (best >= 4) {  // refit on the inliers of the best model
    int32_t count = 0;
    evaluateC(c, H, maxSqError, inliers, &count, nullptr);
    sample.pairIndices = inliers;
    sample.numPairIndices = static_cast<uint32_t>(count);
    // If the refit fails, H keeps the model of the best sample, and the status is still HBX_OK.
    if (core::fitHomography<core::ScalarOps>(&sample, nullptr, candidate, normalise2dpts_) == HBX_OK) std::memcpy(H, candidate, sizeof(candidate));
    status = HBX_OK;
  } else {
    // H may hold a model with fewer than four inliers at this point.
    std::memset(H, 0, 9 * sizeof(float));
  }
  std::free(inliers);
  return status;
}

}  // namespace
}  // namespace hbx

extern "C" {

// Scalar normalisation, also the fallback of Normalise2dPts on targets without double lanes.
// Writes scale, then centre x and y, and leaves t alone when it returns 0.
int32_t normalise2dptsC(const hbxCorrespondenceSet* c, const float* weights, int32_t target, double* t) {
  hbx::core::Similarity s;
  if (!hbx::core::normalisation(c, weights, target != 0, s)) return 0;
  t[0] = s.s, t[1] = s.cx, t[2] = s.cy;
  return 1;
}
int32_t normalise2dptsV(const hbxCorrespondenceSet* c, const float* weights, int32_t target, double* t) {
  return HWY_DYNAMIC_DISPATCH(hbx::Normalise2dPts)(c, weights, target, t);
}

// The reference fits normalise through the kernel pointer, read at each fit.
void hbxGeomHomographyFitf32C(const hbxCorrespondenceSet* c, float* H) {
  hbx::core::fitHomography<hbx::core::ScalarOps>(c, nullptr, H, normalise2dpts_);
}
void hbxGeomHomographyFitf32V(const hbxCorrespondenceSet* c, float* H) { HWY_DYNAMIC_DISPATCH(hbx::FitHomography)(c, H); }

hbxStatus hbxGeomHomographyFitf32_v2C(const hbxCorrespondenceSet* c, float* H, const float* weights) {
  return hbx::core::fitHomography<hbx::core::ScalarOps>(c, weights, H, normalise2dpts_);
}

int32_t hbxGeomHomographyEvaluatef32C(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers,
                                      int32_t* count) {
  return hbx::evaluateC(c, H, e, inliers, count, nullptr);
}
int32_t hbxGeomHomographyEvaluatef32V(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers,
                                      int32_t* count) {
  return HWY_DYNAMIC_DISPATCH(hbx::EvaluateHomography)(c, H, e, inliers, count, nullptr);
}
int32_t hbxGeomHomographyEvaluatef32_v2C(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers,
                                         int32_t* count, float* sum) {
  return hbx::evaluateC(c, H, e, inliers, count, sum);
}
int32_t hbxGeomHomographyEvaluatef32_v2V(const hbxCorrespondenceSet* c, const float* H, float e, uint16_t* inliers,
                                         int32_t* count, float* sum) {
  return HWY_DYNAMIC_DISPATCH(hbx::EvaluateHomography)(c, H, e, inliers, count, sum);
}

hbxStatus hbxGeomHomographyRobustFitf32C(const hbxCorrespondenceSet* c, float* H, float maxSqError) {
  return hbx::robustFit(c, H, maxSqError, 0);
}
hbxStatus hbxGeomHomographyRobustFitf32_v2C(const hbxCorrespondenceSet* c, float* H, float maxSqError,
                                            uint32_t maxIterations) {
  return hbx::robustFit(c, H, maxSqError, maxIterations);
}

// The 8 x 8 system of the four pairs, by Gaussian elimination with partial pivoting in double.
void hbxGetPerspectiveTransformf32C(const float* src, const float* dst, float* out) {
  double M[8][9];
  for (int i = 0; i < 4; ++i) {
    const double x = src[2 * i], y = src[2 * i + 1], u = dst[2 * i], v = dst[2 * i + 1];
    // Each pair gives two equations, from multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1)
    // by its divisor, and likewise for v. The pair (1, 2) to (3, 4) gives 1 2 1 0 0 0 -3 -6 | 3
    // and 0 0 0 1 2 1 -4 -8 | 4.
    const double r1[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u}, r2[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
    for (int j = 0; j < 9; ++j) M[2 * i][j] = r1[j], M[2 * i + 1][j] = r2[j];
  }
  // Cleared only after src and dst have been read into M, and before the first early return, so an
  // unsolvable system yields zeros.
  std::memset(out, 0, 9 * sizeof(float));
  for (int k = 0; k < 8; ++k) {
    int p = k;
    for (int i = k + 1; i < 8; ++i)
      if (std::fabs(M[i][k]) > std::fabs(M[p][k])) p = i;
    double scale = 0;
    for (int j = 0; j < 8; ++j) scale = std::fmax(scale, std::fabs(M[p][j]));
    // The pivot is judged against the largest coefficient of its row, so the test doesn't depend
    // on the size of the coordinates alone. A row of zeros or a NaN pivot also fails it.
    if (!(std::fabs(M[p][k]) > 1e-12 * scale)) return;  // three points on a line
    if (p != k)
      for (int j = 0; j < 9; ++j) std::swap(M[k][j], M[p][j]);
    for (int i = k + 1; i < 8; ++i) {
      const double f = M[i][k] / M[k][k];
      for (int j = k; j < 9; ++j) M[i][j] -= f * M[k][j];
    }
  }
  double h[8];
  // Back substitution from the last unknown upwards; the pivot test above has ruled out a zero
  // divisor.
  for (int i = 7; i >= 0; --i) {
    double s = M[i][8];
    for (int j = i + 1; j < 8; ++j) s -= M[i][j] * h[j];
    h[i] = s / M[i][i];
  }
  float H[9];
  for (int i = 0; i < 8; ++i) H[i] = static_cast<float>(h[i]);
  // Fixing the last element at 1 leaves eight unknowns for the eight equations.
  H[8] = 1.0f;
  // Checked after narrowing to float, since a finite double can still exceed the float range.
  if (hbx::core::allFinite(H, 9)) std::memcpy(out, H, sizeof(H));
}

HBX_API void hbxGeomHomographyFitf32(const hbxCorrespondenceSet* pairs, float* H) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyFitf32);
  if (!pairs || !H) return op.reject("null pointer");
  if (!pairs->fromPts || !pairs->toPts || !pairs->pairIndices) return op.reject("null point array");
  if (pairs->fromPtStride < 2 || pairs->toPtStride < 2) return op.reject("point stride below 2");
  op.run<decltype(hbxGeomHomographyFitf32C)>(pairs, H);
}

// weights isn't checked: null goes through to the fit, which then treats the pairs as unweighted.
HBX_API hbxStatus hbxGeomHomographyFitf32_v2(const hbxCorrespondenceSet* pairs, float* H, const float* weights) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyFitf32_v2);
  if (!pairs || !H || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices) return HBX_BAD_ARGUMENT;
  if (pairs->numPairIndices < 4 || pairs->fromPtStride < 2 || pairs->toPtStride < 2) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxGeomHomographyFitf32_v2C)>(pairs, H, weights);
}

HBX_API int32_t hbxGeomHomographyEvaluatef32(const hbxCorrespondenceSet* pairs, const float* H, float maxSqError,
                                             uint16_t* inlierIndices, int32_t* numInliers) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyEvaluatef32);
  if (!pairs || !H || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices || !inlierIndices || !numInliers)
    return -1;
  // Refuses NaN and negative limits but lets zero through. The -1 returns happen before numInliers
  // is written.
  if (!(maxSqError >= 0.0f)) return -1;
  return op.run<decltype(hbxGeomHomographyEvaluatef32C)>(pairs, H, maxSqError, inlierIndices, numInliers);
}

HBX_API int32_t hbxGeomHomographyEvaluatef32_v2(const hbxCorrespondenceSet* pairs, const float* H, float maxSqError,
                                                uint16_t* inlierIndices, int32_t* numInliers, float* sumSqError) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyEvaluatef32_v2);
  if (!pairs || !H || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices || !inlierIndices || !numInliers ||
      !sumSqError)
    return -1;
  if (!(maxSqError >= 0.0f)) return -1;
  return op.run<decltype(hbxGeomHomographyEvaluatef32_v2C)>(pairs, H, maxSqError, inlierIndices, numInliers,
                                                            sumSqError);
}

// Checks only what robustFit relies on without testing. The point arrays are tested there, after H
// has been cleared, whereas a refusal here leaves H as it was.
HBX_API hbxStatus hbxGeomHomographyRobustFitf32(const hbxCorrespondenceSet* pairs, float* H, float maxSqError) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyRobustFitf32);
  if (!pairs || !H || pairs->numPairIndices < 4) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxGeomHomographyRobustFitf32C)>(pairs, H, maxSqError);
}

HBX_API hbxStatus hbxGeomHomographyRobustFitf32_v2(const hbxCorrespondenceSet* pairs, float* H, float maxSqError,
                                                   uint32_t maxIterations) {
  hbx::Call op(__func__, hbx::slot::hbxGeomHomographyRobustFitf32_v2);
  if (!pairs || !H || pairs->numPairIndices < 4) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxGeomHomographyRobustFitf32_v2C)>(pairs, H, maxSqError, maxIterations);
}

HBX_API void hbxGetPerspectiveTransformf32(const float* src, const float* dst, float* transform) {
  hbx::Call op(__func__, hbx::slot::hbxGetPerspectiveTransformf32, {.dsp = true});
  if (!src || !dst || !transform) return op.reject("null pointer");
  op.run<decltype(hbxGetPerspectiveTransformf32C)>(src, dst, transform);
}

}  // extern "C"
#endif  // HWY_ONCE
