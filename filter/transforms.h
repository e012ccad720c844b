// Declarations and shared pieces of the frequency transforms, local binary patterns, local
// normalisation and edge weighting (fft.cpp, dct.cpp, wavelet.cpp, local.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hobixopt.h"

namespace hbx::filter {

// exp(-2 pi i k / n) for k < n / 2, as (re, im) pairs into t (n floats); computed in double,
// so that every level and kernel set uses the same table.
inline void fftTwiddles(float* t, uint32_t n) {
  const double pi = 3.14159265358979323846;
  for (uint32_t k = 0; k < n / 2; ++k) {
    t[2 * k] = static_cast<float>(std::cos(-2 * pi * k / n));
    t[2 * k + 1] = static_cast<float>(std::sin(-2 * pi * k / n));
  }
}

// The 8-bit result of the inverse transform: v / points rounded to nearest (ties to even),
// saturated; NaN gives 0.
inline uint8_t fftPixel(float v, float points) {
  const float r = std::nearbyint(v / points);
  return r >= 0.0f ? static_cast<uint8_t>(r < 255.0f ? r : 255.0f) : 0;
}

// A stride passed on as 0 means the packed one (`packed` bytes, which fits: the caller's
// checks bound it).
inline size_t strideOr(uint32_t stride, uint64_t packed) { return stride ? stride : static_cast<size_t>(packed); }

// The GPU rule shared by the transforms: both planes 16-byte aligned and both strides a
// multiple of 8 (0 counts as one); true when broken.
inline bool gpuUnfit(const void* src, const void* dst, uint32_t ss, uint32_t ds) {
  const auto a = [](const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) != 0; };
  return a(src) || a(dst) || ss % 8 != 0 || ds % 8 != 0;
}

// The orthonormal DCT-II matrices of 1 to 8 points, m[n][u][i] = a(u) cos((2i + 1) u pi / 2n),
// and their transposes (the inverses), computed once in double.
struct DctTables {
  float fwd[9][8][8], inv[9][8][8];
};
const DctTables& dctTables();

// One block of bh x bw values (each at most 8): r = L a R^T with L = m[bh], R = m[bw] (or their
// transposes for the inverse), both products summed in ascending index order in float.
void dctBlock(const float* a, uint32_t bw, uint32_t bh, bool inverse, float* r);

// One neighbour of a local binary pattern: the four pixels around its sample point (offsets
// from the centre) and their bilinear weights, summing to 65536.
struct LbpTap {
  int32_t dx0, dx1, dy0, dy1;
  uint32_t w[4];
};
std::vector<LbpTap> lbpTaps(uint32_t radius, uint32_t count);
uint8_t lbpCode(const uint8_t* centre, size_t stride, const LbpTap* taps, uint32_t count);

// Local normalisation of one value from its window's sums s1, s2 over n values.
inline constexpr float kNormaliseEpsilon = 1.0f / 1024;
uint8_t normalisedPixel(uint8_t v, float s1, float s2, float n, float floor);
float normalisedPixel(float v, float s1, float s2, float n, float floor);

// Edge weighting parameters, clamped so that every product fits 32 bits.
struct EdgeWeights {
  int32_t low, high, strong, medium, limit;
};
EdgeWeights edgeWeights(uint32_t p5, uint32_t p6, uint32_t p7, uint32_t p8, uint32_t p9);
int16_t edgeWeight(int16_t v, const EdgeWeights& e);

}  // namespace hbx::filter

extern "C" {
#define HBX_TRANSFORM_IMPL(name, ret, params) ret name##C params; ret name##V params;
#define HBX_PASSED_ON(TS, TD) (const TS* src, uint32_t w, uint32_t h, uint32_t srcStride, TD* dst, uint32_t dstStride)
HBX_TRANSFORM_IMPL(hbxFFTu8, hbxStatus, HBX_PASSED_ON(uint8_t, float))
HBX_TRANSFORM_IMPL(hbxIFFTf32, hbxStatus, HBX_PASSED_ON(float, uint8_t))
HBX_TRANSFORM_IMPL(hbxDCTu8, void, HBX_PASSED_ON(uint8_t, int16_t))
HBX_TRANSFORM_IMPL(hbxIDCTs16, void, HBX_PASSED_ON(int16_t, uint8_t))
HBX_TRANSFORM_IMPL(hbxDWTHaaru8, void, HBX_PASSED_ON(uint8_t, int16_t))
HBX_TRANSFORM_IMPL(hbxDWTHaarTransposeu8, void, HBX_PASSED_ON(uint8_t, int16_t))
HBX_TRANSFORM_IMPL(hbxDWT53Tabs16, void, HBX_PASSED_ON(int16_t, int16_t))
HBX_TRANSFORM_IMPL(hbxDWT53TabTransposes16, void, HBX_PASSED_ON(int16_t, int16_t))
HBX_TRANSFORM_IMPL(hbxIDWTHaars16, void, HBX_PASSED_ON(int16_t, uint8_t))
HBX_TRANSFORM_IMPL(hbxIDWTHaarTransposes16, void, HBX_PASSED_ON(int16_t, uint8_t))
HBX_TRANSFORM_IMPL(hbxIDWT53Tabs16, void, HBX_PASSED_ON(int16_t, int16_t))
HBX_TRANSFORM_IMPL(hbxIDWT53TabTransposes16, void, HBX_PASSED_ON(int16_t, int16_t))
HBX_TRANSFORM_IMPL(hbxGLBPu8, hbxStatus, (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t radius, uint32_t neighbors, uint8_t* dst, uint32_t dstStride))
HBX_TRANSFORM_IMPL(hbxNormalizeLocalBoxu8, hbxStatus, (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW, uint32_t patchH, uint32_t p7, uint8_t* dst, uint32_t dstStride))
HBX_TRANSFORM_IMPL(hbxNormalizeLocalBoxf32, hbxStatus, (const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW, uint32_t patchH, uint32_t p7, float* dst, uint32_t dstStride))
HBX_TRANSFORM_IMPL(hbxEdgeWeightings16, void, (int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t p5, uint32_t p6, uint32_t p7, uint32_t p8, uint32_t p9))
#undef HBX_PASSED_ON
#undef HBX_TRANSFORM_IMPL
}
