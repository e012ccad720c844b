// Thresholds: fixed, range and Otsu, and the adaptive thresholds, which blur through the
// public Gaussian and box entry points and compare through the kernel pointer
// adaptiveThreshold_.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again by this path, once for each further instruction set
// being built, so the vector kernels up to HWY_AFTER_NAMESPACE exist in one copy per target. What
// stands under HWY_ONCE is compiled a single time and picks a copy at run time. The #undef lets
// the repeated definition through.
#define HWY_TARGET_INCLUDE "filter/threshold.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Every pixel p with lo <= p <= hi becomes t, every other f (lo <= hi, both 0..255).
void RangeRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, uint8_t lo,
               uint8_t hi, uint8_t t, uint8_t f) {
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * ss;
    uint8_t* o = dst + static_cast<size_t>(y) * ds;
    ForRow(hn::ScalableTag<uint8_t>(), w, [&](auto dd, size_t x) HWY_ATTR {
      const auto v = hn::LoadU(dd, s + x);
      const auto zero = hn::Zero(dd);
      // A saturated difference of unsigned bytes is zero exactly when the first operand is not the
      // larger one, so the two tests read lo <= v and v <= hi. With lo = 100 and hi = 200, v = 90
      // leaves 10 in the first and fails, while v = 150 leaves zero in both.
      const auto in = hn::And(hn::Eq(hn::SaturatedSub(hn::Set(dd, lo), v), zero), hn::Eq(hn::SaturatedSub(v, hn::Set(dd, hi)), zero));
      hn::StoreU(hn::IfThenElse(in, hn::Set(dd, t), hn::Set(dd, f)), dd, o + x);
    });
  }
}

// One row: p <= threshold becomes t, every other f.
void InvertedRow(const uint8_t* src, uint8_t* dst, uint32_t n, uint8_t threshold, uint8_t t, uint8_t f) {
  ForRow(hn::ScalableTag<uint8_t>(), n, [&](auto dd, size_t x) HWY_ATTR {
    const auto notAbove = hn::Eq(hn::SaturatedSub(hn::LoadU(dd, src + x), hn::Set(dd, threshold)), hn::Zero(dd));
    hn::StoreU(hn::IfThenElse(notAbove, hn::Set(dd, t), hn::Set(dd, f)), dd, dst + x);
  });
}

// The adaptive comparison: d is the saturated difference (mean - source for a positive
// offset, source - mean otherwise); the pixel becomes mv when d < t (less) or d > t.
void AdaptiveRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t mv, bool meanMinusSource,
                  bool less, uint8_t t, uint8_t* dst, uint32_t ds) {
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * ss;
    uint8_t* o = dst + static_cast<size_t>(y) * ds;
    // dst comes in holding the blurred image and is overwritten with the result, so each mean must
    // be loaded before its pixel is stored.
    ForRow(hn::ScalableTag<uint8_t>(), w, [&](auto dd, size_t x) HWY_ATTR {
      const auto sv = hn::LoadU(dd, s + x), m = hn::LoadU(dd, o + x), tv = hn::Set(dd, t);
      const auto diff = meanMinusSource ? hn::SaturatedSub(m, sv) : hn::SaturatedSub(sv, m);
      // gap is nonzero exactly when the comparison holds. For t = 5, a difference of 3 gives 2
      // under less and 0 otherwise; a difference of 5 gives 0 both ways, so equality never yields
      // mv.
      const auto gap = less ? hn::SaturatedSub(tv, diff) : hn::SaturatedSub(diff, tv);
      hn::StoreU(hn::IfThenElseZero(hn::Ne(gap, hn::Zero(dd)), hn::Set(dd, mv)), dd, o + x);
    });
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cstring>

#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(RangeRows);
HWY_EXPORT(InvertedRow);
HWY_EXPORT(AdaptiveRows);
}  // namespace hbx

namespace {

// p > threshold, or lo <= p <= hi, as a range of 8-bit values; false when no value fits.
bool aboveAsRange(int32_t threshold, uint8_t& lo) {
  // From 255 up no byte lies above the threshold, and threshold + 1 would not fit lo. The
  // narrowing also relies on threshold >= -1; the public entry points reject negative values. A
  // threshold of 127 gives lo = 128, to be used with an upper bound of 255.
  if (threshold >= 255) return false;
  lo = static_cast<uint8_t>(threshold + 1);
  return true;
}
bool inRange(int32_t low, int32_t high, uint8_t& lo, uint8_t& hi) {
  // Intervals without any byte value are refused before the narrowing, which would otherwise turn
  // 260..300 into 4..255, as low is only clamped from below. An interval that merely sticks out is
  // cut: -20..300 becomes 0..255. lo and hi stay unset on false.
  if (low > high || low > 255 || high < 0) return false;
  lo = static_cast<uint8_t>(low < 0 ? 0 : low);
  hi = static_cast<uint8_t>(high > 255 ? 255 : high);
  return true;
}

void fillRows(uint8_t* dst, uint32_t w, uint32_t h, uint32_t ds, uint8_t v) {
  if (w == 0) return;
  // Only the w pixels of each row are written; bytes between w and the stride keep their values.
  for (uint32_t y = 0; y < h; ++y) std::memset(dst + static_cast<size_t>(y) * ds, v, w);
}

// Reference: a pixel p with low <= p <= high becomes t, every other f.
void rangeRef(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, int64_t low,
              int64_t high, uint8_t t, uint8_t f) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The 64-bit bounds can hold any int32_t threshold plus one. A pixel has to meet both, so
      // low > high gives f everywhere, just as the fill in rangeVec does.
      const int64_t p = src[static_cast<size_t>(y) * ss + x];
      dst[static_cast<size_t>(y) * ds + x] = p >= low && p <= high ? t : f;
    }
}

void rangeVec(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, int32_t low,
              int32_t high, uint8_t t, uint8_t f) {
  uint8_t lo, hi;
  if (inRange(low, high, lo, hi))
    HWY_DYNAMIC_DISPATCH(hbx::RangeRows)(src, w, h, ss, dst, ds, lo, hi, t, f);
  else
    fillRows(dst, w, h, ds, f);
}
void aboveVec(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, int32_t threshold,
              uint8_t t, uint8_t f) {
  uint8_t lo;
  if (aboveAsRange(threshold, lo))
    HWY_DYNAMIC_DISPATCH(hbx::RangeRows)(src, w, h, ss, dst, ds, lo, 255, t, f);
  else
    fillRows(dst, w, h, ds, f);
}

// The true, false and maximum values arrive as 32-bit integers and only the low byte counts: 256
// acts as 0, 511 as 255.
uint8_t low8(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

// ---- Fixed and range thresholds ---------------------------------------------------------------

extern "C" void hbxFilterThresholdu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride, int32_t threshold) {
  // For integers, p > threshold is the same as p >= threshold + 1; the sum is taken in 64 bits
  // because INT32_MAX + 1 overflows int32_t. A threshold of 255 or more gives a lower bound of at
  // least 256, and every pixel becomes 0.
  rangeRef(src, w, h, srcStride, dst, dstStride, int64_t{threshold} + 1, 255, 255, 0);
}
extern "C" void hbxFilterThresholdu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride, int32_t threshold) {
  aboveVec(src, w, h, srcStride, dst, dstStride, threshold, 255, 0);
}
extern "C" hbxStatus hbxFilterThresholdu8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, int32_t threshold, uint32_t trueValue,
                                              uint32_t falseValue) {
  rangeRef(src, w, h, srcStride, dst, dstStride, int64_t{threshold} + 1, 255, low8(trueValue), low8(falseValue));
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterThresholdu8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, int32_t threshold, uint32_t trueValue,
                                              uint32_t falseValue) {
  aboveVec(src, w, h, srcStride, dst, dstStride, threshold, low8(trueValue), low8(falseValue));
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterThresholdRangeu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                                int32_t highThreshold) {
  rangeRef(src, w, h, srcStride, dst, dstStride, lowThreshold, highThreshold, 255, 0);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterThresholdRangeu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                                int32_t highThreshold) {
  rangeVec(src, w, h, srcStride, dst, dstStride, lowThreshold, highThreshold, 255, 0);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterThresholdRangeu8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                                   int32_t highThreshold, uint32_t trueValue, uint32_t falseValue) {
  rangeRef(src, w, h, srcStride, dst, dstStride, lowThreshold, highThreshold, low8(trueValue), low8(falseValue));
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterThresholdRangeu8_v2V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                                   int32_t highThreshold, uint32_t trueValue, uint32_t falseValue) {
  rangeVec(src, w, h, srcStride, dst, dstStride, lowThreshold, highThreshold, low8(trueValue), low8(falseValue));
  return HBX_OK;
}

// ---- Otsu ---------------------------------------------------------------------------------

extern "C" void hbxFilterThresholdOtsuu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, int32_t thresholdType) {
  if (w == 0 || h == 0) return;
  // The bins are 64-bit, since w * h can exceed 32 bits.
  uint64_t hist[256] = {};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) ++hist[src[static_cast<size_t>(y) * srcStride + x]];
  const double total = static_cast<double>(uint64_t{w} * h);
  double sum = 0;
  for (int i = 0; i < 256; ++i) sum += static_cast<double>(i) * static_cast<double>(hist[i]);
  // Between-class variance of the split "<= t" / "> t"; the first maximum wins.
  double wB = 0, sumB = 0, best = -1;
  // Stays 0 for an image of a single value, where every split leaves one side empty and is
  // skipped.
  int t = 0;
  for (int i = 0; i < 256; ++i) {
    // wB and sumB grow to cover the values 0..i; the other side follows by subtraction from the
    // totals, so one pass over the histogram is enough.
    wB += static_cast<double>(hist[i]);
    sumB += static_cast<double>(i) * static_cast<double>(hist[i]);
    const double wF = total - wB;
    // Avoids dividing by zero for a side without pixels. The counts are whole numbers, exact in
    // double up to 2^53, so comparing with 0 is reliable up to there.
    if (wB == 0 || wF == 0) continue;
    const double diff = sumB / wB - (sum - sumB) / wF;
    // The division by total squared is left out, as it does not move the maximum. Take two pixels
    // of 10 and two of 20: at i = 10, wB = wF = 2 and diff = 10 - 20, so between = 400. Steps 11
    // to 19 give 400 again, and the strict comparison below keeps t = 10.
    const double between = wB * wF * diff * diff;
    if (between > best) best = between, t = i;
  }
  if (thresholdType == HBX_THRESHOLD_NOT_ABOVE) {
    // The row function takes no strides, so it is called once for each row.
    for (uint32_t y = 0; y < h; ++y)
      filterThresholdInvu8_(src + static_cast<size_t>(y) * srcStride, dst + static_cast<size_t>(y) * dstStride, w,
                            static_cast<uint8_t>(t), 255, 0);
    return;
  }
  // Above: 255 over the threshold; an unknown type gives all zeros.
  rangeRef(src, w, h, srcStride, dst, dstStride, thresholdType == HBX_THRESHOLD_ABOVE ? t + 1 : 256, 255, 255, 0);
}

extern "C" void filterThresholdInvu8C(const uint8_t* src, uint8_t* dst, uint32_t n, uint8_t threshold, uint8_t trueValue,
                                      uint8_t falseValue) {
  for (uint32_t x = 0; x < n; ++x) dst[x] = src[x] <= threshold ? trueValue : falseValue;
}
extern "C" void filterThresholdInvu8V(const uint8_t* src, uint8_t* dst, uint32_t n, uint8_t threshold, uint8_t trueValue,
                                      uint8_t falseValue) {
  HWY_DYNAMIC_DISPATCH(hbx::InvertedRow)(src, dst, n, threshold, trueValue, falseValue);
}

// ---- Adaptive thresholds --------------------------------------------------------------------

namespace {
// What a type and offset come down to: which way round the difference is taken, whether it must
// lie below or above t, and t itself.
struct Comparison {
  bool meanMinusSource, less;
  uint8_t t;
};
// Type 0 selects p > mean - offset, type 1 selects p <= mean - offset. Since the difference d is
// cut off at 0, each is rewritten as a strict test: for offset 5, type 0 asks for mean - p < 5 and
// type 1 for mean - p > 4, so t is the offset less the type. With mean 100, p = 96 has d = 4 and
// passes type 0, while p = 95 has d = 5 and passes type 1.
Comparison comparisonOf(int32_t thresholdType, int32_t offset) {
  // Taken in 64 bits so that an offset of INT32_MIN neither overflows here nor when negated.
  int64_t t = int64_t{offset} - thresholdType;
  if (t < 0) t = -t;
  if (t > 255) t = 255;
  // Swapping the operands of the difference for a positive offset also swaps below and above,
  // hence the flipped low bit.
  const int32_t inv = offset <= 0 ? thresholdType : thresholdType ^ 1;
  return {offset > 0, (inv & 0xFF) != 0, static_cast<uint8_t>(t)};
}
}  // namespace

extern "C" void adaptiveThresholdC(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t maxValue,
                                   int32_t thresholdType, int32_t offset, uint8_t* dst, uint32_t dstStride) {
  const Comparison c = comparisonOf(thresholdType, offset);
  const uint8_t mv = low8(static_cast<uint32_t>(maxValue));
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* o = dst + static_cast<size_t>(y) * dstStride;
    for (uint32_t x = 0; x < w; ++x) {
      // o[x] still holds the mean here and is replaced by the result below; the clamp at 0 mirrors
      // the saturated subtraction in AdaptiveRows.
      int32_t d = c.meanMinusSource ? int32_t{o[x]} - s[x] : int32_t{s[x]} - o[x];
      if (d < 0) d = 0;
      o[x] = (c.less ? d < c.t : d > c.t) ? mv : 0;
    }
  }
}

extern "C" void adaptiveThresholdV(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t maxValue,
                                   int32_t thresholdType, int32_t offset, uint8_t* dst, uint32_t dstStride) {
  const Comparison c = comparisonOf(thresholdType, offset);
  HWY_DYNAMIC_DISPATCH(hbx::AdaptiveRows)(src, w, h, srcStride, low8(static_cast<uint32_t>(maxValue)), c.meanMinusSource,
                                          c.less, c.t, dst, dstStride);
}

// -1 when the offset puts every pixel on one side (the output is then filled), 0 when the
// pixels must be compared. An unknown type clears all h * dstStride bytes.
extern "C" int adaptiveThresholdConstantFill(uint8_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, int32_t maxValue,
                                             int32_t thresholdType, int32_t offset) {
  const uint8_t mv = low8(static_cast<uint32_t>(maxValue));
  if (thresholdType != HBX_THRESHOLD_ABOVE && thresholdType != HBX_THRESHOLD_NOT_ABOVE) {
    // The whole block is cleared, row padding included, unlike the fills below. With h = 0 memset
    // is not called, so a null dst never reaches it.
    if (h) std::memset(dst, 0, static_cast<size_t>(h) * dstStride);
    return -1;
  }
  const bool above = thresholdType == HBX_THRESHOLD_ABOVE;
  // A mean is at most 255, so mean - 256 is negative: every pixel lies above it and none at or
  // below.
  if (offset >= 256) return fillRows(dst, w, h, dstStride, above ? mv : 0), -1;
  // At -255 the limit mean + 255 is at least 255, which every pixel stays at or below. That
  // settles the not-above case, whose t would be 256 and not fit a byte. The above case can still
  // be compared, with a t of 255 that no difference exceeds.
  if (offset <= (above ? -256 : -255)) return fillRows(dst, w, h, dstStride, above ? 0 : mv), -1;
  return 0;
}

namespace {
using Blur = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

// Blurs into dst and then compares src with it, so no scratch image is needed, but dst must not
// overlap src: the comparison still reads the original pixels after the blur has written.
void adaptive(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int32_t maxValue, int32_t thresholdType,
              int32_t offset, uint8_t* dst, uint32_t ds, Blur blur) {
  // Checked first because a constant result needs no blur; the output is finished when this
  // returns -1.
  if (adaptiveThresholdConstantFill(dst, w, h, ds, maxValue, thresholdType, offset) == -1) return;
  blur(src, w, h, ss, dst, ds);
  adaptiveThreshold_(src, w, h, ss, maxValue, thresholdType, offset, dst, ds);
}

// The unsigned subtraction does the range test in one comparison: w = 2 gives 0 and w = 6 gives 4,
// both below 5, while w = 7 gives 5. Widths 0 and 1 wrap to huge values and take the second
// branch, but the public entry point requires at least 2.
void blurGaussian3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  // Widths 2 to 6 do not fit the second revision; the third computes the same in-image blur.
  if (w - 2u < 5u)
    hbxFilterGaussian3x3u8_v3(src, w, h, ss, dst, ds, HBX_BORDER_IN_IMAGE, 0);
  else
    hbxFilterGaussian3x3u8_v2(src, w, h, ss, dst, ds, 1);
}
void blurGaussian5x5(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  hbxFilterGaussian5x5u8_v2(src, w, h, ss, dst, ds, 1);
}
void blurGaussian11x11(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  hbxFilterGaussian11x11u8_v2(src, w, h, ss, dst, ds, 1);
}
}  // namespace

// Defines just the C function of an adaptive threshold. It has no pixel loop of its own: the work
// is done by the blur passed in and by adaptiveThreshold_.
#define HBX_ADAPTIVE_REF(name, blur)                                                                                    \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t maxValue,              \
                          int32_t thresholdType, int32_t offset, uint8_t* dst, uint32_t dstStride) {                     \
    adaptive(src, w, h, srcStride, maxValue, thresholdType, offset, dst, dstStride, blur);                               \
  }
// The box filters already have the Blur signature and are passed directly; the Gaussians need the
// wrappers above to supply their extra arguments.
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdGaussian3x3u8, blurGaussian3x3)
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdGaussian5x5u8, blurGaussian5x5)
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdGaussian11x11u8, blurGaussian11x11)
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdMean3x3u8, hbxBoxFilter3x3u8)
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdMean5x5u8, hbxBoxFilter5x5u8)
HBX_ADAPTIVE_REF(hbxAdaptiveThresholdMean11x11u8, hbxBoxFilter11x11u8)
#undef HBX_ADAPTIVE_REF

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;

bool small(uint64_t size) { return size <= HBX_DSP_MIN_SIZE; }
bool stridesUnfit(uint32_t w, uint32_t ss, uint32_t ds, uint32_t m) {
  return !multipleOf(w, m) || !multipleOf(ss, m) || !multipleOf(ds, m);
}
bool unaligned(const void* a, const void* b, uintptr_t bytes) { return !aligned(a, bytes) || !aligned(b, bytes); }
// The level rules of the second fixed threshold and of Otsu.
hbx::Route stridedRoute(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds) {
  // True marks a level whose rules are broken. The GPU asks for stricter alignment, 16 bytes
  // against 8, but has no minimum size; the DSP also wants the width itself to be a multiple of 8.
  // The size is multiplied in 64 bits so that it cannot wrap.
  return {.gpu = unaligned(src, dst, 16) || !multipleOf(ss, 8) || !multipleOf(ds, 8) || ss < w || ds < w,
          .dsp = small(uint64_t{h} * ss) || stridesUnfit(w, ss, ds, 8) || unaligned(src, dst, 8)};
}
// The checks of the thresholds that reject a stride left 0 by its default (w = 0).
bool thresholdUnfit(const uint8_t* src, uint32_t w, uint32_t ss, const uint8_t* dst, uint32_t ds) {
  return !src || !dst || ss == 0 || ds == 0 || ss < w || ds < w;
}
}  // namespace

HBX_API void hbxFilterThresholdu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t threshold) {
  // The route is worked out before the pointers are checked, so its rules may only look at
  // addresses and sizes. Rows are packed here, so w stands for both strides.
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdu8,
               {.gpu = unaligned(src, dst, 16) || !multipleOf(w, 8),
                .dsp = small(uint64_t{w} * h) || !multipleOf(w, 8) || unaligned(src, dst, 8)});
  if (!src || !dst) return op.reject("null pointer");
  // aboveAsRange depends on this: narrowing threshold + 1 to a byte would turn -5 into 252.
  if (threshold < 0) return op.reject("negative threshold");
  op.run<decltype(hbxFilterThresholdu8C)>(src, w, h, w, dst, w, threshold);
}

HBX_API void hbxFilterThresholdu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride, int32_t threshold) {
  // Defaults are filled in before the route and the checks below, which both read the strides.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdu8,
               stridedRoute(src, w, h, srcStride, dst, dstStride));
  if (!src || !dst) return op.reject("null pointer");
  // A stride is still 0 after the default only when w is 0 too, so an empty width is rejected
  // here.
  if (srcStride == 0 || dstStride == 0) return op.reject("zero stride");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  if (threshold < 0) return op.reject("negative threshold");
  op.run<decltype(hbxFilterThresholdu8C)>(src, w, h, srcStride, dst, dstStride, threshold);
}

HBX_API hbxStatus hbxFilterThresholdu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, int32_t threshold, uint32_t trueValue,
                                          uint32_t falseValue) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdu8_v3);
  if (thresholdUnfit(src, w, srcStride, dst, dstStride) || threshold < 0) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterThresholdu8_v3C)>(src, w, h, srcStride, dst, dstStride, threshold, trueValue,
                                                       falseValue);
}

HBX_API hbxStatus hbxFilterThresholdRangeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                            uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdRangeu8);
  // lowThreshold > highThreshold is not an error: nothing lies in such a range, so the whole
  // output becomes 0.
  if (thresholdUnfit(src, w, srcStride, dst, dstStride)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterThresholdRangeu8C)>(src, w, h, srcStride, dst, dstStride, lowThreshold,
                                                         highThreshold);
}

HBX_API hbxStatus hbxFilterThresholdRangeu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                               int32_t highThreshold, uint32_t trueValue, uint32_t falseValue) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdRangeu8_v2);
  if (thresholdUnfit(src, w, srcStride, dst, dstStride)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterThresholdRangeu8_v2C)>(src, w, h, srcStride, dst, dstStride, lowThreshold,
                                                            highThreshold, trueValue, falseValue);
}

HBX_API void hbxFilterThresholdOtsuu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride, hbxThresholdType thresholdType) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterThresholdOtsuu8,
               stridedRoute(src, w, h, srcStride, dst, dstStride));
  // There is no test for a zero stride: with w = 0 the call goes through, and
  // hbxFilterThresholdOtsuu8C returns at once for an empty image.
  if (!src || !dst) return op.reject("null pointer");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterThresholdOtsuu8C)>(src, w, h, srcStride, dst, dstStride, thresholdType);
}

namespace {
// The checks shared by the six adaptive thresholds; k is the smallest width and height.
const char* adaptiveProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds,
                            uint32_t k) {
  // The order decides which text is reported when several rules are broken. Since k is at least 2
  // for every caller, the size check also rules out w = 0, and with it strides of 0.
  if (!src || !dst) return "null pointer";
  if (w < k || h < k) return "image smaller than the kernel";
  if (ss < w) return "source stride below width";
  if (ds < w) return "destination stride below width";
  return nullptr;
}
// The DSP rule of the mean thresholds: width and strides a multiple of m, w >= minW, h >= k,
// src 4-byte and dst 8-byte aligned.
bool meanDspUnfit(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds, uint32_t m,
                  uint32_t minW, uint32_t k) {
  return stridesUnfit(w, ss, ds, m) || w < minW || h < k || !aligned(src, 4) || !aligned(dst, 8);
}
}  // namespace

// ROUTE is pasted into the body and reads src, w, h, dst and the locals ss and ds, so these names
// must stay and the strides must be resolved before it. The uses wrap it in parentheses because a
// comma between the braces would otherwise split it into several macro arguments.
#define HBX_ADAPTIVE_ENTRY(name, K, ROUTE)                                                                          \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t maxValue,               \
                    hbxThresholdType thresholdType, int32_t offset, uint8_t* dst, uint32_t dstStride) {            \
    srcStride = orPacked(srcStride, w);                                                                             \
    dstStride = orPacked(dstStride, w);                                                                             \
    const uint32_t ss = srcStride, ds = dstStride;                                                                  \
    hbx::Call op(__func__, hbx::slot::name, ROUTE);                                                                 \
    if (const char* problem = adaptiveProblem(src, w, h, ss, dst, ds, K)) return op.reject(problem);               \
    op.run<decltype(name##C)>(src, w, h, ss, maxValue, thresholdType, offset, dst, ds);                             \
  }
// clang-format off
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdGaussian3x3u8, 2,
    (hbx::Route{.dsp = small(uint64_t{w} * h) || unaligned(src, dst, 8) || stridesUnfit(w, ss, ds, 8) || w < 8 || h < 3}))
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdGaussian5x5u8, 5,
    (hbx::Route{.dsp = small(uint64_t{w} * h) || unaligned(src, dst, 4) || stridesUnfit(w, ss, ds, 4) || w < 16}))
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdGaussian11x11u8, 11,
    (hbx::Route{.dsp = small(uint64_t{w} * h) || unaligned(src, dst, 4) || stridesUnfit(w, ss, ds, 4)}))
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdMean3x3u8, 3,
    (hbx::Route{.gpu = !multipleOf(w, 2), .dsp = meanDspUnfit(src, w, h, ss, dst, ds, 8, 24, 3)}))
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdMean5x5u8, 5,
    (hbx::Route{.gpu = !multipleOf(w, 2), .dsp = meanDspUnfit(src, w, h, ss, dst, ds, 4, 12, 5)}))
HBX_ADAPTIVE_ENTRY(hbxAdaptiveThresholdMean11x11u8, 11,
    (hbx::Route{.gpu = !multipleOf(w, 2), .dsp = meanDspUnfit(src, w, h, ss, dst, ds, 4, 16, 11)}))
// clang-format on
#undef HBX_ADAPTIVE_ENTRY

#endif  // HWY_ONCE
