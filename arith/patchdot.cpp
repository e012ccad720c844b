// Dot products of small patches: an 8 x 8 patch with every whole 8 x 8 block of an image, and
// an 11 x 12 patch at every position of an image where it fits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/patchdot.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_PATCHDOT_REF
#define HBX_ARITH_PATCHDOT_REF
namespace hbx::arith {
// The patch (rows ps apart) dotted with the R x C window at p (rows stride apart).
template <int R, int C>
uint32_t patchDot(const uint8_t* p, size_t stride, const uint8_t* patch, size_t ps) {
  // 32 bits are enough: 64 products of at most 65025 reach 4161600, and the 132 of an 11 x 12
  // patch reach 8583300.
  uint32_t s = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) s += uint32_t{p[i * stride + j]} * patch[i * ps + j];
  return s;
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// One row of blocks: the products (at most 255 * 255, so 16 bits) widened in lane order and
// summed down the eight rows; each block is then eight consecutive 32-bit lanes.
void BlockDotRows(const uint8_t* img, uint32_t blocksX, uint32_t blocksY, size_t stride, const uint8_t* patch,
                  size_t ps, uint32_t* out, size_t outStep) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::Half<decltype(d16)> dh;
  const hn::Rebind<uint32_t, decltype(dh)> d32;
  // N counts 16-bit lanes, one per image byte. With 16-byte vectors N is 8, one block a step; with
  // 32-byte vectors it is 16, two blocks.
  const size_t N = hn::Lanes(d16), H = hn::Lanes(d32);
  HWY_ALIGN uint8_t tiled[8][HWY_MAX_BYTES / 2];
  // Repeating each patch row every 8 lanes puts column k % 8 under lane k, so one load serves all
  // blocks of the vector.
  for (int i = 0; i < 8; ++i)
    for (size_t k = 0; k < N; ++k) tiled[i][k] = patch[i * ps + k % 8];
  HWY_ALIGN uint32_t sums[HWY_MAX_BYTES / 2];
  const size_t bytes = size_t{blocksX} * 8;
  for (uint32_t by = 0; by < blocksY; ++by) {
    const uint8_t* rows = img + size_t{by} * 8 * stride;
    uint32_t* o = out + by * outStep;
    size_t x = 0;
    for (; x + N <= bytes; x += N) {
      auto lo = hn::Zero(d32), hi = hn::Zero(d32);
      for (int i = 0; i < 8; ++i) {
        const auto p = hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, rows + i * stride + x)), hn::PromoteTo(d16, hn::Load(d8, tiled[i])));
        // A column summed over eight rows can reach 520200, too much for 16 bits, so the products
        // are widened before they are added.
        lo = hn::Add(lo, hn::PromoteTo(d32, hn::LowerHalf(dh, p)));
        hi = hn::Add(hi, hn::PromoteTo(d32, hn::UpperHalf(dh, p)));
      }
      hn::Store(lo, d32, sums);
      hn::Store(hi, d32, sums + H);
      // Lanes b * 8 to b * 8 + 7 belong to block b: with N = 16 and x = 32, b = 1 goes to o[5].
      for (size_t b = 0; b < N / 8; ++b) {
        uint32_t s = 0;
        for (int k = 0; k < 8; ++k) s += sums[b * 8 + k];
        o[(x / 8) + b] = s;
      }
    }
    // Blocks that do not fill a vector: with N = 16 and three blocks, x stops at 16 and the third
    // comes from patchDot.
    for (; x < bytes; x += 8) o[x / 8] = arith::patchDot<8, 8>(rows + x, stride, patch, ps);
  }
}

// Across x in 32-bit lanes: each patch element times the window's bytes, added to the lanes.
void PatchDotRows(const uint8_t* img, uint32_t outW, uint32_t outH, size_t stride, const uint8_t* patch, size_t ps,
                  uint32_t* out) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const size_t N = hn::Lanes(d32);
  for (uint32_t y = 0; y < outH; ++y) {
    const uint8_t* rows = img + size_t{y} * stride;
    uint32_t* o = out + size_t{y} * outW;
    size_t x = 0;
    // The loads stay inside the row: the last byte read is at x + 11 + N - 1, at most outW + 10,
    // the last column of an image outW + 11 wide.
    for (; x + N <= outW; x += N) {
      auto acc = hn::Zero(d32);
      for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 12; ++j)
          acc = hn::Add(acc, hn::Mul(hn::PromoteTo(d32, hn::LoadU(d8, rows + i * stride + x + j)),
                                     hn::Set(d32, patch[i * ps + j])));
      hn::StoreU(acc, d32, o + x);
    }
    for (; x < outW; ++x) o[x] = arith::patchDot<11, 12>(rows + x, stride, patch, ps);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(BlockDotRows);
HWY_EXPORT(PatchDotRows);
}  // namespace hbx

using namespace hbx::arith;

extern "C" void hbxDotProduct8x8u8C(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                    uint32_t passA, uint32_t passB, uint32_t passC, uint32_t* out) {
  // A pass of 0 means packed. With countA = 20 and passC = 0, step is 2 and the last 4 columns are
  // ignored.
  const size_t stride = passA ? passA : countA, ps = passB ? passB : 8, step = passC ? passC : countA / 8;
  for (uint32_t by = 0; by < countB / 8; ++by)
    for (uint32_t bx = 0; bx < countA / 8; ++bx)
      out[by * step + bx] = patchDot<8, 8>(ptrA + size_t{by} * 8 * stride + size_t{bx} * 8, stride, ptrB, ps);
}
extern "C" void hbxDotProduct8x8u8V(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                    uint32_t passA, uint32_t passB, uint32_t passC, uint32_t* out) {
  // The defaults for zero passes must match those of hbxDotProduct8x8u8C, or the two forms would
  // use different addresses.
  HWY_DYNAMIC_DISPATCH(hbx::BlockDotRows)(ptrA, countA / 8, countB / 8, passA ? passA : countA, ptrB, passB ? passB : 8,
                                          out, passC ? passC : countA / 8);
}
extern "C" void hbxDotProduct11x12u8C(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                      uint32_t passA, uint32_t passB, uint32_t* out) {
  // Has to precede the unsigned subtractions: countA = 5 would make outW a number near 2^32.
  if (countA < 12 || countB < 11) return;
  const size_t stride = passA ? passA : countA, ps = passB ? passB : 12;
  const uint32_t outW = countA - 11, outH = countB - 10;
  for (uint32_t y = 0; y < outH; ++y)
    for (uint32_t x = 0; x < outW; ++x) out[size_t{y} * outW + x] = patchDot<11, 12>(ptrA + y * stride + x, stride, ptrB, ps);
}
extern "C" void hbxDotProduct11x12u8V(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                      uint32_t passA, uint32_t passB, uint32_t* out) {
  if (countA < 12 || countB < 11) return;
  HWY_DYNAMIC_DISPATCH(hbx::PatchDotRows)(ptrA, countA - 11, countB - 10, passA ? passA : countA, ptrB,
                                          passB ? passB : 12, out);
}

// Level 2 wants a 16-byte out whatever the checks switch says.
HBX_API void hbxDotProduct8x8u8(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                uint32_t passA, uint32_t passB, uint32_t passC, uint32_t* out) {
  // A flag is true when the arguments miss its condition. The size is multiplied in 64 bits, as
  // 65536 x 65536 would be 0 in 32.
  hbx::Call op(__func__, hbx::slot::hbxDotProduct8x8u8,
               {.gpu = !hbx::aligned(out, 16),
                .dsp = atMostMin(uint64_t{countA} * countB) || countA % 8,
                .dspAlways = !hbx::aligned(out, 16)});
  if (!ptrA || !ptrB || !out) return op.reject("null pointer");
  // countB is not tested: below 8 it gives no row of blocks, and out keeps its contents.
  if (!countA) return op.reject("zero count");
  op.run<decltype(hbxDotProduct8x8u8C)>(ptrA, ptrB, countA, countB, passA, passB, passC, out);
}
HBX_API void hbxDotProduct11x12u8(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                  uint32_t passA, uint32_t passB, uint32_t* out) {
  hbx::Call op(__func__, hbx::slot::hbxDotProduct11x12u8,
               {.gpu = !hbx::aligned(out, 16), .dsp = atMostMin(uint64_t{countA} * countB) || !hbx::aligned(ptrA, 4)});
  if (!ptrA || !ptrB || !out) return op.reject("null pointer");
  // An image smaller than the patch gets past these checks; both forms then return without writing
  // out.
  if (!countA) return op.reject("zero count");
  op.run<decltype(hbxDotProduct11x12u8C)>(ptrA, ptrB, countA, countB, passA, passB, out);
}
#endif  // HWY_ONCE
