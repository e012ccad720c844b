// Sums of absolute differences of 8 x 8 and 16 x 16 blocks: one block against another, and a
// patch against every position of an image.
#undef HWY_TARGET_INCLUDE
// Computes sums of absolute differences between 8-bit blocks, either as a map of 16-bit sums with
// one per image position or as a single 32-bit sum for two blocks. Highway includes this source
// again for each target, so the vector kernels are built per target, while the scalar reference is
// guarded and the exported entries sit under HWY_ONCE. An entry settles strides and route flags,
// builds a Call, turns bad arguments away and then runs an operation that has a C form and a V
// form. The C form uses the scalar reference, and the V form dispatches to the kernel for the
// running CPU. The map kernel falls back on the same reference near the right edge, which keeps
// both forms in agreement there.
#define HWY_TARGET_INCLUDE "arith/sad.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_SAD_REF
#define HBX_ARITH_SAD_REF
namespace hbx::arith {
// The patch's top-left element sits on the destination element; rows and columns past the
// image read its last row and column.
template <int B>
uint16_t sadAt(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w, uint32_t h,
               uint32_t srcStride, uint32_t x, uint32_t y) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < B; ++i) {
    // The clamps need w and h of at least 1, since h - 1 would wrap for zero. With w = 10 and x =
    // 7, an 8-wide patch reads columns 7, 8, 9 and then column 9 five more times. Widening to
    // size_t keeps the row offset from wrapping at 32 bits.
    const uint8_t* r = src + size_t{std::min(y + i, h - 1)} * srcStride;
    for (uint32_t j = 0; j < B; ++j) s += absDiffU8(patch[size_t{i} * patchStride + j], r[std::min(x + j, w - 1)]);
  }
  // The cast loses nothing: the largest sum, for B = 16, is 256 * 255 = 65280, which fits 16 bits.
  return static_cast<uint16_t>(s);
}
template <int B>
uint32_t sadBlock(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < B; ++i)
    for (uint32_t j = 0; j < B; ++j) s += absDiffU8(a[size_t{i} * aStride + j], b[size_t{i} * bStride + j]);
  return s;
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Across x in 16-bit lanes: for each patch element, |src(y + i, x + j ..) - patch(i, j)|
// added to the lanes. Columns whose patch reaches past the image take the reference.
template <int B>
void SadRows(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w, uint32_t h,
             uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {
  const hn::ScalableTag<uint16_t> d16;
  // d8 has as many lanes as d16, so a load takes exactly N bytes, one for each position being
  // summed.
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t N = hn::Lanes(d16);
  const auto o = arith::out(dst, dstStride);
  // The test on w keeps the unsigned subtraction from wrapping for images narrower than the patch.
  // With w = 20 and B = 8, inner is 13: position 12 is the last whose patch ends on column 19.
  const size_t inner = w >= B ? w - B + 1 : 0;  // positions whose patch lies inside the row
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* rows[B];
    // Rows past the bottom repeat the last row here, once per y, so the vector loop also serves
    // the lowest positions and only the right edge needs the reference.
    for (uint32_t i = 0; i < B; ++i) rows[i] = src + size_t{std::min(y + i, h - 1)} * srcStride;
    uint16_t* ro = o.row(y);
    size_t x = 0;
    // The furthest byte loaded is x + N - 1 + B - 1, which this condition holds to w - 1 at most.
    // With inner = 13 and N = 8, one step covers positions 0 to 7 and the reference does the rest.
    for (; x + N <= inner; x += N) {
      auto acc = hn::Zero(d16);
      for (uint32_t i = 0; i < B; ++i)
        for (uint32_t j = 0; j < B; ++j) {
          // One of the two saturated differences is always zero, so OR gives the absolute
          // difference without widening first: for 10 and 13 they are 0 and 3. The 16-bit lanes
          // cannot overflow, as even 256 differences add up to 65280 at most.
          const auto s = hn::LoadU(d8, rows[i] + x + j), p = hn::Set(d8, patch[size_t{i} * patchStride + j]);
          acc = hn::Add(acc, hn::PromoteTo(d16, hn::Or(hn::SaturatedSub(s, p), hn::SaturatedSub(p, s))));
        }
      hn::StoreU(acc, d16, ro + x);
    }
    // Takes the positions left over from the last whole vector as well as those reaching past the
    // right edge; when w is below B, that is the entire row.
    for (; x < w; ++x) o.put(y, x, arith::sadAt<B>(patch, patchStride, src, w, h, srcStride, uint32_t(x), y));
  }
}
// Plain functions around the template, giving HWY_EXPORT a simple name for each block size.
void SadRows8(const uint8_t* p, uint32_t ps, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint16_t* d,
              uint32_t ds) {
  SadRows<8>(p, ps, s, w, h, ss, d, ds);
}
void SadRows16(const uint8_t* p, uint32_t ps, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint16_t* d,
               uint32_t ds) {
  SadRows<16>(p, ps, s, w, h, ss, d, ds);
}

// One block: each row's absolute differences summed in 64-bit lanes.
template <int B>
uint32_t SadBlock(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride) {
  // The cap of B lanes keeps a load from reading past the block's row on wide vectors; narrower
  // vectors take several steps of j.
  const hn::CappedTag<uint8_t, B> d;
  const hn::Repartition<uint64_t, decltype(d)> d64;
  auto acc = hn::Zero(d64);
  for (uint32_t i = 0; i < B; ++i)
    for (uint32_t j = 0; j < B; j += hn::Lanes(d)) {
      const auto x = hn::LoadU(d, a + size_t{i} * aStride + j), y = hn::LoadU(d, b + size_t{i} * bStride + j);
      // SumsOf8 adds each group of eight byte differences into its 64-bit lane, so the accumulator
      // has ample headroom and the lanes are joined only once, at the end.
      acc = hn::Add(acc, hn::SumsOf8(hn::Or(hn::SaturatedSub(x, y), hn::SaturatedSub(y, x))));
    }
  return static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc)));
}
uint32_t SadBlock8(const uint8_t* a, uint32_t as, const uint8_t* b, uint32_t bs) { return SadBlock<8>(a, as, b, bs); }
uint32_t SadBlock16(const uint8_t* a, uint32_t as, const uint8_t* b, uint32_t bs) { return SadBlock<16>(a, as, b, bs); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(SadRows8);
HWY_EXPORT(SadRows16);
HWY_EXPORT(SadBlock8);
HWY_EXPORT(SadBlock16);

namespace {
using namespace arith;

template <int B>
void sadRowsC(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w, uint32_t h,
              uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {
  const auto o = out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) o.put(y, x, sadAt<B>(patch, patchStride, src, w, h, srcStride, x, y));
}

// The strided per-position forms: the checks in order, after the stride defaults.
const char* sadFault(const void* patch, uint32_t patchStride, uint32_t block, const void* src, uint32_t w, uint32_t h,
                     uint32_t srcStride, const void* dst, uint32_t dstStride) {
  // The first failing check decides the message, so a null pointer is reported ahead of any stride
  // or size problem.
  if (!patch || !src || !dst) return "null pointer";
  if (patchStride < block) return "patch stride below the block";
  if (!w || !h) return "zero width or height";
  if (below(srcStride, w, 1) || below(dstStride, w, 2)) return "stride below row size";
  return nullptr;
}
template <class F>
void sadRowsEntry(const char* name, SlotRef slot, uint32_t block, bool dspAlways, const uint8_t* patch,
                  uint32_t patchStride, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint16_t* dst,
                  uint32_t dstStride) {
  // A patch stride of 0 means tightly packed patch rows. The defaults must be filled in before
  // sadFault, which would otherwise see 0 as a stride below the block.
  patchStride = patchStride ? patchStride : block;
  srcStride = packed(srcStride, w, 1);
  dstStride = packed(dstStride, w, 2);
  const char* fault = sadFault(patch, patchStride, block, src, w, h, srcStride, dst, dstStride);
  // Any fault also sets the gpu flag, and the Call is built before the rejection because reject is
  // made through it.
  const bool gpu = !allAligned({src, dst}, 16) || fault;
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and look like a tiny
  // image.
  const bool dsp = atMostMin(uint64_t{w} * h) || !allAligned({src, dst}, 8) || !allMultiples({srcStride, dstStride}, 8);
  // With dspAlways set, the size and 8-byte conditions are ignored and both route flags follow the
  // gpu condition.
  Call op(name, slot, dspAlways ? Route{.gpu = gpu, .dspAlways = gpu} : Route{.gpu = gpu, .dsp = dsp});
  if (fault) return op.reject(fault);
  op.run<F>(patch, patchStride, src, w, h, srcStride, dst, dstStride);
}
}  // namespace
}  // namespace hbx

using namespace hbx::arith;

// Defines the C and V forms of one operation with identical signatures; the entries pass the C
// form's type to op.run for the call.
#define HBX_SAD_ROWS(name, B, rows)                                                                           \
  extern "C" void name##C(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,         \
                          uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {                \
    hbx::sadRowsC<B>(patch, patchStride, src, w, h, srcStride, dst, dstStride);                               \
  }                                                                                                           \
  extern "C" void name##V(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,         \
                          uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {                \
    HWY_DYNAMIC_DISPATCH(rows)(patch, patchStride, src, w, h, srcStride, dst, dstStride);                     \
  }
HBX_SAD_ROWS(hbxSumOfAbsoluteDiffs8x8u8, 8, hbx::SadRows8)
HBX_SAD_ROWS(hbxSumOfAbsoluteDiffs16x16u8, 16, hbx::SadRows16)

// The first revision: patch stride 8 and packed 16-bit destination rows.
HBX_API void hbxSumOfAbsoluteDiffs8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                        uint32_t srcStride, uint16_t* dst) {
  // Does its own checks instead of using sadRowsEntry. Only a null or misaligned src or dst, or a
  // null patch, sets the gpu flag here; zero sizes and short strides are rejected without
  // affecting it. The destination stride is passed in bytes, hence 2 * w for 16-bit sums.
  srcStride = packed(srcStride, w, 1);
  hbx::Call op(__func__, hbx::slot::hbxSumOfAbsoluteDiffs8x8u8,
               {.gpu = anyNull({patch, src, dst}) || !allAligned({src, dst}, 16),
                .dsp = atMostMin(uint64_t{w} * h) || !allAligned({src, dst}, 8) || srcStride % 8});
  if (!patch || !src || !dst) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("stride below row size");
  op.run<decltype(hbxSumOfAbsoluteDiffs8x8u8C)>(patch, 8u, src, w, h, srcStride, dst, 2 * w);
}
HBX_API void hbxSumOfAbsoluteDiffs8x8u8_v2(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,
                                           uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {
  // Shares its slot and its C and V forms with the first revision, adding caller-chosen patch and
  // destination strides.
  hbx::sadRowsEntry<decltype(hbxSumOfAbsoluteDiffs8x8u8C)>(__func__, hbx::slot::hbxSumOfAbsoluteDiffs8x8u8, 8, false,
                                                           patch, patchStride, src, w, h, srcStride, dst, dstStride);
}
HBX_API void hbxSumOfAbsoluteDiffs16x16u8(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,
                                          uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride) {
  // Passes true for dspAlways, so image size and 8-byte alignment play no part in its route.
  hbx::sadRowsEntry<decltype(hbxSumOfAbsoluteDiffs16x16u8C)>(__func__, hbx::slot::hbxSumOfAbsoluteDiffs16x16u8, 16,
                                                             true, patch, patchStride, src, w, h, srcStride, dst,
                                                             dstStride);
}

// ---- Single blocks: passA is b's stride (0: packed) -------------------------------------------
#define HBX_SAD_BLOCK(name, B, vec)                                                                           \
  extern "C" uint32_t name##C(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA) {         \
    return sadBlock<B>(a, aStride, b, passA ? passA : B);                                                     \
  }                                                                                                           \
  extern "C" uint32_t name##V(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA) {         \
    return HWY_DYNAMIC_DISPATCH(vec)(a, aStride, b, passA ? passA : B);                                       \
  }
HBX_SAD_BLOCK(hbxSumOfAbsoluteDiff16x16u8, 16, hbx::SadBlock16)
HBX_SAD_BLOCK(hbxSumOfAbsoluteDiff8x8u8, 8, hbx::SadBlock8)

// Level 2 of internal slot 7 always runs at level 1.
HBX_API uint32_t hbxSumOfAbsoluteDiff16x16u8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA) {
  hbx::Call op(__func__, hbx::slot::hbxSumOfAbsoluteDiff16x16u8,
               {.gpu = !a || !b || aStride < 16, .dspAlways = true});
  // Bad arguments give 0, which is also the sum for two identical blocks. The Call above is
  // already built by then, so its route flags cover this case too.
  if (!a || !b || aStride < 16) return 0;
  return op.run<decltype(hbxSumOfAbsoluteDiff16x16u8C)>(a, aStride, b, passA);
}
HBX_API uint32_t hbxSumOfAbsoluteDiff8x8u8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA) {
  // Misalignment counts only towards the route flags. Unaligned blocks are still summed, while
  // null pointers or a stride below 8 return 0.
  const bool broken = !a || !b || !allAligned({a, b}, 16) || aStride < 8;
  hbx::Call op(__func__, hbx::slot::hbxSumOfAbsoluteDiff8x8u8, {.gpu = broken, .dspAlways = broken});
  if (!a || !b || aStride < 8) return 0;
  return op.run<decltype(hbxSumOfAbsoluteDiff8x8u8C)>(a, aStride, b, passA);
}
#endif  // HWY_ONCE
