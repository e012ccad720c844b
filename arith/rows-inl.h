// Vector helpers shared by the element-wise operations, compiled once per Highway target.
// Include after <hwy/foreach_target.h>.
#if defined(HBX_ARITH_ROWS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_ARITH_ROWS_INL_H_
#undef HBX_ARITH_ROWS_INL_H_
#else
#define HBX_ARITH_ROWS_INL_H_
#endif

#include <hwy/highway.h>

#include <type_traits>

#include "arith/elements.h"
#include "runtime/float_lanes-inl.h"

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

// An element-wise operation for the row walkers: `vec` handles `step` elements from the given
// row positions, `one` a single element (the reference formula).
template <class V, class S>
struct ElementOp {
  size_t step;
  V vec;
  S one;
};
template <class V, class S>
ElementOp(size_t, V, S) -> ElementOp<V, S>;

// dst = op(src1, src2) over n elements per row.
template <class A, class B, class D, class Op>
HWY_INLINE void mapRows(const A* src1, uint32_t stride1, const B* src2, uint32_t stride2, D* dst, uint32_t dstStride,
                        size_t n, uint32_t h, const Op& op) {
  const auto a = arith::in(src1, stride1);
  const auto b = arith::in(src2, stride2);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const A* ra = a.row(y);
    const B* rb = b.row(y);
    D* ro = o.row(y);
    spanRow(
        n, op.step, [&](size_t x) HWY_ATTR { op.vec(ra + x, rb + x, ro + x); },
        [&](size_t x) { o.put(y, x, op.one(a.at(y, x), b.at(y, x))); });
  }
}
// dst = lane(src1, src2) over n floats per row, rounded as one(a, b) rounds each element.
template <class Lane, class One>
HWY_INLINE void floatRows(const float* src1, uint32_t stride1, const float* src2, uint32_t stride2, float* dst,
                          uint32_t dstStride, size_t n, uint32_t h, const Lane& lane, const One& one) {
  const hn::ScalableTag<float> d;
  mapRows(src1, stride1, src2, stride2, dst, dstStride, n, h,
          ElementOp{hn::Lanes(d),
                    [&](const float* a, const float* b, float* o) HWY_ATTR {
                      const auto va = hn::LoadU(d, a), vb = hn::LoadU(d, b);
                      StoreExactU(d, lane(va, vb), o, one, va, vb);
                    },
                    one});
}
// dst = op(src) over n elements per row.
template <class A, class D, class Op>
HWY_INLINE void mapRows(const A* src, uint32_t stride, D* dst, uint32_t dstStride, size_t n, uint32_t h, const Op& op) {
  const auto a = arith::in(src, stride);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const A* ra = a.row(y);
    D* ro = o.row(y);
    spanRow(
        n, op.step, [&](size_t x) HWY_ATTR { op.vec(ra + x, ro + x); }, [&](size_t x) { o.put(y, x, op.one(a.at(y, x))); });
  }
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
  HWY_INLINE V rightOf(V p) const {
    const V v = hn::ShiftRightSame(hn::Add(p, add), shift);
    if constexpr (hwy::IsSigned<hn::TFromD<D>>()) return v;  // `keep` is all ones here
    return hn::And(v, keep);
  }
};

// The scale-factor rule on u16 lanes holding u8 x u8 products (below 2^16). A right shift by
// n of p + 2^(n-1) is exactly ((p >> (n-1)) + 1) >> 1, a rounding average with 0, and gives
// 0 from a count of 17 on; a count of 0 leaves p. A left shift keeps the low 16 bits of the
// 32-bit value only, so `exact` says whether the lanes hold the whole scaled value.
// No vector members, so that it also builds for SVE (sizeless vector types).
template <class D>
struct VScale16 {
  using V = hn::Vec<D>;
  uint16_t keep;  // lane mask
  int shift;
  bool round, exact;
  VScale16(D, const arith::Scale& k)
      : keep(k.beyond || k.shift > (k.right ? 16 : 15) ? 0 : 0xFFFF),
        shift(std::min(k.right ? std::max(k.shift - 1, 0) : k.shift, 15)),
        round(k.right && k.shift > 0),
        exact(k.right || k.beyond || k.shift == 0) {}
  HWY_INLINE V operator()(V p) const {
    const D d;
    const V v = round ? hn::AverageRound(hn::ShiftRightSame(p, shift), hn::Zero(d)) : hn::ShiftLeftSame(p, shift);
    return hn::And(v, hn::Set(d, keep));
  }
};
// Calls body(std::true_type) or body(std::false_type) after `flag`, so that a per-call choice
// is made once and not in every vector step.
template <class Body>
HWY_INLINE void withFlag(bool flag, const Body& body) {
  if (flag) body(std::true_type());
  else body(std::false_type());
}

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

// u8 (op) u8 into u16 lanes, exact: the lane operation on both widened halves.
template <class Lane, class One>
HWY_INLINE void widenedU8Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2,
                              uint16_t* d, uint32_t sd, Lane lane, One one) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> d16;
  const size_t n16 = hn::Lanes(d16);
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d8),
                    [&](const uint8_t* a, const uint8_t* b, uint16_t* o) HWY_ATTR {
                      const auto va = hn::LoadU(d8, a), vb = hn::LoadU(d8, b);
                      hn::StoreU(lane(widenLo(d16, va), widenLo(d16, vb)), d16, o);
                      hn::StoreU(lane(widenHi(d16, va), widenHi(d16, vb)), d16, o + n16);
                    },
                    one});
}

// s16 x s16 products scaled and then saturated or wrapped to s16, in order. `right` is
// k.right, passed so that a caller can make it a constant.
template <class D16>
HWY_INLINE hn::Vec<D16> scaledProductS16(D16 d16, hn::Vec<D16> a, hn::Vec<D16> b,
                                         const VScale<hn::Repartition<int32_t, D16>>& k, bool sat, bool right) {
  const hn::Repartition<int32_t, D16> d32;
  const hn::Repartition<uint32_t, D16> du32;
  const hn::Repartition<uint16_t, D16> du16;
  auto lo = hn::Mul(widenLo(d32, a), widenLo(d32, b));
  auto hi = hn::Mul(widenHi(d32, a), widenHi(d32, b));
  lo = right ? k.rightOf(lo) : k.left(lo);
  hi = right ? k.rightOf(hi) : k.left(hi);
  if (sat) return saturateToI16(d16, lo, hi);
  return hn::BitCast(d16, truncateToU16(du16, hn::BitCast(du32, lo), hn::BitCast(du32, hi)));
}

// u8 x u8 products (exact in 16 bits) as four u32 vectors in order, scaled.
template <class D8>
struct ScaledProductsU8 {
  hn::Vec<hn::Repartition<uint32_t, D8>> v[4];
  HWY_INLINE ScaledProductsU8(D8, hn::Vec<D8> a, hn::Vec<D8> b, const VScale<hn::Repartition<uint32_t, D8>>& k) {
    const hn::Repartition<uint16_t, D8> d16;
    const hn::Repartition<uint32_t, D8> d32;
    const auto lo = hn::Mul(widenLo(d16, a), widenLo(d16, b)), hi = hn::Mul(widenHi(d16, a), widenHi(d16, b));
    v[0] = widenLo(d32, lo), v[1] = widenHi(d32, lo), v[2] = widenLo(d32, hi), v[3] = widenHi(d32, hi);
    for (auto& x : v) x = k.right ? k.rightOf(x) : k.left(x);
  }
};

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
