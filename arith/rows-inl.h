// Vector helpers shared by the element-wise operations, compiled once per Highway target.
// Include after <hwy/foreach_target.h>.
#if defined(HBX_ARITH_ROWS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_ARITH_ROWS_INL_H_
#undef HBX_ARITH_ROWS_INL_H_
#else
#define HBX_ARITH_ROWS_INL_H_
#endif

#include <hwy/highway.h>

#include "arith/elements.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Runs body(x) over whole blocks of `step` elements of a row of n, then tail(x) for each
// element left over, so nothing is read or written past the row.
template <class Body, class Tail>
HWY_INLINE void spanRow(size_t n, size_t step, const Body& body, const Tail& tail) {
  size_t x = 0;
  if (n >= step)
    for (; x <= n - step; x += step) body(x);
  for (; x < n; ++x) tail(x);
}

// The scale-factor rule on 32-bit lanes (see arith::Scale): left shift, or add and shift right
// (arithmetic for signed lanes, logical for unsigned ones); counts of 32 or more clear the
// lanes, except that an arithmetic shift leaves the sign.
template <class D>
struct VScale {
  using V = hn::Vec<D>;
  V add, keep;
  int shift;
  bool right;
  VScale(D d, const arith::Scale& k)
      : add(hn::Set(d, static_cast<hn::TFromD<D>>(k.add))),
        keep(k.beyond && !(hwy::IsSigned<hn::TFromD<D>>() && k.right) ? hn::Zero(d) : hn::Not(hn::Zero(d))),
        shift(k.shift),
        right(k.right) {}
  HWY_INLINE V left(V p) const { return hn::And(hn::ShiftLeftSame(p, shift), keep); }
  HWY_INLINE V rightOf(V p) const { return hn::And(hn::ShiftRightSame(hn::Add(p, add), shift), keep); }
};

// Four u32 vectors whose lanes are at most 255, narrowed in order into one u8 vector.
template <class D8, class VU32>
HWY_INLINE hn::Vec<D8> narrowToU8(D8 d8, VU32 a, VU32 b, VU32 c, VU32 e) {
  const hn::Repartition<int32_t, D8> d32;
  const hn::Repartition<int16_t, D8> d16;
  const hn::Half<decltype(d16)> d16h;
  const hn::Half<D8> d8h;
  const auto lo = hn::Combine(d16, hn::DemoteTo(d16h, hn::BitCast(d32, b)), hn::DemoteTo(d16h, hn::BitCast(d32, a)));
  const auto hi = hn::Combine(d16, hn::DemoteTo(d16h, hn::BitCast(d32, e)), hn::DemoteTo(d16h, hn::BitCast(d32, c)));
  return hn::Combine(d8, hn::DemoteTo(d8h, hi), hn::DemoteTo(d8h, lo));
}
// Two i16 vectors narrowed in order into one u8 vector, saturating to 0..255.
template <class D8, class VI16>
HWY_INLINE hn::Vec<D8> saturateToU8(D8 d8, VI16 lo, VI16 hi) {
  const hn::Half<D8> d8h;
  return hn::Combine(d8, hn::DemoteTo(d8h, hi), hn::DemoteTo(d8h, lo));
}
// Two i32 vectors narrowed in order into one i16 vector, saturating.
template <class D16, class VI32>
HWY_INLINE hn::Vec<D16> saturateToI16(D16 d16, VI32 lo, VI32 hi) {
  const hn::Half<D16> dh;
  return hn::Combine(d16, hn::DemoteTo(dh, hi), hn::DemoteTo(dh, lo));
}
// Two u32 vectors narrowed in order into one u16 vector, keeping the low 16 bits.
template <class D16, class VU32>
HWY_INLINE hn::Vec<D16> truncateToU16(D16 d16, VU32 lo, VU32 hi) {
  const hn::Half<D16> dh;
  return hn::Combine(d16, hn::TruncateTo(dh, hi), hn::TruncateTo(dh, lo));
}

// The lower and upper halves of v, widened to the type of d.
template <class DW, class V>
HWY_INLINE hn::Vec<DW> widenLo(DW dw, V v) {
  return hn::PromoteTo(dw, hn::LowerHalf(v));
}
template <class DW, class V>
HWY_INLINE hn::Vec<DW> widenHi(DW dw, V v) {
  const hn::Twice<hn::Rebind<hn::TFromV<V>, DW>> dn;
  return hn::PromoteTo(dw, hn::UpperHalf(hn::Half<decltype(dn)>(), v));
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
