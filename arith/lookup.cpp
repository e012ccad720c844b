// Table lookup of 8-bit images: dst = lut[src].
#undef HWY_TARGET_INCLUDE
// Replaces each byte of an image by its entry in a lookup table. The entry point settles strides
// and checks arguments, then runs either the plain loop or the rows compiled for the running CPU.
// Every byte value can occur as an index, so the table must hold 256 entries.
#define HWY_TARGET_INCLUDE "arith/lookup.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"
#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

void LookupRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const uint8_t* lut, uint8_t* dst,
                uint32_t dstStride) {
  const hn::ScalableTag<uint8_t> d;
  // Built once per call, ahead of the row loop, because all rows use the same table.
  const ByteTable256<decltype(d)> table(d, lut);
  const auto s = arith::in(src, srcStride);
  const auto o = arith::out(dst, dstStride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* rs = s.row(y);
    uint8_t* ro = o.row(y);
    // The first lambda handles a full vector at x, the second a single element; both must give
    // lut[src].
    spanRow(
        w, hn::Lanes(d), [&](size_t x) HWY_ATTR { hn::StoreU(table.Lookup(d, hn::LoadU(d, rs + x)), d, ro + x); },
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
  // Widening y first keeps the offset from wrapping: row 70000 with a stride of 70000 starts at
  // 4900000000, beyond 32 bits.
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
  // The table is tested separately because imageFault expects a stride and a row size with each
  // pointer. All failures give the same status.
  if (!lut || imageFault({{src, srcStride, 1}, {dst, dstStride, 1}}, w, h)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxTableLookupu8C)>(src, w, h, srcStride, lut, dst, dstStride);
}
#endif  // HWY_ONCE
