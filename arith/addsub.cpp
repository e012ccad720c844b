// Element-wise sums and differences of two images: the exact and saturating first forms, and
// the second forms with an overflow policy.
#undef HWY_TARGET_INCLUDE
// Adds and subtracts two planes element by element. The per-target row functions hand a vector
// lambda and a scalar formula to shared row loops, and the HWY_ONCE part pairs them with scalar
// references and public entries. Where an integer result can overflow, a flag chooses saturation
// or wrap-around; where the type is wide enough, as in u8 + u8 into u16 or u8 - u8 into s16, there
// is no flag. The C and V functions with a policy check it before they touch dst.
#define HWY_TARGET_INCLUDE "arith/addsub.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Same-type sums and differences: `sat` picks the saturating form of the lane operation.
template <class T, class Sat, class Wrap, class One>
HWY_INLINE void sameTypeRows(const T* s1, uint32_t w, uint32_t h, uint32_t st1, const T* s2, uint32_t st2, T* d,
                             uint32_t sd, bool sat, Sat satOp, Wrap wrapOp, One one) {
  const hn::ScalableTag<T> dt;
  // Generic, since satOp and wrapOp are lambdas of different types; s tells the scalar formula
  // which of them is in use.
  auto run = [&](auto lane, bool s) HWY_ATTR {
    mapRows(s1, st1, s2, st2, d, sd, w, h,
            ElementOp{hn::Lanes(dt),
                      [&](const T* a, const T* b, T* o) HWY_ATTR { hn::StoreU(lane(hn::LoadU(dt, a), hn::LoadU(dt, b)), dt, o); },
                      [&](T a, T b) { return one(a, b, s); }});
  };
  // Chosen once, outside the loops. Operation and flag have to agree, or the single elements of a
  // row would follow another policy than its vectors.
  if (sat) run(satOp, true);
  else run(wrapOp, false);
}
// Wraps a Highway operation in a function object, as an overloaded template cannot be passed as an
// argument. HWY_ATTR gives the lambda the target's instruction set, which it does not inherit from
// the surrounding function.
#define HBX_LANE_OP(op) [](auto a, auto b) HWY_ATTR { return hn::op(a, b); }

// 200 + 100 gives 255 with sat and 300 - 256 = 44 without.
void AddU8Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint8_t* d,
               uint32_t sd, bool sat) {
  sameTypeRows(s1, w, h, st1, s2, st2, d, sd, sat, HBX_LANE_OP(SaturatedAdd), HBX_LANE_OP(Add), arith::addU8);
}
// 10 - 20 gives 0 with sat and 246 without.
void SubU8Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint8_t* d,
               uint32_t sd, bool sat) {
  sameTypeRows(s1, w, h, st1, s2, st2, d, sd, sat, HBX_LANE_OP(SaturatedSub), HBX_LANE_OP(Sub), arith::subU8);
}
// 30000 + 10000 gives 32767 with sat and 40000 - 65536 = -25536 without.
void AddS16Rows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, int16_t* d,
                uint32_t sd, bool sat) {
  sameTypeRows(s1, w, h, st1, s2, st2, d, sd, sat, HBX_LANE_OP(SaturatedAdd), HBX_LANE_OP(Add), arith::addS16);
}
// -30000 - 10000 gives -32768 with sat and 25536 without.
void SubS16Rows(const int16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const int16_t* s2, uint32_t st2, int16_t* d,
                uint32_t sd, bool sat) {
  sameTypeRows(s1, w, h, st1, s2, st2, d, sd, sat, HBX_LANE_OP(SaturatedSub), HBX_LANE_OP(Sub), arith::subS16);
}
// No sat flag, as float addition does not wrap; a sum beyond the float range becomes infinity.
void AddF32Rows(const float* s1, uint32_t w, uint32_t h, uint32_t st1, const float* s2, uint32_t st2, float* d,
                uint32_t sd) {
  floatRows(s1, st1, s2, st2, d, sd, w, h, HBX_LANE_OP(Add), arith::addF32);
}
#undef HBX_LANE_OP

void AddU8U16Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, uint16_t* d,
                  uint32_t sd) {
  // The largest sum, 255 + 255 = 510, fits in u16, so a plain Add on the widened lanes is exact.
  widenedU8Rows(s1, w, h, st1, s2, st2, d, sd, [](auto a, auto b) HWY_ATTR { return hn::Add(a, b); }, arith::addU8U16);
}

// u16 + u8 into u16 with the policy.
void AddU16U8Rows(const uint16_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2,
                  uint16_t* d, uint32_t sd, bool sat) {
  const hn::ScalableTag<uint16_t> d16;
  // d8 has as many lanes as d16, so LoadU reads one u8 for each u16 and stays within the elements
  // this step covers. A full u8 vector would read past them.
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  auto run = [&](auto lane, bool s) HWY_ATTR {
    mapRows(s1, st1, s2, st2, d, sd, w, h,
            ElementOp{hn::Lanes(d16),
                      [&](const uint16_t* a, const uint8_t* b, uint16_t* o) HWY_ATTR {
                        // PromoteTo zero-extends b, so the sum is formed in 16 bits: 65500 + 100
                        // gives 65535 with saturation and 64 without.
                        hn::StoreU(lane(hn::LoadU(d16, a), hn::PromoteTo(d16, hn::LoadU(d8, b))), d16, o);
                      },
                      [&](uint16_t a, uint8_t b) { return arith::addU16U8(a, b, s); }});
  };
  if (sat) run([](auto a, auto b) HWY_ATTR { return hn::SaturatedAdd(a, b); }, true);
  else run([](auto a, auto b) HWY_ATTR { return hn::Add(a, b); }, false);
}

// u8 - u8 into s16, exact.
void SubU8S16Rows(const uint8_t* s1, uint32_t w, uint32_t h, uint32_t st1, const uint8_t* s2, uint32_t st2, int16_t* d,
                  uint32_t sd) {
  // One step takes a full vector of u8 and makes two vectors of s16, unlike AddU16U8Rows, which
  // steps by the 16-bit lane count.
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Repartition<uint16_t, decltype(d8)> du16;
  const size_t n16 = hn::Lanes(d16);
  mapRows(s1, st1, s2, st2, d, sd, w, h,
          ElementOp{hn::Lanes(d8),
                    [&](const uint8_t* a, const uint8_t* b, int16_t* o) HWY_ATTR {
                      const auto va = hn::LoadU(d8, a), vb = hn::LoadU(d8, b);
                      // The unsigned subtraction wraps and the bit cast reads it as signed: 10 -
                      // 20 is 65526 in u16, which is -10 in s16. Results lie in -255..255, so
                      // nothing is lost.
                      hn::StoreU(hn::BitCast(d16, hn::Sub(widenLo(du16, va), widenLo(du16, vb))), d16, o);
                      // n16 is half the u8 lane count: with 16 bytes in, the first store fills
                      // elements 0 to 7 and this one 8 to 15.
                      hn::StoreU(hn::BitCast(d16, hn::Sub(widenHi(du16, va), widenHi(du16, vb))), d16, o + n16);
                    },
                    arith::subU8S16});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(AddU8Rows);
HWY_EXPORT(SubU8Rows);
HWY_EXPORT(AddS16Rows);
HWY_EXPORT(SubS16Rows);
HWY_EXPORT(AddF32Rows);
HWY_EXPORT(AddU8U16Rows);
HWY_EXPORT(AddU16U8Rows);
HWY_EXPORT(SubU8S16Rows);
}  // namespace hbx

using namespace hbx::arith;


// ---- First forms: exact, saturating or float; void ----------------------------------------
HBX_PAIR_VOID(hbxAddu8u16, uint8_t, uint8_t, uint16_t, addU8U16, hbx::AddU8U16Rows, 8)
HBX_PAIR_VOID(hbxAdds16, int16_t, int16_t, int16_t, addS16Clamped, hbx::AddS16Rows, 8, true)
HBX_PAIR_VOID(hbxAddf32, float, float, float, addF32, hbx::AddF32Rows, 4)

extern "C" {
// ---- Second forms: the policy is checked before anything is written; status ---------------
// name##C / name##V for an operation with a policy: reference formula, vector rows.
#define HBX_POLICY_PAIR(name, A, B, D, formula, rows)                                                              \
  hbxStatus name##C(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2, uint32_t src2Stride, \
                    hbxOverflowMode policy, D* dst, uint32_t dstStride) {                                          \
    if (badPolicy(policy)) return HBX_BAD_ARGUMENT;                                                                \
    const bool sat = policy == HBX_OVERFLOW_SATURATE;                                                              \
    mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h,                                 \
            [sat](A a, B b) { return formula(a, b, sat); });                                                       \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  hbxStatus name##V(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2, uint32_t src2Stride, \
                    hbxOverflowMode policy, D* dst, uint32_t dstStride) {                                          \
    if (badPolicy(policy)) return HBX_BAD_ARGUMENT;                                                                \
    HWY_DYNAMIC_DISPATCH(rows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride,                           \
                               policy == HBX_OVERFLOW_SATURATE);                                                   \
    return HBX_OK;                                                                                                 \
  }
// The C and V functions of a pair share one signature, which the entry takes from
// decltype(name##C). A policy that passes badPolicy and is not HBX_OVERFLOW_SATURATE wraps. The
// row functions return nothing, so a dispatched call ends in HBX_OK.
HBX_POLICY_PAIR(hbxAddu8, uint8_t, uint8_t, uint8_t, addU8, hbx::AddU8Rows)
HBX_POLICY_PAIR(hbxAdds16_v2, int16_t, int16_t, int16_t, addS16, hbx::AddS16Rows)
HBX_POLICY_PAIR(hbxAddu16u8u16, uint16_t, uint8_t, uint16_t, addU16U8, hbx::AddU16U8Rows)
HBX_POLICY_PAIR(hbxSubtractu8, uint8_t, uint8_t, uint8_t, subU8, hbx::SubU8Rows)
HBX_POLICY_PAIR(hbxSubtracts16, int16_t, int16_t, int16_t, subS16, hbx::SubS16Rows)
#undef HBX_POLICY_PAIR

hbxStatus hbxSubtractu8s16C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                            uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
  // There is no policy to check, since u8 - u8 fits in s16; the status is HBX_OK whatever the
  // pixels hold.
  mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h, subU8S16);
  return HBX_OK;
}
hbxStatus hbxSubtractu8s16V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                            uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::SubU8S16Rows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
  return HBX_OK;
}
}  // extern "C"

// ---- Entry points --------------------------------------------------------------------------
#define HBX_POLICY_ENTRY(name, levelOf, A, B, D)                                                                   \
  HBX_API hbxStatus name(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2,                \
                         uint32_t src2Stride, hbxOverflowMode policy, D* dst, uint32_t dstStride) {                \
    return imagePairStatus<decltype(name##C)>(#name, hbx::slot::levelOf, hbx::slot::name, src1, w, h, src1Stride, \
                                              src2, src2Stride, dst, dstStride, policy);                           \
  }
// The first slot names the function whose level is used, the second the function itself; in these
// three they are the same. The policy travels last in the argument list, though the public
// signature has it before dst.
HBX_POLICY_ENTRY(hbxAddu8, hbxAddu8, uint8_t, uint8_t, uint8_t)
HBX_POLICY_ENTRY(hbxSubtractu8, hbxSubtractu8, uint8_t, uint8_t, uint8_t)
HBX_POLICY_ENTRY(hbxSubtracts16, hbxSubtracts16, int16_t, int16_t, int16_t)
// The second sums take their level from the first form of the same sum.
HBX_POLICY_ENTRY(hbxAdds16_v2, hbxAdds16, int16_t, int16_t, int16_t)
HBX_POLICY_ENTRY(hbxAddu16u8u16, hbxAddu8u16, uint16_t, uint8_t, uint16_t)
#undef HBX_POLICY_ENTRY

HBX_API hbxStatus hbxSubtractu8s16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
  // Written out because the macro appends a policy argument and this function has none; its own
  // slot fills both places.
  return imagePairStatus<decltype(hbxSubtractu8s16C)>(__func__, hbx::slot::hbxSubtractu8s16, hbx::slot::hbxSubtractu8s16,
                                                      src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
}
#endif  // HWY_ONCE
