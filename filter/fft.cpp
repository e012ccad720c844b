// The 2-D radix-2 Fourier transform of an 8-bit image and its inverse. Both run the 1-D
// transforms of the kernel pointers hbxFFTs16_ (forward) and hbxIFFTf32s16_ (inverse) down
// the columns, then along the rows: the reference row by row, the vector code over a
// transposed copy, so that every level performs the same butterflies in the same order.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/fft.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstring>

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


// b[x][y] = a[y][x] for complex values (a: h rows `as` floats apart; b: w rows `bs` apart),
// in 2 x 2 blocks of float lanes. The planes are only float-aligned: a float pointer cast to a
// 64-bit one lets the compiler assume 8-byte alignment, which ARMv7 enforces by a bus error.
void TransposeComplex(const float* a, uint32_t w, uint32_t h, size_t as, float* b, size_t bs) {
  const hn::FixedTag<float, 4> d;
  uint32_t y = 0;
  for (; y + 2 <= h; y += 2) {
    const float* r0 = a + y * as;
    const float* r1 = r0 + as;
    uint32_t x = 0;
    for (; x + 2 <= w; x += 2) {
      // v0 = (a[y][x], a[y][x + 1]), v1 = (a[y + 1][x], a[y + 1][x + 1]), one complex value a half.
      const auto v0 = hn::LoadU(d, r0 + 2 * size_t{x}), v1 = hn::LoadU(d, r1 + 2 * size_t{x});
      hn::StoreU(hn::ConcatLowerLower(d, v1, v0), d, b + x * bs + 2 * size_t{y});
      hn::StoreU(hn::ConcatUpperUpper(d, v1, v0), d, b + (x + 1) * bs + 2 * size_t{y});
    }
    for (; x < w; ++x)
      for (uint32_t k = 0; k < 2; ++k) std::memcpy(b + x * bs + 2 * size_t{y + k}, a + (y + k) * as + 2 * size_t{x}, 8);
  }
  for (; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) std::memcpy(b + x * bs + 2 * size_t{y}, a + y * as + 2 * size_t{x}, 8);
}

// Pixels as complex values (p, 0).
void LoadPixels(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, float* d, size_t step) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<uint8_t, decltype(di)> d8;
  const size_t N = hn::Lanes(df);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t{y} * ss;
    float* o = d + y * step;
    uint32_t x = 0;
    for (; x + N <= w; x += N) {
      const auto v = hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(hn::RebindToUnsigned<decltype(di)>(), hn::LoadU(d8, s + x))));
      hn::StoreInterleaved2(v, hn::Zero(df), df, o + 2 * size_t{x});
    }
    for (; x < w; ++x) o[2 * size_t{x}] = s[x], o[2 * size_t{x} + 1] = 0.0f;
  }
}

// dst[y][x] = fftPixel of the real part of s[y][x] (n complex values a row, packed); scaling by
// the exact power of two 1 / points equals dividing by points.
void StorePixels(const float* s, uint32_t n, uint32_t h, uint8_t* dst, uint32_t ds) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<uint8_t, decltype(di)> d8;
  const size_t N = hn::Lanes(df);
  const float points = static_cast<float>(n) * static_cast<float>(h);
  const auto scale = hn::Set(df, 1.0f / points);
  for (uint32_t y = 0; y < h; ++y) {
    const float* row = s + size_t{y} * n * 2;
    uint8_t* o = dst + size_t{y} * ds;
    uint32_t x = 0;
    for (; x + N <= n; x += N) {
      hn::Vec<decltype(df)> re, im;
      hn::LoadInterleaved2(df, row + 2 * size_t{x}, re, im);
      const auto r = hn::Round(hn::Mul(re, scale));
      const auto c = hn::IfThenElseZero(hn::Ge(r, hn::Zero(df)), hn::Min(r, hn::Set(df, 255.0f)));
      hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, c)), d8, o + x);
    }
    for (; x < n; ++x) o[x] = hbx::filter::fftPixel(row[2 * size_t{x}], points);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cstdlib>
#include <cstring>

#include "features/tracked_heap.h"
#include "filter/common.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(ForwardColumns);
HWY_EXPORT(InverseColumns);
HWY_EXPORT(TransposeComplex);
HWY_EXPORT(LoadPixels);
HWY_EXPORT(StorePixels);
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

// Working memory of `floats` floats (null, after the plain line, when it cannot be had).
float* scratch(uint64_t floats) {
  auto* p = floats > SIZE_MAX / sizeof(float) ? nullptr
                                              : static_cast<float*>(hbx::trackedMalloc(static_cast<size_t>(floats) * sizeof(float)));
  if (!p) hbx::outOfMemory();
  return p;
}

// Working memory of a transform: `floats` floats of work, then the twiddles of the rows (w points)
// and of the columns (h points); released on leaving.
struct Twiddles {
  float *work = nullptr, *cols = nullptr, *rows = nullptr;
  Twiddles(uint32_t w, uint32_t h, uint64_t floats) {
    work = scratch(floats + std::max(w, 2u) + std::max(h, 2u));
    if (!work) return;
    cols = work + floats, rows = cols + std::max(w, 2u);
    fftTwiddles(cols, w);
    fftTwiddles(rows, h);
  }
  ~Twiddles() {
    if (work) hbx::trackedFree(work);
  }
  Twiddles(const Twiddles&) = delete;
  Twiddles& operator=(const Twiddles&) = delete;
  bool ok() const { return work != nullptr; }
};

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
  Twiddles t(w, h, 0);
  if (!t.ok()) return HBX_BAD_ARGUMENT;
  const uint32_t step = dstStride / 4;
  loadPixels(src, w, h, srcStride, dst, step);
  hbxFFTs16_(dst, h, w, step, t.rows);
  for (uint32_t y = 0; y < h; ++y) hbxFFTs16_(dst + size_t{y} * step, w, 1, 2, t.cols);
  return HBX_OK;
}

namespace {
// The vector level transforms the columns kBlock at a time and the rows through transposed
// blocks of kBlock rows, so that each pass works within the cache.
constexpr uint32_t kBlock = 32;

// Forward or inverse (kernel) over a w x h complex plane d (rows `step` floats apart):
// columns, then rows; t holds max(w, h) * kBlock complex values.
void planeV(float* d, uint32_t w, uint32_t h, uint32_t step, float* t, hbxFFTs16_fn kernel, const float* tw,
            const float* th) {
  // Columns through a packed copy: rows a power of two apart would share cache sets.
  for (uint32_t c = 0; c < w; c += kBlock) {
    const uint32_t cols = std::min(kBlock, w - c);
    const size_t bytes = size_t{cols} * 2 * sizeof(float);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(t + size_t{y} * cols * 2, d + y * size_t{step} + 2 * size_t{c}, bytes);
    kernel(t, h, cols, cols * 2, th);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(d + y * size_t{step} + 2 * size_t{c}, t + size_t{y} * cols * 2, bytes);
  }
  for (uint32_t r = 0; r < h; r += kBlock) {
    const uint32_t rows = std::min(kBlock, h - r);
    float* block = d + size_t{r} * step;
    HWY_DYNAMIC_DISPATCH(hbx::TransposeComplex)(block, w, rows, step, t, size_t{rows} * 2);
    kernel(t, w, rows, rows * 2, tw);
    HWY_DYNAMIC_DISPATCH(hbx::TransposeComplex)(t, rows, w, size_t{rows} * 2, block, step);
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
  Twiddles t(w, h, uint64_t{std::max(w, h)} * kBlock * 2);
  if (!t.ok()) return HBX_BAD_ARGUMENT;
  const uint32_t step = dstStride / 4;
  HWY_DYNAMIC_DISPATCH(hbx::LoadPixels)(src, w, h, srcStride, dst, step);
  planeV(dst, w, h, step, t.work, hbxFFTs16V, t.cols, t.rows);
  return HBX_OK;
}

namespace {
// w floats a row: n = w / 2 complex values; the result is scaled by 1 / (n h). The source is
// copied first (it is never written); the vector level adds room for a transposed block.
hbxStatus inverse(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                  bool vec) {
  const uint32_t n = w / 2;
  if (n == 0) return HBX_OK;
  Twiddles t(n, h, uint64_t{n} * h * 2 + (vec ? uint64_t{std::max(n, h)} * kBlock * 2 : 0));
  if (!t.ok()) return HBX_BAD_ARGUMENT;
  float* s = t.work;
  loadComplex(src, n, h, srcStride, s);
  if (vec) {
    planeV(s, n, h, n * 2, s + size_t{n} * h * 2, hbxIFFTf32s16V, t.cols, t.rows);
    HWY_DYNAMIC_DISPATCH(hbx::StorePixels)(s, n, h, dst, dstStride);
  } else {
    hbxIFFTf32s16_(s, h, n, n * 2, t.rows);
    for (uint32_t y = 0; y < h; ++y) hbxIFFTf32s16_(s + size_t{y} * n * 2, n, 1, 2, t.cols);
    storePixels(s, n, h, dst, dstStride);
  }
  return HBX_OK;
}
}  // namespace

extern "C" hbxStatus hbxIFFTf32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  return inverse(src, w, h, srcStride, dst, dstStride, false);
}
extern "C" hbxStatus hbxIFFTf32V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  return inverse(src, w, h, srcStride, dst, dstStride, true);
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
