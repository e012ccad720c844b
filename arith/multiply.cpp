// Element-wise products of two images (exact, float, and scaled with an overflow policy), the
// weighted sum of two 8-bit images and the accumulation of a squared 8-bit image.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file named here once for each enabled instruction set,
// so the code up to HWY_AFTER_NAMESPACE() is compiled several times, each time into its own
// HWY_NAMESPACE. The part under HWY_ONCE is compiled a single time. The path must name this very
// file.
#define HWY_TARGET_INCLUDE "arith/multiply.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// No scale or policy is needed: the largest product, 255 * 255 = 65025, fits 16 bits, so the low
// half that Mul keeps is the whole result. The lambda does a vector of widened pixels and
// arith::mulU8U16 a single pair, and both must give the same value.
void MulU8U16Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint16_t* d,
                  uint32_t sd) {
  widenedU8Rows(s1, w, h, st1, s2, st2, d, sd, [](auto a, auto b) HWY_ATTR { return hn::Mul(a, b); }, arith::mulU8U16);
}

void MulF32Rows(const float* s1, uint32_t w, uint32_t h, uint32_t st1, const float* s2, uint32_t st2, float* d,
                uint32_t sd) {
  floatRows(s1, st1, s2, st2, d, sd, w, h, [](auto a, auto b) HWY_ATTR { return hn::Mul(a, b); }, arith::mulF32);
}

// Turns the two run-time choices, shift direction and overflow policy, into compile-time tags
// before the row loop starts, so the vector step is compiled for each combination and tests
// neither per vector. The scalar formula gets the same k and sat as ordinary values and must agree
// with the vector step bit for bit.
void MulS16Rows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, int16_t* d,
                uint32_t sd, int32_t scale, bool sat) {
  const hn::ScalableTag<int16_t> d16;
  const arith::Scale k = arith::scaleOf(scale);
  // Products of 16-bit values need 32-bit lanes: -32768 * -32768 is 2^30.
  const VScale vk(hn::Repartition<int32_t, decltype(d16)>(), k);
  withFlag(k.right, [&](auto rightTag) HWY_ATTR {
    withFlag(sat, [&](auto satTag) HWY_ATTR {
      mapRows(s1, st1, s2, st2, d, sd, w, h,
              ElementOp{hn::Lanes(d16),
                        [&](const int16_t* a, const int16_t* b, int16_t* o) HWY_ATTR {
                          hn::StoreU(scaledProductS16(d16, hn::LoadU(d16, a), hn::LoadU(d16, b), vk, decltype(satTag)::value,
                                                      decltype(rightTag)::value),
                                     d16, o);
                        },
                        [&](int16_t a, int16_t b) { return arith::mulS16(a, b, k, sat); }});
    });
  });
}

// The scaled u8 x u8 products of the 8-bit multiplies, d8 bytes per step. In u16 lanes when
// they hold the whole scaled value or `flag` (the policy that needs it) is off:
// put16(lo, hi, o, flagTag) stores the two vectors, with flagTag std::true_type or
// std::false_type after `flag`. Otherwise as four u32 vectors: put32(products, o).
template <class D, class Put16, class Put32, class One>
HWY_INLINE void scaledU8Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2,
                             D* d, uint32_t sd, const arith::Scale& k, bool flag, const Put16& put16,
                             const Put32& put32, const One& one) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> du16;
  const VScale16 k16(du16, k);
  // With 200 * 164 = 32800, a left shift by one gives 65600, which 16 bits keep as 64. That does
  // no harm when only low bits are stored, but a clamp at 255 would let the 64 through instead of
  // giving 255. So a clamp on values that may not fit has to work in 32-bit lanes.
  if (!k16.exact && flag) {
    const VScale vk(hn::Repartition<uint32_t, decltype(d8)>(), k);
    return mapRows(s1, st1, s2, st2, d, sd, w, h,
                   ElementOp{hn::Lanes(d8),
                             [&](const uint8_t* a, const uint8_t* b, D* o) HWY_ATTR {
                               put32(ScaledProductsU8(d8, hn::LoadU(d8, a), hn::LoadU(d8, b), vk), o);
                             },
                             one});
  }
  // k16 by value: through a reference, its 16-bit mask would be reloaded after every store of
  // 16-bit results (they may alias it).
  withFlag(flag, [&](auto flagTag) HWY_ATTR {
    mapRows(s1, st1, s2, st2, d, sd, w, h,
            ElementOp{hn::Lanes(d8),
                      [&, k16](const uint8_t* a, const uint8_t* b, D* o) HWY_ATTR {
                        const auto va = hn::LoadU(d8, a), vb = hn::LoadU(d8, b);
                        // lo holds the first half of the pixels and hi the second, an order put16
                        // relies on when it stores them.
                        put16(k16(hn::Mul(widenLo(du16, va), widenLo(du16, vb))), k16(hn::Mul(widenHi(du16, va), widenHi(du16, vb))),
                              o, flagTag);
                      },
                      one});
  });
}

// The scaled value is stored as its low 16 bits, except that saturation after a left shift
// needs the whole value (clamped to 32767).
void MulU8S16Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, int16_t* d,
                  uint32_t sd, int32_t scale, bool sat) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<uint16_t, decltype(d16)> du16;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  // A step covers 2 * n16 pixels, so lo goes to o and hi to o + n16.
  const size_t n16 = hn::Lanes(d16);
  const arith::Scale k = arith::scaleOf(scale);
  // The clamp compares unsigned lanes: 65025 read as int16_t is -511 and would slip under a signed
  // limit of 32767.
  const auto limit = hn::Set(du16, 32767);
  const auto limit32 = hn::Set(d32, 32767u);
  // The policy counts only for a left shift. Halving already takes the largest product, 65025, to
  // about 32512, which int16_t holds, so a right shift of one or more leaves nothing to clamp and
  // can stay in 16-bit lanes.
  scaledU8Rows(
      s1, w, h, st1, s2, st2, d, sd, k, sat && !k.right,
      [&](auto lo, auto hi, int16_t* o, auto clampTag) HWY_ATTR {
        if (decltype(clampTag)::value) lo = hn::Min(lo, limit), hi = hn::Min(hi, limit);
        hn::StoreU(hn::BitCast(d16, lo), d16, o);
        hn::StoreU(hn::BitCast(d16, hi), d16, o + n16);
      },
      [&](const auto& p, int16_t* o) HWY_ATTR {
        // This path runs only with the clamp on, so Min needs no condition. It has to precede the
        // truncation: 130050 becomes 32767, not the 64514 that its low half holds.
        hn::StoreU(hn::BitCast(d16, truncateToU16(du16, hn::Min(p.v[0], limit32), hn::Min(p.v[1], limit32))), d16, o);
        hn::StoreU(hn::BitCast(d16, truncateToU16(du16, hn::Min(p.v[2], limit32), hn::Min(p.v[3], limit32))), d16, o + n16);
      },
      [&](uint8_t a, uint8_t b) { return arith::mulU8S16(a, b, k, sat); });
}

// Saturation needs the whole scaled value, wrapping only its low 8 bits.
void MulU8Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint8_t* d,
               uint32_t sd, int32_t scale, bool sat) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> du16;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Repartition<uint32_t, decltype(d8)> d32;
  const arith::Scale k = arith::scaleOf(scale);
  const auto ff = hn::Set(du16, 255);
  const auto ff32 = hn::Set(d32, 255u);
  scaledU8Rows(
      s1, w, h, st1, s2, st2, d, sd, k, sat,
      [&](auto lo, auto hi, uint8_t* o, auto satTag) HWY_ATTR {
        // A scaled value of 300 becomes 255 when saturating and 300 & 255 = 44 when wrapping.
        lo = decltype(satTag)::value ? hn::Min(lo, ff) : hn::And(lo, ff);
        hi = decltype(satTag)::value ? hn::Min(hi, ff) : hn::And(hi, ff);
        // Every lane is at most 255 here, so the signed reinterpretation and the saturating
        // narrowing change nothing. Without the mask above, wrapping would fail: 300 would narrow
        // to 255 instead of 44.
        hn::StoreU(saturateToU8(d8, hn::BitCast(d16, lo), hn::BitCast(d16, hi)), d8, o);
      },
      [&](const auto& p, uint8_t* o) HWY_ATTR {
        // Wrapping never gets here, because scaledU8Rows takes this path only when its flag, here
        // sat, is on.
        hn::StoreU(narrowToU8(d8, hn::Min(p.v[0], ff32), hn::Min(p.v[1], ff32), hn::Min(p.v[2], ff32), hn::Min(p.v[3], ff32)), d8, o);
      },
      [&](uint8_t a, uint8_t b) { return arith::mulU8(a, b, k, sat); });
}

// wa * a + wb * b per 32-bit lane in one pairwise multiply-add: a in the low and b in the high
// 16 bits of each lane, against (wa, wb). Pixels are at most 255 and the weights 16-bit, so
// the pair sum is exact in 32 bits.
void WeightedRows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint8_t* d,
                  uint32_t sd, int32_t wa, int32_t wb) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Repartition<int32_t, decltype(d8)> d32;
  const hn::Repartition<uint32_t, decltype(d8)> du32;
  const hn::Rebind<uint8_t, decltype(d32)> d8q;  // one byte per 32-bit lane
  const size_t n32 = hn::Lanes(d32);
  // wa is masked because a negative weight has ones in its upper half, which the OR would spread
  // over wb: with wa = -1 the unmasked word is 0xFFFFFFFF whatever wb is. wb needs no mask, as the
  // shift pushes its upper half out.
  const auto weights = hn::BitCast(d16, hn::Set(du32, (static_cast<uint32_t>(wa) & 0xFFFFu) | (static_cast<uint32_t>(wb) << 16)));
  // Half of the 256 that the shift by 8 divides by, so the result is rounded to nearest. With wa =
  // wb = 128, a = 10 and b = 21: 1280 + 2688 + 128 = 4096, and 4096 >> 8 = 16 for the exact 15.5.
  const auto half = hn::Set(d32, 128);
  auto sum = [&](const uint8_t* a, const uint8_t* b) HWY_ATTR {
    // Both halves hold 0 to 255, so they stay non-negative as int16_t, which the signed
    // multiply-add needs.
    const auto pair = hn::Or(hn::PromoteTo(du32, hn::LoadU(d8q, a)), hn::ShiftLeft<16>(hn::PromoteTo(du32, hn::LoadU(d8q, b))));
    auto odd = hn::Zero(d32);
    // Which products land in the returned vector and which in odd depends on the target. Only
    // after RearrangeToOddPlusEven does lane i hold the sum for pixel i, so neither part may be
    // used by itself.
    const auto even = hn::ReorderWidenMulAccumulate(d32, hn::BitCast(d16, pair), weights, hn::Zero(d32), odd);
    return hn::ShiftRight<8>(hn::Add(hn::RearrangeToOddPlusEven(even, odd), half));
  };
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d8),
                    [&](const uint8_t* a, const uint8_t* b, uint8_t* o) HWY_ATTR {
                      // Four groups of n32 pixels make up one step, kept in order. Narrowing must
                      // saturate at both stages: with large weights a sum can pass 32767, and a
                      // truncated 40000 would turn negative and end as 0 instead of 255. Negative
                      // sums end as 0.
                      const auto lo = saturateToI16(d16, sum(a, b), sum(a + n32, b + n32));
                      const auto hi = saturateToI16(d16, sum(a + 2 * n32, b + 2 * n32), sum(a + 3 * n32, b + 3 * n32));
                      hn::StoreU(saturateToU8(d8, lo, hi), d8, o);
                    },
                    [&](uint8_t a, uint8_t b) { return arith::weighted(a, b, wa, wb); }});
}

// Steps by the 16-bit lane count, so each step reads half a vector of bytes against a full vector
// of accumulator values. The sum saturates at 65535 unconditionally, so there is no policy
// parameter.
void AddSquaredRows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint16_t* s2, uint32_t st2,
                    uint16_t* d, uint32_t sd, int32_t scale) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  const arith::Scale k = arith::scaleOf(scale);
  const VScale vk(d32, k);
  const auto top = hn::Set(d32, 65535u);
  // The square is scaled before it is added, and the sum is formed in 32 bits so that the clamp
  // sees the carry: 60000 + 10000 gives 70000 and then 65535, where a 16-bit addition would wrap
  // to 4464.
  auto acc = [&](hn::Vec<decltype(d32)> q, hn::Vec<decltype(d32)> s) HWY_ATTR {
    return hn::Min(hn::Add(s, k.right ? vk.rightOf(q) : vk.left(q)), top);
  };
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d16),
                    [&](const uint8_t* a, const uint16_t* b, uint16_t* o) HWY_ATTR {
                      const auto x = hn::PromoteTo(d16, hn::LoadU(d8, a));
                      // 255 * 255 = 65025 fits, so the squaring stays in 16-bit lanes and widening
                      // waits until the scaling and the sum.
                      const auto q = hn::Mul(x, x);
                      const auto s = hn::LoadU(d16, b);
                      hn::StoreU(truncateToU16(d16, acc(widenLo(d32, q), widenLo(d32, s)), acc(widenHi(d32, q), widenHi(d32, s))),
                                 d16, o);
                    },
                    [&](uint8_t a, uint16_t b) { return arith::addSquared(a, b, k); }});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
// Each export builds a table of the function's per-target versions, from which
// HWY_DYNAMIC_DISPATCH picks one the running CPU supports. A kernel called through that macro must
// be listed here, in the namespace that encloses HWY_NAMESPACE.
HWY_EXPORT(MulU8U16Rows);
HWY_EXPORT(MulF32Rows);
HWY_EXPORT(MulS16Rows);
HWY_EXPORT(MulU8S16Rows);
HWY_EXPORT(MulU8Rows);
HWY_EXPORT(WeightedRows);
HWY_EXPORT(AddSquaredRows);
}  // namespace hbx

using namespace hbx::arith;

extern "C" {
// ---- Scaled products with a policy: status ------------------------------------------------
// `checked` says whether this scale reads the policy; an unchecked policy still needs a value
// for the formula (it is then not used).
#define HBX_SCALED_PAIR(name, A, D, formula, rows, checked)                                                        \
  hbxStatus name##C(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const A* src2, uint32_t src2Stride, \
                    int32_t scale, hbxOverflowMode policy, D* dst, uint32_t dstStride) {                           \
    if ((checked) && badPolicy(policy)) return HBX_BAD_ARGUMENT;                                                   \
    const Scale k = scaleOf(scale);                                                                                \
    const bool sat = policy == HBX_OVERFLOW_SATURATE;                                                              \
    mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h,                                 \
            [&](A a, A b) { return formula(a, b, k, sat); });                                                      \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  hbxStatus name##V(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const A* src2, uint32_t src2Stride, \
                    int32_t scale, hbxOverflowMode policy, D* dst, uint32_t dstStride) {                           \
    if ((checked) && badPolicy(policy)) return HBX_BAD_ARGUMENT;                                                   \
    HWY_DYNAMIC_DISPATCH(rows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride, scale,                    \
                               policy == HBX_OVERFLOW_SATURATE);                                                   \
    return HBX_OK;                                                                                                 \
  }
// Each use defines two functions with the same signature and policy check: name##C applies the
// scalar formula, name##V calls the dispatched row kernel. `checked` is pasted into both bodies,
// so it may refer to their parameters, as `scale <= 0` does below. A bad policy is rejected before
// dst is touched. Past that check, any policy other than HBX_OVERFLOW_SATURATE is passed on as sat
// = false.
HBX_SCALED_PAIR(hbxElementMultiplys16, int16_t, int16_t, mulS16, hbx::MulS16Rows, true)
// With scale > 0 the policy is not examined.
HBX_SCALED_PAIR(hbxElementMultiplyu8s16, uint8_t, int16_t, mulU8S16, hbx::MulU8S16Rows, scale <= 0)
HBX_SCALED_PAIR(hbxElementMultiplyu8, uint8_t, uint8_t, mulU8, hbx::MulU8Rows, true)
#undef HBX_SCALED_PAIR

hbxStatus hbxAddWeightedu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                            uint32_t src2Stride, float alpha, float beta, uint8_t* dst, uint32_t dstStride) {
  const int32_t wa = weightOf(alpha), wb = weightOf(beta);
  mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h,
          [=](uint8_t a, uint8_t b) { return weighted(a, b, wa, wb); });
  return HBX_OK;
}
hbxStatus hbxAddWeightedu8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                            uint32_t src2Stride, float alpha, float beta, uint8_t* dst, uint32_t dstStride) {
  // WeightedRows keeps just 16 bits of each weight, so what weightOf returns must fit int16_t for
  // the sums to be right.
  HWY_DYNAMIC_DISPATCH(hbx::WeightedRows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride, weightOf(alpha),
                                          weightOf(beta));
  return HBX_OK;
}
hbxStatus hbxAddSquaredu8u16C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint16_t* src2,
                              uint32_t src2Stride, int32_t scale, uint16_t* dst, uint32_t dstStride) {
  const Scale k = scaleOf(scale);
  mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h,
          [&](uint8_t a, uint16_t b) { return addSquared(a, b, k); });
  return HBX_OK;
}
hbxStatus hbxAddSquaredu8u16V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint16_t* src2,
                              uint32_t src2Stride, int32_t scale, uint16_t* dst, uint32_t dstStride) {
  // The kernel takes the raw scale and decodes it with the same scaleOf as the C variant, so a
  // change in how scale is read reaches both.
  HWY_DYNAMIC_DISPATCH(hbx::AddSquaredRows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride, scale);
  return HBX_OK;
}
}  // extern "C"

// ---- Entry points --------------------------------------------------------------------------
HBX_PAIR_VOID(hbxElementMultiplyu8u16, uint8_t, uint8_t, uint16_t, mulU8U16, hbx::MulU8U16Rows, 16)
HBX_PAIR_VOID(hbxElementMultiplyf32, float, float, float, mulF32, hbx::MulF32Rows, 4)
#define HBX_PAIR_STATUS(name, A, B, D, params, ...)                                                                \
  HBX_API hbxStatus name(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2,                \
                         uint32_t src2Stride, HBX_UNPAREN params, D* dst, uint32_t dstStride) {                     \
    return imagePairStatus<decltype(name##C)>(#name, hbx::slot::name, hbx::slot::name, src1, w, h, src1Stride,     \
                                              src2, src2Stride, dst, dstStride, __VA_ARGS__);                      \
  }
#define HBX_UNPAREN(...) __VA_ARGS__
HBX_PAIR_STATUS(hbxElementMultiplys16, int16_t, int16_t, int16_t, (int32_t scale, hbxOverflowMode policy), scale, policy)
HBX_PAIR_STATUS(hbxElementMultiplyu8s16, uint8_t, uint8_t, int16_t, (int32_t scale, hbxOverflowMode policy), scale,
                policy)
HBX_PAIR_STATUS(hbxElementMultiplyu8, uint8_t, uint8_t, uint8_t, (int32_t scale, hbxOverflowMode policy), scale, policy)
HBX_PAIR_STATUS(hbxAddWeightedu8, uint8_t, uint8_t, uint8_t, (float alpha, float beta), alpha, beta)
HBX_PAIR_STATUS(hbxAddSquaredu8u16, uint8_t, uint16_t, uint16_t, (int32_t scale), scale)
#undef HBX_PAIR_STATUS
#endif  // HWY_ONCE
