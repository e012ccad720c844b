// Declarations and shared pieces of the frequency transforms, local binary patterns, local
// normalisation and edge weighting (fft.cpp, dct.cpp, wavelet.cpp, local.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hobixopt.h"

namespace hbx::filter {

// exp(-2 pi i k / n) for k < n / 2, as (re, im) pairs; computed in double, so that every level
// and kernel set uses the same table.
inline std::vector<float> fftTwiddles(uint32_t n) {
  std::vector<float> t(n);  // n / 2 pairs (n >= 2); one spare pair for n = 1
  const double pi = 3.14159265358979323846;
  for (uint32_t k = 0; k < n / 2; ++k) {
    t[2 * k] = static_cast<float>(std::cos(-2 * pi * k / n));
    t[2 * k + 1] = static_cast<float>(std::sin(-2 * pi * k / n));
  }
  return t;
}

// The 8-bit result of the inverse transform: v / points rounded to nearest (ties to even),
// saturated; NaN gives 0.
inline uint8_t fftPixel(float v, float points) {
  const float r = std::nearbyint(v / points);
  return r >= 0.0f ? static_cast<uint8_t>(r < 255.0f ? r : 255.0f) : 0;
}

}  // namespace hbx::filter

extern "C" {
#define HBX_TRANSFORM_IMPL(name, ret, params) ret name##C params; ret name##V params;
#define HBX_PASSED_ON(TS, TD) (const TS* src, uint32_t w, uint32_t h, uint32_t srcStride, TD* dst, uint32_t dstStride)
HBX_TRANSFORM_IMPL(hbxFFTu8, hbxStatus, HBX_PASSED_ON(uint8_t, float))
HBX_TRANSFORM_IMPL(hbxIFFTf32, hbxStatus, HBX_PASSED_ON(float, uint8_t))
#undef HBX_PASSED_ON
#undef HBX_TRANSFORM_IMPL
}
