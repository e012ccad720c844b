// The reference formulas of the dot products and sums of differences, shared by the reference
// code and the scalar tails of the vector code.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>

namespace hbx::arith {

// Σ a·b over n byte elements, wrapping modulo 2^32.
template <class T>
uint32_t dotTail(const T* a, const T* b, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(int32_t{a[i]} * int32_t{b[i]});
  return s;
}

// The fixed orders of the float sums: element i goes to partial sum i % P (each product and
// each addition rounded), then the P are added in halves: s[k] + s[k + P/2], then + P/4, ...,
// + 1. The dot product uses P = 64 (independent sums keep the vector adders busy), the sums of
// squared differences P = 16.
template <size_t P>
float combineHalves(float* s) {
  for (size_t half = P / 2; half >= 1; half /= 2)
    for (size_t k = 0; k < half; ++k) s[k] = s[k] + s[k + half];
  return s[0];
}
inline float combine16(float* s) { return combineHalves<16>(s); }
constexpr size_t kDotF32Sums = 64;
inline float dotF32(const float* a, const float* b, size_t n) {
  float s[kDotF32Sums] = {};
  for (size_t i = 0; i < n; ++i) s[i % kDotF32Sums] = s[i % kDotF32Sums] + a[i] * b[i];
  return combineHalves<kDotF32Sums>(s);
}

// The vector dot products (any target), for the fixed-length forms.
uint32_t dotV(const int8_t* a, const int8_t* b, size_t n);
uint32_t dotV(const uint8_t* a, const uint8_t* b, size_t n);

template <class T, class R, class Dot>
void dot4(const T* a, const T* b0, const T* b1, const T* b2, const T* b3, R* out, size_t n, Dot dot) {
  const T* b[4] = {b0, b1, b2, b3};
  R r[4];
  for (int k = 0; k < 4; ++k) r[k] = static_cast<R>(dot(a, b[k], n));
  for (int k = 0; k < 4; ++k) out[k] = r[k];
}
// (float)dot * invLenA * invLenB[k], left to right; the dots are exact in float.
template <class R>
void normalised(const R* d, float invLenA, const float* invLenB, float* out) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(d[k]) * invLenA * invLenB[k];
}

}  // namespace hbx::arith

namespace hbx::arith {

// Σ (a - b)² over n byte elements, exact in 64 bits.
template <class T>
uint64_t ssdTail(const T* a, const T* b, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = int32_t{a[i]} - int32_t{b[i]};
    s += static_cast<uint32_t>(d * d);
  }
  return s;
}
// The float form: d = a - b, then d * d into partial sum i % 16, combined as combine16.
inline float ssdF32(const float* a, const float* b, size_t n) {
  float s[16] = {};
  for (size_t i = 0; i < n; ++i) {
    const float d = a[i] - b[i];
    s[i % 16] = s[i % 16] + d * d;
  }
  return combine16(s);
}
// Scaled descriptors: d = a * sa - b * sb per element, each product and the difference
// rounded, then d * d in the order of dotF32.
inline float ssdScaled(const int8_t* a, float sa, const int8_t* b, float sb, size_t n) {
  float s[16] = {};
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(a[i]) * sa, y = static_cast<float>(b[i]) * sb, d = x - y;
    s[i % 16] = s[i % 16] + d * d;
  }
  return combine16(s);
}

// The first smallest of n distances; NaNs never win; UINT32_MAX when none is a number.
template <class R>
uint32_t nearestOf(const R* d, uint32_t n) {
  uint32_t best = UINT32_MAX;
  for (uint32_t k = 0; k < n; ++k)
    if (d[k] == d[k] && (best == UINT32_MAX || d[k] < d[best])) best = k;
  return best;
}

// The inverse length of a descriptor from its exact sum of squares: 1 / sqrt, each step a
// rounded float operation; 0 for a zero descriptor.
inline float inverseLength(uint64_t sumSquares) {
  return sumSquares ? 1.0f / std::sqrt(static_cast<float>(sumSquares)) : 0.0f;
}

}  // namespace hbx::arith
