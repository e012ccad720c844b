// Highway row kernels for the solvers of solver_core.h, included once per target (after
// hwy/highway.h). axpy, divide and rotate round each element exactly as ScalarOps does; dot and
// gram sum in vector lanes.
#if defined(HBX_FEATURES_VECTOR_OPS_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_FEATURES_VECTOR_OPS_H_
#undef HBX_FEATURES_VECTOR_OPS_H_
#else
#define HBX_FEATURES_VECTOR_OPS_H_
#endif

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct VecOps {
  static float dot(const float* a, const float* b, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    size_t k = 0;
    float s = 0.0f;
    if (n >= L) {
      auto acc = hn::Zero(d);
      for (; k + L <= n; k += L) acc = hn::MulAdd(hn::LoadU(d, a + k), hn::LoadU(d, b + k), acc);
      s = hn::GetLane(hn::SumOfLanes(d, acc));
    }
    for (; k < n; ++k) s += a[k] * b[k];
    return s;
  }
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
    for (; k + L <= n; k += L) hn::StoreU(hn::Div(hn::LoadU(d, y + k), vv), d, y + k);
    for (; k < n; ++k) y[k] /= v;
  }
  static void gram(const float* p, const float* q, size_t n, double* pp, double* qq, double* pq) {
    const hn::ScalableTag<double> dd;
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

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
