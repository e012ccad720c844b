// The reversible wavelet transforms: integer Haar and the 5/3 lifting wavelet, forward and
// inverse, plain and transposed. One level in two dimensions: rows first, then columns; in
// 32-bit integers between the passes, so every level gives the same coefficients.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/wavelet.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/transforms.h"

// The lifting steps on one sequence of n values, x[k] at x[k * step]; out receives the low
// band then the high band (ceil(n / 2) and floor(n / 2) values, out[k * step]). Symmetric
// extension at both ends; n = 1 is copied.
//   Haar:  d = x[2i] - x[2i+1],  s = x[2i+1] + (d >> 1)    (s = x[n-1] for the odd last one)
//   5/3:   d = x[2i+1] - ((x[2i] + x[2i+2]) >> 1),  s = x[2i] + ((d[i-1] + d[i] + 2) >> 2)
#ifndef HBX_FILTER_WAVELET_LIFT
#define HBX_FILTER_WAVELET_LIFT
namespace hbx::filter::lift {
template <class Get, class Put>
inline void haarForward(uint32_t n, const Get& x, const Put& put) {
  const uint32_t cl = (n + 1) / 2;
  for (uint32_t i = 0; i < n / 2; ++i) {
    const int32_t d = x(2 * i) - x(2 * i + 1);
    put(i, x(2 * i + 1) + (d >> 1));
    put(cl + i, d);
  }
  if (n & 1) put(cl - 1, x(n - 1));
}
template <class Get, class Put>
inline void haarInverse(uint32_t n, const Get& c, const Put& put) {
  const uint32_t cl = (n + 1) / 2;
  for (uint32_t i = 0; i < n / 2; ++i) {
    const int32_t d = c(cl + i), b = c(i) - (d >> 1);
    put(2 * i, d + b);
    put(2 * i + 1, b);
  }
  if (n & 1) put(n - 1, c(cl - 1));
}
// d[i] for the 5/3 forward step; the right neighbour of the last even sample mirrors.
template <class Get>
inline int32_t detail53(uint32_t n, const Get& x, uint32_t i) {
  return x(2 * i + 1) - ((x(2 * i) + x(2 * i + 2 < n ? 2 * i + 2 : 2 * i)) >> 1);
}
template <class Get, class Put>
inline void forward53(uint32_t n, const Get& x, const Put& put, int32_t* d) {
  const uint32_t cl = (n + 1) / 2, nh = n / 2;
  if (n == 1) return put(0, x(0));
  for (uint32_t i = 0; i < nh; ++i) d[i] = detail53(n, x, i);
  for (uint32_t i = 0; i < cl; ++i) put(i, x(2 * i) + ((d[i ? i - 1 : 0] + d[i < nh ? i : nh - 1] + 2) >> 2));
  for (uint32_t i = 0; i < nh; ++i) put(cl + i, d[i]);
}
template <class Get, class Put>
inline void inverse53(uint32_t n, const Get& c, const Put& put, int32_t* e) {
  const uint32_t cl = (n + 1) / 2, nh = n / 2;
  if (n == 1) return put(0, c(0));
  for (uint32_t i = 0; i < cl; ++i) e[i] = c(i) - ((c(cl + (i ? i - 1 : 0)) + c(cl + (i < nh ? i : nh - 1)) + 2) >> 2);
  for (uint32_t i = 0; i < cl; ++i) put(2 * i, e[i]);
  for (uint32_t i = 0; i < nh; ++i) put(2 * i + 1, c(cl + i) + ((e[i] + e[i + 1 < cl ? i + 1 : i]) >> 1));
}
}  // namespace hbx::filter::lift
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// The column pass of a w x h plane of int32 (rows w apart) from a into b, lanes across the
// row: the same lifting steps as the scalar ones, a whole row of values at a time.
template <int kKind>  // 0 Haar forward, 1 Haar inverse, 2 5/3 forward, 3 5/3 inverse
void ColumnsImpl(const int32_t* a, uint32_t w, uint32_t h, int32_t* b) {
  const hn::ScalableTag<int32_t> d;
  const size_t N = hn::Lanes(d), W = w;
  const uint32_t cl = (h + 1) / 2, nh = h / 2;
  const auto row = [&](auto* p, uint32_t r) { return p + r * W; };
  const auto each = [&](const auto& f) {
    size_t x = 0;
    for (; x + N <= W; x += N) f(d, x);
    const hn::CappedTag<int32_t, 1> d1;
    for (; x < W; ++x) f(d1, x);
  };
  if (h == 1) {
    std::copy(a, a + W, b);
    return;
  }
  if constexpr (kKind == 0) {
    for (uint32_t i = 0; i < nh; ++i)
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto e = hn::LoadU(dd, row(a, 2 * i) + x), o = hn::LoadU(dd, row(a, 2 * i + 1) + x);
        const auto dv = hn::Sub(e, o);
        hn::StoreU(hn::Add(o, hn::ShiftRight<1>(dv)), dd, row(b, i) + x);
        hn::StoreU(dv, dd, row(b, cl + i) + x);
      });
    if (h & 1) std::copy(row(a, h - 1), row(a, h - 1) + W, row(b, cl - 1));
  } else if constexpr (kKind == 1) {
    for (uint32_t i = 0; i < nh; ++i)
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto dv = hn::LoadU(dd, row(a, cl + i) + x);
        const auto bv = hn::Sub(hn::LoadU(dd, row(a, i) + x), hn::ShiftRight<1>(dv));
        hn::StoreU(hn::Add(dv, bv), dd, row(b, 2 * i) + x);
        hn::StoreU(bv, dd, row(b, 2 * i + 1) + x);
      });
    if (h & 1) std::copy(row(a, cl - 1), row(a, cl - 1) + W, row(b, h - 1));
  } else if constexpr (kKind == 2) {
    for (uint32_t i = 0; i < nh; ++i) {
      const uint32_t r = 2 * i + 2 < h ? 2 * i + 2 : 2 * i;
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto sum = hn::Add(hn::LoadU(dd, row(a, 2 * i) + x), hn::LoadU(dd, row(a, r) + x));
        hn::StoreU(hn::Sub(hn::LoadU(dd, row(a, 2 * i + 1) + x), hn::ShiftRight<1>(sum)), dd, row(b, cl + i) + x);
      });
    }
    for (uint32_t i = 0; i < cl; ++i) {
      const int32_t* dl = row(b, cl + (i ? i - 1 : 0));
      const int32_t* dr = row(b, cl + (i < nh ? i : nh - 1));
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto q = hn::Add(hn::Add(hn::LoadU(dd, dl + x), hn::LoadU(dd, dr + x)), hn::Set(dd, 2));
        hn::StoreU(hn::Add(hn::LoadU(dd, row(a, 2 * i) + x), hn::ShiftRight<2>(q)), dd, row(b, i) + x);
      });
    }
  } else {
    for (uint32_t i = 0; i < cl; ++i) {
      const int32_t* dl = row(a, cl + (i ? i - 1 : 0));
      const int32_t* dr = row(a, cl + (i < nh ? i : nh - 1));
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto q = hn::Add(hn::Add(hn::LoadU(dd, dl + x), hn::LoadU(dd, dr + x)), hn::Set(dd, 2));
        hn::StoreU(hn::Sub(hn::LoadU(dd, row(a, i) + x), hn::ShiftRight<2>(q)), dd, row(b, 2 * i) + x);
      });
    }
    for (uint32_t i = 0; i < nh; ++i) {
      const uint32_t r = i + 1 < cl ? i + 1 : i;
      each([&](auto dd, size_t x) HWY_ATTR {
        const auto sum = hn::Add(hn::LoadU(dd, row(b, 2 * i) + x), hn::LoadU(dd, row(b, 2 * r) + x));
        hn::StoreU(hn::Add(hn::LoadU(dd, row(a, cl + i) + x), hn::ShiftRight<1>(sum)), dd, row(b, 2 * i + 1) + x);
      });
    }
  }
}
void Columns(int kind, const int32_t* a, uint32_t w, uint32_t h, int32_t* b) {
  switch (kind) {
    case 0: return ColumnsImpl<0>(a, w, h, b);
    case 1: return ColumnsImpl<1>(a, w, h, b);
    case 2: return ColumnsImpl<2>(a, w, h, b);
    default: return ColumnsImpl<3>(a, w, h, b);
  }
}

// b[x][y] = a[y][x] (a: h rows of w), 4 x 4 blocks through 128-bit interleaves.
void TransposeI32(const int32_t* a, uint32_t w, uint32_t h, int32_t* b) {
  const hn::FixedTag<int32_t, 4> d;
  const hn::Repartition<int64_t, decltype(d)> d64;
  const size_t W = w, H = h;
  size_t y = 0;
  for (; y + 4 <= H; y += 4) {
    size_t x = 0;
    for (; x + 4 <= W; x += 4) {
      const auto r0 = hn::LoadU(d, a + y * W + x), r1 = hn::LoadU(d, a + (y + 1) * W + x);
      const auto r2 = hn::LoadU(d, a + (y + 2) * W + x), r3 = hn::LoadU(d, a + (y + 3) * W + x);
      const auto t0 = hn::BitCast(d64, hn::InterleaveLower(d, r0, r1)), t1 = hn::BitCast(d64, hn::InterleaveUpper(d, r0, r1));
      const auto t2 = hn::BitCast(d64, hn::InterleaveLower(d, r2, r3)), t3 = hn::BitCast(d64, hn::InterleaveUpper(d, r2, r3));
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t0, t2)), d, b + x * H + y);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t0, t2)), d, b + (x + 1) * H + y);
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t1, t3)), d, b + (x + 2) * H + y);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t1, t3)), d, b + (x + 3) * H + y);
    }
    for (; x < W; ++x)
      for (size_t k = 0; k < 4; ++k) b[x * H + y + k] = a[(y + k) * W + x];
  }
  for (; y < H; ++y)
    for (size_t x = 0; x < W; ++x) b[x * H + y] = a[y * W + x];
}

// Rows of T widened to int32 (p packed, w a row) and back, saturated to T.
template <class T>
void LoadPlane(const T* src, uint32_t w, uint32_t h, size_t ss, int32_t* p) {
  const hn::ScalableTag<int32_t> d;
  for (uint32_t y = 0; y < h; ++y)
    ForRow(d, w, [&](auto dd, size_t x) HWY_ATTR { hn::StoreU(LoadWide(dd, src + y * ss + x), dd, p + size_t{y} * w + x); });
}
template <class T>
void StorePlane(const int32_t* p, uint32_t w, uint32_t h, T* dst, size_t ds) {
  const hn::ScalableTag<int32_t> d;
  for (uint32_t y = 0; y < h; ++y)
    ForRow(d, w, [&](auto dd, size_t x) HWY_ATTR {
      const auto v = hn::LoadU(dd, p + size_t{y} * w + x);
      if constexpr (sizeof(T) == 1) {
        // Through int16: the direct demotion does not saturate values of 2^15 and more.
        const hn::Rebind<uint8_t, decltype(dd)> d8;
        const hn::Rebind<int16_t, decltype(dd)> d16;
        hn::StoreU(hn::DemoteTo(d8, hn::PromoteTo(dd, hn::DemoteTo(d16, v))), d8, dst + y * ds + x);
      } else {
        StoreNarrow(dd, v, dst + y * ds + x);
      }
    });
}
void LoadPlaneU8(const uint8_t* s, uint32_t w, uint32_t h, size_t ss, int32_t* p) { LoadPlane(s, w, h, ss, p); }
void LoadPlaneS16(const int16_t* s, uint32_t w, uint32_t h, size_t ss, int32_t* p) { LoadPlane(s, w, h, ss, p); }
void StorePlaneU8(const int32_t* p, uint32_t w, uint32_t h, uint8_t* d, size_t ds) { StorePlane(p, w, h, d, ds); }
void StorePlaneS16(const int32_t* p, uint32_t w, uint32_t h, int16_t* d, size_t ds) { StorePlane(p, w, h, d, ds); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cstring>

#include "features/tracked_heap.h"
#include "filter/common.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(Columns);
HWY_EXPORT(TransposeI32);
HWY_EXPORT(LoadPlaneU8);
HWY_EXPORT(LoadPlaneS16);
HWY_EXPORT(StorePlaneU8);
HWY_EXPORT(StorePlaneS16);
}  // namespace hbx

namespace {
using namespace hbx::filter::lift;
using hbx::filter::strideOr;

enum Kind { kHaarForward, kHaarInverse, k53Forward, k53Inverse };

// One pass of `kind` down the columns of a (w x h, rows w apart) into b.
void columnsRef(Kind kind, const int32_t* a, uint32_t w, uint32_t h, int32_t* b, int32_t* t) {
  for (uint32_t x = 0; x < w; ++x) {
    const auto get = [&](uint32_t k) { return a[size_t{k} * w + x]; };
    const auto put = [&](uint32_t k, int32_t v) { b[size_t{k} * w + x] = v; };
    switch (kind) {
      case kHaarForward: haarForward(h, get, put); break;
      case kHaarInverse: haarInverse(h, get, put); break;
      case k53Forward: forward53(h, get, put, t); break;
      case k53Inverse: inverse53(h, get, put, t); break;
    }
  }
}

// b[x][y] = a[y][x] (a: h rows of w).
void transposeRef(const int32_t* a, uint32_t w, uint32_t h, int32_t* b) {
  constexpr uint32_t kTile = 32;
  for (uint32_t y0 = 0; y0 < h; y0 += kTile)
    for (uint32_t x0 = 0; x0 < w; x0 += kTile)
      for (uint32_t y = y0; y < std::min(h, y0 + kTile); ++y)
        for (uint32_t x = x0; x < std::min(w, x0 + kTile); ++x) b[size_t{x} * h + y] = a[size_t{y} * w + x];
}

template <class T>
T saturate(int32_t v) {
  return static_cast<T>(std::clamp<int32_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The 2-D transform of an image of w x h held in p (int32, rows w apart), in place: rows,
// then columns for the forward kinds; columns, then rows for the inverse ones. The row pass
// runs as a column pass on the transposed plane, so the vector code needs only column passes.
// q and t are scratch of w h and max(w, h) values.
void transform2d(Kind kind, bool vec, int32_t* p, uint32_t w, uint32_t h, int32_t* q, int32_t* t) {
  const auto columns = [&](const int32_t* a, uint32_t cw, uint32_t ch, int32_t* b) {
    if (vec)
      HWY_DYNAMIC_DISPATCH(hbx::Columns)(kind, a, cw, ch, b);
    else
      columnsRef(kind, a, cw, ch, b, t);
  };
  const auto transpose = [vec](const int32_t* a, uint32_t tw, uint32_t th, int32_t* b) {
    if (vec)
      HWY_DYNAMIC_DISPATCH(hbx::TransposeI32)(a, tw, th, b);
    else
      transposeRef(a, tw, th, b);
  };
  const bool inverse = kind == kHaarInverse || kind == k53Inverse;
  if (inverse) {
    columns(p, w, h, q);
    transpose(q, w, h, p);
    columns(p, h, w, q);
    transpose(q, h, w, p);
  } else {
    transpose(p, w, h, q);
    columns(q, h, w, p);
    transpose(p, h, w, q);
    columns(q, w, h, p);
  }
}

// Working memory: the plane, its partner and one line; null after the plain line when it
// cannot be had (the caller then writes nothing).
int32_t* planes(uint32_t w, uint32_t h) {
  const uint64_t n = 2 * uint64_t{w} * h + std::max(w, h);
  auto* p = n > SIZE_MAX / sizeof(int32_t) ? nullptr : static_cast<int32_t*>(hbx::trackedMalloc(static_cast<size_t>(n) * sizeof(int32_t)));
  if (!p) hbx::outOfMemory();
  return p;
}

// Forward: src (w x h, TS) to int16 coefficients, transposed when asked.
template <class TS>
void forwardImage(Kind kind, bool vec, const TS* src, uint32_t w, uint32_t h, size_t ss, int16_t* dst, size_t ds,
                  bool transposed) {
  int32_t* p = planes(w, h);
  if (!p) return;
  int32_t *q = p + size_t{w} * h, *t = q + size_t{w} * h;
  if (vec) {
    if constexpr (sizeof(TS) == 1) HWY_DYNAMIC_DISPATCH(hbx::LoadPlaneU8)(src, w, h, ss, p);
    else HWY_DYNAMIC_DISPATCH(hbx::LoadPlaneS16)(src, w, h, ss, p);
    transform2d(kind, vec, p, w, h, q, t);
    if (transposed) HWY_DYNAMIC_DISPATCH(hbx::TransposeI32)(p, w, h, q);
    HWY_DYNAMIC_DISPATCH(hbx::StorePlaneS16)(transposed ? q : p, transposed ? h : w, transposed ? w : h, dst, ds);
  } else {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) p[size_t{y} * w + x] = src[y * ss + x];
    transform2d(kind, vec, p, w, h, q, t);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int16_t v = saturate<int16_t>(p[size_t{y} * w + x]);
        if (transposed) dst[x * ds + y] = v;
        else dst[y * ds + x] = v;
      }
  }
  hbx::trackedFree(p);
}

// Inverse: coefficients of a W x H image (src: H rows of W; transposed: W rows of H) to TD.
template <class TD>
void inverseImage(Kind kind, bool vec, const int16_t* src, uint32_t w, uint32_t h, size_t ss, TD* dst, size_t ds,
                  bool transposed) {
  const uint32_t W = transposed ? h : w, H = transposed ? w : h;
  int32_t* p = planes(W, H);
  if (!p) return;
  int32_t *q = p + size_t{W} * H, *t = q + size_t{W} * H;
  if (vec) {
    // A transposed source is read into q, then transposed into p.
    HWY_DYNAMIC_DISPATCH(hbx::LoadPlaneS16)(src, w, h, ss, transposed ? q : p);
    if (transposed) HWY_DYNAMIC_DISPATCH(hbx::TransposeI32)(q, w, h, p);
    transform2d(kind, vec, p, W, H, q, t);
    if constexpr (sizeof(TD) == 1) HWY_DYNAMIC_DISPATCH(hbx::StorePlaneU8)(p, W, H, dst, ds);
    else HWY_DYNAMIC_DISPATCH(hbx::StorePlaneS16)(p, W, H, dst, ds);
  } else {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int16_t v = src[y * ss + x];
        if (transposed) p[size_t{x} * W + y] = v;
        else p[size_t{y} * W + x] = v;
      }
    transform2d(kind, vec, p, W, H, q, t);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) dst[y * ds + x] = saturate<TD>(p[size_t{y} * W + x]);
  }
  hbx::trackedFree(p);
}
}  // namespace

// clang-format off
#define HBX_WAVELET_FORWARD(name, TS, kind, transposed)                                                        \
  extern "C" void name##C(const TS* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst, uint32_t dstStride) { \
    forwardImage(kind, false, src, w, h, strideOr(srcStride, uint64_t{w} * sizeof(TS)) / sizeof(TS), dst,     \
                 strideOr(dstStride, 2 * uint64_t{transposed ? h : w}) / 2, transposed);                    \
  }                                                                                                           \
  extern "C" void name##V(const TS* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst, uint32_t dstStride) { \
    forwardImage(kind, true, src, w, h, strideOr(srcStride, uint64_t{w} * sizeof(TS)) / sizeof(TS), dst,      \
                 strideOr(dstStride, 2 * uint64_t{transposed ? h : w}) / 2, transposed);                    \
  }
#define HBX_WAVELET_INVERSE(name, TD, kind, transposed)                                                        \
  extern "C" void name##C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, TD* dst, uint32_t dstStride) { \
    inverseImage(kind, false, src, w, h, strideOr(srcStride, 2 * uint64_t{w}) / 2, dst,                       \
                 strideOr(dstStride, sizeof(TD) * uint64_t{transposed ? h : w}) / sizeof(TD), transposed);  \
  }                                                                                                           \
  extern "C" void name##V(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, TD* dst, uint32_t dstStride) { \
    inverseImage(kind, true, src, w, h, strideOr(srcStride, 2 * uint64_t{w}) / 2, dst,                        \
                 strideOr(dstStride, sizeof(TD) * uint64_t{transposed ? h : w}) / sizeof(TD), transposed);  \
  }
HBX_WAVELET_FORWARD(hbxDWTHaaru8, uint8_t, kHaarForward, false)
HBX_WAVELET_FORWARD(hbxDWTHaarTransposeu8, uint8_t, kHaarForward, true)
HBX_WAVELET_FORWARD(hbxDWT53Tabs16, int16_t, k53Forward, false)
HBX_WAVELET_FORWARD(hbxDWT53TabTransposes16, int16_t, k53Forward, true)
HBX_WAVELET_INVERSE(hbxIDWTHaars16, uint8_t, kHaarInverse, false)
HBX_WAVELET_INVERSE(hbxIDWTHaarTransposes16, uint8_t, kHaarInverse, true)
HBX_WAVELET_INVERSE(hbxIDWT53Tabs16, int16_t, k53Inverse, false)
HBX_WAVELET_INVERSE(hbxIDWT53TabTransposes16, int16_t, k53Inverse, true)
#undef HBX_WAVELET_FORWARD
#undef HBX_WAVELET_INVERSE
// clang-format on

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::filter::gpuUnfit;

bool small(uint32_t w, uint32_t h) { return uint64_t{w} * h <= HBX_DSP_MIN_SIZE; }
bool alignedPair(const void* a, const void* b) { return aligned(a, 16) && aligned(b, 16); }
bool shortRow(uint32_t stride, uint64_t minimum) { return stride != 0 && stride < minimum; }

// The checks every wavelet shares: pointers, sizes and the two stride minima (in bytes).
const char* problem(const void* src, uint32_t w, uint32_t h, uint32_t ss, uint64_t minSs, const void* dst, uint32_t ds,
                    uint64_t minDs) {
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "empty image";
  if (shortRow(ss, minSs)) return "source stride below the row";
  if (shortRow(ds, minDs)) return "destination stride below the row";
  return nullptr;
}
}  // namespace

// clang-format off
#define HBX_WAVELET_ENTRY(entry, impl, TS, TD, minSs, minDs, minH, ROUTE)                                    \
  HBX_API void entry(const TS* src, uint32_t w, uint32_t h, uint32_t srcStride, TD* dst, uint32_t dstStride) { \
    const uint32_t ss = srcStride, ds = dstStride;                                                           \
    (void)ss, (void)ds;                                                                                      \
    hbx::Call op(__func__, hbx::slot::impl, ROUTE);                                                          \
    if (const char* p = problem(src, w, h, srcStride, minSs, dst, dstStride, minDs)) return op.reject(p);    \
    if (h < (minH)) return op.reject("too few rows");                                                        \
    op.run<decltype(impl##C)>(src, w, h, srcStride, dst, dstStride);                                         \
  }
HBX_WAVELET_ENTRY(hbxDWTHarrTransposeu8, hbxDWTHaarTransposeu8, uint8_t, int16_t, w, 2 * uint64_t{h}, 1,
    (hbx::Route{.gpu = !alignedPair(src, dst), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxDWTHaarTransposeu8, hbxDWTHaarTransposeu8, uint8_t, int16_t, w, 2 * uint64_t{h}, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxDWT53TabTransposes16, hbxDWT53TabTransposes16, int16_t, int16_t, 2 * uint64_t{w}, 2 * uint64_t{h}, 2,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxIDWT53TabTransposes16, hbxIDWT53TabTransposes16, int16_t, int16_t, 2 * uint64_t{w}, 2 * uint64_t{h}, 2,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxIDWTHarrTransposes16, hbxIDWTHaarTransposes16, int16_t, uint8_t, 2 * uint64_t{w}, h, 1,
    (hbx::Route{.gpu = !alignedPair(src, dst), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxIDWTHaarTransposes16, hbxIDWTHaarTransposes16, int16_t, uint8_t, 2 * uint64_t{w}, h, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h)}))
HBX_WAVELET_ENTRY(hbxDWTHaaru8, hbxDWTHaaru8, uint8_t, int16_t, w, 2 * uint64_t{w}, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h) || h % 4 || !aligned(src, 4)}))
HBX_WAVELET_ENTRY(hbxDWT53Tabs16, hbxDWT53Tabs16, int16_t, int16_t, 2 * uint64_t{w}, 2 * uint64_t{w}, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = ss % 8 || small(w, h)}))
HBX_WAVELET_ENTRY(hbxIDWT53Tabs16, hbxIDWT53Tabs16, int16_t, int16_t, 2 * uint64_t{w}, 2 * uint64_t{w}, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h) || h % 4 || ss % 8 || w % 8 || !aligned(src, 8)}))
HBX_WAVELET_ENTRY(hbxIDWTHaars16, hbxIDWTHaars16, int16_t, uint8_t, 2 * uint64_t{w}, w, 1,
    (hbx::Route{.gpu = gpuUnfit(src, dst, ss, ds), .dsp = small(w, h) || ss % 8 || w % 8 || !aligned(src, 8)}))
#undef HBX_WAVELET_ENTRY
// clang-format on

#endif  // HWY_ONCE
