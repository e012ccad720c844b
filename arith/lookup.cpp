// Table lookup of 8-bit images: dst = lut[src].
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/lookup.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// The table as sixteen 16-byte pieces, each repeated in every 128-bit block: the low nibble of
// a byte picks within a piece, the high nibble picks the piece.
void LookupRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const uint8_t* lut, uint8_t* dst,
                uint32_t dstStride) {
  const hn::ScalableTag<uint8_t> d;
  using Vec = hn::Vec<decltype(d)>;
  Vec piece[16];
  for (int k = 0; k < 16; ++k) piece[k] = hn::LoadDup128(d, lut + 16 * k);
  const Vec low = hn::Set(d, 0x0F);
  const auto s = arith::in(src, srcStride);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* rs = s.row(y);
    uint8_t* ro = o.row(y);
    spanRow(
        w, hn::Lanes(d),
        [&](size_t x) HWY_ATTR {
          const Vec v = hn::LoadU(d, rs + x);
          const Vec lo = hn::And(v, low), hi = hn::ShiftRight<4>(v);
          Vec r = hn::TableLookupBytes(piece[0], lo);
          for (int k = 1; k < 16; ++k)
            r = hn::IfThenElse(hn::Eq(hi, hn::Set(d, static_cast<uint8_t>(k))), hn::TableLookupBytes(piece[k], lo), r);
          hn::StoreU(r, d, ro + x);
        },
        [&](size_t x) { ro[x] = lut[rs[x]]; });
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(LookupRows);
}  // namespace hbx

extern "C" hbxStatus hbxTableLookupu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       const uint8_t* lut, uint8_t* dst, uint32_t dstStride) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) dst[size_t{y} * dstStride + x] = lut[src[size_t{y} * srcStride + x]];
  return HBX_OK;
}
extern "C" hbxStatus hbxTableLookupu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       const uint8_t* lut, uint8_t* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::LookupRows)(src, w, h, srcStride, lut, dst, dstStride);
  return HBX_OK;
}
HBX_API hbxStatus hbxTableLookupu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const uint8_t* lut,
                                   uint8_t* dst, uint32_t dstStride) {
  using namespace hbx::arith;
  srcStride = packed(srcStride, w, 1);
  dstStride = packed(dstStride, w, 1);
  hbx::Call op(__func__, hbx::slot::hbxTableLookupu8);
  if (!lut || imageFault({{src, srcStride, 1}, {dst, dstStride, 1}}, w, h)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxTableLookupu8C)>(src, w, h, srcStride, lut, dst, dstStride);
}
#endif  // HWY_ONCE
