// Highway row kernels for the solvers of solver_core.h, included once per target (after
// hwy/highway.h). axpy, divide and rotate round each element exactly as ScalarOps does; dot,
// dotd and gram sum in vector lanes.
#if defined(HBX_FEATURES_VECTOR_OPS_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_FEATURES_VECTOR_OPS_H_
#undef HBX_FEATURES_VECTOR_OPS_H_
#else
#define HBX_FEATURES_VECTOR_OPS_H_
#endif

#include <cstddef>

#include "features/lens_model.h"
#include "runtime/float_lanes-inl.h"

// Supplies the row operations that the solver templates take as a type argument, plus a batch
// evaluator for point correspondences. The loops run over full vectors first and finish the
// remainder one element at a time. Row pointers need no alignment, as they are read and written
// with unaligned operations. The toggling include guard lets the header be compiled again for each
// target.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct VecOps {
  template <class T>
  static T dotT(const T* a, const T* b, size_t n) {
    const hn::ScalableTag<T> d;
    const size_t L = hn::Lanes(d);
    size_t k = 0;
    T s = 0;
    // Rows shorter than one vector skip the lanes and are summed in order. With 8 lanes, n = 19
    // takes two vectors and three single elements.
    if (n >= L) {
      auto acc = hn::Zero(d);
      for (; k + L <= n; k += L) acc = hn::MulAdd(hn::LoadU(d, a + k), hn::LoadU(d, b + k), acc);
      s = hn::GetLane(hn::SumOfLanes(d, acc));
    }
    for (; k < n; ++k) s += a[k] * b[k];
    return s;
  }
  static float dot(const float* a, const float* b, size_t n) { return dotT(a, b, n); }
#if HWY_HAVE_FLOAT64
  static double dotd(const double* a, const double* b, size_t n) { return dotT(a, b, n); }
#else
  // No double lanes (32-bit ARM NEON): sums in order.
  static double dotd(const double* a, const double* b, size_t n) {
    double s = 0;
    for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
  }
#endif
  // Subtracts: y -= a * x. Multiply and subtract stay separate operations, because a fused one
  // would round once and no longer match the scalar tail.
  static void axpy(float* y, float a, const float* x, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    const auto va = hn::Set(d, a);
    size_t k = 0;
    for (; k + L <= n; k += L) hn::StoreU(hn::Sub(hn::LoadU(d, y + k), hn::Mul(va, hn::LoadU(d, x + k))), d, y + k);
    for (; k < n; ++k) y[k] -= a * x[k];
  }
  static void divide(float* y, float v, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    const auto vv = hn::Set(d, v);
    size_t k = 0;
    // A real division per element; multiplying by 1 / v would round twice.
    for (; k + L <= n; k += L) hn::StoreU(DivExact(hn::LoadU(d, y + k), vv), d, y + k);
    for (; k < n; ++k) y[k] /= v;
  }
  // Computes p.p, q.q and p.q in one pass. The floats are widened first, and the product of two
  // floats is exact in double, so rounding occurs only in the additions.
  static void gram(const float* p, const float* q, size_t n, double* pp, double* qq, double* pq) {
#if HWY_HAVE_FLOAT64
    const hn::ScalableTag<double> dd;
    // A float tag with as many lanes as the double one, so each load reads exactly the L values
    // that get widened.
    const hn::Rebind<float, decltype(dd)> df;
    const size_t L = hn::Lanes(dd);
    auto a = hn::Zero(dd), b = hn::Zero(dd), g = hn::Zero(dd);
    size_t k = 0;
    for (; k + L <= n; k += L) {
      const auto x = hn::PromoteTo(dd, hn::LoadU(df, p + k));
      const auto y = hn::PromoteTo(dd, hn::LoadU(df, q + k));
      a = hn::MulAdd(x, x, a);
      b = hn::MulAdd(y, y, b);
      g = hn::MulAdd(x, y, g);
    }
    double sa = hn::GetLane(hn::SumOfLanes(dd, a)), sb = hn::GetLane(hn::SumOfLanes(dd, b)),
           sg = hn::GetLane(hn::SumOfLanes(dd, g));
#else
    size_t k = 0;
    double sa = 0, sb = 0, sg = 0;
#endif
    // Handles the remainder, or the whole row from k = 0 where the target has no double lanes.
    for (; k < n; ++k) {
      const double x = p[k], y = q[k];
      sa += x * x;
      sb += y * y;
      sg += x * y;
    }
    *pp = sa, *qq = sb, *pq = sg;
  }
  static void rotate(float* p, float* q, float c, float s, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    const auto vc = hn::Set(d, c), vs = hn::Set(d, s);
    size_t k = 0;
    for (; k + L <= n; k += L) {
      // Both old values are loaded before either store, since each output needs both. With c = 0
      // and s = 1, p becomes -q and q becomes the old p. The rows must not overlap.
      const auto x = hn::LoadU(d, p + k), y = hn::LoadU(d, q + k);
      hn::StoreU(hn::Sub(hn::Mul(vc, x), hn::Mul(vs, y)), d, p + k);
      hn::StoreU(hn::Add(hn::Mul(vs, x), hn::Mul(vc, y)), d, q + k);
    }
    for (; k < n; ++k) {
      const float x = p[k], y = q[k];
      p[k] = c * x - s * y;
      q[k] = s * x + c * y;
    }
  }
};

// Squared errors of the pairs of c, L at a time: lanes(d, X, Y, U, V) gives them for L pairs,
// scalar(k) for one pair of the tail; each goes to visit(error, k) in pair order.
template <class Lanes, class Scalar, class Visit>
void PairErrors(const hbxCorrespondenceSet* c, Lanes lanes, Scalar scalar, Visit visit) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  // Sized for the largest vector Highway may use and aligned for the aligned loads and stores
  // below.
  HWY_ALIGN float X[HWY_MAX_BYTES / 4], Y[HWY_MAX_BYTES / 4], U[HWY_MAX_BYTES / 4], V[HWY_MAX_BYTES / 4];
  const uint32_t n = c->numPairIndices;
  uint32_t k = 0;
  for (; k + L <= n; k += static_cast<uint32_t>(L)) {
    // The points are looked up pair by pair, so they are collected into arrays before the vector
    // step.
    for (size_t l = 0; l < L; ++l) {
      const float *p = core::fromPoint(c, k + static_cast<uint32_t>(l)), *q = core::toPoint(c, k + static_cast<uint32_t>(l));
      X[l] = p[0], Y[l] = p[1], U[l] = q[0], V[l] = q[1];
    }
    // X is reused for the errors; its coordinates have already been loaded by then.
    hn::Store(lanes(d, hn::Load(d, X), hn::Load(d, Y), hn::Load(d, U), hn::Load(d, V)), d, X);
    for (size_t l = 0; l < L; ++l) visit(X[l], k + static_cast<uint32_t>(l));
  }
  for (; k < n; ++k) visit(scalar(k), k);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
