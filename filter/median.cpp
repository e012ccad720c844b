// Median filters: 3x3 on 8-bit images (border replicated, or by border type) and MxN on
// signed 16-bit images (border replicated). The vector 3x3 computes the interior; border
// pixels share the reference code.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again once per enabled instruction set, so it must keep
// naming this very file or the per-target copies are not built.
#define HWY_TARGET_INCLUDE "filter/median.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Three compare-exchanges, lane by lane. The second one puts the largest value in c, so the third
// only has to order a and b: (7, 2, 5) becomes (2, 7, 5), then (2, 5, 7), which is already in
// order.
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
// Clamps c between the smaller and the larger of a and b without sorting: for (7, 2, 5), min(7, 2)
// = 2 and min(7, 5) = 5, so the result is max(2, 5) = 5.
template <class V>
HWY_INLINE V Median3(V a, V b, V c) {
  return hn::Max(hn::Min(a, b), hn::Min(hn::Max(a, b), c));
}

// Each column's three taps sorted once into lo, mid and hi (a chunk of a row at a time);
// the median is then the median of the largest low, the middle middle and the smallest high
// of three neighbouring columns. With `replicate` every pixel is computed (rows clamped,
// edge columns repeated), otherwise rows 1 to h-2 and columns 1 to w-2.
void Median3x3Rows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, bool replicate) {
  const hn::ScalableTag<uint8_t> d;
  // A one-lane tag lets the two generic lambdas below also serve runs shorter than a full vector.
  const hn::CappedTag<uint8_t, 1> d1;
  const size_t N = hn::Lanes(d);
  const uint32_t e = replicate ? 0 : 1;  // rows and columns left at each edge
  // Without replication an image under 3 pixels in either direction has no interior, so nothing is
  // written and the caller must fill every pixel.
  if (w < 2 * e + 1 || h < 2 * e + 1) return;
  // Two entries more than a chunk, because the first and last output pixels also need the column
  // to their left and right.
  HWY_ALIGN uint8_t lo[kChunk + 2], mid[kChunk + 2], hi[kChunk + 2];
  for (uint32_t y = e; y + e < h; ++y) {
    // Widening to 64 bits before subtracting makes row 0 ask for row -1, which clamps to row 0; in
    // 32 bits it would wrap to a huge index.
    const uint8_t* r0 = src + static_cast<size_t>(filter::clampIndex(int64_t{y} - 1, h)) * ss;
    const uint8_t* r1 = src + static_cast<size_t>(y) * ss;
    const uint8_t* r2 = src + static_cast<size_t>(filter::clampIndex(int64_t{y} + 1, h)) * ss;
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    for (uint32_t x0 = e; x0 + e < w; x0 += kChunk) {
      const size_t L = std::min<size_t>(kChunk, w - e - x0);
      // Buffer entry i holds column x0 - 1 + i; those outside the image repeat the edge.
      const int64_t first = int64_t{x0} - 1;
      // Columns cLo to cHi - 1 are the ones that really exist. For w = 10 with replication and a
      // chunk that holds the row, first = -1, cLo = 0, cHi = 10, so n = 10 and off = 1: entries 1
      // to 10 are loaded, and 0 and 11 are left for the edge copies.
      const int64_t cLo = std::max<int64_t>(0, first), cHi = std::min<int64_t>(w, int64_t{x0} + L + 1);
      const size_t n = static_cast<size_t>(cHi - cLo), off = static_cast<size_t>(cLo - first);
      auto sortColumns = [&](auto dd, size_t i) {
        auto a = hn::LoadU(dd, r0 + cLo + i), b = hn::LoadU(dd, r1 + cLo + i), c = hn::LoadU(dd, r2 + cLo + i);
        Sort3(a, b, c);
        hn::StoreU(a, dd, lo + off + i);
        hn::StoreU(b, dd, mid + off + i);
        hn::StoreU(c, dd, hi + off + i);
      };
      // Output pixel x0 + i reads entries i, i + 1 and i + 2, which are columns x - 1, x and x +
      // 1.
      auto median = [&](auto dd, size_t i) {
        const auto maxLo = hn::Max(hn::Max(hn::LoadU(dd, lo + i), hn::LoadU(dd, lo + i + 1)), hn::LoadU(dd, lo + i + 2));
        const auto minHi = hn::Min(hn::Min(hn::LoadU(dd, hi + i), hn::LoadU(dd, hi + i + 1)), hn::LoadU(dd, hi + i + 2));
        const auto midMid = Median3(hn::LoadU(dd, mid + i), hn::LoadU(dd, mid + i + 1), hn::LoadU(dd, mid + i + 2));
        // Sorted columns (1, 4, 9), (2, 3, 8) and (5, 6, 7) give maxLo = 5, midMid = 4 and minHi =
        // 7, whose median 5 is also the median of all nine.
        hn::StoreU(Median3(maxLo, midMid, minHi), dd, out + x0 + i);
      };
      // With fewer than N columns a full vector would reach beyond the pixels counted in n, so
      // they are sorted one at a time.
      if (n >= N) {
        ForVectors(n, N, [&](size_t i) { sortColumns(d, i); });
      } else {
        for (size_t i = 0; i < n; ++i) sortColumns(d1, i);
      }
      // Must come after the sort and before the medians. Copying the sorted edge column equals
      // replicating its pixels. Away from the image's sides, and always without replication, off
      // is 0 and n is L + 2, so nothing is copied.
      for (uint8_t* b : {lo, mid, hi}) {
        if (off) b[0] = b[1];
        for (size_t i = off + n; i < L + 2; ++i) b[i] = b[off + n - 1];
      }
      if (L >= N) {
        ForVectors(L, N, [&](size_t i) { median(d, i); });
      } else {
        for (size_t i = 0; i < L; ++i) median(d1, i);
      }
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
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
      // Taps that tapU8 turns down are left out rather than replaced, so n can end below 9.
      if (hbx::filter::tapU8(src, w, h, ss, x + dx, y + dy, borderType, borderValue, t)) v[n++] = static_cast<uint8_t>(t);
    }
  // Insertion sort, cheap enough for at most nine values.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
  // Nine taps pick index 4; four taps pick index 1, the lower of the two middle ones.
  return v[(n - 1) / 2];
}

// src and dst must not overlap: later pixels still read neighbours from rows already processed,
// and would pick up filtered values. The vector rows have the same need.
void median3x3Image(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                    uint32_t borderType, uint8_t borderValue) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      dst[static_cast<size_t>(y) * ds + x] = median3x3Pixel(src, w, h, ss, x, y, borderType, borderValue);
}

}  // namespace

namespace hbx {
// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH chooses from at run time; it
// belongs in the part compiled once.
HWY_EXPORT(Median3x3Rows);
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

// Interior pixels never read outside the image, so their result does not depend on the border
// type. Only replication is vectorised up to the edges; for other types the outermost ring is
// computed pixel by pixel afterwards.
extern "C" hbxStatus hbxFilterMedian3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, uint32_t borderType,
                                              uint8_t borderValue) {
  const bool replicate = borderType == HBX_BORDER_REPLICATE;
  HWY_DYNAMIC_DISPATCH(hbx::Median3x3Rows)(src, w, h, srcStride, dst, dstStride, replicate);
  if (!replicate)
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
  // Counts are 64-bit because one corner pixel can stand for nearly the whole m by n window, and
  // that product can exceed 32 bits.
  struct Tap {
    int16_t v;
    uint64_t count;
  };
  // The most distinct pixels a window can cover: m = 5, n = 3 on an image 3 wide and 100 high
  // needs 9 pairs, not 15. The one buffer is reused for every pixel.
  const size_t cap = static_cast<size_t>(std::min<uint64_t>(m, w)) * std::min<uint64_t>(n, h);
  Tap* taps = static_cast<Tap*>(std::malloc(sizeof(Tap) * cap));
  if (!taps) {
    hbx::plainLine("median filter: no memory for the window");
    return HBX_BAD_ARGUMENT;
  }
  // Zero-based rank of the middle tap, for example 4 for a 3x3 window. Both sizes are odd, so
  // there is exactly one middle.
  const uint64_t middle = (uint64_t{m} * n - 1) / 2;
  for (uint32_t y = 0; y < h; ++y) {
    const hbx::filter::Span ry = hbx::filter::windowSpan(y, h, n);
    for (uint32_t x = 0; x < w; ++x) {
      const hbx::filter::Span rx = hbx::filter::windowSpan(x, w, m);
      size_t k = 0;
      for (int64_t yy = ry.lo; yy <= ry.hi; ++yy) {
        // Taps beyond an edge are credited to the edge row: with ry.below = 2, row 0 weighs 3. In
        // an image one row high both additions apply to the same row.
        const uint64_t cy = 1 + (yy == 0 ? ry.below : 0) + (yy == int64_t{h} - 1 ? ry.above : 0);
        const int16_t* row = rowOf(src, srcStride, yy);
        for (int64_t xx = rx.lo; xx <= rx.hi; ++xx) {
          const uint64_t cx = 1 + (xx == 0 ? rx.below : 0) + (xx == int64_t{w} - 1 ? rx.above : 0);
          // Row and column weights multiply, so a corner pixel with weights 3 and 2 counts as 6
          // taps.
          taps[k++] = {row[xx], cx * cy};
        }
      }
      // The order among equal values does not matter, since only the value is written out.
      std::sort(taps, taps + k, [](const Tap& a, const Tap& b) { return a.v < b.v; });
      // Walks the running total until it passes the middle rank. Pairs 3 (4 taps), 5 (1 tap) and 9
      // (4 taps) with middle = 4 reach 4, then 5, and stop at value 5. The counts must add up to m
      // * n, which is what ends the loop within the k pairs.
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
  // The flags are worked out from alignment and size before the arguments are checked, so they may
  // only test the pointers, not read through them. The area is computed in 64 bits so that it
  // cannot wrap.
  hbx::Call op(__func__, hbx::slot::hbxFilterMedian3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = h < 4 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !aligned(src, 8) ||
                       !aligned(dst, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  // Rows are packed here, so the width serves as both strides.
  op.run<decltype(hbxFilterMedian3x3u8C)>(src, w, h, w, dst, w);
}

HBX_API void hbxFilterMedian3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  // Strides are settled first because the flags and the checks below both use them.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  // Uses the same slot as the packed entry point, so both reach the same implementations.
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
  // Bad arguments are reported through the status alone; HBX_BORDER_REPLICATE is the highest
  // border type accepted.
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < w || borderType > HBX_BORDER_REPLICATE)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterMedian3x3u8_v3C)>(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
}

HBX_API hbxStatus hbxFilterMedianMxNs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t m,
                                        uint32_t n, int16_t* dst, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxFilterMedianMxNs16);
  if (!src || !dst || w == 0 || h == 0) return HBX_BAD_ARGUMENT;
  // Strides are in bytes and a pixel takes two, hence the doubled width, widened so that a large w
  // does not wrap.
  if (srcStride < uint64_t{w} * 2 || dstStride < uint64_t{w} * 2) return HBX_BAD_ARGUMENT;
  // Odd sizes give the window a centre pixel and a single middle tap. There is no upper limit
  // against the image size, as outside taps only add weight to edge pixels.
  if (n < 3 || n % 2 == 0 || m < 3 || m % 2 == 0) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterMedianMxNs16C)>(src, w, h, srcStride, m, n, dst, dstStride);
}

#endif  // HWY_ONCE
