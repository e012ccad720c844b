// Median filters: 3x3 on 8-bit images (border replicated, or by border type) and MxN on
// signed 16-bit images (border replicated). The vector 3x3 computes the interior; border
// pixels share the reference code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/median.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

template <class V>
HWY_INLINE void Sort3(V& a, V& b, V& c) {
  V t = hn::Min(a, b);
  b = hn::Max(a, b);
  a = t;
  t = hn::Min(b, c);
  c = hn::Max(b, c);
  b = t;
  t = hn::Min(a, b);
  b = hn::Max(a, b);
  a = t;
}
template <class V>
HWY_INLINE V Median3(V a, V b, V c) {
  return hn::Max(hn::Min(a, b), hn::Min(hn::Max(a, b), c));
}

// Rows 1 to h-2, columns 1 to w-2: sort each of the three columns, then the median is the
// median of the largest low, the middle middle and the smallest high.
void Median3x3Interior(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  const hn::ScalableTag<uint8_t> d;
  const hn::CappedTag<uint8_t, 1> d1;
  const size_t N = hn::Lanes(d);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* r0 = src + static_cast<size_t>(y - 1) * ss;
    const uint8_t* r1 = r0 + ss;
    const uint8_t* r2 = r1 + ss;
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    auto one = [&](auto dd, size_t x) {
      using V = decltype(hn::Zero(dd));
      V lo[3], mid[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = hn::LoadU(dd, r0 + x - 1 + k);
        mid[k] = hn::LoadU(dd, r1 + x - 1 + k);
        hi[k] = hn::LoadU(dd, r2 + x - 1 + k);
        Sort3(lo[k], mid[k], hi[k]);
      }
      const V maxLo = hn::Max(hn::Max(lo[0], lo[1]), lo[2]);
      const V minHi = hn::Min(hn::Min(hi[0], hi[1]), hi[2]);
      hn::StoreU(Median3(maxLo, Median3(mid[0], mid[1], mid[2]), minHi), dd, out + x);
    };
    if (w >= N + 2) {
      ForVectors(w - 2, N, [&](size_t i) { one(d, i + 1); });
    } else {
      for (size_t x = 1; x + 1 < w; ++x) one(d1, x);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cstdlib>

#include "runtime/entry.h"

namespace {

using hbx::filter::rowOf;

// The median of the taps that count; an even count gives the lower middle value.
uint8_t median3x3Pixel(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y,
                       uint32_t borderType, uint8_t borderValue) {
  uint8_t v[9];
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      uint32_t t;
      if (hbx::filter::tapU8(src, w, h, ss, x + dx, y + dy, borderType, borderValue, t)) v[n++] = static_cast<uint8_t>(t);
    }
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
  return v[(n - 1) / 2];
}

void median3x3Image(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                    uint32_t borderType, uint8_t borderValue) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      dst[static_cast<size_t>(y) * ds + x] = median3x3Pixel(src, w, h, ss, x, y, borderType, borderValue);
}

}  // namespace

namespace hbx {
HWY_EXPORT(Median3x3Interior);
}

extern "C" void hbxFilterMedian3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  median3x3Image(src, w, h, srcStride, dst, dstStride, HBX_BORDER_REPLICATE, 0);
}
extern "C" hbxStatus hbxFilterMedian3x3u8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, uint32_t borderType,
                                              uint8_t borderValue) {
  median3x3Image(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
  return HBX_OK;
}

extern "C" hbxStatus hbxFilterMedian3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, uint32_t borderType,
                                              uint8_t borderValue) {
  HWY_DYNAMIC_DISPATCH(hbx::Median3x3Interior)(src, w, h, srcStride, dst, dstStride);
  hbx::filter::forEachBorderPixel(w, h, 1, [&](uint32_t x, uint32_t y) {
    dst[static_cast<size_t>(y) * dstStride + x] = median3x3Pixel(src, w, h, srcStride, x, y, borderType, borderValue);
  });
  return HBX_OK;
}
extern "C" void hbxFilterMedian3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  hbxFilterMedian3x3u8_v3V(src, w, h, srcStride, dst, dstStride, HBX_BORDER_REPLICATE, 0);
}

// MxN: the window's taps as (value, count) pairs, each distinct in-image pixel once with the
// number of window taps that land on it, sorted by value; the median is the pair that holds
// the middle tap. A window larger than the image thus stays within it.
extern "C" hbxStatus hbxFilterMedianMxNs16C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t m,
                                            uint32_t n, int16_t* dst, uint32_t dstStride) {
  struct Tap {
    int16_t v;
    uint64_t count;
  };
  const size_t cap = static_cast<size_t>(std::min<uint64_t>(m, w)) * std::min<uint64_t>(n, h);
  Tap* taps = static_cast<Tap*>(std::malloc(sizeof(Tap) * cap));
  if (!taps) {
    hbx::plainLine("median filter: no memory for the window");
    return HBX_BAD_ARGUMENT;
  }
  const uint64_t middle = (uint64_t{m} * n - 1) / 2;
  for (uint32_t y = 0; y < h; ++y) {
    const hbx::filter::Span ry = hbx::filter::windowSpan(y, h, n);
    for (uint32_t x = 0; x < w; ++x) {
      const hbx::filter::Span rx = hbx::filter::windowSpan(x, w, m);
      size_t k = 0;
      for (int64_t yy = ry.lo; yy <= ry.hi; ++yy) {
        const uint64_t cy = 1 + (yy == 0 ? ry.below : 0) + (yy == int64_t{h} - 1 ? ry.above : 0);
        const int16_t* row = rowOf(src, srcStride, yy);
        for (int64_t xx = rx.lo; xx <= rx.hi; ++xx) {
          const uint64_t cx = 1 + (xx == 0 ? rx.below : 0) + (xx == int64_t{w} - 1 ? rx.above : 0);
          taps[k++] = {row[xx], cx * cy};
        }
      }
      std::sort(taps, taps + k, [](const Tap& a, const Tap& b) { return a.v < b.v; });
      uint64_t seen = 0;
      size_t i = 0;
      while ((seen += taps[i].count) <= middle) ++i;
      rowOf(dst, dstStride, y)[x] = taps[i].v;
    }
  }
  std::free(taps);
  return HBX_OK;
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;
}  // namespace

HBX_API void hbxFilterMedian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxFilterMedian3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = h < 4 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !aligned(src, 8) ||
                       !aligned(dst, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  op.run<decltype(hbxFilterMedian3x3u8C)>(src, w, h, w, dst, w);
}

HBX_API void hbxFilterMedian3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterMedian3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) ||
                       srcStride < w || dstStride < w,
                .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE || h < 4 || !multipleOf(w, 8) ||
                       !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) || !aligned(src, 8) || !aligned(dst, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterMedian3x3u8C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxFilterMedian3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterMedian3x3u8_v3);
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < w || borderType > HBX_BORDER_REPLICATE)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterMedian3x3u8_v3C)>(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
}

HBX_API hbxStatus hbxFilterMedianMxNs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t m,
                                        uint32_t n, int16_t* dst, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxFilterMedianMxNs16);
  if (!src || !dst || w == 0 || h == 0) return HBX_BAD_ARGUMENT;
  if (srcStride < uint64_t{w} * 2 || dstStride < uint64_t{w} * 2) return HBX_BAD_ARGUMENT;
  if (n < 3 || n % 2 == 0 || m < 3 || m % 2 == 0) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterMedianMxNs16C)>(src, w, h, srcStride, m, n, dst, dstStride);
}

#endif  // HWY_ONCE
