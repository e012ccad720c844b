// Reduction by 3 to 2 along both axes by area: every 3x3 block gives 2x2 outputs, output 0 of
// an axis covering samples 0 and half of 1 (weights 2, 1), output 1 half of 1 and 2 (1, 2);
// the 2-D weights are the products (sum 9), rounded to nearest: (S + 4) / 9.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale3to2.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstdint>

#ifndef HBX_RESAMPLE_3TO2_ONCE
#define HBX_RESAMPLE_3TO2_ONCE
namespace hbx::resample {
// Output pair columns from block x0 on, of block row Y.
inline void areaBlocks(const uint8_t* r0, uint32_t ss, uint8_t* o0, uint32_t ds, uint32_t x0, uint32_t blocks) {
  for (uint32_t x = x0; x < blocks; ++x) {
    uint32_t hsum[3][2];
    for (int r = 0; r < 3; ++r) {
      const uint8_t* p = r0 + static_cast<size_t>(r) * ss + 3 * size_t{x};
      hsum[r][0] = 2u * p[0] + p[1];
      hsum[r][1] = p[1] + 2u * p[2];
    }
    for (int c = 0; c < 2; ++c) {
      o0[2 * size_t{x} + c] = static_cast<uint8_t>((2 * hsum[0][c] + hsum[1][c] + 4) / 9);
      o0[ds + 2 * size_t{x} + c] = static_cast<uint8_t>((hsum[1][c] + 2 * hsum[2][c] + 4) / 9);
    }
  }
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors of blocks of one block row; returns the first block left to the caller.
// (x * 7282) >> 16 is x / 9 for every x below 32768.
uint32_t Area3To2Row(const uint8_t* r0, uint32_t ss, uint8_t* o0, uint32_t ds, uint32_t blocks) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::RebindToSigned<decltype(d)> di;
  using V = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  const V four = hn::Set(d, 4), inv9 = hn::Set(d, 7282);
  uint32_t x = 0;
  for (; x + N <= blocks; x += static_cast<uint32_t>(N)) {
    V h0[3], h1[3];
    for (int r = 0; r < 3; ++r) {
      hn::Vec<decltype(d8)> a, b, c;
      hn::LoadInterleaved3(d8, r0 + static_cast<size_t>(r) * ss + 3 * size_t{x}, a, b, c);
      const V pa = hn::PromoteTo(d, a), pb = hn::PromoteTo(d, b), pc = hn::PromoteTo(d, c);
      h0[r] = hn::Add(hn::ShiftLeft<1>(pa), pb);
      h1[r] = hn::Add(pb, hn::ShiftLeft<1>(pc));
    }
    auto out = [&](V s) { return hn::DemoteTo(d8, hn::BitCast(di, hn::MulHigh(hn::Add(s, four), inv9))); };
    hn::StoreInterleaved2(out(hn::Add(hn::ShiftLeft<1>(h0[0]), h0[1])), out(hn::Add(hn::ShiftLeft<1>(h1[0]), h1[1])), d8,
                          o0 + 2 * size_t{x});
    hn::StoreInterleaved2(out(hn::Add(h0[1], hn::ShiftLeft<1>(h0[2]))), out(hn::Add(h1[1], hn::ShiftLeft<1>(h1[2]))), d8,
                          o0 + ds + 2 * size_t{x});
  }
  return x;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(Area3To2Row);
}  // namespace hbx

namespace {
// Zero strides stand for the packed ones.
void area3To2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, bool vector) {
  const uint32_t blocks = w / 3;
  if (ss == 0) ss = w;
  if (ds == 0) ds = 2 * blocks;
  for (uint32_t y = 0; y < h / 3; ++y) {
    const uint8_t* r0 = src + size_t{3} * y * ss;
    uint8_t* o0 = dst + size_t{2} * y * ds;
    const uint32_t x0 = vector ? HWY_DYNAMIC_DISPATCH(hbx::Area3To2Row)(r0, ss, o0, ds, blocks) : 0;
    hbx::resample::areaBlocks(r0, ss, o0, ds, x0, blocks);
  }
}
}  // namespace

extern "C" {
int32_t hbxScaleDown3To2u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride) {
  area3To2(src, w, h, srcStride, dst, dstStride, false);
  return 0;
}
int32_t hbxScaleDown3To2u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride) {
  area3To2(src, w, h, srcStride, dst, dstStride, true);
  return 0;
}
}  // extern "C"

HBX_API int32_t hbxScaleDown3To2u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride) {
  using hbx::aligned;
  using hbx::multipleOf;
  hbx::Call op(__func__, hbx::slot::hbxScaleDown3To2u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16),
                .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 2) || !aligned(src, 8) || !aligned(dst, 8)});
  if (!src || !dst || w == 0 || h == 0) return -1;
  if ((srcStride != 0 && srcStride < w) || (dstStride != 0 && dstStride < 2 * (w / 3))) return -1;
  return op.run<decltype(hbxScaleDown3To2u8C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
