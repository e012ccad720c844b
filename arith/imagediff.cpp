// Image difference: src1 - src2 per element, saturated to the destination's range.
#undef HWY_TARGET_INCLUDE
// Subtracts one plane from another element by element, for u8, s16 and f32 results of the same
// type and for u8 sources with s8 or f32 results. The part between the Highway namespace markers
// is compiled once per enabled CPU target, the part under HWY_ONCE a single time. A public entry
// point fills in default strides, works out the GPU and DSP rules, rejects bad arguments and then
// runs the operation through its slot. The C functions apply a scalar formula to each element, and
// the V functions dispatch to the rows compiled for the running CPU. Both share the same formulas,
// so a change to one must keep the vector lanes in step.
#define HWY_TARGET_INCLUDE "arith/imagediff.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"
#include "runtime/float_lanes-inl.h"

#ifndef HBX_ARITH_IMAGEDIFF_FORMULAS
#define HBX_ARITH_IMAGEDIFF_FORMULAS
namespace hbx::arith {
// Only the lower bound can bind: 10 - 20 gives 0, while 255 - 0 is already the largest difference.
inline uint8_t diffU8(uint8_t a, uint8_t b) { return subU8(a, b, true); }
// The subtraction happens in int before the clamp, so -32768 - 1 is -32769 there and is stored as
// -32768.
inline int16_t diffS16(int16_t a, int16_t b) { return subS16(a, b, true); }
inline float diffF32(float a, float b) { return a - b; }
// The int difference lies in -255..255, which float holds exactly.
inline float diffU8F32(uint8_t a, uint8_t b) { return static_cast<float>(a - b); }
// Both ends can bind: 200 - 50 = 150 is stored as 127, and 0 - 200 as -128.
inline int8_t diffU8S8(uint8_t a, uint8_t b) { return static_cast<int8_t>(std::clamp(a - b, -128, 127)); }
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Same-type forms: integers saturate, floats round.
template <class T>
void DiffRowsSame(const T* a, const T* b, uint32_t w, uint32_t h, uint32_t s, T* d, uint32_t ds, T (*one)(T, T)) {
  // Both sources are walked with the one stride `s`. `one` must compute what the lanes compute,
  // since it handles elements outside the whole vectors.
  const hn::ScalableTag<T> dt;
  mapRows(a, s, b, s, d, ds, w, h,
          ElementOp{hn::Lanes(dt),
                    [&](const T* x, const T* y, T* o) HWY_ATTR {
                      const auto u = hn::LoadU(dt, x), v = hn::LoadU(dt, y);
                      // The branch has to be `if constexpr`: SaturatedSub exists only for 8- and
                      // 16-bit integer lanes and must not be instantiated for float. The float
                      // store also receives the scalar formula and both operands.
                      if constexpr (hwy::IsFloat<T>()) StoreExactU(dt, hn::Sub(u, v), o, one, u, v);
                      else hn::StoreU(hn::SaturatedSub(u, v), dt, o);
                    },
                    one});
}
void DiffRowsU8(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t s, uint8_t* d, uint32_t ds) {
  DiffRowsSame(a, b, w, h, s, d, ds, arith::diffU8);
}
void DiffRowsS16(const int16_t* a, const int16_t* b, uint32_t w, uint32_t h, uint32_t s, int16_t* d, uint32_t ds) {
  DiffRowsSame(a, b, w, h, s, d, ds, arith::diffS16);
}
void DiffRowsF32(const float* a, const float* b, uint32_t w, uint32_t h, uint32_t s, float* d, uint32_t ds) {
  DiffRowsSame(a, b, w, h, s, d, ds, arith::diffF32);
}
// u8 to s8: the difference in 16-bit lanes, narrowed with saturation.
void DiffRowsU8S8(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t s, int8_t* d, uint32_t ds) {
  // The 16-bit tag sets the step, and the two 8-bit tags have the same number of lanes. With
  // 16-byte vectors each step therefore loads 8 bytes per source and stores 8.
  const hn::ScalableTag<int16_t> di16;
  const hn::Rebind<uint8_t, decltype(di16)> du8;
  const hn::Rebind<int8_t, decltype(di16)> di8;
  mapRows(a, s, b, s, d, ds, w, h,
          ElementOp{hn::Lanes(di16),
                    [&](const uint8_t* x, const uint8_t* y, int8_t* o) HWY_ATTR {
                      // Zero-extended bytes are at most 255, so viewing them as signed lanes keeps
                      // their value. The subtraction needs those signed lanes: 0 - 200 must be
                      // -200 for the narrowing to see it as negative.
                      const auto v = hn::Sub(hn::BitCast(di16, hn::PromoteTo(hn::RebindToUnsigned<decltype(di16)>(), hn::LoadU(du8, x))),
                                             hn::BitCast(di16, hn::PromoteTo(hn::RebindToUnsigned<decltype(di16)>(), hn::LoadU(du8, y))));
                      // DemoteTo saturates from signed 16 to signed 8 bits, which is the clamp of
                      // diffU8S8: -200 becomes -128 and 150 becomes 127.
                      hn::StoreU(hn::DemoteTo(di8, v), di8, o);
                    },
                    arith::diffU8S8});
}
// u8 to f32: the exact difference in 32-bit lanes, converted.
void DiffRowsU8F32(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t s, float* d, uint32_t ds) {
  // One float per 32-bit lane sets the step: 16-byte vectors take 4 pixels at a time.
  const hn::ScalableTag<int32_t> di32;
  const hn::Rebind<float, decltype(di32)> df;
  const hn::Rebind<uint8_t, decltype(di32)> du8;
  mapRows(a, s, b, s, d, ds, w, h,
          ElementOp{hn::Lanes(di32),
                    [&](const uint8_t* x, const uint8_t* y, float* o) HWY_ATTR {
                      const auto v = hn::Sub(hn::PromoteTo(di32, hn::LoadU(du8, x)), hn::PromoteTo(di32, hn::LoadU(du8, y)));
                      // A plain store is enough here, because integers in -255..255 convert to
                      // float without rounding.
                      hn::StoreU(hn::ConvertTo(df, v), df, o);
                    },
                    arith::diffU8F32});
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
// Each export builds the table of per-target pointers that HWY_DYNAMIC_DISPATCH reads. It has to
// stand in the namespace that encloses HWY_NAMESPACE, so the names below are written with hbx:: in
// front.
HWY_EXPORT(DiffRowsU8);
HWY_EXPORT(DiffRowsS16);
HWY_EXPORT(DiffRowsF32);
HWY_EXPORT(DiffRowsU8S8);
HWY_EXPORT(DiffRowsU8F32);

namespace {
using namespace arith;

// The DSP rule of each form, on the strides after their defaults.
enum class DspRule { packedU8, stridedU8, s16, f32, u8f32 };

// The pointers are untyped because the rules look only at their addresses. `ss` and `ds` are
// strides in bytes, with zero already replaced by the row size.
struct DiffArgs {
  const void *a, *b, *d;
  uint32_t w, h, ss, ds;
};
// Returns true when the rule is not met. It runs before the arguments are checked, so null
// pointers and zero sizes do reach it; it does arithmetic on them and never reads through them.
bool dspBroken(DspRule r, const DiffArgs& x) {
  switch (r) {
    case DspRule::packedU8:
      // Strides need no test of their own here: they equal w, so `w % 8` covers them. The size is
      // multiplied in 64 bits, so a large image cannot wrap to a small one.
      return atMostMin(uint64_t{x.w} * x.h) || x.w % 8 || !allAligned({x.a, x.b, x.d}, 8);
    case DspRule::stridedU8:
      // The size is measured with the stride, so row padding counts: w = 64, ss = 128 and h = 2
      // give 256, not 128.
      return atMostMin(uint64_t{x.ss} * x.h) || x.w % 8 || !allMultiples({x.ss, x.ds}, 8) ||
             !allAligned({x.a, x.b, x.d}, 8);
    case DspRule::s16:
      // The size here is a count of elements, and a row needs at least 8 of them.
      return atMostMin(uint64_t{x.w} * x.h) || !allAligned({x.a, x.b, x.d}, 8) || !allMultiples({x.ss, x.ds}, 8) ||
             x.w <= 7;
    case DspRule::f32:
      // The factor 8 equals two 4-byte floats per pixel, the amount read from both sources
      // together.
      return atMostMin(uint64_t{8} * x.w * x.h) || !allAligned({x.a, x.b, x.d}, 8) || !allMultiples({x.ss, x.ds}, 8);
    // The only form whose rule ignores addresses and strides.
    case DspRule::u8f32:
      return atMostMin(uint64_t{x.w} * x.h);
  }
  // Each enumerator returns from the switch; any other value counts as a broken rule.
  return true;
}

// `strided`: the GPU rule also wants strides of 8 and at least w (compared with w, not with the
// row size; the rejections below are the ones that bind).
template <class F, class S, class D>
void diffEntry(const char* name, SlotRef slot, DspRule rule, bool strided, const S* src1, const S* src2, uint32_t w,
               uint32_t h, uint32_t srcStride, D* dst, uint32_t dstStride) {
  // Has to come first, because the rules and the checks below read the resolved strides. A zero
  // stride with w = 100 becomes 200 for s16 and 400 for f32.
  srcStride = packed(srcStride, w, sizeof(S));
  dstStride = packed(dstStride, w, sizeof(D));
  // The address of dst plays no part in this rule. The comparison with w can pass where the row
  // size does not: s16 with w = 100 and a stride of 152 passes here, then imageFault rejects it
  // because a row takes 200 bytes.
  const bool gpu = !allAligned({src1, src2}, 16) ||
                   (strided && (!allMultiples({srcStride, dstStride}, 8) || srcStride < w || dstStride < w));
  // The call object is built before the checks so that a rejection can be reported through it.
  Call op(name, slot, {.gpu = gpu, .dsp = dspBroken(rule, {src1, src2, dst, w, h, srcStride, dstStride})});
  // The shared source stride is listed with both sources, so each pointer gets its null check.
  if (const char* fault = imageFault({{src1, srcStride, sizeof(S)}, {src2, srcStride, sizeof(S)}, {dst, dstStride, sizeof(D)}}, w, h))
    return op.reject(fault);
  op.run<F>(src1, src2, w, h, srcStride, dst, dstStride);
}
}  // namespace
}  // namespace hbx

// Both generated functions have the signature of `name##C`, the type the entry point hands to
// `run`; the two must change together. `formula` is looked up through the using directive, whereas
// `rows` must be given with its namespace.
#define HBX_IMAGE_DIFF(name, S, D, formula, rows)                                                                 \
  extern "C" void name##C(const S* src1, const S* src2, uint32_t w, uint32_t h, uint32_t srcStride, D* dst,       \
                          uint32_t dstStride) {                                                                   \
    using namespace hbx::arith;                                                                                   \
    mapEach(in(src1, srcStride), in(src2, srcStride), out(dst, dstStride), w, h, formula);                        \
  }                                                                                                               \
  extern "C" void name##V(const S* src1, const S* src2, uint32_t w, uint32_t h, uint32_t srcStride, D* dst,       \
                          uint32_t dstStride) {                                                                   \
    HWY_DYNAMIC_DISPATCH(rows)(src1, src2, w, h, srcStride, dst, dstStride);                                      \
  }

HBX_IMAGE_DIFF(hbxImageDiffu8, uint8_t, uint8_t, diffU8, hbx::DiffRowsU8)
HBX_IMAGE_DIFF(hbxImageDiffs16, int16_t, int16_t, diffS16, hbx::DiffRowsS16)
HBX_IMAGE_DIFF(hbxImageDifff32, float, float, diffF32, hbx::DiffRowsF32)
HBX_IMAGE_DIFF(hbxImageDiffu8f32, uint8_t, float, diffU8F32, hbx::DiffRowsU8F32)
HBX_IMAGE_DIFF(hbxImageDiffu8s8, uint8_t, int8_t, diffU8S8, hbx::DiffRowsU8S8)

// The first revision takes packed rows: the implementation sees strides of w.
HBX_API void hbxImageDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint8_t* dst) {
  // Shares its slot and function type with the strided revision below, so an implementation has to
  // take strides even though they equal w here. Passing false for `strided` leaves pointer
  // alignment as the whole GPU rule.
  hbx::diffEntry<decltype(hbxImageDiffu8C)>(__func__, hbx::slot::hbxImageDiffu8, hbx::DspRule::packedU8, false, src1,
                                            src2, w, h, w, dst, w);
}
HBX_API void hbxImageDiffu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride) {
  // A caller may still pass 0 for either stride and get packed rows.
  hbx::diffEntry<decltype(hbxImageDiffu8C)>(__func__, hbx::slot::hbxImageDiffu8, hbx::DspRule::stridedU8, true, src1,
                                            src2, w, h, srcStride, dst, dstStride);
}
HBX_API void hbxImageDiffs16(const int16_t* src1, const int16_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             int16_t* dst, uint32_t dstStride) {
  hbx::diffEntry<decltype(hbxImageDiffs16C)>(__func__, hbx::slot::hbxImageDiffs16, hbx::DspRule::s16, true, src1, src2,
                                             w, h, srcStride, dst, dstStride);
}
HBX_API void hbxImageDifff32(const float* src1, const float* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             float* dst, uint32_t dstStride) {
  hbx::diffEntry<decltype(hbxImageDifff32C)>(__func__, hbx::slot::hbxImageDifff32, hbx::DspRule::f32, true, src1, src2,
                                             w, h, srcStride, dst, dstStride);
}
HBX_API void hbxImageDiffu8f32(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                               float* dst, uint32_t dstStride) {
  // The strides differ in scale: for w = 100 a source row needs 100 bytes and a destination row
  // 400.
  hbx::diffEntry<decltype(hbxImageDiffu8f32C)>(__func__, hbx::slot::hbxImageDiffu8f32, hbx::DspRule::u8f32, true, src1,
                                               src2, w, h, srcStride, dst, dstStride);
}
HBX_API void hbxImageDiffu8s8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                              int8_t* dst, uint32_t dstStride) {
  // The u8 rule fits unchanged, since source and destination again have one byte per pixel.
  hbx::diffEntry<decltype(hbxImageDiffu8s8C)>(__func__, hbx::slot::hbxImageDiffu8s8, hbx::DspRule::stridedU8, true,
                                              src1, src2, w, h, srcStride, dst, dstStride);
}
#endif  // HWY_ONCE
