// Box reductions by 2 and by 4: each output pixel is the rounded mean of its 2x2 or 4x4 block,
// (S + 2) >> 2 and (S + 8) >> 4.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/box_reduce.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstdint>

#ifndef HBX_RESAMPLE_BOX_ONCE
#define HBX_RESAMPLE_BOX_ONCE
namespace hbx::resample {
// The block mean of output pixel x of row `out` of a reduction by K.
template <int K>
inline uint8_t blockMean(const uint8_t* src, uint32_t ss, uint32_t x) {
  uint32_t s = K * K / 2;
  for (int r = 0; r < K; ++r)
    for (int c = 0; c < K; ++c) s += src[static_cast<size_t>(r) * ss + size_t{x} * K + c];
  return static_cast<uint8_t>(s / (K * K));
}
template <int K>
void boxReduceRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, uint32_t x0) {
  for (uint32_t y = 0; y < h / K; ++y)
    for (uint32_t x = x0; x < w / K; ++x)
      dst[size_t{y} * ds + x] = blockMean<K>(src + size_t{y} * K * ss, ss, x);
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors of each output row; returns the first column left to the caller.
uint32_t BoxBy2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Repartition<uint8_t, decltype(d)> dPairs;
  const hn::Rebind<uint8_t, decltype(d)> dOut;
  const hn::RebindToSigned<decltype(d)> di;
  const size_t N = hn::Lanes(d);
  const uint32_t dw = w / 2, end = static_cast<uint32_t>(dw / N * N);
  const auto lo = hn::Set(d, 0xFF), two = hn::Set(d, 2);
  for (uint32_t y = 0; y < h / 2; ++y) {
    const uint8_t* r0 = src + size_t{2} * y * ss;
    const uint8_t* r1 = r0 + ss;
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < end; x += N) {
      const auto a = hn::BitCast(d, hn::LoadU(dPairs, r0 + 2 * size_t{x}));
      const auto b = hn::BitCast(d, hn::LoadU(dPairs, r1 + 2 * size_t{x}));
      const auto s = hn::Add(hn::Add(hn::And(a, lo), hn::ShiftRight<8>(a)), hn::Add(hn::And(b, lo), hn::ShiftRight<8>(b)));
      hn::StoreU(hn::DemoteTo(dOut, hn::BitCast(di, hn::ShiftRight<2>(hn::Add(s, two)))), dOut, out + x);
    }
  }
  return end;
}

uint32_t BoxBy4(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  const hn::ScalableTag<uint32_t> d;
  const hn::Repartition<uint16_t, decltype(d)> d16;
  const hn::Repartition<uint8_t, decltype(d)> dBlocks;
  const hn::Rebind<uint8_t, decltype(d)> dOut;
  const hn::RebindToSigned<decltype(d)> di;
  const size_t N = hn::Lanes(d);
  const uint32_t dw = w / 4, end = static_cast<uint32_t>(dw / N * N);
  const auto lo8 = hn::Set(d16, 0xFF);
  const auto lo16 = hn::Set(d, 0xFFFF), eight = hn::Set(d, 8);
  for (uint32_t y = 0; y < h / 4; ++y) {
    const uint8_t* r = src + size_t{4} * y * ss;
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < end; x += N) {
      auto pairs = hn::Zero(d16);  // sums of byte pairs over the four rows: at most 2040
      for (int k = 0; k < 4; ++k) {
        const auto v = hn::BitCast(d16, hn::LoadU(dBlocks, r + static_cast<size_t>(k) * ss + 4 * size_t{x}));
        pairs = hn::Add(pairs, hn::Add(hn::And(v, lo8), hn::ShiftRight<8>(v)));
      }
      const auto q = hn::BitCast(d, pairs);
      const auto s = hn::Add(hn::And(q, lo16), hn::ShiftRight<16>(q));
      hn::StoreU(hn::DemoteTo(dOut, hn::BitCast(di, hn::ShiftRight<4>(hn::Add(s, eight)))), dOut, out + x);
    }
  }
  return end;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(BoxBy2);
HWY_EXPORT(BoxBy4);
}  // namespace hbx

using hbx::resample::boxReduceRows;

extern "C" {
int32_t hbxScaleDownBy2u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  boxReduceRows<2>(src, w, h, srcStride, dst, dstStride, 0);
  return 0;
}
int32_t hbxScaleDownBy4u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  boxReduceRows<4>(src, w, h, srcStride, dst, dstStride, 0);
  return 0;
}
int32_t hbxScaleDownBy2u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  boxReduceRows<2>(src, w, h, srcStride, dst, dstStride, HWY_DYNAMIC_DISPATCH(hbx::BoxBy2)(src, w, h, srcStride, dst, dstStride));
  return 0;
}
int32_t hbxScaleDownBy4u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
  boxReduceRows<4>(src, w, h, srcStride, dst, dstStride, HWY_DYNAMIC_DISPATCH(hbx::BoxBy4)(src, w, h, srcStride, dst, dstStride));
  return 0;
}
}  // extern "C"

namespace {
constexpr char kBoxSource[] = R"CL(
// One work item per output pixel: the rounded mean of its k x k block.
__kernel void boxReduce(__global const uchar* src, __global uchar* dst, uint w, uint dw, uint dh, uint k) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  uint s = k * k / 2;
  for (uint r = 0; r < k; ++r)
    for (uint c = 0; c < k; ++c) s += src[(y * k + r) * w + x * k + c];
  dst[y * dw + x] = (uchar)(s / (k * k));
})CL";
}  // namespace

extern "C" int32_t hbxScaleDownBy4u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  namespace g = hbx::gpu;
  const uint32_t dw = w / 4, dh = h / 4;
  g::Buffer in, out;
  if (g::upload(in, src, w, size_t{dh} * 4, srcStride) && out.create(size_t{dw} * dh) &&
      g::run(g::kernel(kBoxSource, "boxReduce"), {dw, dh}, in, out, w, dw, dh, uint32_t{4}) &&
      g::download(dst, dw, dh, dstStride, out))
    return 0;
  return g::fallBack(hbxScaleDownBy4u8G, hbx::slot::hbxScaleDownBy4u8, src, w, h, srcStride, dst, dstStride);
}

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

bool bothAligned(const void* a, const void* b, uintptr_t n) { return aligned(a, n) && aligned(b, n); }

// The checks every reduction by k makes: true when the call is rejected.
bool reductionUnfit(const uint8_t* src, uint32_t w, uint32_t h, const uint8_t* dst, uint32_t k) {
  return !src || !dst || w == 0 || h == 0 || !multipleOf(w, k) || !multipleOf(h, k);
}

// The second revisions: the DSP wants src and dst `dspAlign`-aligned and dstStride a multiple
// of dsMultiple.
int32_t reduceWithStrides(const char* name, hbx::SlotRef slot, uint32_t k, const uint8_t* src, uint32_t w, uint32_t h,
                          uint32_t ss, uint8_t* dst, uint32_t ds, uintptr_t dspAlign, uint32_t dsMultiple) {
  if (ss == 0) ss = w;
  if (ds == 0) ds = w / k;
  hbx::Call op(name, slot,
               {.gpu = !bothAligned(src, dst, 16) || !multipleOf(w, 8) || !multipleOf(ss, 8) || !multipleOf(ds, 8) ||
                       ss < w || ds < w / k,
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(ss, 8) || !multipleOf(ds, dsMultiple) ||
                       !bothAligned(src, dst, dspAlign)});
  if (reductionUnfit(src, w, h, dst, k) || ss < w || ds < w / k) return -1;
  return op.run<decltype(hbxScaleDownBy2u8C)>(src, w, h, ss, dst, ds);
}
}  // namespace

HBX_API int32_t hbxScaleDownBy2u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2u8,
               {.gpu = !bothAligned(src, dst, 16),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !bothAligned(src, dst, 4)});
  if (reductionUnfit(src, w, h, dst, 2)) return -1;
  return op.run<decltype(hbxScaleDownBy2u8C)>(src, w, h, w, dst, w / 2);
}
HBX_API int32_t hbxScaleDownBy2u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  return reduceWithStrides(__func__, hbx::slot::hbxScaleDownBy2u8, 2, src, w, h, srcStride, dst, dstStride, 4, 4);
}
HBX_API int32_t hbxScaleDownBy4u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy4u8,
               {.gpu = !bothAligned(src, dst, 16),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !bothAligned(src, dst, 8) || !multipleOf(w, 8)});
  if (reductionUnfit(src, w, h, dst, 4)) return -1;
  return op.run<decltype(hbxScaleDownBy4u8C)>(src, w, h, w, dst, w / 4);
}
HBX_API int32_t hbxScaleDownBy4u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  return reduceWithStrides(__func__, hbx::slot::hbxScaleDownBy4u8, 4, src, w, h, srcStride, dst, dstStride, 8, 8);
}

#endif  // HWY_ONCE
