// Absolute differences: of two images, and of an image and one value per channel.
#undef HWY_TARGET_INCLUDE
// Computes |a - b| per element for u8, s32 and f32 planes, either between two images or against
// one value per channel. Highway compiles the part up to HWY_AFTER_NAMESPACE once per target; the
// HWY_ONCE part is compiled a single time and holds the scalar references, the dispatching V
// functions and the public entries. An entry settles the strides, builds a Call, turns down bad
// images and then runs the operation through that Call. Vectors and single elements meet within
// one row, so both have to yield the same bits.
#define HWY_TARGET_INCLUDE "arith/absdiff.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"
#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

template <class T, class D>
HWY_INLINE hn::Vec<D> absDiffVec(D d, hn::Vec<D> a, hn::Vec<D> b) {
  if constexpr (sizeof(T) == 1) {
    (void)d;
    // One of the two saturating differences is 0 and the other is the distance, so OR joins them
    // without widening: for 10 and 250, 10 - 250 gives 0, 250 - 10 gives 240, and the result is
    // 240.
    return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a));
  } else {
    // For s32, 2147483647 and -1 are 2^31 apart: Sub wraps to -2^31 and Abs leaves it there.
    return hn::Abs(hn::Sub(a, b));  // wraps; Abs keeps -2^31 and clears a float's sign bit
  }
}
// Scalar twin of absDiffVec for single elements, also handed to StoreExactU along with the
// operands of a float vector. A change to one of the two needs the same change in the other.
template <class T>
HWY_INLINE T absDiffOne(T a, T b) {
  if constexpr (sizeof(T) == 1) return arith::absDiffU8(a, b);
  else if constexpr (hwy::IsFloat<T>()) return arith::absDiffF32(a, b);
  else return arith::absDiffS32(a, b);
}

// 32-bit planes of a full-HD frame stream from memory rather than cache, and there vectors of
// more than 256 bits measured slower (by about 10% against 256 bits on an AVX-512 machine).
template <class T>
using AbsDiffTag = std::conditional_t<sizeof(T) == 4, hn::CappedTag<T, 32 / sizeof(T)>, hn::ScalableTag<T>>;

template <class T>
void AbsDiffRows(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
  // For s32 and f32 the cap is 32 / 4 = 8 lanes, even where a full vector holds 16; u8 keeps the
  // full width.
  const AbsDiffTag<T> d;
  const auto a = arith::in(src1, srcStride), b = arith::in(src2, srcStride);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const T *ra = a.row(y), *rb = b.row(y);
    T* ro = o.row(y);
    spanRow(
        w, hn::Lanes(d),
        [&](size_t x) HWY_ATTR {
          // Both operands are loaded before the store, so a dst equal to a source cannot alter
          // them within this vector.
          const auto va = hn::LoadU(d, ra + x), vb = hn::LoadU(d, rb + x);
          if constexpr (hwy::IsFloat<T>())
            StoreExactU(d, absDiffVec<T>(d, va, vb), ro + x, absDiffOne<T>, va, vb);
          else
            hn::StoreU(absDiffVec<T>(d, va, vb), d, ro + x);
        },
        [&](size_t x) { o.put(y, x, absDiffOne<T>(a.at(y, x), b.at(y, x))); });
  }
}
void AbsDiffRowsU8(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t s, uint8_t* d, uint32_t ds) {
  AbsDiffRows<uint8_t>(a, b, w, h, s, d, ds);
}
void AbsDiffRowsS32(const int32_t* a, const int32_t* b, uint32_t w, uint32_t h, uint32_t s, int32_t* d, uint32_t ds) {
  AbsDiffRows<int32_t>(a, b, w, h, s, d, ds);
}
void AbsDiffRowsF32(const float* a, const float* b, uint32_t w, uint32_t h, uint32_t s, float* d, uint32_t ds) {
  AbsDiffRows<float>(a, b, w, h, s, d, ds);
}

// Value forms: the row is a run of w * C elements; lane i of the k-th vector of a row belongs
// to channel (k * N + i) % C, so the per-lane constants repeat every `period` vectors.
// u8 values may lie outside 0..255: the result is the low byte of |src - v| formed in 32 bits,
// which is (src - v) or (v - src) modulo 256 depending on the sign of the 32-bit difference.
// That sign is "src >= t" exclusive-or `flip`, with t and flip fixed by v (see valueParts).
struct U8Value {
  // low is the value modulo 256, the operand of the byte subtraction. t is the unsigned threshold
  // that src is compared with, and flip, 0 or 0xFF, is exclusive-ored into the mask of that
  // comparison.
  uint8_t low, t, flip;
};
// Splits v into four ranges by where src - v changes sign in 32 bits. For v = 300 it gives low 44,
// t 0 and flip 0: src >= 0 holds for all bytes, so the difference counts as negative and src = 10
// yields 44 - 10 = 34, the low byte of 290.
inline U8Value valueParts(int32_t v) {
  // For v = 100, src = 40 fails src >= 100 and flip turns that into negative: 100 - 40 = 60.
  if (v >= 0 && v <= 255) return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0xFF};  // negative iff src < v
  if (v > 255) return {static_cast<uint8_t>(v), 0, 0};                                      // always negative
  // src - v is at most 255 - (INT32_MIN + 256) = 2^31 - 1 here, which still fits. For v = -5, low
  // is 251 and src = 10 gives 10 - 251 = 15 modulo 256.
  if (v >= INT32_MIN + 256) return {static_cast<uint8_t>(v), 0, 0xFF};                      // never negative
  // For v = INT32_MIN + 10, t is 10. With src = 12, src - v is 2^31 + 2, which wraps negative, so
  // the byte is 10 - 12 = 254 modulo 256, matching the low byte of 2^31 - 2.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v - INT32_MIN), 0};                // wraps when src >= t
}

// Lays the channel values out as ready-made vectors, then treats a row as flat elements. channels
// has to be 1, 3 or 4, as the entries pass it. V is wider than T for u8, so that values outside
// 0..255 arrive whole.
template <class T, class V>
void AbsDiffValueRows(const T* src, const V* values, uint32_t channels, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                      uint32_t dstStride) {
  const hn::ScalableTag<T> d;
  using Vec = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  // With 1 or 4 channels one vector holds whole pixels, which needs N to be a multiple of
  // channels. With 3 it does not: for N = 16 the vectors start at channels 0, 1 and 2, and the
  // fourth, at element 48, is back at 0.
  const size_t period = channels == 3 ? 3 : 1;
  // Room for three vectors of the largest size, since N may be known only at run time. HWY_ALIGN
  // permits the aligned Load from pv + k * N.
  constexpr size_t kMax = 3 * HWY_MAX_BYTES / sizeof(T);
  HWY_ALIGN T pv[kMax], pt[kMax], pf[kMax];
  for (size_t i = 0; i < period * N; ++i) {
    const uint32_t c = i % channels;
    if constexpr (sizeof(T) == 1) {
      const U8Value u = valueParts(values[c]);
      pv[i] = u.low, pt[i] = u.t, pf[i] = u.flip;
    } else {
      pv[i] = static_cast<T>(values[c]);
    }
  }
  Vec vv[3], vt[3], vf[3];
  for (size_t k = 0; k < period; ++k) {
    vv[k] = hn::Load(d, pv + k * N);
    // pt and pf are filled for u8 alone; for wider types the condition keeps these unset arrays
    // from being read.
    vt[k] = sizeof(T) == 1 ? hn::Load(d, pt + k * N) : hn::Zero(d);
    vf[k] = sizeof(T) == 1 ? hn::Load(d, pf + k * N) : hn::Zero(d);
  }
  const auto s = arith::in(src, srcStride);
  const auto o = arith::out(dst, dstStride);
  const size_t n = size_t{w} * channels;
  for (uint32_t y = 0; y < h; ++y) {
    const T* rs = s.row(y);
    T* ro = o.row(y);
    // Restarts per row, because element 0 of a row is channel 0. The vector lambda changes k by
    // reference, so its calls have to come in order from x = 0 in steps of N.
    size_t k = 0;
    spanRow(
        n, N,
        [&](size_t x) HWY_ATTR {
          const Vec a = hn::LoadU(d, rs + x);
          Vec r;
          if constexpr (sizeof(T) == 1) {
            // Max(a, t) == a is the unsigned test a >= t; flip then turns it into the sign of the
            // 32-bit difference.
            const Vec negative = hn::Xor(hn::VecFromMask(d, hn::Eq(hn::Max(a, vt[k]), a)), vf[k]);
            r = hn::IfThenElse(hn::MaskFromVec(negative), hn::Sub(vv[k], a), hn::Sub(a, vv[k]));
          } else {
            r = absDiffVec<T>(d, a, vv[k]);
          }
          if constexpr (hwy::IsFloat<T>())
            StoreExactU(d, r, ro + x, absDiffOne<T>, a, vv[k]);
          else
            hn::StoreU(r, d, ro + x);
          k = k + 1 == period ? 0 : k + 1;
        },
        [&](size_t x) {
          const V v = values[x % channels];
          // The 32-bit value is handed over unreduced: cut to its low byte first, 300 against a
          // src of 50 would give |50 - 44| = 6 in place of 250.
          if constexpr (sizeof(T) == 1) o.put(y, x, arith::absDiffU8(s.at(y, x), v));
          else o.put(y, x, absDiffOne<T>(s.at(y, x), v));
        });
  }
}
void AbsDiffValueRowsU8(const uint8_t* s, const int32_t* v, uint32_t c, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d,
                        uint32_t ds) {
  AbsDiffValueRows<uint8_t, int32_t>(s, v, c, w, h, ss, d, ds);
}
void AbsDiffValueRowsS32(const int32_t* s, const int32_t* v, uint32_t c, uint32_t w, uint32_t h, uint32_t ss, int32_t* d,
                         uint32_t ds) {
  AbsDiffValueRows<int32_t, int32_t>(s, v, c, w, h, ss, d, ds);
}
void AbsDiffValueRowsF32(const float* s, const float* v, uint32_t c, uint32_t w, uint32_t h, uint32_t ss, float* d,
                         uint32_t ds) {
  AbsDiffValueRows<float, float>(s, v, c, w, h, ss, d, ds);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
// These tables of per-target functions are defined once; HWY_DYNAMIC_DISPATCH in the V functions
// picks the entry for the running CPU.
HWY_EXPORT(AbsDiffRowsU8);
HWY_EXPORT(AbsDiffRowsS32);
HWY_EXPORT(AbsDiffRowsF32);
HWY_EXPORT(AbsDiffValueRowsU8);
HWY_EXPORT(AbsDiffValueRowsS32);
HWY_EXPORT(AbsDiffValueRowsF32);

namespace {
using namespace arith;

template <class T, class V>
void absDiffValueC(const T* src, const V* values, uint32_t channels, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                   uint32_t dstStride) {
  const auto s = in(src, srcStride);
  const auto o = out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w * channels; ++x) {
      const T a = s.at(y, x);
      const V v = values[x % channels];
      if constexpr (sizeof(T) == 1) o.put(y, x, absDiffU8(a, v));
      else if constexpr (hwy::IsFloat<T>()) o.put(y, x, absDiffF32(a, v));
      else o.put(y, x, absDiffS32(a, v));
    }
}

// Two-image forms: one stride serves both sources.
template <class F, class T>
void absDiffEntry(const char* name, SlotRef slot, const T* src1, const T* src2, uint32_t w, uint32_t h,
                  uint32_t srcStride, T* dst, uint32_t dstStride, uint64_t dspSize, uint32_t dspAlign, uint32_t dspMinW) {
  // Done before the Call is built, since both the dsp flag and imageFault work on the final
  // strides.
  srcStride = packed(srcStride, w, sizeof(T));
  dstStride = packed(dstStride, w, sizeof(T));
  // A small job or a misaligned pointer or stride sets the dsp flag here and is not itself a
  // rejection. With dspMinW 0 the width test is false for all w.
  Call op(name, slot,
          {.dsp = atMostMin(dspSize) || !allAligned({src1, src2, dst}, dspAlign) ||
                  !allMultiples({srcStride, dstStride}, dspAlign) || w < dspMinW});
  // The Call exists before this check so that a fault can be reported through it; the operation is
  // then not run.
  if (const char* fault = imageFault({{src1, srcStride, sizeof(T)}, {src2, srcStride, sizeof(T)}, {dst, dstStride, sizeof(T)}}, w, h))
    return op.reject(fault);
  op.run<F>(src1, src2, w, h, srcStride, dst, dstStride);
}

// Value forms: the DSP size is the source in bytes; u8 planes want 8-byte alignment, the
// others 4.
template <class F, class T, uint32_t C, class... V>
void absDiffValueEntry(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                       uint32_t dstStride, V... values) {
  // px is the size of a whole pixel: three f32 channels make 12 bytes. m applies to pointers and
  // strides alike.
  constexpr uint32_t px = C * sizeof(T), m = sizeof(T) == 1 ? 8 : 4;
  srcStride = packed(srcStride, w, px);
  dstStride = packed(dstStride, w, px);
  Call op(name, slot,
          {.dsp = atMostMin(uint64_t{w} * px * h) || !allAligned({src, dst}, m) || !allMultiples({srcStride, dstStride}, m)});
  if (const char* fault = imageFault({{src, srcStride, px}, {dst, dstStride, px}}, w, h)) return op.reject(fault);
  // The values are spread out after src, the order in which the C and V functions take them.
  op.run<F>(src, values..., w, h, srcStride, dst, dstStride);
}
}  // namespace
}  // namespace hbx

// ---- Two-image forms -----------------------------------------------------------------------
#define HBX_ABSDIFF_IMAGES(name, T, formula, rows, dspSize, dspAlign, dspMinW)                                       \
  extern "C" void name##C(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,        \
                          uint32_t dstStride) {                                                                    \
    using namespace hbx::arith;                                                                                    \
    mapEach(in(src1, srcStride), in(src2, srcStride), out(dst, dstStride), w, h, formula);                         \
  }                                                                                                                \
  extern "C" void name##V(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,        \
                          uint32_t dstStride) {                                                                    \
    HWY_DYNAMIC_DISPATCH(rows)(src1, src2, w, h, srcStride, dst, dstStride);                                       \
  }                                                                                                                \
  HBX_API void name(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,              \
                    uint32_t dstStride) {                                                                          \
    hbx::absDiffEntry<decltype(name##C)>(#name, hbx::slot::name, src1, src2, w, h, srcStride, dst, dstStride,      \
                                         dspSize, dspAlign, dspMinW);                                              \
  }

// The DSP size is the pixel count, eight times it for f32; u8 rows want 32 pixels or more.
HBX_ABSDIFF_IMAGES(hbxAbsDiffu8, uint8_t, absDiffU8, hbx::AbsDiffRowsU8, uint64_t{w} * h, 8, 32)
HBX_ABSDIFF_IMAGES(hbxAbsDiffs32, int32_t, absDiffS32, hbx::AbsDiffRowsS32, uint64_t{w} * h, 8, 0)
HBX_ABSDIFF_IMAGES(hbxAbsDifff32, float, absDiffF32, hbx::AbsDiffRowsF32, uint64_t{8} * w * h, 4, 0)

// ---- Value forms ---------------------------------------------------------------------------
// Each form gathers its values into an array for the shared reference and vector rows.
#define HBX_UNPAREN(...) __VA_ARGS__
#define HBX_ABSDIFF_VALUES(name, T, TV, NC, rows, params, ...)                                                         \
  extern "C" void name##C(const T* src, HBX_UNPAREN params, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,    \
                          uint32_t dstStride) {                                                                    \
    const TV v[] = {__VA_ARGS__};                                                                                   \
    hbx::absDiffValueC(src, v, NC, w, h, srcStride, dst, dstStride);                                                \
  }                                                                                                                \
  extern "C" void name##V(const T* src, HBX_UNPAREN params, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,    \
                          uint32_t dstStride) {                                                                    \
    const TV v[] = {__VA_ARGS__};                                                                                   \
    HWY_DYNAMIC_DISPATCH(rows)(src, v, NC, w, h, srcStride, dst, dstStride);                                        \
  }                                                                                                                \
  HBX_API void name(const T* src, HBX_UNPAREN params, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,          \
                    uint32_t dstStride) {                                                                          \
    hbx::absDiffValueEntry<decltype(name##C), T, NC>(#name, hbx::slot::name, src, w, h, srcStride, dst, dstStride,  \
                                                    __VA_ARGS__);                                                  \
  }

HBX_ABSDIFF_VALUES(hbxAbsDiffVu8, uint8_t, int32_t, 1, hbx::AbsDiffValueRowsU8, (int32_t value), value)
HBX_ABSDIFF_VALUES(hbxAbsDiffVs32, int32_t, int32_t, 1, hbx::AbsDiffValueRowsS32, (int32_t value), value)
HBX_ABSDIFF_VALUES(hbxAbsDiffVf32, float, float, 1, hbx::AbsDiffValueRowsF32, (float value), value)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc4u8, uint8_t, int32_t, 4, hbx::AbsDiffValueRowsU8,
                   (int32_t value0, int32_t value1, int32_t value2, int32_t value3), value0, value1, value2, value3)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc4s32, int32_t, int32_t, 4, hbx::AbsDiffValueRowsS32,
                   (int32_t value0, int32_t value1, int32_t value2, int32_t value3), value0, value1, value2, value3)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc4f32, float, float, 4, hbx::AbsDiffValueRowsF32,
                   (float value0, float value1, float value2, float value3), value0, value1, value2, value3)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc3u8, uint8_t, int32_t, 3, hbx::AbsDiffValueRowsU8,
                   (int32_t value0, int32_t value1, int32_t value2), value0, value1, value2)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc3s32, int32_t, int32_t, 3, hbx::AbsDiffValueRowsS32,
                   (int32_t value0, int32_t value1, int32_t value2), value0, value1, value2)
HBX_ABSDIFF_VALUES(hbxAbsDiffVc3f32, float, float, 3, hbx::AbsDiffValueRowsF32,
                   (float value0, float value1, float value2), value0, value1, value2)
#endif  // HWY_ONCE
