// Reductions over an image: the average of all elements, and the smallest and largest
// element with the position of the first occurrence of each.
#undef HWY_TARGET_INCLUDE
// Reduces an image to a few numbers. For averages, SumS32 or SumU8 adds up the elements and
// averageOf divides by the element count. For extremes, MinMaxLocRows first finds the winning
// values and their rows, then searches just those rows for the positions. The C forms are plain
// scans that define the expected result, including wrapping sums, ties and NaNs, and the V forms
// have to agree with them. The exported functions settle the stride and check arguments before any
// element is read.
#define HWY_TARGET_INCLUDE "arith/reduce.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <limits>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Sum of all s32 elements in 64 bits (wrapping, like the reference's unsigned accumulator).
int64_t SumS32(const int32_t* src, uint32_t w, uint32_t h, uint32_t stride) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Repartition<int64_t, decltype(d32)> d64;
  const auto s = arith::in(src, stride);
  auto acc = hn::Zero(d64);
  // Unsigned because the total may wrap, which is undefined for signed integers in C++; vector
  // lanes wrap by themselves.
  uint64_t tail = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const int32_t* r = s.row(y);
    // The first lambda takes a whole vector of elements at x, the second a single element.
    spanRow(
        w, hn::Lanes(d32),
        [&](size_t x) HWY_ATTR {
          const auto v = hn::LoadU(d32, r + x);
          // Both halves are widened to 64 bits before adding, as two s32 values can already
          // overflow a 32-bit lane.
          acc = hn::Add(acc, hn::Add(widenLo(d64, v), widenHi(d64, v)));
        },
        [&](size_t x) { tail += static_cast<uint64_t>(static_cast<int64_t>(s.at(y, x))); });
  }
  // The parts are joined as unsigned numbers, so a wrap here is defined too, and only the final
  // value becomes signed.
  return static_cast<int64_t>(static_cast<uint64_t>(hn::GetLane(hn::SumOfLanes(d64, acc))) + tail);
}
// Sum of all u8 elements modulo 2^32.
uint32_t SumU8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  const auto s = arith::in(src, stride);
  auto acc = hn::Zero(d64);
  uint32_t tail = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* r = s.row(y);
    // SumsOf8 turns eight bytes into one 64-bit partial sum, at most 2040 a step.
    spanRow(
        w, hn::Lanes(d8), [&](size_t x) HWY_ATTR { acc = hn::Add(acc, hn::SumsOf8(hn::LoadU(d8, r + x))); },
        [&](size_t x) { tail += s.at(y, x); });
  }
  // Cutting the lane total to 32 bits and then adding the tail gives the same remainder as the
  // 32-bit sum in hbxAverageu8C. For instance, 16843010 elements of 255 give 254.
  return static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc))) + tail;
}

// Min and max location. Per row: the row's extremes by lanes (a float NaN counts as +inf for
// the minimum and -inf for the maximum, so it never wins); a row whose extreme beats the
// running one becomes that extreme's row. Then the first element of that row equal to the
// extreme is its position; ties and the sign of zero resolve as in a scan from the start.
template <class T>
void MinMaxLocRows(const T* src, uint32_t w, uint32_t h, uint32_t stride, T* minVal, T* maxVal, uint32_t* pos) {
  const hn::ScalableTag<T> d;
  const size_t N = hn::Lanes(d);
  const auto s = arith::in(src, stride);
  // Element (0, 0) is read without a test, so w and h must be at least 1; minMaxLocEntry sees to
  // that.
  T lo = s.at(0, 0), hi = lo;
  uint32_t loRow = 0, hiRow = 0;
  pos[0] = pos[1] = pos[2] = pos[3] = 0;
  if constexpr (hwy::IsFloat<T>()) {
    // In a plain scan a NaN in first place stays, because no comparison with it is true. The same
    // answer is given here: NaN for both values, position 0, 0 for both.
    if (lo != lo) return void((*minVal = lo, *maxVal = lo));
  }
  auto noNaN = [&](hn::Vec<decltype(d)> v, T with) HWY_ATTR {
    // Eq(v, v) is false just in NaN lanes. They have to be replaced before Min and Max, whose
    // result for a NaN operand differs between targets.
    if constexpr (hwy::IsFloat<T>()) return hn::IfThenElse(hn::Eq(v, v), v, hn::Set(d, with));
    else return v;
  };
  // Starting values that no element can fail to match or beat, so a row without a whole vector, or
  // without scalar elements, leaves the other side's result alone.
  const T kHigh = hwy::IsFloat<T>() ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
  const T kLow = hwy::IsFloat<T>() ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
  for (uint32_t y = 0; y < h; ++y) {
    const T* r = s.row(y);
    // Extremes start afresh in each row, so that a row can be compared as a whole with the running
    // result.
    auto vlo = hn::Set(d, kHigh), vhi = hn::Set(d, kLow);
    T rlo = kHigh, rhi = kLow;
    spanRow(
        w, N,
        [&](size_t x) HWY_ATTR {
          const auto v = hn::LoadU(d, r + x);
          if constexpr (hwy::IsFloat<T>()) {
            if (FlushedSubnormal(v)) {  // lanes would see it as zero
              // The whole vector is done element by element and the lanes are left as they were. A
              // NaN loses here without any masking, since both comparisons are false.
              for (size_t i = 0; i < N; ++i) {
                const T e = s.at(y, x + i);
                if (e < rlo) rlo = e;
                if (e > rhi) rhi = e;
              }
              return;
            }
          }
          vlo = hn::Min(vlo, noNaN(v, kHigh));
          vhi = hn::Max(vhi, noNaN(v, kLow));
        },
        [&](size_t x) {
          const T v = s.at(y, x);
          if (v < rlo) rlo = v;
          if (v > rhi) rhi = v;
        });
    T mlo, mhi;
    if constexpr (sizeof(T) == 1) {  // no byte reductions here: fold into 16-bit lanes first
      const hn::Repartition<uint16_t, decltype(d)> d16;
      // Folding low and high halves together covers all byte lanes. Each result is one of the
      // original byte values, so the cast back loses nothing.
      mlo = static_cast<T>(hn::GetLane(hn::MinOfLanes(d16, hn::Min(widenLo(d16, vlo), widenHi(d16, vlo)))));
      mhi = static_cast<T>(hn::GetLane(hn::MaxOfLanes(d16, hn::Max(widenLo(d16, vhi), widenHi(d16, vhi)))));
    } else {
      mlo = hn::GetLane(hn::MinOfLanes(d, vlo)), mhi = hn::GetLane(hn::MaxOfLanes(d, vhi));
    }
    // Joins the lane result with that of the single elements.
    if (mlo < rlo) rlo = mlo;
    if (mhi > rhi) rhi = mhi;
    // Strictly less, so of several rows with the same minimum the first is kept. A row of NaNs
    // ends with rlo at infinity, which cannot be below lo.
    if (rlo < lo) lo = rlo, loRow = y;
    if (rhi > hi) hi = rhi, hiRow = y;
  }
  // Finds the leftmost element of row y equal to value and stores column, then row. The row is
  // known to hold such an element, as value came from it.
  auto first = [&](uint32_t y, T value, uint32_t* at) HWY_ATTR {
    const T* r = s.row(y);
    const auto v = hn::Set(d, value);
    size_t x = 0;
    bool lanes = true;
    if constexpr (hwy::IsFloat<T>()) lanes = !FlushesToZero(value);  // else lanes would match subnormals
    for (; lanes && x + N <= w; x += N) {
      // FindFirstTrue gives the lowest matching lane, or a negative number if there is none, so
      // the first hit is also the leftmost.
      const intptr_t i = hn::FindFirstTrue(d, hn::Eq(hn::LoadU(d, r + x), v));
      if (i >= 0) return void((at[0] = static_cast<uint32_t>(x + i), at[1] = y));
    }
    // Continues where the lanes stopped, or does the whole row from x = 0 when they were not used.
    for (; x < w; ++x)
      if (s.at(y, x) == value) return void((at[0] = static_cast<uint32_t>(x), at[1] = y));
  };
  // pos holds column and row of the minimum, then column and row of the maximum. The values are
  // read back from there, because 0 and -0 compare equal: for a row 0, -0 the lanes may give
  // either zero, but the scan keeps the first.
  first(loRow, lo, pos);
  first(hiRow, hi, pos + 2);
  *minVal = s.at(pos[1], pos[0]);
  *maxVal = s.at(pos[3], pos[2]);
}
// The wrappers give each element type a name of its own for HWY_EXPORT, which cannot take the
// template.
void MinMaxLocU8(const uint8_t* s, uint32_t w, uint32_t h, uint32_t st, uint8_t* lo, uint8_t* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}
void MinMaxLocU16(const uint16_t* s, uint32_t w, uint32_t h, uint32_t st, uint16_t* lo, uint16_t* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}
void MinMaxLocS16(const int16_t* s, uint32_t w, uint32_t h, uint32_t st, int16_t* lo, int16_t* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}
void MinMaxLocU32(const uint32_t* s, uint32_t w, uint32_t h, uint32_t st, uint32_t* lo, uint32_t* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}
void MinMaxLocS32(const int32_t* s, uint32_t w, uint32_t h, uint32_t st, int32_t* lo, int32_t* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}
void MinMaxLocF32(const float* s, uint32_t w, uint32_t h, uint32_t st, float* lo, float* hi, uint32_t* pos) {
  MinMaxLocRows(s, w, h, st, lo, hi, pos);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(SumS32);
HWY_EXPORT(SumU8);
HWY_EXPORT(MinMaxLocU8);
HWY_EXPORT(MinMaxLocU16);
HWY_EXPORT(MinMaxLocS16);
HWY_EXPORT(MinMaxLocU32);
HWY_EXPORT(MinMaxLocS32);
HWY_EXPORT(MinMaxLocF32);

namespace {
using namespace arith;

// The average from the sum: both in single precision, n as the 32-bit product.
float averageOf(int64_t sum, uint32_t w, uint32_t h) { return static_cast<float>(sum) / static_cast<float>(w * h); }

// GPU: 16-byte src, stride of 8 and at least a row; DSP: 8-byte src, w and stride of 8, more
// than HBX_DSP_MIN_SIZE bytes, w >= dspMinW. w and h are not checked: 0 gives a NaN.
template <class F, class T>
void averageEntry(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avg,
                  uint32_t dspMinW) {
  // Done first, so that the flags, the stride check and the call itself all work with the same
  // stride.
  srcStride = packed(srcStride, w, sizeof(T));
  // The byte size is computed in 64 bits here, unlike the element count in averageOf, so a large
  // image does not wrap to a small one.
  Call op(name, slot,
          {.gpu = !allAligned({src}, 16) || srcStride % 8 || below(srcStride, w, sizeof(T)),
           .dsp = atMostMin(uint64_t{sizeof(T)} * w * h) || !allAligned({src}, 8) || !allMultiples({w, srcStride}, 8) ||
                  w < dspMinW});
  if (!src || !avg) return op.reject("null pointer");
  // A stride shorter than a row is refused as well as setting the GPU flag, so it never reaches
  // the summing code.
  if (below(srcStride, w, sizeof(T))) return op.reject("stride below row size");
  op.run<F>(src, w, h, srcStride, avg);
}

template <class T>
hbxStatus minMaxLocC(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* minVal, T* maxVal, uint32_t* minX,
                     uint32_t* minY, uint32_t* maxX, uint32_t* maxY) {
  // The scalar form tests its own preconditions and does so before reading element (0, 0);
  // minMaxLocV has no such tests and relies on its caller.
  HBX_FATAL_CHECK(src != nullptr);
  HBX_FATAL_CHECK(w != 0 && h != 0);
  HBX_FATAL_CHECK(minVal && maxVal && minX && minY && maxX && maxY);
  HBX_FATAL_CHECK(!below(srcStride, w, sizeof(T)));
  const auto s = in(src, srcStride);
  T lo = s.at(0, 0), hi = lo;
  uint32_t pos[4] = {0, 0, 0, 0};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const T v = s.at(y, x);
      // Strict comparison keeps the first of equal values: for 5, 3, 3 the minimum is at x = 1.
      // The commas put value and position under the same if, so they cannot drift apart.
      if (v < lo) lo = v, pos[0] = x, pos[1] = y;
      if (v > hi) hi = v, pos[2] = x, pos[3] = y;
    }
  *minVal = lo, *maxVal = hi;
  *minX = pos[0], *minY = pos[1], *maxX = pos[2], *maxY = pos[3];
  return HBX_OK;
}
template <class T, class Rows>
hbxStatus minMaxLocV(Rows rows, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* minVal, T* maxVal,
                     uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY) {
  // No starting values are needed: MinMaxLocRows sets pos, lo and hi on each path, the early NaN
  // return included.
  uint32_t pos[4];
  T lo, hi;
  // rows is the function for the current target, already chosen by the dispatch macro at the call.
  rows(src, w, h, srcStride, &lo, &hi, pos);
  *minVal = lo, *maxVal = hi;
  *minX = pos[0], *minY = pos[1], *maxX = pos[2], *maxY = pos[3];
  return HBX_OK;
}
template <class F, class T>
hbxStatus minMaxLocEntry(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride,
                         T* minVal, T* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY,
                         uint32_t maxW) {
  srcStride = packed(srcStride, w, sizeof(T));
  Call op(name, slot);
  // All causes give the same status, without saying which argument was wrong. The zero tests for w
  // and h are what allows the row code to read the first element.
  if (!src || !w || !h || anyNull({minVal, maxVal, minX, minY, maxX, maxY}) || below(srcStride, w, sizeof(T)) ||
      w > maxW)
    return HBX_BAD_ARGUMENT;
  return op.status<F>(src, w, h, srcStride, minVal, maxVal, minX, minY, maxX, maxY);
}
}  // namespace
}  // namespace hbx

extern "C" {
void hbxAverages32C(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  const auto s = hbx::arith::in(src, srcStride);
  // Negative elements are sign-extended before the cast, so adding -1 adds 2^64 - 1, which wraps
  // to a subtraction of 1. The cast back to signed restores a negative total.
  uint64_t sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) sum += static_cast<uint64_t>(static_cast<int64_t>(s.at(y, x)));
  *avgValue = hbx::averageOf(static_cast<int64_t>(sum), w, h);
}
void hbxAverages32V(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  *avgValue = hbx::averageOf(HWY_DYNAMIC_DISPATCH(hbx::SumS32)(src, w, h, srcStride), w, h);
}
void hbxAverageu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  const auto s = hbx::arith::in(src, srcStride);
  // Wraps at 2^32 for large bright images. The value then passes to averageOf as a 64-bit number,
  // so it never turns negative.
  uint32_t sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) sum += s.at(y, x);
  *avgValue = hbx::averageOf(sum, w, h);
}
void hbxAverageu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  *avgValue = hbx::averageOf(HWY_DYNAMIC_DISPATCH(hbx::SumU8)(src, w, h, srcStride), w, h);
}
}  // extern "C"

HBX_API void hbxAverages32(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  // The final 0 switches the minimum width off, as no unsigned w is below it.
  hbx::averageEntry<decltype(hbxAverages32C)>(__func__, hbx::slot::hbxAverages32, src, w, h, srcStride, avgValue, 0);
}
HBX_API void hbxAverageu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue) {
  // Widths below 16 set the DSP flag here, on top of the conditions shared with the s32 average.
  hbx::averageEntry<decltype(hbxAverageu8C)>(__func__, hbx::slot::hbxAverageu8, src, w, h, srcStride, avgValue, 16);
}

// Makes three functions per element type: the scalar form, the vector form and the entry point
// that checks arguments. rows names the exported row function and must match T.
#define HBX_MINMAXLOC(name, T, rows, maxW)                                                                          \
  extern "C" hbxStatus name##C(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* minVal, T* maxVal,      \
                               uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY) {                   \
    return hbx::minMaxLocC(src, w, h, srcStride, minVal, maxVal, minX, minY, maxX, maxY);                          \
  }                                                                                                                \
  extern "C" hbxStatus name##V(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* minVal, T* maxVal,      \
                               uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY) {                   \
    return hbx::minMaxLocV(HWY_DYNAMIC_DISPATCH(rows), src, w, h, srcStride, minVal, maxVal, minX, minY, maxX,     \
                           maxY);                                                                                  \
  }                                                                                                                \
  HBX_API hbxStatus name(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* minVal, T* maxVal,           \
                         uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY) {                         \
    return hbx::minMaxLocEntry<decltype(name##C)>(#name, hbx::slot::name, src, w, h, srcStride, minVal, maxVal,    \
                                                  minX, minY, maxX, maxY, maxW);                                   \
  }
// Only the u8 form limits the width, refusing anything over 4096; with UINT32_MAX the test can
// never be true.
HBX_MINMAXLOC(hbxMinMaxLocu8, uint8_t, hbx::MinMaxLocU8, 4096u)
HBX_MINMAXLOC(hbxMinMaxLocu16, uint16_t, hbx::MinMaxLocU16, UINT32_MAX)
HBX_MINMAXLOC(hbxMinMaxLocs16, int16_t, hbx::MinMaxLocS16, UINT32_MAX)
HBX_MINMAXLOC(hbxMinMaxLocu32, uint32_t, hbx::MinMaxLocU32, UINT32_MAX)
HBX_MINMAXLOC(hbxMinMaxLocs32, int32_t, hbx::MinMaxLocS32, UINT32_MAX)
HBX_MINMAXLOC(hbxMinMaxLocf32, float, hbx::MinMaxLocF32, UINT32_MAX)
#undef HBX_MINMAXLOC
#endif  // HWY_ONCE
