// The 2-D radix-2 Fourier transform of an 8-bit image and its inverse. Both run the 1-D
// transforms of the kernel pointers hbxFFTs16_ (forward) and hbxIFFTf32s16_ (inverse) down
// the columns, then along the rows: the reference row by row, the vector code over a
// transposed copy, so that every level performs the same butterflies in the same order.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/fft.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/transforms.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// `count` sequences of n complex values side by side: element k of sequence j at
// d[k * step + 2 j]. Bit reversal, then decimation in time; lanes run across the sequences,
// each lane computing exactly what the scalar kernel does.
template <bool kInverse>
void Columns(float* d, uint32_t n, uint32_t count, uint32_t step, const float* tw) {
  const hn::ScalableTag<float> df;
  const size_t N = hn::Lanes(df), floats = size_t{count} * 2, whole = floats - floats % N;
  for (uint32_t i = 1, j = 0; i < n; ++i) {
    uint32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      float* a = d + size_t{i} * step;
      float* b = d + size_t{j} * step;
      size_t c = 0;
      for (; c < whole; c += N) {
        const auto va = hn::LoadU(df, a + c), vb = hn::LoadU(df, b + c);
        hn::StoreU(vb, df, a + c);
        hn::StoreU(va, df, b + c);
      }
      for (; c < floats; ++c) std::swap(a[c], b[c]);
    }
  }
  for (uint32_t len = 2; len <= n; len <<= 1) {
    const uint32_t half = len / 2, tstep = n / len;
    for (uint32_t i = 0; i < n; i += len)
      for (uint32_t k = 0; k < half; ++k) {
        const float wr = tw[2 * size_t{k} * tstep], wi = kInverse ? -tw[2 * size_t{k} * tstep + 1] : tw[2 * size_t{k} * tstep + 1];
        float* a = d + size_t{i + k} * step;
        float* b = d + size_t{i + k + half} * step;
        // (wr, wr, ..) * b + (-wi, wi, ..) * b swapped: (wr br - wi bi, wr bi + wi br) exactly.
        const auto vwr = hn::Set(df, wr), vwi = hn::OddEven(hn::Set(df, wi), hn::Set(df, -wi));
        size_t c = 0;
        for (; c < whole; c += N) {
          const auto vb = hn::LoadU(df, b + c), va = hn::LoadU(df, a + c);
          const auto t = hn::Add(hn::Mul(vwr, vb), hn::Mul(vwi, hn::Shuffle2301(vb)));
          hn::StoreU(hn::Add(va, t), df, a + c);
          hn::StoreU(hn::Sub(va, t), df, b + c);
        }
        for (; c < floats; c += 2) {
          const float br = b[c], bi = b[c + 1];
          const float tr = wr * br - wi * bi, ti = wr * bi + wi * br;
          const float ar = a[c], ai = a[c + 1];
          a[c] = ar + tr, a[c + 1] = ai + ti, b[c] = ar - tr, b[c + 1] = ai - ti;
        }
      }
  }
}
void ForwardColumns(float* d, uint32_t n, uint32_t count, uint32_t step, const float* tw) {
  Columns<false>(d, n, count, step, tw);
}
void InverseColumns(float* d, uint32_t n, uint32_t count, uint32_t step, const float* tw) {
  Columns<true>(d, n, count, step, tw);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cstdlib>
#include <cstring>

#include "features/tracked_heap.h"
#include "filter/common.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(ForwardColumns);
HWY_EXPORT(InverseColumns);
}  // namespace hbx

namespace {
using hbx::filter::fftPixel;
using hbx::filter::fftTwiddles;
using hbx::filter::orPacked;

template <bool kInverse>
void columnsRef(float* d, uint32_t n, uint32_t count, uint32_t step, const float* tw) {
  for (uint32_t i = 1, j = 0; i < n; ++i) {
    uint32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j)
      for (size_t c = 0; c < size_t{count} * 2; ++c) std::swap(d[size_t{i} * step + c], d[size_t{j} * step + c]);
  }
  for (uint32_t len = 2; len <= n; len <<= 1) {
    const uint32_t half = len / 2, tstep = n / len;
    for (uint32_t i = 0; i < n; i += len)
      for (uint32_t k = 0; k < half; ++k) {
        const float wr = tw[2 * size_t{k} * tstep], wi = kInverse ? -tw[2 * size_t{k} * tstep + 1] : tw[2 * size_t{k} * tstep + 1];
        float* a = d + size_t{i + k} * step;
        float* b = d + size_t{i + k + half} * step;
        for (size_t c = 0; c < size_t{count} * 2; c += 2) {
          const float br = b[c], bi = b[c + 1];
          const float tr = wr * br - wi * bi, ti = wr * bi + wi * br;
          const float ar = a[c], ai = a[c + 1];
          a[c] = ar + tr, a[c + 1] = ai + ti, b[c] = ar - tr, b[c + 1] = ai - ti;
        }
      }
  }
}

// b[x][y] = a[y][x] for complex values (a: h rows `as` floats apart; b: w rows of h values).
void transpose(const float* a, uint32_t w, uint32_t h, size_t as, float* b, size_t bs) {
  constexpr uint32_t kTile = 32;
  for (uint32_t y0 = 0; y0 < h; y0 += kTile)
    for (uint32_t x0 = 0; x0 < w; x0 += kTile)
      for (uint32_t y = y0; y < h && y < y0 + kTile; ++y)
        for (uint32_t x = x0; x < w && x < x0 + kTile; ++x)
          std::memcpy(b + x * bs + 2 * size_t{y}, a + y * as + 2 * size_t{x}, 2 * sizeof(float));
}

// Working memory of `floats` floats (null, after the plain line, when it cannot be had).
// dst[y][x] = fftPixel(src[x][y].re): src holds w rows of h complex values.
void pixelsFromTransposed(const float* src, uint32_t w, uint32_t h, float points, uint8_t* dst, uint32_t ds) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      dst[size_t{y} * ds + x] = hbx::filter::fftPixel(src[(size_t{x} * h + y) * 2], points);
}

float* scratch(uint64_t floats) {
  auto* p = floats > SIZE_MAX / sizeof(float) ? nullptr
                                              : static_cast<float*>(hbx::trackedMalloc(static_cast<size_t>(floats) * sizeof(float)));
  if (!p) hbx::outOfMemory();
  return p;
}

void loadPixels(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, float* d, size_t step) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) d[y * step + 2 * size_t{x}] = src[size_t{y} * ss + x], d[y * step + 2 * size_t{x} + 1] = 0.0f;
}
// A copy of the complex source with packed rows.
void loadComplex(const float* src, uint32_t n, uint32_t h, uint32_t ss, float* d) {
  for (uint32_t y = 0; y < h; ++y) std::memcpy(d + size_t{y} * 2 * n, hbx::filter::rowOf(src, ss, y), size_t{n} * 2 * sizeof(float));
}
}  // namespace

extern "C" void hbxFFTs16C(float* data, uint32_t n, uint32_t count, uint32_t step, const float* twiddles) {
  columnsRef<false>(data, n, count, step, twiddles);
}
extern "C" void hbxFFTs16V(float* data, uint32_t n, uint32_t count, uint32_t step, const float* twiddles) {
  HWY_DYNAMIC_DISPATCH(hbx::ForwardColumns)(data, n, count, step, twiddles);
}
extern "C" void hbxIFFTf32s16C(float* data, uint32_t n, uint32_t count, uint32_t step, const float* twiddles) {
  columnsRef<true>(data, n, count, step, twiddles);
}
extern "C" void hbxIFFTf32s16V(float* data, uint32_t n, uint32_t count, uint32_t step, const float* twiddles) {
  HWY_DYNAMIC_DISPATCH(hbx::InverseColumns)(data, n, count, step, twiddles);
}

extern "C" hbxStatus hbxFFTu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                               uint32_t dstStride) {
  const std::vector<float> tw = fftTwiddles(w), th = fftTwiddles(h);
  const uint32_t step = dstStride / 4;
  loadPixels(src, w, h, srcStride, dst, step);
  hbxFFTs16_(dst, h, w, step, th.data());
  for (uint32_t y = 0; y < h; ++y) hbxFFTs16_(dst + size_t{y} * step, w, 1, 2, tw.data());
  return HBX_OK;
}

namespace {
// The vector level transforms the columns kBlock at a time and the rows through transposed
// blocks of kBlock rows, so that each pass works within the cache.
constexpr uint32_t kBlock = 32;

// Forward or inverse (kernel) over a w x h complex plane d (rows `step` floats apart):
// columns, then rows; t holds w * kBlock complex values.
void planeV(float* d, uint32_t w, uint32_t h, uint32_t step, float* t, hbxFFTs16_fn kernel, const float* tw,
            const float* th) {
  for (uint32_t c = 0; c < w; c += kBlock) kernel(d + 2 * size_t{c}, h, std::min(kBlock, w - c), step, th);
  for (uint32_t r = 0; r < h; r += kBlock) {
    const uint32_t rows = std::min(kBlock, h - r);
    float* block = d + size_t{r} * step;
    transpose(block, w, rows, step, t, size_t{rows} * 2);
    kernel(t, w, rows, rows * 2, tw);
    transpose(t, rows, w, size_t{rows} * 2, block, step);
  }
}

// dst[y][x] = fftPixel of the real part of s[y][x] (n complex values a row, packed).
void storePixels(const float* s, uint32_t n, uint32_t h, uint8_t* dst, uint32_t ds) {
  const float points = static_cast<float>(n) * static_cast<float>(h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < n; ++x) dst[size_t{y} * ds + x] = fftPixel(s[(size_t{y} * n + x) * 2], points);
}
}  // namespace

extern "C" hbxStatus hbxFFTu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                               uint32_t dstStride) {
  float* t = scratch(uint64_t{w} * std::min(kBlock, h) * 2);
  if (!t) return HBX_BAD_ARGUMENT;
  const std::vector<float> tw = fftTwiddles(w), th = fftTwiddles(h);
  const uint32_t step = dstStride / 4;
  loadPixels(src, w, h, srcStride, dst, step);
  planeV(dst, w, h, step, t, hbxFFTs16V, tw.data(), th.data());
  hbx::trackedFree(t);
  return HBX_OK;
}

// w floats a row: n = w / 2 complex values; the result is scaled by 1 / (n h).
extern "C" hbxStatus hbxIFFTf32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  const uint32_t n = w / 2;
  if (n == 0) return HBX_OK;
  float* s = scratch(uint64_t{n} * h * 2);
  if (!s) return HBX_BAD_ARGUMENT;
  const std::vector<float> tn = fftTwiddles(n), th = fftTwiddles(h);
  loadComplex(src, n, h, srcStride, s);
  hbxIFFTf32s16_(s, h, n, n * 2, th.data());
  for (uint32_t y = 0; y < h; ++y) hbxIFFTf32s16_(s + size_t{y} * n * 2, n, 1, 2, tn.data());
  storePixels(s, n, h, dst, dstStride);
  hbx::trackedFree(s);
  return HBX_OK;
}

extern "C" hbxStatus hbxIFFTf32V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  const uint32_t n = w / 2;
  if (n == 0) return HBX_OK;
  float* s = scratch(uint64_t{n} * h * 2 + uint64_t{n} * std::min(kBlock, h) * 2);
  if (!s) return HBX_BAD_ARGUMENT;
  float* t = s + size_t{n} * h * 2;
  const std::vector<float> tn = fftTwiddles(n), th = fftTwiddles(h);
  loadComplex(src, n, h, srcStride, s);
  planeV(s, n, h, n * 2, t, hbxIFFTf32s16V, tn.data(), th.data());
  storePixels(s, n, h, dst, dstStride);
  hbx::trackedFree(s);
  return HBX_OK;
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
bool notPowerOfTwo(uint32_t n) { return ((n - 1) & n) != 0; }
}  // namespace

HBX_API hbxStatus hbxFFTu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                           uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, uint64_t{w} * 8);
  hbx::Call op(__func__, hbx::slot::hbxFFTu8);
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < uint64_t{w} * 8) return HBX_BAD_ARGUMENT;
  if (notPowerOfTwo(w) || notPowerOfTwo(h)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFFTu8C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxIFFTf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride) {
  srcStride = orPacked(srcStride, uint64_t{w} * 4);
  dstStride = orPacked(dstStride, w / 2);
  hbx::Call op(__func__, hbx::slot::hbxIFFTf32);
  if (!src || !dst || w == 0 || h == 0 || dstStride < w / 2 || srcStride < uint64_t{w} * 4) return HBX_BAD_ARGUMENT;
  if (notPowerOfTwo(w) || notPowerOfTwo(h)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxIFFTf32C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
