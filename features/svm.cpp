// Two-class support-vector-machine decision: f(x) = sum_i c_i K(s_i, x) - rho. The vector
// code forms the dot products and squared distances of the kernels in lanes.
#undef HWY_TARGET_INCLUDE
// Computes a decision value and a label of 1, -1 or 0 for each sample by summing weighted kernel
// values over the support vectors. Highway includes the file again for each target to compile the
// vector sums, while the part under HWY_ONCE is compiled a single time. The public entry checks
// its arguments, replaces zero strides by packed ones and hands the call to op.status. The C and V
// variants share the predict loop and differ only in the two sum functions they pass to it.
#define HWY_TARGET_INCLUDE "features/svm.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sum of a[k] b[k] (kSquare: of (a[k] - b[k])^2) in lanes, the tail in order.
template <bool kSquare>
float KernelSumV(const float* a, const float* b, size_t n) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  auto acc = hn::Zero(d);
  size_t k = 0;
  // Only whole vectors are loaded, so nothing past n is read: with n = 10 and 4 lanes, k stops at
  // 8 and the scalar loop adds elements 8 and 9.
  for (; k + L <= n; k += L) {
    const auto x = hn::LoadU(d, a + k), y = hn::LoadU(d, b + k);
    if (kSquare) {
      const auto e = hn::Sub(x, y);
      acc = hn::Add(acc, hn::Mul(e, e));
    } else {
      acc = hn::Add(acc, hn::Mul(x, y));
    }
  }
  // Each lane holds a partial sum, so the additions run in a different order from dotC and
  // distanceC, and the last bits of the result may differ.
  float s = hn::GetLane(hn::SumOfLanes(d, acc));
  for (; k < n; ++k) s += kSquare ? (a[k] - b[k]) * (a[k] - b[k]) : a[k] * b[k];
  return s;
}
float DotV(const float* a, const float* b, size_t n) { return KernelSumV<false>(a, b, n); }
float DistanceV(const float* a, const float* b, size_t n) { return KernelSumV<true>(a, b, n); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(DotV);
HWY_EXPORT(DistanceV);

namespace {

float dotC(const float* a, const float* b, size_t n) {
  float s = 0.0f;
  for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}
float distanceC(const float* a, const float* b, size_t n) {
  float s = 0.0f;
  for (size_t k = 0; k < n; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return s;
}

using Sum = float (*)(const float*, const float*, size_t);

const float* row(const float* base, size_t i, uint32_t stride) {
  // The stride counts bytes, hence the char pointer. Clearing its low two bits keeps rows a whole
  // number of floats apart: a stride of 13 steps 12 bytes.
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + i * (stride & ~3u));
}

hbxStatus predict(Sum dot, Sum distance, uint32_t kernel, uint32_t degree, float gamma, float coef0, const float* coef,
                  uint32_t dim, const float* sv, uint32_t svStride, const uint32_t* counts, float rho, float* decision,
                  const float* x, uint32_t xStride, int32_t* labels) {
  // The entry point lets kernel numbers above 3 through; they are turned down here, before counts
  // is read or an output is written.
  if (kernel > 3) return HBX_BAD_ARGUMENT;
  const uint32_t numSv = counts[0], numSamples = counts[1];
  hbxStatus status = HBX_OK;
  for (uint32_t s = 0; s < numSamples; ++s) {
    const float* xs = row(x, s, xStride);
    // The sum is kept in double and narrowed once at the end. With no support vectors the decision
    // is simply -rho.
    double f = -double(rho);
    for (uint32_t i = 0; i < numSv; ++i) {
      const float* si = row(sv, i, svStride);
      float k;
      switch (kernel) {
        case 0:
          k = dot(si, xs, dim);
          break;
        case 1:
          k = std::pow(gamma * dot(si, xs, dim) + coef0, static_cast<float>(degree));
          break;
        case 2:
          k = std::exp(-gamma * distance(si, xs, dim));
          break;
        default:
          k = std::tanh(gamma * dot(si, xs, dim) + coef0);
          break;
      }
      f += double(coef[i]) * k;
    }
    const float v = static_cast<float>(f);
    decision[s] = v;
    // The test is on the narrowed value, so a sum too large for float is caught as well as a NaN.
    // Such a sample gets label 0 and the loop goes on, so later samples still get results. A
    // decision of exactly 0 gets -1.
    if (std::isfinite(v)) {
      labels[s] = v > 0.0f ? 1 : -1;
    } else {
      labels[s] = 0;
      status = HBX_NO_SOLUTION;
    }
  }
  return status;
}

}  // namespace
}  // namespace hbx

extern "C" {

hbxStatus hbxSVMPredict2Classf32C(uint32_t kernel, uint32_t degree, float gamma, float coef0, const float* coef,
                                  uint32_t dim, const float* sv, uint32_t svStride, const uint32_t* counts, float rho,
                                  float* decision, const float* x, uint32_t xStride, int32_t* labels) {
  return hbx::predict(hbx::dotC, hbx::distanceC, kernel, degree, gamma, coef0, coef, dim, sv, svStride, counts, rho,
                      decision, x, xStride, labels);
}
hbxStatus hbxSVMPredict2Classf32V(uint32_t kernel, uint32_t degree, float gamma, float coef0, const float* coef,
                                  uint32_t dim, const float* sv, uint32_t svStride, const uint32_t* counts, float rho,
                                  float* decision, const float* x, uint32_t xStride, int32_t* labels) {
  return hbx::predict(HWY_DYNAMIC_DISPATCH(hbx::DotV), HWY_DYNAMIC_DISPATCH(hbx::DistanceV), kernel, degree, gamma,
                      coef0, coef, dim, sv, svStride, counts, rho, decision, x, xStride, labels);
}

HBX_API hbxStatus hbxSVMPredict2Classf32(uint32_t kernelType, uint32_t degree, float gamma, float coef0,
                                         const float* coefficients, uint32_t dim, const float* supportVectors,
                                         uint32_t svStride, const uint32_t* counts, float rho, float* decisionValues,
                                         const float* samples, uint32_t sampleStride, int32_t* labels) {
  hbx::Call op(__func__, hbx::slot::hbxSVMPredict2Classf32);
  // The negated comparison also refuses a NaN gamma. Kernel 0 does not use gamma, so it is not
  // tested there.
  if (kernelType >= 1 && kernelType <= 3 && !(gamma > 0.0f)) return HBX_BAD_ARGUMENT;
  if (kernelType == 1 && degree == 0) return HBX_BAD_ARGUMENT;
  if (!coefficients || !supportVectors || !counts || !decisionValues || !samples || !labels) return HBX_BAD_ARGUMENT;
  if (dim == 0) return HBX_BAD_ARGUMENT;
  // Formed in 64 bits because 4 * dim can exceed 32: dim = 2^30 gives 4294967296 and is refused.
  const uint64_t packed = 4 * uint64_t{dim};
  if (packed > UINT32_MAX) return HBX_BAD_ARGUMENT;
  if (!svStride) svStride = static_cast<uint32_t>(packed);
  if (!sampleStride) sampleStride = static_cast<uint32_t>(packed);
  // Since packed is a multiple of 4, a stride that passes here is still at least packed after row
  // clears its low bits.
  if (svStride < packed || sampleStride < packed) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxSVMPredict2Classf32C)>(kernelType, degree, gamma, coef0, coefficients, dim,
                                                      supportVectors, svStride, counts, rho, decisionValues, samples,
                                                      sampleStride, labels);
}

}  // extern "C"
#endif  // HWY_ONCE
