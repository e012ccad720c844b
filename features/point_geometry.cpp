// Affine fit, evaluation and inversion, lens distortion and undistortion, and projection of
// 3-D points. Every level computes the same float operations in the same order: the vector
// code runs points in lanes (or, for the fit, its twelve sums in lanes) and never fuses.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each enabled target, so the string must
// stay this file's own path; the part under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "features/point_geometry.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/lens_model.h"
#include "features/vector_ops.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lanes(d) need not be a compile-time constant, so the stack buffers below take this upper bound
// and use the first Lanes(d) entries.
constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(float);

// The eight lens coefficients copied into all lanes once, ahead of the point loops. c holds fx,
// fy, cx, cy, k1, k2, p1, p2 in that order.
template <class D, class V = hn::Vec<D>>
struct LensLanes {
  V fx, fy, cx, cy, k1, k2, p1, p2, twoP1, twoP2, one, two;
  LensLanes(D d, const float* c)
      : fx(hn::Set(d, c[0])), fy(hn::Set(d, c[1])), cx(hn::Set(d, c[2])), cy(hn::Set(d, c[3])),
        k1(hn::Set(d, c[4])), k2(hn::Set(d, c[5])), p1(hn::Set(d, c[6])), p2(hn::Set(d, c[7])),
        twoP1(hn::Set(d, 2.0f * c[6])), twoP2(hn::Set(d, 2.0f * c[7])), one(hn::Set(d, 1.0f)),
        two(hn::Set(d, 2.0f)) {}
  // The terms of core::lensTerms, operation for operation.
  void terms(V x, V y, V& rad, V& dx, V& dy) const {
    // The order of operations decides the rounding, so regrouping a sum or using a fused
    // multiply-add here would make lanes differ from the scalar tail. With x = 1, y = 2, r2 is 5
    // and rad is 1 + 5 k1 + 25 k2.
    const V r2 = hn::Add(hn::Mul(x, x), hn::Mul(y, y));
    rad = hn::Add(hn::Add(one, hn::Mul(k1, r2)), hn::Mul(k2, hn::Mul(r2, r2)));
    const V xy2 = hn::Mul(hn::Mul(two, x), x), yy2 = hn::Mul(hn::Mul(two, y), y);
    dx = hn::Add(hn::Mul(p2, hn::Add(r2, xy2)), hn::Mul(hn::Mul(twoP1, x), y));
    dy = hn::Add(hn::Mul(p1, hn::Add(r2, yy2)), hn::Mul(hn::Mul(twoP2, x), y));
  }
  // x and y come by value, so a caller may pass the same vectors as input and output, as
  // LensPoints does.
  void distort(V x, V y, V& u, V& v) const {
    V rad, dx, dy;
    terms(x, y, rad, dx, dy);
    u = hn::Add(cx, hn::Mul(fx, hn::Add(hn::Mul(x, rad), dx)));
    v = hn::Add(cy, hn::Mul(fy, hn::Add(hn::Mul(y, rad), dy)));
  }
  // The distortion has no closed inverse here, so the point is found by fixed-point steps:
  // evaluate the terms at the current guess, then solve the linear part for the next one. fx and
  // fy multiply in this direction too, so c[0] and c[1] act as reciprocal focal lengths.
  void undistort(V u, V v, V& x, V& y) const {
    const V x0 = hn::Mul(fx, hn::Sub(u, cx)), y0 = hn::Mul(fy, hn::Sub(v, cy));
    x = x0, y = y0;
    // The number of rounds is fixed, with no convergence test, and is part of the result. With k1
    // = 0.1, the other terms 0 and a start of (1, 0), x goes to 1 / 1.1 = 0.909, then to 1 /
    // 1.0826 = 0.924; the exact root is about 0.922.
    for (int it = 0; it < 2; ++it) {
      V rad, dx, dy;
      terms(x, y, rad, dx, dy);
      // Both coordinates are updated from terms taken at the old pair; x0 and y0 stay the
      // undisturbed start in each round. A plain hn::Div is only an estimate on 32-bit ARM and
      // would break equality with the scalar code there.
      x = DivExact(hn::Sub(x0, dx), rad);
      y = DivExact(hn::Sub(y0, dy), rad);
    }
  }
};

using core::at;

// kDistort picks the direction at compile time, so both directions share one gather, scatter and
// tail.
template <bool kDistort>
void LensPoints(const float* c, const float* src, uint32_t srcStride, uint32_t n, float* dst, uint32_t dstStride) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  const LensLanes<decltype(d)> lens(d, c);
  // Points lie a stride apart, so they are gathered one by one into these buffers; hn::Load and
  // hn::Store need the alignment.
  HWY_ALIGN float xs[kMaxLanes], ys[kMaxLanes];
  size_t i = 0;
  // Whole blocks only. With 8 lanes and n = 19, blocks start at 0 and 8, and points 16 to 18 go to
  // the scalar loop.
  for (; i + L <= n; i += L) {
    for (size_t l = 0; l < L; ++l) {
      const float* p = at(src, i + l, srcStride);
      xs[l] = p[0], ys[l] = p[1];
    }
    auto a = hn::Load(d, xs), b = hn::Load(d, ys);
    if (kDistort) lens.distort(a, b, a, b);
    else lens.undistort(a, b, a, b);
    hn::Store(a, d, xs);
    hn::Store(b, d, ys);
    // A whole block has been read before its first point is written, so working in place with
    // equal strides gives the same result as going point by point. With other overlaps the outcome
    // would depend on the lane count.
    for (size_t l = 0; l < L; ++l) {
      float* q = at(dst, i + l, dstStride);
      q[0] = xs[l], q[1] = ys[l];
    }
  }
  // The tail must round exactly as the lanes do, or a point's result would change with its
  // position in the array and with the target's vector width.
  for (; i < n; ++i) {
    if (kDistort) core::distort(c, at(src, i, srcStride), at(dst, i, dstStride));
    else core::undistort(c, at(src, i, srcStride), at(dst, i, dstStride));
  }
}

// HWY_EXPORT takes the name of a plain function, hence these two wrappers around the template.
void DistortPoints(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  LensPoints<true>(c, src, ss, n, dst, ds);
}
void UndistortPoints(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  LensPoints<false>(c, src, ss, n, dst, ds);
}

// z, the camera point and the distortion in lanes; lanes with z = 0 write nothing.
void ProjectPoints(const float* P, const float* c, const float* pts, uint32_t ptStride, uint32_t n, float* cam,
                   float* img, uint32_t outStride, int32_t* flags) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  const LensLanes<decltype(d)> lens(d, c);
  HWY_ALIGN float xs[kMaxLanes], ys[kMaxLanes], zs[kMaxLanes], out[4][kMaxLanes];
  // P is a 3x4 matrix stored by rows: p(0) to p(3) give u, p(4) to p(7) give v, and p(8) to p(11)
  // give the depth.
  auto p = [&](int k) { return hn::Set(d, P[k]); };
  const auto one = hn::Set(d, 1.0f);
  size_t i = 0;
  for (; i + L <= n; i += L) {
    for (size_t l = 0; l < L; ++l) {
      const float* q = at(pts, i + l, ptStride);
      xs[l] = q[0], ys[l] = q[1], zs[l] = q[2];
    }
    const auto X = hn::Load(d, xs), Y = hn::Load(d, ys), Z = hn::Load(d, zs);
    const auto z = hn::Add(hn::Add(hn::Add(hn::Mul(X, p(8)), hn::Mul(Y, p(9))), hn::Mul(Z, p(10))), p(11));
    // One reciprocal serves both coordinates. Dividing each sum by z instead would round
    // differently. A lane with z = 0 gets a useless q here, and its results are dropped in the
    // write loop.
    const auto q = DivExact(one, z);
    const auto u = hn::Mul(hn::Add(hn::Add(hn::Add(hn::Mul(Y, p(1)), hn::Mul(X, p(0))), hn::Mul(Z, p(2))), p(3)), q);
    const auto v = hn::Mul(hn::Add(hn::Add(hn::Add(hn::Mul(Y, p(5)), hn::Mul(X, p(4))), hn::Mul(Z, p(6))), p(7)), q);
    auto iu = u, iv = v;
    lens.distort(u, v, iu, iv);
    hn::Store(u, d, out[0]);
    hn::Store(v, d, out[1]);
    hn::Store(iu, d, out[2]);
    hn::Store(iv, d, out[3]);
    // zs is reused for the computed depth; the input Z values are already in a vector.
    hn::Store(z, d, zs);
    for (size_t l = 0; l < L; ++l) {
      // The cam and img entries of such a point keep whatever they held before, so a caller has to
      // look at the flag before reading them.
      if (zs[l] == 0.0f) {
        flags[i + l] = 0;
        continue;
      }
      float* a = at(cam, i + l, outStride);
      float* b = at(img, i + l, outStride);
      a[0] = out[0][l], a[1] = out[1][l], b[0] = out[2][l], b[1] = out[3][l];
      // 1 for a positive depth, 0 for a negative one. A point with negative depth still has its
      // coordinates written, so a 0 flag alone does not tell whether the outputs were touched.
      flags[i + l] = zs[l] > 0.0f;
    }
  }
  for (; i < n; ++i) flags[i] = core::project(P, c, at(pts, i, ptStride), at(cam, i, outStride), at(img, i, outStride));
}

// The twelve sums of the normal equations, one per lane, each in pair order.
void AffineSums(const hbxCorrespondenceSet* s, float* sums) {
  // Four lanes on every target, so the twelve sums fill exactly three vectors. The lanes hold
  // different sums, not different pairs: splitting the pairs over lanes would reorder the float
  // additions and change the rounding against affineSumsC.
  const hn::FixedTag<float, 4> d;
  auto s0 = hn::Zero(d), s1 = hn::Zero(d), s2 = hn::Zero(d);
  HWY_ALIGN float a[12], b[12];
  for (uint32_t k = 0; k < s->numPairIndices; ++k) {
    // An index listed twice is counted twice. The point strides are counted in floats here, since
    // they scale an index into a float pointer.
    const uint32_t i = s->pairIndices[k];
    const float X = s->fromPts[size_t{i} * s->fromPtStride], Y = s->fromPts[size_t{i} * s->fromPtStride + 1];
    const float U = s->toPts[size_t{i} * s->toPtStride], V = s->toPts[size_t{i} * s->toPtStride + 1];
    // Sum j gathers fa[j] * fb[j], in the slot order that affineFromSums reads. The pair (2, 3) to
    // (5, 7) adds 4, 6, 9, 2, 3, 1, then 10, 15, 5 for U and 14, 21, 7 for V.
    const float fa[12] = {X, X, Y, X, Y, 1, U, U, U, V, V, V}, fb[12] = {X, Y, Y, 1, 1, 1, X, Y, 1, X, Y, 1};
    for (int j = 0; j < 12; ++j) a[j] = fa[j], b[j] = fb[j];
    s0 = hn::Add(s0, hn::Mul(hn::Load(d, a), hn::Load(d, b)));
    s1 = hn::Add(s1, hn::Mul(hn::Load(d, a + 4), hn::Load(d, b + 4)));
    s2 = hn::Add(s2, hn::Mul(hn::Load(d, a + 8), hn::Load(d, b + 8)));
  }
  // Unaligned stores, because affineFit passes an ordinary float array.
  hn::StoreU(s0, d, sums);
  hn::StoreU(s1, d, sums + 4);
  hn::StoreU(s2, d, sums + 8);
}

// Squared errors of L pairs in lanes, then the inliers in pair order.
int32_t AffineEvaluate(const hbxCorrespondenceSet* s, const float* A, float e, uint16_t* inliers, int32_t* count) {
  *count = 0;
  int32_t result = 0;
  // PairErrors gets the error in lanes, the same error for a single pair, and the consumer of each
  // error. Both error forms must agree bit for bit, or a pair near the threshold could change
  // sides with the vector width.
  PairErrors(
      s,
      [&](auto d, auto x, auto y, auto u, auto v) {
        const auto a = [&](int k) { return hn::Set(d, A[k]); };
        // The translation is added last, then the target coordinate is subtracted; this grouping
        // is part of the result.
        const auto ex = hn::Sub(hn::Add(a(2), hn::Add(hn::Mul(a(0), x), hn::Mul(a(1), y))), u);
        const auto ey = hn::Sub(hn::Add(a(5), hn::Add(hn::Mul(a(3), x), hn::Mul(a(4), y))), v);
        return hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey));
      },
      [&](uint32_t k) { return core::affineError(s, A, k); },
      [&](float err, uint32_t k) { result |= core::tallyInlier(err < e, s->pairIndices[k], inliers, count); });
  return result;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "features/geometry_impl.h"
#include "runtime/entry.h"

namespace hbx {
// The export stands in hbx, the namespace that encloses the per-target ones, and builds the table
// that HWY_DYNAMIC_DISPATCH looks up at run time.
HWY_EXPORT(DistortPoints);
HWY_EXPORT(UndistortPoints);
HWY_EXPORT(ProjectPoints);
HWY_EXPORT(AffineSums);
HWY_EXPORT(AffineEvaluate);

namespace {

// The scalar form of AffineSums; slot order and order of addition have to stay the same in both.
void affineSumsC(const hbxCorrespondenceSet* s, float* S) {
  for (int j = 0; j < 12; ++j) S[j] = 0.0f;
  for (uint32_t k = 0; k < s->numPairIndices; ++k) {
    const uint32_t i = s->pairIndices[k];
    const float X = s->fromPts[size_t{i} * s->fromPtStride], Y = s->fromPts[size_t{i} * s->fromPtStride + 1];
    const float U = s->toPts[size_t{i} * s->toPtStride], V = s->toPts[size_t{i} * s->toPtStride + 1];
    // The pair count is kept as a float, which adding 1 keeps exact up to 2^24 pairs.
    S[0] += X * X, S[1] += X * Y, S[2] += Y * Y, S[3] += X, S[4] += Y, S[5] += 1.0f;
    S[6] += U * X, S[7] += U * Y, S[8] += U, S[9] += V * X, S[10] += V * Y, S[11] += V;
  }
}

// Sums (Sxx, Sxy, Syy, Sx, Sy, n, Sux, Suy, Su, Svx, Svy, Sv) to the fitted matrix.
void affineFromSums(const float* S, float* out) {
  // The normal equations of the six unknowns. The rows for U and V share no unknown, so the 6x6
  // matrix is the same symmetric 3x3 block twice on the diagonal, with zeros elsewhere.
  float A[36] = {}, b[6], work[6], x[6];
  const float block[9] = {S[0], S[1], S[3], S[1], S[2], S[4], S[3], S[4], S[5]};
  // Each entry goes to both blocks: r = 1, c = 2 puts Sy into A[8] and A[29].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) A[r * 6 + c] = A[(r + 3) * 6 + c + 3] = block[r * 3 + c];
  // The sums 6 to 8 are the right-hand side for the first matrix row, 9 to 11 for the second.
  for (int j = 0; j < 6; ++j) b[j] = S[6 + j];
  hbxSolveCholeskyf32C(A, b, work, 6, x);
  for (int j = 0; j < 6; ++j) out[j] = x[j];
  out[6] = out[7] = 0.0f;
  out[8] = 1.0f;
}

// Only the summation differs between the levels; sums is either the scalar function or the
// dispatched one, and the solve is common to both.
template <class Sums>
void affineFit(const hbxCorrespondenceSet* s, float* out, Sums sums) {
  for (int j = 0; j < 9; ++j) out[j] = 0.0f;
  // Each pair gives two equations and there are six unknowns, so fewer than three pairs leave out
  // all zero. Its last element is then 0, while a fitted matrix has 1 there.
  if (s->numPairIndices < 3) return;
  float S[12];
  sums(s, S);
  affineFromSums(S, out);
}

}  // namespace
}  // namespace hbx

extern "C" {

void hbxGeomAffineFitf32C(const hbxCorrespondenceSet* s, float* out) { hbx::affineFit(s, out, hbx::affineSumsC); }
void hbxGeomAffineFitf32V(const hbxCorrespondenceSet* s, float* out) {
  hbx::affineFit(s, out, HWY_DYNAMIC_DISPATCH(hbx::AffineSums));
}

int32_t hbxGeomAffineEvaluatef32C(const hbxCorrespondenceSet* s, const float* A, float e, uint16_t* inliers,
                                  int32_t* count) {
  *count = 0;
  int32_t result = 0;
  for (uint32_t k = 0; k < s->numPairIndices; ++k)
    result |= hbx::core::tallyInlier(hbx::core::affineError(s, A, k) < e, s->pairIndices[k], inliers, count);
  return result;
}
int32_t hbxGeomAffineEvaluatef32V(const hbxCorrespondenceSet* s, const float* A, float e, uint16_t* inliers,
                                  int32_t* count) {
  return HWY_DYNAMIC_DISPATCH(hbx::AffineEvaluate)(s, A, e, inliers, count);
}

// Inverts the 2x2 part and carries the translation through it; the last row of M is not read. For
// rows (2, 0, 6) and (0, 4, 8), det is 8 and the result has rows (0.5, 0, -3) and (0, 0.25, -2).
hbxStatus hbxInvertAffineTransformf32C(const float* M, float* out) {
  const float det = M[0] * M[4] - M[1] * M[3];
  // A singular finite matrix gives a zero 2x2 part and zero translation, and the status is still
  // HBX_OK, so it has to be recognised from the output.
  const float inv = det != 0.0f ? 1.0f / det : 0.0f;
  const float a = inv * M[4], b = inv * M[1], c = inv * M[3], e = inv * M[0];
  // out must not overlap M: M[2] and M[5] are read again after the first elements of out are
  // written.
  out[0] = a, out[1] = -b, out[2] = M[5] * b - a * M[2];
  out[3] = -c, out[4] = e, out[5] = c * M[2] - e * M[5];
  out[6] = 0.0f, out[7] = 0.0f, out[8] = 1.0f;
  return HBX_OK;
}

void hbxGeomDistortPoint2x1f32C(const float* c, const float* in, float* out) { hbx::core::distort(c, in, out); }
// One point leaves the lanes nothing to share: level 1 runs the same formula.
void hbxGeomDistortPoint2x1f32V(const float* c, const float* in, float* out) { hbx::core::distort(c, in, out); }
void hbxGeomUndistortPoint2x1f32C(const float* c, const float* in, float* out) { hbx::core::undistort(c, in, out); }
void hbxGeomUndistortPoint2x1f32V(const float* c, const float* in, float* out) { hbx::core::undistort(c, in, out); }

void hbxGeomDistortPoint2xNf32C(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  for (uint32_t i = 0; i < n; ++i) hbx::core::distort(c, hbx::core::at(src, i, ss), hbx::core::at(dst, i, ds));
}
void hbxGeomDistortPoint2xNf32V(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  HWY_DYNAMIC_DISPATCH(hbx::DistortPoints)(c, src, ss, n, dst, ds);
}
void hbxGeomUndistortPoint2xNf32C(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  for (uint32_t i = 0; i < n; ++i) hbx::core::undistort(c, hbx::core::at(src, i, ss), hbx::core::at(dst, i, ds));
}
void hbxGeomUndistortPoint2xNf32V(const float* c, const float* src, uint32_t ss, uint32_t n, float* dst, uint32_t ds) {
  HWY_DYNAMIC_DISPATCH(hbx::UndistortPoints)(c, src, ss, n, dst, ds);
}

// The two single-point forms run the same scalar projection, so the level cannot change the
// result.
int32_t hbxGeomProjectPoint3x1f32C(const float* P, const float* c, const float* pt, float* cam, float* img) {
  return hbx::core::project(P, c, pt, cam, img);
}
int32_t hbxGeomProjectPoint3x1f32V(const float* P, const float* c, const float* pt, float* cam, float* img) {
  return hbx::core::project(P, c, pt, cam, img);
}
void hbxGeomProjectPoint3xNf32C(const float* P, const float* c, const float* pts, uint32_t ps, uint32_t n, float* cam,
                                float* img, uint32_t os, int32_t* flags) {
  for (uint32_t i = 0; i < n; ++i)
    flags[i] = hbx::core::project(P, c, hbx::core::at(pts, i, ps), hbx::core::at(cam, i, os),
                                  hbx::core::at(img, i, os));
}
void hbxGeomProjectPoint3xNf32V(const float* P, const float* c, const float* pts, uint32_t ps, uint32_t n, float* cam,
                                float* img, uint32_t os, int32_t* flags) {
  HWY_DYNAMIC_DISPATCH(hbx::ProjectPoints)(P, c, pts, ps, n, cam, img, os, flags);
}

HBX_API void hbxGeomAffineFitf32(const hbxCorrespondenceSet* pairs, float* affine) {
  hbx::Call op(__func__, hbx::slot::hbxGeomAffineFitf32);
  if (!pairs || !affine) return op.reject("null pointer");
  op.run<decltype(hbxGeomAffineFitf32C)>(pairs, affine);
}

HBX_API int32_t hbxGeomAffineEvaluatef32(const hbxCorrespondenceSet* pairs, const float* affine, float maxSqError,
                                         uint16_t* inlierIndices, int32_t* numInliers) {
  hbx::Call op(__func__, hbx::slot::hbxGeomAffineEvaluatef32);
  // -1 marks a missing pointer; numInliers is left unwritten in that case.
  if (!pairs || !affine || !inlierIndices || !numInliers) return -1;
  return op.run<decltype(hbxGeomAffineEvaluatef32C)>(pairs, affine, maxSqError, inlierIndices, numInliers);
}

HBX_API int32_t hbxInvertAffineTransformf32(const float* M, float* out) {
  hbx::Call op(__func__, hbx::slot::hbxInvertAffineTransformf32);
  if (!M || !out) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxInvertAffineTransformf32C)>(M, out);
}

HBX_API void hbxGeomDistortPoint2x1f32(const float* calibration, const float* in, float* out) {
  hbx::Call op(__func__, hbx::slot::hbxGeomDistortPoint2x1f32,
               {.gpu = !hbx::aligned(calibration, 16), .dsp = !hbx::aligned(calibration, 8)});
  if (!calibration || !in || !out) return op.reject("null pointer");
  op.run<decltype(hbxGeomDistortPoint2x1f32C)>(calibration, in, out);
}

HBX_API void hbxGeomUndistortPoint2x1f32(const float* calibration, const float* in, float* out) {
  // Unlike the distorting entry, the gpu condition looks at all three pointers; the dsp condition
  // still depends on the calibration alone.
  hbx::Call op(__func__, hbx::slot::hbxGeomUndistortPoint2x1f32,
               {.gpu = hbx::misaligned({calibration, in, out}, 16), .dsp = !hbx::aligned(calibration, 8)});
  if (!calibration || !in || !out) return op.reject("null pointer");
  op.run<decltype(hbxGeomUndistortPoint2x1f32C)>(calibration, in, out);
}

}  // extern "C"

namespace {
// The two N-point lens entry points share their rules and checks.
template <class F>
void lensPointsEntry(const char* name, hbx::SlotRef slot, const float* c, const float* src, uint32_t ss, uint32_t n,
                     float* dst, uint32_t ds) {
  // One odd stride is enough to set both conditions: 8 and 12 give true, 8 and 16 give false.
  const bool strides = !hbx::multipleOf(ss, 8) || !hbx::multipleOf(ds, 8);
  hbx::Call op(name, slot,
               {.gpu = hbx::misaligned({c, src, dst}, 16) || strides,
                .dsp = hbx::misaligned({c, src, dst}, 8) || strides || n < 1000});
  if (!c || !src || !dst) return op.reject("null pointer");
  op.run<F>(c, src, ss, n, dst, ds);
}
}  // namespace

extern "C" {

HBX_API void hbxGeomDistortPoint2xNf32(const float* calibration, const float* src, uint32_t srcStride, uint32_t n,
                                       float* dst, uint32_t dstStride) {
  lensPointsEntry<decltype(hbxGeomDistortPoint2xNf32C)>(__func__, hbx::slot::hbxGeomDistortPoint2xNf32, calibration,
                                                         src, srcStride, n, dst, dstStride);
}

HBX_API void hbxGeomUndistortPoint2xNf32(const float* calibration, const float* src, uint32_t srcStride, uint32_t n,
                                         float* dst, uint32_t dstStride) {
  lensPointsEntry<decltype(hbxGeomUndistortPoint2xNf32C)>(__func__, hbx::slot::hbxGeomUndistortPoint2xNf32,
                                                           calibration, src, srcStride, n, dst, dstStride);
}

HBX_API int32_t hbxGeomProjectPoint3x1f32(const float* P, const float* calibration, const float* point, float* camera,
                                          float* image) {
  hbx::Call op(__func__, hbx::slot::hbxGeomProjectPoint3x1f32,
               {.gpu = hbx::misaligned({calibration, camera, image}, 16), .dsp = !hbx::aligned(calibration, 8)});
  // A missing pointer gives 0 here, not the -1 of hbxGeomAffineEvaluatef32.
  if (!P || !calibration || !point || !camera || !image) return 0;
  return op.run<decltype(hbxGeomProjectPoint3x1f32C)>(P, calibration, point, camera, image);
}

HBX_API void hbxGeomProjectPoint3xNf32(const float* P, const float* calibration, const float* points,
                                       uint32_t pointStride, uint32_t n, float* camera, float* image,
                                       uint32_t outStride, int32_t* flags) {
  // Only the output stride enters the conditions, not pointStride, and the alignment of points
  // matters for gpu but not for dsp. The batch limit is 100 points, against 1000 for the lens
  // entries.
  hbx::Call op(__func__, hbx::slot::hbxGeomProjectPoint3xNf32,
               {.gpu = hbx::misaligned({P, calibration, points, camera, image}, 16) || !hbx::multipleOf(outStride, 8),
                .dsp = hbx::misaligned({P, calibration, camera, image}, 8) || !hbx::multipleOf(outStride, 8) ||
                       n < 100});
  if (!P || !calibration || !points || !camera || !image || !flags) return op.reject("null pointer");
  op.run<decltype(hbxGeomProjectPoint3xNf32C)>(P, calibration, points, pointStride, n, camera, image, outStride,
                                              flags);
}

}  // extern "C"
#endif  // HWY_ONCE
