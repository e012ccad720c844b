// Magnitude and phase of a vector field given as two s16 images (x, then y), through the
// fast reciprocal square root and arctangent; the vector rows repeat those approximations
// operation for operation, so every level gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/polar.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// hbxIsqrt, lane by lane.
template <class DF>
HWY_INLINE hn::Vec<DF> isqrtLanes(DF df, hn::Vec<DF> x) {
  const hn::RebindToSigned<DF> di;
  const auto h = hn::Mul(hn::Set(df, 0.5f), x);
  auto y = hn::BitCast(df, hn::Sub(hn::Set(di, 0x5F3759DF), hn::ShiftRight<1>(hn::BitCast(di, x))));
  for (int step = 0; step < 2; ++step) y = hn::Mul(y, hn::Sub(hn::Set(df, 1.5f), hn::Mul(y, hn::Mul(h, y))));
  return y;
}

// hbxAtan2(y, x), lane by lane: quarter turns in [0, 4), 0 when both are 0.
template <class DF>
HWY_INLINE hn::Vec<DF> atan2Lanes(DF df, hn::Vec<DF> y, hn::Vec<DF> x) {
  const hn::RebindToSigned<DF> di;
  const auto zero = hn::Zero(df);
  const auto sx = hn::ShiftRight<31>(hn::BitCast(di, x)), sy = hn::ShiftRight<31>(hn::BitCast(di, y));
  // 2 when x is negative, else 4 when y is, else 0.
  const auto q = hn::ConvertTo(df, hn::Or(hn::And(sx, hn::Set(di, 2)), hn::AndNot(sx, hn::And(sy, hn::Set(di, 4)))));
  auto a = hn::Mul(hn::Mul(x, hn::Set(df, 0.5962269902229309f)), y);
  a = hn::IfThenElse(hn::Gt(hn::Mul(y, x), zero), a, hn::Neg(a));
  const auto n = hn::Add(hn::Mul(y, y), a);
  const auto r = hn::Div(n, hn::Add(hn::Add(hn::Mul(x, x), a), n));
  const auto sign = hn::And(hn::Xor(sx, sy), hn::Set(di, static_cast<int32_t>(0x80000000u)));
  const auto result = hn::Add(q, hn::BitCast(df, hn::Or(hn::BitCast(di, r), sign)));
  return hn::IfThenZeroElse(hn::And(hn::Eq(x, zero), hn::Eq(y, zero)), result);
}

void MagnitudeRows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, int16_t* d,
                   uint32_t sd) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const hn::Repartition<float, decltype(d16)> df;
  auto lengths = [&](hn::Vec<decltype(d32)> x, hn::Vec<decltype(d32)> y) HWY_ATTR {
    // The sum of squares wraps to -2^31 only for (-32768, -32768); its float is 2^31 then.
    const auto f = hn::Abs(hn::ConvertTo(df, hn::Add(hn::Mul(x, x), hn::Mul(y, y))));
    return hn::Min(hn::ConvertTo(d32, hn::Mul(f, isqrtLanes(df, f))), hn::Set(d32, 32767));
  };
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d16),
                    [&](const int16_t* a, const int16_t* b, int16_t* o) HWY_ATTR {
                      const auto x = hn::LoadU(d16, a), y = hn::LoadU(d16, b);
                      hn::StoreU(saturateToI16(d16, lengths(widenLo(d32, x), widenLo(d32, y)),
                                               lengths(widenHi(d32, x), widenHi(d32, y))),
                                 d16, o);
                    },
                    arith::magnitudeOf});
}

void PhaseRows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, uint8_t* d,
               uint32_t sd) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<uint8_t, decltype(d16)> d8full;
  const hn::Half<decltype(d8full)> d8;  // one byte per s16 lane
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const hn::Repartition<uint32_t, decltype(d16)> du32;
  const hn::Repartition<float, decltype(d16)> df;
  auto phases = [&](hn::Vec<decltype(d32)> x, hn::Vec<decltype(d32)> y) HWY_ATTR {
    const auto t = hn::Mul(hn::Mul(atan2Lanes(df, hn::ConvertTo(df, y), hn::ConvertTo(df, x)), hn::Set(df, 0.25f)),
                           hn::Set(df, 256.0f));
    // t + 0.5 truncated, as the double sum would give: t is at least 0, and its fraction is
    // exact in float.
    const auto v = hn::ConvertTo(d32, t);
    const auto up = hn::Ge(hn::Sub(t, hn::ConvertTo(df, v)), hn::Set(df, 0.5f));
    return hn::BitCast(du32, hn::And(hn::Sub(v, hn::VecFromMask(d32, hn::RebindMask(d32, up))), hn::Set(d32, 255)));
  };
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d16),
                    [&](const int16_t* a, const int16_t* b, uint8_t* o) HWY_ATTR {
                      const auto x = hn::LoadU(d16, a), y = hn::LoadU(d16, b);
                      const auto lo = phases(widenLo(d32, x), widenLo(d32, y)), hi = phases(widenHi(d32, x), widenHi(d32, y));
                      const hn::Repartition<uint16_t, decltype(d16)> du16;
                      hn::StoreU(hn::TruncateTo(d8, truncateToU16(du16, lo, hi)), d8, o);
                    },
                    arith::phaseOf});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(MagnitudeRows);
HWY_EXPORT(PhaseRows);
}  // namespace hbx

using namespace hbx::arith;

#define HBX_POLAR(name, D, formula, rows)                                                                          \
  extern "C" hbxStatus name##C(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2, \
                               uint32_t src2Stride, D* dst, uint32_t dstStride) {                                  \
    mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h, formula);                       \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  extern "C" hbxStatus name##V(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2, \
                               uint32_t src2Stride, D* dst, uint32_t dstStride) {                                  \
    HWY_DYNAMIC_DISPATCH(rows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);                          \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  HBX_API hbxStatus name(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2,    \
                         uint32_t src2Stride, D* dst, uint32_t dstStride) {                                        \
    return imagePairStatus<decltype(name##C)>(#name, hbx::slot::name, hbx::slot::name, src1, w, h, src1Stride,     \
                                              src2, src2Stride, dst, dstStride);                                   \
  }
HBX_POLAR(hbxMagnitudes16, int16_t, magnitudeOf, hbx::MagnitudeRows)
HBX_POLAR(hbxPhases16, uint8_t, phaseOf, hbx::PhaseRows)
#undef HBX_POLAR
#endif  // HWY_ONCE
