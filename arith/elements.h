// Shared pieces of the element-wise operations: plane views that read and write elements at
// any byte address, the per-element formulas (used by the reference code and by the scalar
// tails of the vector code, so both give the same bits), and the argument checks and
// accelerator rules of the entry points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "hobixopt.h"

namespace hbx::arith {

// ---- Planes ---------------------------------------------------------------------------------
// Callers may hand 16- and 32-bit planes at any byte address, so elements go through memcpy
// (a plain load or store on every target). Rows are `stride` bytes apart, reduced to whole
// elements.
template <class T>
struct In {
  const uint8_t* p;
  size_t step;
  const T* row(size_t y) const { return reinterpret_cast<const T*>(p + y * step); }
  T at(size_t y, size_t x) const {
    T v;
    std::memcpy(&v, p + y * step + x * sizeof(T), sizeof v);
    return v;
  }
};
template <class T>
struct Out {
  uint8_t* p;
  size_t step;
  T* row(size_t y) const { return reinterpret_cast<T*>(p + y * step); }
  void put(size_t y, size_t x, T v) const { std::memcpy(p + y * step + x * sizeof(T), &v, sizeof v); }
};
template <class T>
In<T> in(const T* p, uint32_t stride) {
  return {reinterpret_cast<const uint8_t*>(p), stride / sizeof(T) * sizeof(T)};
}
template <class T>
Out<T> out(T* p, uint32_t stride) {
  return {reinterpret_cast<uint8_t*>(p), stride / sizeof(T) * sizeof(T)};
}

// dst(y, x) = f(a(y, x), b(y, x)) over n elements per row.
template <class A, class B, class D, class F>
void mapEach(In<A> a, In<B> b, Out<D> d, uint32_t n, uint32_t h, F f) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < n; ++x) d.put(y, x, f(a.at(y, x), b.at(y, x)));
}
template <class A, class D, class F>
void mapEach(In<A> a, Out<D> d, uint32_t n, uint32_t h, F f) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < n; ++x) d.put(y, x, f(a.at(y, x)));
}

// ---- Formulas -------------------------------------------------------------------------------
// Signed differences wrap in 32 bits and the absolute value of -2^31 stays -2^31.
inline int32_t absDiffS32(int32_t a, int32_t b) {
  const uint32_t d = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  return static_cast<int32_t>(static_cast<int32_t>(d) < 0 ? 0u - d : d);
}
// |a - v| in 32 bits, low 8 bits kept: exact for v in 0..255.
inline uint8_t absDiffU8(int32_t a, int32_t v) { return static_cast<uint8_t>(absDiffS32(a, v)); }
inline float absDiffF32(float a, float b) { return std::fabs(a - b); }

inline int16_t clampS16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
inline int16_t wrapS16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The scale factor of the multiplications, resolved once per call. Shift counts behave like
// register shifts: taken modulo 256, and a count of 32 or more shifts everything out (an
// arithmetic right shift leaves the sign).
struct Scale {
  bool right;      // scale > 0: add `add`, shift right
  uint32_t add;    // 2^(scale-1) as a 32-bit pattern, 0 when that count is 32 or more
  int shift;       // min(count, 31)
  bool beyond;     // count >= 32
};
inline Scale scaleOf(int32_t scale) {
  if (scale <= 0) {
    const uint32_t n = (0u - static_cast<uint32_t>(scale)) & 255u;  // no negation of INT_MIN
    return {false, 0u, static_cast<int>(std::min(n, 31u)), n >= 32};
  }
  const uint32_t rc = static_cast<uint32_t>(scale - 1) & 255u, s = static_cast<uint32_t>(scale) & 255u;
  return {true, rc < 32 ? 1u << rc : 0u, static_cast<int>(std::min(s, 31u)), s >= 32};
}
// Products of s16 operands: arithmetic right shift.
inline int32_t scaleSigned(int32_t p, const Scale& k) {
  const uint32_t u = static_cast<uint32_t>(p);
  if (!k.right) return k.beyond ? 0 : static_cast<int32_t>(u << k.shift);
  return static_cast<int32_t>(u + k.add) >> k.shift;  // a count of 32 or more leaves the sign
}
// Products of u8 operands: logical right shift.
inline uint32_t scaleUnsigned(uint32_t p, const Scale& k) {
  if (k.beyond) return 0;
  return k.right ? (p + k.add) >> k.shift : p << k.shift;
}

// hbxElementMultiplys16 after scaling; `saturate` is the policy.
inline int16_t mulS16(int16_t a, int16_t b, const Scale& k, bool saturate) {
  const int32_t v = scaleSigned(int32_t{a} * b, k);
  return saturate ? clampS16(v) : wrapS16(static_cast<uint32_t>(v));
}
// hbxElementMultiplyu8s16: with scale > 0 the value is stored as it is (low 16 bits).
inline int16_t mulU8S16(uint8_t a, uint8_t b, const Scale& k, bool saturate) {
  const uint32_t v = scaleUnsigned(uint32_t{a} * b, k);
  return wrapS16(saturate && !k.right ? std::min(v, 32767u) : v);
}
inline uint8_t mulU8(uint8_t a, uint8_t b, const Scale& k, bool saturate) {
  const uint32_t v = scaleUnsigned(uint32_t{a} * b, k);
  return static_cast<uint8_t>(saturate ? std::min(v, 255u) : v);
}
inline uint16_t addSquared(uint8_t a, uint16_t acc, const Scale& k) {
  return static_cast<uint16_t>(std::min(acc + scaleUnsigned(uint32_t{a} * a, k), 65535u));
}

// An AddWeighted weight: w * 256 rounded half away from zero (the rounding step in double),
// low 16 bits kept. A weight whose product is NaN counts as 0 and one beyond the 32-bit range
// as the nearest 32-bit value.
inline int16_t weightOf(float w) {
  const float p = w * 256.0f;
  const double r = static_cast<double>(p) + (p >= 0.0f ? 0.5 : -0.5);
  int32_t i = 0;
  if (r >= 2147483648.0) i = INT32_MAX;
  else if (r <= -2147483649.0) i = INT32_MIN;
  else if (r == r) i = static_cast<int32_t>(r);
  return wrapS16(static_cast<uint32_t>(i));
}
inline uint8_t weighted(uint8_t a, uint8_t b, int32_t wa, int32_t wb) {
  return static_cast<uint8_t>(std::clamp((wa * a + wb * b + 128) >> 8, 0, 255));
}

// Magnitude: the sum of squares is formed unsigned, so (-32768, -32768) gives 2^31 and then
// 32767 like every other vector that long.
inline int16_t magnitudeOf(int16_t x, int16_t y) {
  const uint32_t s = static_cast<uint32_t>(int32_t{x} * x) + static_cast<uint32_t>(int32_t{y} * y);
  const float f = static_cast<float>(s);
  const int32_t m = static_cast<int32_t>(f * hbxIsqrt(f));
  return static_cast<int16_t>(std::min(m, 32767));
}
// Phase in 1/256 turns; a value that rounds to a full turn is written as 0.
inline uint8_t phaseOf(int16_t x, int16_t y) {
  const float a = hbxAtan2(static_cast<float>(y), static_cast<float>(x));
  const float t = (a * 0.25f) * 256.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(t) + 0.5));
}

// ---- Entry-point checks and rules -------------------------------------------------------------
// Row sizes are formed in 64 bits so that no width makes a short stride pass.
inline uint32_t packed(uint32_t stride, uint32_t w, uint32_t bytes) { return stride ? stride : w * bytes; }
inline bool below(uint32_t stride, uint32_t w, uint32_t bytes) { return stride < uint64_t{w} * bytes; }
inline bool allAligned(std::initializer_list<const void*> ps, uintptr_t m) {
  for (const void* p : ps)
    if (reinterpret_cast<uintptr_t>(p) % m) return false;
  return true;
}
inline bool allMultiples(std::initializer_list<uint32_t> vs, uint32_t m) {
  for (uint32_t v : vs)
    if (v % m) return false;
  return true;
}
inline bool anyNull(std::initializer_list<const void*> ps) {
  for (const void* p : ps)
    if (!p) return true;
  return false;
}
inline bool atMostMin(uint64_t size) { return size <= HBX_DSP_MIN_SIZE; }

// Planes of the image entry points: pointer, stride, bytes per pixel.
struct PlaneArg {
  const void* p;
  uint32_t stride, bytes;
};
// The common rejections in the common order: a null pointer, a zero size, a short stride.
// Returns the message of the first failed check, or null.
inline const char* imageFault(std::initializer_list<PlaneArg> planes, uint32_t w, uint32_t h) {
  for (const PlaneArg& a : planes)
    if (!a.p) return "null pointer";
  if (!w || !h) return "zero width or height";
  for (const PlaneArg& a : planes)
    if (below(a.stride, w, a.bytes)) return "stride below row size";
  return nullptr;
}

}  // namespace hbx::arith

namespace hbx::arith {
// ---- Sums and differences ---------------------------------------------------------------------
// `sat` is the policy: saturate, else keep the low bits.
inline bool badPolicy(int32_t policy) { return policy != HBX_OVERFLOW_WRAP && policy != HBX_OVERFLOW_SATURATE; }
inline uint16_t addU8U16(uint8_t a, uint8_t b) { return static_cast<uint16_t>(a + b); }
inline int16_t addS16Clamped(int16_t a, int16_t b) { return clampS16(a + b); }
inline float addF32(float a, float b) { return a + b; }
inline uint16_t mulU8U16(uint8_t a, uint8_t b) { return static_cast<uint16_t>(uint32_t{a} * b); }
inline float mulF32(float a, float b) { return a * b; }
inline uint8_t addU8(uint8_t a, uint8_t b, bool sat) { return static_cast<uint8_t>(sat ? std::min(a + b, 255) : a + b); }
inline int16_t addS16(int16_t a, int16_t b, bool sat) { return sat ? clampS16(a + b) : wrapS16(static_cast<uint32_t>(a + b)); }
inline uint16_t addU16U8(uint16_t a, uint8_t b, bool sat) { return static_cast<uint16_t>(sat ? std::min(a + b, 65535) : a + b); }
inline uint8_t subU8(uint8_t a, uint8_t b, bool sat) { return static_cast<uint8_t>(sat ? std::max(a - b, 0) : a - b); }
inline int16_t subS16(int16_t a, int16_t b, bool sat) { return sat ? clampS16(a - b) : wrapS16(static_cast<uint32_t>(a - b)); }
inline int16_t subU8S16(uint8_t a, uint8_t b) { return static_cast<int16_t>(a - b); }
}  // namespace hbx::arith
