// Bitwise logic on images: a masked OR (u8 and s32 elements) and AND, XOR and NOT of u8.
#undef HWY_TARGET_INCLUDE
// Combines planes bit by bit: OR of two images with an optional mask, and AND, XOR and NOT of u8.
// Per-target rows do the vector work, and scalar references for the same operations sit in the
// HWY_ONCE part. The OR entries return void and report faults through Call::reject, while the
// other three return a status. NOT shares the row and reference templates with AND and XOR but has
// an entry of its own, since it lacks a second source.
#define HWY_TARGET_INCLUDE "arith/bitwise.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_BITWISE_LOGIC_
#define HBX_ARITH_BITWISE_LOGIC_
namespace hbx::arith {
// Kept under a guard because Highway includes this file again for each target, and a second
// definition of the enum would not compile. It lies outside the per-target namespaces, so the
// vector rows and the reference use the same type.
enum class Logic { kAnd, kXor, kNot };
// For kNot b is ignored. The casts drop the upper bits that integer promotion adds: ~0x0F is -16
// as an int and 0xF0 as u8.
template <Logic L, class T>
inline T logicOf(T a, T b) {
  if constexpr (L == Logic::kAnd) return static_cast<T>(a & b);
  else if constexpr (L == Logic::kXor) return static_cast<T>(a ^ b);
  else return static_cast<T>(~a);
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// dst = src1 | src2, or 0 where the mask byte is 0. One stride serves both sources.
template <class T>
HWY_INLINE void maskedOrRows(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                             uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  const hn::ScalableTag<T> d;
  const hn::Rebind<uint8_t, decltype(d)> dm;  // one mask byte per lane
  const hn::RebindToUnsigned<decltype(d)> du;
  const auto a = arith::in(src1, srcStride), b = arith::in(src2, srcStride);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const T *ra = a.row(y), *rb = b.row(y);
    T* ro = o.row(y);
    // A null mask gives a null rm for all rows, which turns masking off and leaves maskStride
    // unused.
    const uint8_t* rm = mask ? mask + size_t{y} * maskStride : nullptr;
    spanRow(
        w, hn::Lanes(d),
        [&](size_t x) HWY_ATTR {
          // The OR is formed first and cleared afterwards, so a masked-out element is written as
          // 0; dst does not keep its old content there.
          auto v = hn::Or(hn::LoadU(d, ra + x), hn::LoadU(d, rb + x));
          if (rm) {
            if constexpr (sizeof(T) == 1) {
              // Any nonzero mask byte keeps the element, 1 as well as 255.
              v = hn::IfThenZeroElse(hn::Eq(hn::LoadU(dm, rm + x), hn::Zero(dm)), v);
            } else {
              // Zero extension widens one mask byte per 32-bit lane: 0x80 becomes 128 and still
              // counts as set. With 8 lanes, 8 mask bytes are read.
              const auto m = hn::PromoteTo(du, hn::LoadU(dm, rm + x));
              // The comparison yields a mask for du lanes, so v passes through du and back with
              // its bits unchanged.
              v = hn::BitCast(d, hn::IfThenZeroElse(hn::Eq(m, hn::Zero(du)), hn::BitCast(du, v)));
            }
          }
          hn::StoreU(v, d, ro + x);
        },
        [&](size_t x) { o.put(y, x, (rm && !rm[x]) ? T{0} : static_cast<T>(a.at(y, x) | b.at(y, x))); });
  }
}
void MaskedOrU8(const uint8_t* s1, const uint8_t* s2, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds,
                const uint8_t* m, uint32_t ms) {
  maskedOrRows(s1, s2, w, h, ss, d, ds, m, ms);
}
void MaskedOrS32(const int32_t* s1, const int32_t* s2, uint32_t w, uint32_t h, uint32_t ss, int32_t* d, uint32_t ds,
                 const uint8_t* m, uint32_t ms) {
  maskedOrRows(s1, s2, w, h, ss, d, ds, m, ms);
}

// AND, XOR (two sources) and NOT (src2 unused) over u8 rows.
template <arith::Logic L>
HWY_INLINE void logicRows(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2,
                          uint8_t* dst, uint32_t ds) {
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  // Packed planes are one run of w*h bytes.
  const bool packed = s1 == w && ds == w && (L == arith::Logic::kNot || s2 == w);
  // A packed 64 x 48 plane becomes one row of 3072 bytes, so leftover elements can occur only at
  // the end of the plane and not at the end of each row.
  const size_t n = packed ? size_t{w} * h : w, rows = packed ? 1 : h;
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* ra = src1 + y * s1;
    // NOT receives a null src2, so rb points at the first source and no offset is added to the
    // null pointer.
    const uint8_t* rb = L == arith::Logic::kNot ? ra : src2 + y * s2;
    uint8_t* ro = dst + y * ds;
    spanRow(
        n, N,
        [&](size_t x) HWY_ATTR {
          const auto va = hn::LoadU(d, ra + x);
          // L is a template argument, so just one branch is compiled per instance, and the NOT
          // instance loads nothing from rb here.
          if constexpr (L == arith::Logic::kAnd) hn::StoreU(hn::And(va, hn::LoadU(d, rb + x)), d, ro + x);
          else if constexpr (L == arith::Logic::kXor) hn::StoreU(hn::Xor(va, hn::LoadU(d, rb + x)), d, ro + x);
          else hn::StoreU(hn::Not(va), d, ro + x);
        },
        [&](size_t x) { ro[x] = arith::logicOf<L>(ra[x], rb[x]); });
  }
}
void AndRows(const uint8_t* a, uint32_t w, uint32_t h, uint32_t sa, const uint8_t* b, uint32_t sb, uint8_t* o,
             uint32_t so) {
  logicRows<arith::Logic::kAnd>(a, w, h, sa, b, sb, o, so);
}
void XorRows(const uint8_t* a, uint32_t w, uint32_t h, uint32_t sa, const uint8_t* b, uint32_t sb, uint8_t* o,
             uint32_t so) {
  logicRows<arith::Logic::kXor>(a, w, h, sa, b, sb, o, so);
}
// b and sb only match the template's parameters; the V function passes nullptr and 0.
void NotRows(const uint8_t* a, uint32_t w, uint32_t h, uint32_t sa, const uint8_t* b, uint32_t sb, uint8_t* o,
             uint32_t so) {
  logicRows<arith::Logic::kNot>(a, w, h, sa, b, sb, o, so);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(MaskedOrU8);
HWY_EXPORT(MaskedOrS32);
HWY_EXPORT(AndRows);
HWY_EXPORT(XorRows);
HWY_EXPORT(NotRows);

namespace {
using namespace arith;

// Scalar counterpart of maskedOrRows with the same mask rule: a null mask keeps all elements, and
// a 0 byte stores 0.
template <class T>
void maskedOrC(const T* src1, const T* src2, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,
               const uint8_t* mask, uint32_t maskStride) {
  const auto a = in(src1, srcStride), b = in(src2, srcStride);
  const auto o = out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* m = mask ? mask + size_t{y} * maskStride : nullptr;
    for (uint32_t x = 0; x < w; ++x) o.put(y, x, (m && !m[x]) ? T{0} : static_cast<T>(a.at(y, x) | b.at(y, x)));
  }
}
// Walks row by row even for packed planes, which logicRows joins into one run; the bytes written
// are the same. It checks no arguments and returns HBX_OK.
template <Logic L>
hbxStatus logicC(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2,
                 uint8_t* dst, uint32_t ds) {
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* a = src1 + size_t{y} * s1;
    const uint8_t* b = L == Logic::kNot ? a : src2 + size_t{y} * s2;
    uint8_t* o = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < w; ++x) o[x] = logicOf<L>(a[x], b[x]);
  }
  return HBX_OK;
}

// No default strides: a zero stride fails the row-size check. The mask is passed on as it is.
template <class F, class T>
void maskedOrEntry(const char* name, SlotRef slot, const T* src1, const T* src2, uint32_t w, uint32_t h,
                   uint32_t srcStride, T* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  // The dsp flag depends on the sources, dst and their strides, but not on the mask. Starting from
  // uint64_t{w} keeps the pixel count from wrapping in 32 bits.
  Call op(name, slot,
          {.dsp = atMostMin(uint64_t{w} * h) || !allAligned({src1, src2, dst}, 8) ||
                  !allMultiples({srcStride, dstStride}, 8)});
  // The order decides which message is reported when several things are wrong: sources, size,
  // source stride, then dst and its stride. A null dst together with a short srcStride is reported
  // as the stride.
  if (!src1 || !src2) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (below(srcStride, w, sizeof(T))) return op.reject("stride below row size");
  if (!dst) return op.reject("null pointer");
  if (below(dstStride, w, sizeof(T))) return op.reject("stride below row size");
  op.run<F>(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride);
}

// In place only with dst == src1 and equal strides.
template <class F>
hbxStatus logicEntry(const char* name, SlotRef slot, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1,
                     const uint8_t* src2, uint32_t s2, uint8_t* dst, uint32_t ds) {
  // The strides are made final first, so that the equality test on ds and s1 below compares the
  // values the rows will use.
  s1 = packed(s1, w, 1), s2 = packed(s2, w, 1), ds = packed(ds, w, 1);
  Call op(name, slot);
  // In place, unequal strides would overwrite source rows not yet read: with s1 = 64 and ds = 128,
  // output row 1 lands on source row 2. Faults of all kinds give the same status.
  if (imageFault({{src1, s1, 1}, {src2, s2, 1}, {dst, ds, 1}}, w, h) || (dst == src1 && ds != s1))
    return HBX_BAD_ARGUMENT;
  return op.status<F>(src1, w, h, s1, src2, s2, dst, ds);
}
}  // namespace
}  // namespace hbx

extern "C" {
// The C and V functions of the OR check nothing themselves; pointers, size and image strides are
// tested in maskedOrEntry.
void hbxBitwiseOru8C(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                     uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  hbx::maskedOrC(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride);
}
void hbxBitwiseOrs32C(const int32_t* src1, const int32_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                      int32_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  hbx::maskedOrC(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride);
}
void hbxBitwiseOru8V(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                     uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  HWY_DYNAMIC_DISPATCH(hbx::MaskedOrU8)(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride);
}
void hbxBitwiseOrs32V(const int32_t* src1, const int32_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                      int32_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  HWY_DYNAMIC_DISPATCH(hbx::MaskedOrS32)(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride);
}

hbxStatus hbxBitwiseAndu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                           uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  return hbx::logicC<hbx::arith::Logic::kAnd>(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
}
hbxStatus hbxBitwiseXoru8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                           uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  return hbx::logicC<hbx::arith::Logic::kXor>(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
}
hbxStatus hbxBitwiseNotu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  // nullptr and 0 take the place of the second source; the kNot instance uses neither.
  return hbx::logicC<hbx::arith::Logic::kNot>(src, w, h, srcStride, nullptr, 0, dst, dstStride);
}
hbxStatus hbxBitwiseAndu8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                           uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  // The row function is void, so the status is HBX_OK once it returns.
  HWY_DYNAMIC_DISPATCH(hbx::AndRows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
  return HBX_OK;
}
hbxStatus hbxBitwiseXoru8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                           uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::XorRows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
  return HBX_OK;
}
hbxStatus hbxBitwiseNotu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::NotRows)(src, w, h, srcStride, nullptr, 0, dst, dstStride);
  return HBX_OK;
}
}  // extern "C"

HBX_API void hbxBitwiseOru8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                            uint8_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  hbx::maskedOrEntry<decltype(hbxBitwiseOru8C)>(__func__, hbx::slot::hbxBitwiseOru8, src1, src2, w, h, srcStride, dst,
                                                dstStride, mask, maskStride);
}
// T is deduced as int32_t, so the row-size check counts 4 bytes per element: a width of 100 needs
// a stride of at least 400.
HBX_API void hbxBitwiseOrs32(const int32_t* src1, const int32_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             int32_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride) {
  hbx::maskedOrEntry<decltype(hbxBitwiseOrs32C)>(__func__, hbx::slot::hbxBitwiseOrs32, src1, src2, w, h, srcStride,
                                                 dst, dstStride, mask, maskStride);
}
// dst may be src1 as long as both strides come out equal; otherwise logicEntry returns
// HBX_BAD_ARGUMENT.
HBX_API hbxStatus hbxBitwiseAndu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                                  uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  return hbx::logicEntry<decltype(hbxBitwiseAndu8C)>(__func__, hbx::slot::hbxBitwiseAndu8, src1, w, h, src1Stride, src2,
                                                     src2Stride, dst, dstStride);
}
HBX_API hbxStatus hbxBitwiseXoru8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                                  uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
  return hbx::logicEntry<decltype(hbxBitwiseXoru8C)>(__func__, hbx::slot::hbxBitwiseXoru8, src1, w, h, src1Stride, src2,
                                                     src2Stride, dst, dstStride);
}
// NOT has one source: it is checked as both.
HBX_API hbxStatus hbxBitwiseNotu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dstStride) {
  srcStride = hbx::arith::packed(srcStride, w, 1), dstStride = hbx::arith::packed(dstStride, w, 1);
  hbx::Call op(__func__, hbx::slot::hbxBitwiseNotu8);
  // Repeats the test of logicEntry with two planes in place of three, the in-place rule included.
  if (hbx::arith::imageFault({{src, srcStride, 1}, {dst, dstStride, 1}}, w, h) || (dst == src && dstStride != srcStride))
    return HBX_BAD_ARGUMENT;
  // The argument list matches hbxBitwiseNotu8C and has no second source, which is why logicEntry
  // cannot be used here.
  return op.status<decltype(hbxBitwiseNotu8C)>(src, w, h, srcStride, dst, dstStride);
}
#endif  // HWY_ONCE
