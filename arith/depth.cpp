// Depth conversion between 8-bit and signed 16-bit images.
#undef HWY_TARGET_INCLUDE
// Converts images from bytes to signed 16-bit with a left shift, and back with a right shift that
// either saturates or keeps the low byte. The public functions settle the strides, reject bad
// images and shifts above 8, then run the chosen level through Call. The C level applies the
// scalar formulas to each element, and the V level dispatches to row kernels that pair a vector
// form with the same scalar formula. The two forms of a conversion must be changed together, or
// the levels stop agreeing.
#define HWY_TARGET_INCLUDE "arith/depth.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_DEPTH_FORMULAS
#define HBX_ARITH_DEPTH_FORMULAS
namespace hbx::arith {
// u8 << shift, shift 0..8, saturated to 32767 (only shift 8 reaches it).
inline int16_t widenU8(uint8_t v, uint32_t shift) { return static_cast<int16_t>(std::min(uint32_t{v} << shift, 32767u)); }
// The right shift keeps the sign. With shift 2, v = 2000 gives r = 500, stored as 255 when
// saturating and as 244 otherwise; v = -300 gives r = -75, stored as 0 or 181.
inline uint8_t narrowS16(int16_t v, uint32_t shift, bool sat) {
  const int32_t r = v >> shift;
  return static_cast<uint8_t>(sat ? std::clamp(r, 0, 255) : r);
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

void WidenRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift, int16_t* dst,
               uint32_t dstStride) {
  const hn::ScalableTag<uint16_t> du16;
  const hn::Rebind<uint8_t, decltype(du16)> du8;
  const hn::RebindToSigned<decltype(du16)> di16;
  // The limit is applied in unsigned lanes because 128 << 8 is 32768, which would be negative as a
  // signed value and slip under a signed minimum. Here it becomes 32767, while 127 << 8 = 32512
  // passes unchanged.
  const auto top = hn::Set(du16, 32767);
  const int n = static_cast<int>(shift);
  mapRows(src, srcStride, dst, dstStride, w, h,
          ElementOp{hn::Lanes(du16),
                    [&](const uint8_t* x, int16_t* o) HWY_ATTR {
                      const auto v = hn::Min(hn::ShiftLeftSame(hn::PromoteTo(du16, hn::LoadU(du8, x)), n), top);
                      // After the minimum no lane has its top bit set, so the signed view holds
                      // the same values.
                      hn::StoreU(hn::BitCast(di16, v), di16, o);
                    },
                    [&](uint8_t v) { return arith::widenU8(v, shift); }});
}
void NarrowRows(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift, bool sat, uint8_t* dst,
                uint32_t dstStride) {
  const hn::ScalableTag<int16_t> di16;
  const hn::RebindToUnsigned<decltype(di16)> du16;
  const hn::Rebind<uint8_t, decltype(di16)> du8;
  const int n = static_cast<int>(shift);
  mapRows(src, srcStride, dst, dstStride, w, h,
          ElementOp{hn::Lanes(di16),
                    [&](const int16_t* x, uint8_t* o) HWY_ATTR {
                      const auto v = hn::ShiftRightSame(hn::LoadU(di16, x), n);
                      // DemoteTo saturates signed lanes to 0..255, as the clamp in narrowS16 does.
                      // TruncateTo keeps the low 8 bits and takes unsigned lanes, hence the cast.
                      hn::StoreU(sat ? hn::DemoteTo(du8, v) : hn::TruncateTo(du8, hn::BitCast(du16, v)), du8, o);
                    },
                    [&](int16_t v) { return arith::narrowS16(v, shift, sat); }});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(WidenRows);
HWY_EXPORT(NarrowRows);
}  // namespace hbx

using namespace hbx::arith;

extern "C" hbxStatus hbxConvertDepthu8s16C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint32_t shift, int16_t* dst, uint32_t dstStride) {
  mapEach(in(src, srcStride), out(dst, dstStride), w, h, [&](uint8_t v) { return widenU8(v, shift); });
  return HBX_OK;
}
extern "C" hbxStatus hbxConvertDepthu8s16V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint32_t shift, int16_t* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::WidenRows)(src, w, h, srcStride, shift, dst, dstStride);
  return HBX_OK;
}
// The policy is tested here, at every level, before anything is written.
extern "C" hbxStatus hbxConvertDepths16u8C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint32_t shift, hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride) {
  if (badPolicy(policy)) return HBX_BAD_ARGUMENT;
  // Any other policy that passes badPolicy narrows by keeping the low byte.
  const bool sat = policy == HBX_OVERFLOW_SATURATE;
  mapEach(in(src, srcStride), out(dst, dstStride), w, h, [&](int16_t v) { return narrowS16(v, shift, sat); });
  return HBX_OK;
}
extern "C" hbxStatus hbxConvertDepths16u8V(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint32_t shift, hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride) {
  if (badPolicy(policy)) return HBX_BAD_ARGUMENT;
  HWY_DYNAMIC_DISPATCH(hbx::NarrowRows)(src, w, h, srcStride, shift, policy == HBX_OVERFLOW_SATURATE, dst, dstStride);
  return HBX_OK;
}

HBX_API hbxStatus hbxConvertDepthu8s16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift,
                                       int16_t* dst, uint32_t dstStride) {
  // The strides are settled first, so that imageFault and the level that runs both see the same
  // final values. The last argument matches the element size in bytes.
  srcStride = packed(srcStride, w, 1);
  dstStride = packed(dstStride, w, 2);
  hbx::Call op(__func__, hbx::slot::hbxConvertDepthu8s16);
  // The level functions do not test shift themselves. Above 8 they would disagree: 128 << 9 is
  // 65536, which widenU8 saturates to 32767 but a 16-bit lane loses entirely, leaving 0.
  if (imageFault({{src, srcStride, 1}, {dst, dstStride, 2}}, w, h) || shift > 8) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxConvertDepthu8s16C)>(src, w, h, srcStride, shift, dst, dstStride);
}
HBX_API hbxStatus hbxConvertDepths16u8(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift,
                                       hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride) {
  srcStride = packed(srcStride, w, 2);
  dstStride = packed(dstStride, w, 1);
  hbx::Call op(__func__, hbx::slot::hbxConvertDepths16u8);
  // The policy is not part of this test; a bad one travels on to the level function, which returns
  // the same status.
  if (imageFault({{src, srcStride, 2}, {dst, dstStride, 1}}, w, h) || shift > 8) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxConvertDepths16u8C)>(src, w, h, srcStride, shift, policy, dst, dstStride);
}
#endif  // HWY_ONCE
