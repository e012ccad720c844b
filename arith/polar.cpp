// Magnitude and phase of a vector field given as two s16 images (x, then y), through the
// fast reciprocal square root and arctangent; the vector rows repeat those approximations
// operation for operation (or through rewrites that provably round the same), so every level
// gives the same bits.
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

// Phases of 16-bit vectors, lane by lane in float. The operations are those of hbxAtan2 and
// the scaling after it, in its order, with these exact rewrites for integer-valued x and y:
// - hbxAtan2 negates x*k*y unless y*x > 0; with integers that leaves |x*k*y|, and the sign of
//   a zero there changes no sum after it;
// - the denominator is at least 1 unless x = y = 0, when the reference answers 0: raising it
//   to 1 gives 0 / 1 = 0 in the first quadrant, so no test for that case;
// - (a * 0.25) * 256 is a * 64: the sum a is 0 or at least 2^-33, so neither product rounds;
// - t in [0, 256], and the double sum t + 0.5 truncated is t rounded half up: adding
//   1.5 * 2^23 rounds t to the nearest integer, ties to even, into the low mantissa bits, and
//   an exact tie that went down (t minus that integer is exactly 0.5) goes up by one.
void PhaseRows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, uint8_t* d,
               uint32_t sd) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::Rebind<int16_t, decltype(df)> d16;
  const hn::Rebind<uint8_t, decltype(df)> d8;
  const auto k = hn::Set(df, 0.5962269902229309f), one = hn::Set(df, 1.0f), zero = hn::Zero(df);
  const auto two = hn::Set(df, 2.0f), four = hn::Set(df, 4.0f), scale = hn::Set(df, 64.0f);
  const auto magic = hn::Set(df, 12582912.0f), half = hn::Set(df, 0.5f);
  const auto sign = hn::BitCast(df, hn::Set(di, static_cast<int32_t>(0x80000000u)));
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(df),
                    [&](const int16_t* px, const int16_t* py, uint8_t* o) HWY_ATTR {
                      const auto x = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, px)));
                      const auto y = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, py)));
                      const auto a = hn::Abs(hn::Mul(hn::Mul(x, k), y));
                      const auto n = hn::Add(hn::Mul(y, y), a);
                      const auto r = DivExact(n, hn::Max(hn::Add(hn::Add(hn::Mul(x, x), a), n), one));
                      // Quarter turns before the ratio: 2 when x < 0, else 4 when y < 0; the
                      // ratio is negative when the signs differ.
                      const auto xneg = hn::Lt(x, zero);
                      const auto q = hn::IfThenElse(xneg, two, hn::IfThenElseZero(hn::Lt(y, zero), four));
                      const auto signedR = hn::Or(r, hn::And(hn::Xor(x, y), sign));
                      const auto t = hn::Mul(hn::Add(q, signedR), scale);
                      const auto m = hn::Add(t, magic);
                      const auto tie = hn::Eq(hn::Sub(t, hn::Sub(m, magic)), half);
                      const auto v = hn::Sub(hn::BitCast(du, m), hn::BitCast(du, hn::VecFromMask(df, tie)));
                      // The low byte, by a saturating narrowing of the masked value: Highway
                      // 1.0.3's 32-to-8-bit TruncateTo gives wrong lanes on AVX3_DL.
                      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, hn::And(v, hn::Set(du, 0xFFu)))), d8, o);
                    },
                    arith::phaseOf});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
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
