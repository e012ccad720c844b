// Histograms, histogram equalisation and the intensity statistics of a rectangle.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each enabled target, so the code between
// HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is compiled once per target, each time under its
// own HWY_NAMESPACE. The path has to match where this file lives.
#define HWY_TARGET_INCLUDE "filter/histogram.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Sum and sum of squares of n pixels, added to s and q.
void SumRow(const uint8_t* p, size_t n, uint64_t& s, uint64_t& q) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::ScalableTag<uint16_t> d16;
  const hn::ScalableTag<uint32_t> d32;
  const hn::Half<decltype(d16)> dh16;
  const hn::Half<decltype(d8)> dh8;
  const size_t N = hn::Lanes(d8);
  const hn::ScalableTag<uint64_t> d64;
  const hn::Half<decltype(d32)> dh32;
  // The plain sum gathers in 64-bit lanes and can wait until the end of the row. The squares
  // gather in 32-bit lanes, which would overflow on a long row, so flush drains them into qAcc at
  // intervals.
  auto vs = hn::Zero(d64);
  auto vq = hn::Zero(d32);
  uint64_t qAcc = 0;
  // Widens both halves of vq to 64 bits, adds all lanes into qAcc and clears vq. Without the
  // clearing, the next flush would count the same squares again.
  auto flush = [&] {
    qAcc += hn::GetLane(hn::SumOfLanes(d64, hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh32, vq)),
                                                    hn::PromoteTo(d64, hn::UpperHalf(dh32, vq)))));
    vq = hn::Zero(d32);
  };
  auto widenSquares = [&](hn::Vec<decltype(d16)> v) {
    const auto v2 = hn::Mul(v, v);  // 255^2 fits 16 bits
    return hn::Add(hn::PromoteTo(d32, hn::LowerHalf(dh16, v2)), hn::PromoteTo(d32, hn::UpperHalf(dh16, v2)));
  };
  size_t i = 0, steps = 0;
  for (; i + N <= n; i += N) {
    const auto v = hn::LoadU(d8, p + i);
    // SumsOf8 adds each group of eight neighbouring bytes into one 64-bit lane.
    vs = hn::Add(vs, hn::SumsOf8(v));
    // Each widenSquares call puts two squares in a 32-bit lane, so a step adds up to 4 * 65025 =
    // 260100. After 16000 steps a lane holds at most 4161600000, still below 2^32 = 4294967296;
    // about 500 more steps would be the limit.
    vq = hn::Add(vq, hn::Add(widenSquares(hn::PromoteTo(d16, hn::LowerHalf(dh8, v))),
                             widenSquares(hn::PromoteTo(d16, hn::UpperHalf(dh8, v)))));
    // A u32 lane gains at most 4 * 255^2 a step.
    if (++steps == 16000) flush(), steps = 0;
  }
  // Picks up the steps made since the last flush inside the loop.
  flush();
  uint64_t ss = hn::GetLane(hn::SumOfLanes(d64, vs));
  // The pixels that do not fill a vector are added one by one; a row shorter than N is handled
  // here entirely.
  for (; i < n; ++i) ss += p[i], qAcc += uint32_t{p[i]} * p[i];
  s += ss;
  q += qAcc;
}

// dst[i] = lut[src[i]]: sixteen 16-entry byte lookups, each kept where the high nibble matches.
void ApplyLut(const uint8_t* src, size_t n, const uint8_t* lut, uint8_t* dst) {
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  size_t i = 0;
  for (; i + N <= n; i += N) {
    const auto v = hn::LoadU(d, src + i);
    const auto lo = hn::And(v, hn::Set(d, 0x0F));
    // The shift works on 16-bit lanes, so low bits of the upper byte slide into the lower one; the
    // mask on the next line removes them. For bytes 0x34 and 0x12 the lane is 0x1234, shifted
    // 0x0123, and masking leaves 3 and 1, the two high nibbles.
    const auto hi = hn::ShiftRight<4>(hn::BitCast(hn::ScalableTag<uint16_t>(), v));
    const auto high = hn::And(hn::BitCast(d, hi), hn::Set(d, 0x0F));
    auto r = hn::Zero(d);
    for (int k = 0; k < 16; ++k) {
      // TableLookupBytes indexes within each 128-bit block, so the 16 table entries are repeated
      // in every block. For a pixel of 0x5A, round k = 5 loads lut[80] to lut[95] and picks entry
      // 10, which is lut[90]; the other rounds leave that lane of r alone.
      const auto t = hn::LoadDup128(d, lut + 16 * k);
      r = hn::IfThenElse(hn::Eq(high, hn::Set(d, static_cast<uint8_t>(k))), hn::TableLookupBytes(t, lo), r);
    }
    hn::StoreU(r, d, dst + i);
  }
  for (; i < n; ++i) dst[i] = lut[src[i]];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cmath>
#include <cstring>

#include "filter/sums.h"
#include "runtime/entry.h"

namespace hbx {
// Builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks one at run time.
// It sits under HWY_ONCE because this part must be compiled a single time.
HWY_EXPORT(SumRow);
HWY_EXPORT(ApplyLut);
}  // namespace hbx

namespace hbx::filter {

// Overwrites all 256 counts, so callers may pass an uninitialised array; an empty area gives all
// zeros. The stride is in bytes.
void countValues(const uint8_t* src, uint32_t w, uint32_t h, size_t stride, uint32_t counts[256]) {
  // Two banks, so that neighbouring equal pixels do not wait on one counter (measured faster
  // than one, three, four or eight).
  uint32_t bank[2][256] = {};
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* p = src + y * stride;
    uint32_t x = 0;
    // Even columns go to bank 0 and odd ones to bank 1. Which bank a pixel lands in does not
    // affect the result, since the banks are added at the end.
    for (; x + 4 <= w; x += 4) ++bank[0][p[x]], ++bank[1][p[x + 1]], ++bank[0][p[x + 2]], ++bank[1][p[x + 3]];
    for (; x < w; ++x) ++bank[0][p[x]];
  }
  for (int v = 0; v < 256; ++v) counts[v] = bank[0][v] + bank[1][v];
}

// The sum is made in 64 bits so that a large x cannot wrap: x = 0xFFFFFFF0 with rectW = 0x20 gives
// 0x100000010 rather than 0x10. Only columns are checked; no image height is passed, so the rows
// are up to the caller.
bool rectColumnsInside(uint32_t srcWidth, uint32_t x, uint32_t rectW) {
  if (uint64_t{x} + rectW <= srcWidth) return true;
  plainLine("rectangle reaches past the row");
  return false;
}

// Gives the sample variance, (q - s * s / n) / (n - 1), and so needs n of at least 2. Pixels 1, 2,
// 3 give s = 6, q = 14, mean 2 and variance (14 - 12) / 2 = 1.
void statsFromSums(uint64_t s, uint64_t q, uint64_t n, float* mean, float* variance) {
  const double ds = static_cast<double>(s), dn = static_cast<double>(n);
  *mean = static_cast<float>(ds / dn);
  *variance = static_cast<float>((static_cast<double>(q) - ds * ds / dn) / (dn - 1));
}

}  // namespace hbx::filter

namespace {

using hbx::filter::countValues;

// Rows are taken as packed, with srcWidth serving as the stride. On fewer than two pixels or a
// rectangle past the row, mean and variance are left unwritten. Both branches add up the same
// integers, so vector changes the speed but not the result.
void stats(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW, uint32_t rectH, float* mean,
           float* variance, bool vector) {
  const uint64_t n = uint64_t{rectW} * rectH;
  if (n < 2 || !hbx::filter::rectColumnsInside(srcWidth, x, rectW)) return;
  uint64_t s = 0, q = 0;
  for (uint32_t r = 0; r < rectH; ++r) {
    const uint8_t* p = src + (size_t{y} + r) * srcWidth + x;
    if (vector) {
      HWY_DYNAMIC_DISPATCH(hbx::SumRow)(p, rectW, s, q);
    } else {
      for (uint32_t i = 0; i < rectW; ++i) s += p[i], q += uint32_t{p[i]} * p[i];
    }
  }
  hbx::filter::statsFromSums(s, q, n, mean, variance);
}

// A refused rectangle leaves hist untouched, while an accepted one of zero size sets its 256
// entries to zero.
void histogram(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW, uint32_t rectH,
               uint32_t* hist) {
  if (!hbx::filter::rectColumnsInside(srcWidth, x, rectW)) return;
  countValues(src + size_t{y} * srcWidth + x, rectW, rectH, srcWidth, hist);
}

// Walks the grid: zeroes each cell's bins and hands emit the cell's value counts and pixel
// count. False, with nothing written, for a zero bin or grid count.
template <class Out, class Emit>
bool spatial(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t bins, uint32_t gx, uint32_t gy, Out* out,
             const Emit& emit) {
  if (bins == 0 || gx == 0 || gy == 0) {
    hbx::plainLine("spatial histogram: zero bins or grid cells");
    return false;
  }
  for (uint32_t cy = 0; cy < gy; ++cy) {
    // A cell ends exactly where the next begins, so the grid covers the image without gaps or
    // overlap: h = 10 and gy = 3 give borders 0, 3, 6, 10. With more cells than rows or columns
    // some cells are empty. The products are 64-bit so they cannot wrap.
    const uint32_t y0 = static_cast<uint32_t>(uint64_t{cy} * h / gy), y1 = static_cast<uint32_t>(uint64_t{cy + 1} * h / gy);
    for (uint32_t cx = 0; cx < gx; ++cx) {
      const uint32_t x0 = static_cast<uint32_t>(uint64_t{cx} * w / gx), x1 = static_cast<uint32_t>(uint64_t{cx + 1} * w / gx);
      uint32_t counts[256];
      countValues(src + size_t{y0} * ss + x0, x1 - x0, y1 - y0, ss, counts);
      // Cells lie row by row in out, each with its bins side by side, so out must hold gx * gy *
      // bins elements.
      Out* o = out + (size_t{cy} * gx + cx) * bins;
      // The emit callbacks add to the bins, so these have to start at zero.
      for (uint32_t b = 0; b < bins; ++b) o[b] = 0;
      emit(o, counts, uint64_t{x1 - x0} * (y1 - y0));
    }
  }
  return true;
}

void spatialCounts(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t bins, uint32_t gx, uint32_t gy,
                   uint32_t* hist) {
  spatial(src, w, h, ss, bins, gx, gy, hist, [&](uint32_t* o, const uint32_t* counts, uint64_t) {
    // Scales a value to its bin: with 10 bins, 25 goes to 250 / 256 = 0, 26 to 260 / 256 = 1 and
    // 255 to bin 9. Above 256 bins, some bins receive no value and stay zero.
    for (uint32_t v = 0; v < 256; ++v) o[uint64_t{v} * bins / 256] += counts[v];
  });
}

hbxStatus spatialNorm(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t bins, uint32_t gx, uint32_t gy,
                      float* hist, float norm) {
  const bool ok = spatial(src, w, h, ss, bins, gx, gy, hist, [&](float* o, const uint32_t* counts, uint64_t pixels) {
    // An empty cell would divide by zero, so its scale is 0. Otherwise a cell's bins add up to
    // about norm: with 16 pixels and norm 1, a bin of 4 pixels becomes 0.25.
    const float scale = pixels ? norm / static_cast<float>(pixels) : 0.0f;
    for (uint32_t v = 0; v < 256; ++v) o[uint64_t{v} * bins / 256] += static_cast<float>(counts[v]);
    for (uint32_t b = 0; b < bins; ++b) o[b] *= scale;
  });
  return ok ? HBX_OK : HBX_BAD_ARGUMENT;
}

void equalize(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, bool vector) {
  // The search for i0 below relies on at least one nonzero count; with no pixels it would run off
  // the end of counts.
  if (w == 0 || h == 0) return;
  uint32_t counts[256];
  countValues(src, w, h, ss, counts);
  const uint64_t total = uint64_t{w} * h;
  uint8_t lut[256];
  int i0 = 0;
  while (!counts[i0]) ++i0;
  // With a single value in the image, total - counts[i0] is zero and the scale could not be
  // formed, so the table maps each value to itself.
  if (counts[i0] == total) {
    for (int v = 0; v < 256; ++v) lut[v] = static_cast<uint8_t>(v);
  } else {
    // The darkest value present is left out of both the total and the running sum, so it maps to 0
    // and the brightest to 255. Pixels 10, 10, 20, 30, 30 give a scale of 255 / 3 = 85, so 20
    // becomes 85 and 30 becomes 255.
    const float scale = 255.0f / static_cast<float>(total - counts[i0]);
    for (int v = 0; v <= i0; ++v) lut[v] = 0;
    uint64_t cdf = 0;
    for (int v = i0 + 1; v < 256; ++v) {
      cdf += counts[v];
      const long r = std::lrint(static_cast<float>(cdf) * scale);
      // Rounding in float could land just outside the byte range, and the cast would then wrap;
      // the clamp prevents that.
      lut[v] = static_cast<uint8_t>(std::clamp<long>(r, 0, 255));
    }
  }
  // The table is finished before the first write, so dst may be src itself when the strides are
  // equal.
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t{y} * ss;
    uint8_t* d = dst + size_t{y} * ds;
    if (vector) {
      HWY_DYNAMIC_DISPATCH(hbx::ApplyLut)(s, w, lut, d);
    } else {
      for (uint32_t x = 0; x < w; ++x) d[x] = lut[s[x]];
    }
  }
}

}  // namespace

extern "C" void hbxImageIntensityStatsC(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                        uint32_t rectH, float* mean, float* variance) {
  stats(src, srcWidth, x, y, rectW, rectH, mean, variance, false);
}
extern "C" void hbxImageIntensityStatsV(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                        uint32_t rectH, float* mean, float* variance) {
  stats(src, srcWidth, x, y, rectW, rectH, mean, variance, true);
}
extern "C" void hbxImageIntensityHistogramC(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y,
                                            uint32_t rectW, uint32_t rectH, uint32_t* hist) {
  histogram(src, srcWidth, x, y, rectW, rectH, hist);
}
// Counting has no vector form worth having: the vector rows run the same banked counting.
#define HBX_SPATIAL_IMPLS(L)                                                                                          \
  extern "C" void hbxImageSpatialHistogramu8##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,       \
                                                uint32_t bins, uint32_t gridX, uint32_t gridY, uint32_t* histogram) { \
    spatialCounts(src, w, h, srcStride, bins, gridX, gridY, histogram);                                               \
  }                                                                                                                   \
  extern "C" hbxStatus hbxImageSpatialHistogramu8_v2##L(const uint8_t* src, uint32_t w, uint32_t h,                   \
                                                        uint32_t srcStride, uint32_t bins, uint32_t gridX,            \
                                                        uint32_t gridY, float* histogram, float norm) {               \
    return spatialNorm(src, w, h, srcStride, bins, gridX, gridY, histogram, norm);                                    \
  }
// Each use defines both the counting and the normalising function for one suffix; the two sets
// have identical bodies.
HBX_SPATIAL_IMPLS(C)
HBX_SPATIAL_IMPLS(V)
#undef HBX_SPATIAL_IMPLS
extern "C" void hbxImageHistogramEqualizeu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride) {
  equalize(src, w, h, srcStride, dst, dstStride, false);
}
extern "C" void hbxImageHistogramEqualizeu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride) {
  equalize(src, w, h, srcStride, dst, dstStride, true);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;
}  // namespace

HBX_API void hbxImageIntensityStats(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                    uint32_t rectH, float* mean, float* variance) {
  // The variance divides by n - 1, so smaller rectangles end here, before a Call exists and with
  // both outputs untouched.
  if (rectW * rectH < 2) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxImageIntensityStats,
               {.gpu = !aligned(src, 16) || !multipleOf(srcWidth, 8),
                .dsp = rectW * rectH <= HBX_DSP_MIN_SIZE || !multipleOf(srcWidth, 8)});
  // These checks follow the construction of op because rejections are reported through it.
  if (!src || !mean || !variance) return op.reject("null pointer");
  if (srcWidth == 0 || rectW == 0 || rectH == 0) return op.reject("zero width or rectangle size");
  // Only the type of the C function is passed, not the function itself, so the arguments here must
  // follow its parameter list.
  op.run<decltype(hbxImageIntensityStatsC)>(src, srcWidth, x, y, rectW, rectH, mean, variance);
}

HBX_API void hbxImageIntensityHistogram(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                        uint32_t rectH, uint32_t* histogram) {
  hbx::Call op(__func__, hbx::slot::hbxImageIntensityHistogram,
               {.gpu = !aligned(src, 16) || !aligned(histogram, 16) || !multipleOf(srcWidth, 8),
                .dsp = srcWidth * rectH <= HBX_DSP_MIN_SIZE || !multipleOf(srcWidth, 8) || rectW < 24 ||
                       !aligned(src, 8) || !aligned(histogram, 16)});
  if (!src || !histogram) return op.reject("null pointer");
  // A zero rectW or rectH is not rejected; the shared counting code turns it into an all-zero
  // histogram.
  if (srcWidth == 0) return op.reject("zero width");
  op.run<decltype(hbxImageIntensityHistogramC)>(src, srcWidth, x, y, rectW, rectH, histogram);
}

HBX_API void hbxImageSpatialHistogramu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t bins,
                                        uint32_t gridX, uint32_t gridY, uint32_t* histogram) {
  // Comes first because both the Call flags and the check against w use the resulting stride.
  srcStride = orPacked(srcStride, w);
  hbx::Call op(__func__, hbx::slot::hbxImageSpatialHistogramu8,
               {.gpu = !aligned(src, 16) || !multipleOf(srcStride, 8), .dsp = w * h <= HBX_DSP_MIN_SIZE});
  if (!src || !histogram) return op.reject("null pointer");
  if (w == 0) return op.reject("zero width");
  if (srcStride < w) return op.reject("source stride below width");
  op.run<decltype(hbxImageSpatialHistogramu8C)>(src, w, h, srcStride, bins, gridX, gridY, histogram);
}

HBX_API hbxStatus hbxImageSpatialHistogramu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint32_t bins, uint32_t gridX, uint32_t gridY, float* histogram,
                                                float norm) {
  srcStride = orPacked(srcStride, w);
  hbx::Call op(__func__, hbx::slot::hbxImageSpatialHistogramu8_v2);
  // Written as a negated comparison so that a NaN norm is refused along with negative ones. Zero
  // is accepted and makes all bins zero. Zero bins or grid counts are not tested here; spatial
  // detects them and spatialNorm turns that into HBX_BAD_ARGUMENT.
  if (!src || !histogram || w == 0 || srcStride < w || !(norm >= 0.0f)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxImageSpatialHistogramu8_v2C)>(src, w, h, srcStride, bins, gridX, gridY, histogram, norm);
}

HBX_API void hbxImageHistogramEqualizeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  // One unsuitable stride is enough to set both flags below, since source and destination are
  // walked together.
  const bool strides8 = multipleOf(srcStride, 8) && multipleOf(dstStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxImageHistogramEqualizeu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !strides8,
                .dsp = w * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8) || !strides8});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w || dstStride < w) return op.reject("stride below width");
  op.run<decltype(hbxImageHistogramEqualizeu8C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
