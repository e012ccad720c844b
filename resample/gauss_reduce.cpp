// Gaussian reductions by 2 of 8-bit images: the [1 4 6 4 1] window of each even pixel, border
// mirrored without repeating the edge, (S + 128) >> 8. Integer sums, so every level is exact.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/gauss_reduce.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_GAUSS_ONCE
#define HBX_RESAMPLE_GAUSS_ONCE
namespace hbx::resample {
// Output columns per pass of the vector reduction: its column sums live on the stack.
inline constexpr uint32_t kReduceChunk = 1024;

// The vertical [1 4 6 4 1] sum of source column c over the five rows.
inline uint16_t columnSum(const uint8_t* const rows[5], uint32_t c) {
  return static_cast<uint16_t>(rows[0][c] + 4 * rows[1][c] + 6 * rows[2][c] + 4 * rows[3][c] + rows[4][c]);
}
inline void fiveRows(const uint8_t* src, uint32_t sh, uint32_t ss, uint32_t y, const uint8_t* rows[5]) {
  for (int k = 0; k < 5; ++k) rows[k] = src + size_t{mirror101(int64_t{2} * y + k - 2, sh)} * ss;
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Output row y of the reduction: column sums of each chunk (2L + 4 of them, from source column
// 2 x0 - 2), then the horizontal taps read as pairs (even, odd) of 16-bit sums in 32-bit lanes.
void GaussReduceRow(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* out, uint32_t dw, uint32_t y) {
  const hn::ScalableTag<uint16_t> d16;
  const size_t N16 = hn::Lanes(d16);
  const uint8_t* rows[5];
  resample::fiveRows(src, sh, ss, y, rows);
  HWY_ALIGN uint16_t col[2 * resample::kReduceChunk + 4 + 64];
  const auto six = hn::Set(d16, 6);
  for (uint32_t x0 = 0; x0 < dw; x0 += resample::kReduceChunk) {
    const uint32_t L = std::min(resample::kReduceChunk, dw - x0);
    const int64_t first = int64_t{2} * x0 - 2;  // source column of col[0]
    const int64_t n = 2 * int64_t{L} + 4;
    // Columns inside the image, vector by vector; the mirrored ones one by one.
    const int64_t lo_c = std::max<int64_t>(first, 0), hi_c = std::min<int64_t>(first + n, sw);
    int64_t c = lo_c;
    for (; c + static_cast<int64_t>(N16) <= hi_c; c += N16) {
      auto s = hn::Add(LoadWide(d16, rows[0] + c), LoadWide(d16, rows[4] + c));
      s = hn::Add(s, hn::ShiftLeft<2>(hn::Add(LoadWide(d16, rows[1] + c), LoadWide(d16, rows[3] + c))));
      s = hn::Add(s, hn::Mul(six, LoadWide(d16, rows[2] + c)));
      hn::StoreU(s, d16, col + (c - first));
    }
    for (; c < hi_c; ++c) col[c - first] = resample::columnSum(rows, static_cast<uint32_t>(c));
    for (int64_t i = 0; i < lo_c - first; ++i) col[i] = resample::columnSum(rows, resample::mirror101(first + i, sw));
    for (int64_t i = std::max<int64_t>(hi_c, lo_c) - first; i < n; ++i)
      col[i] = resample::columnSum(rows, resample::mirror101(first + i, sw));
    uint32_t x = 0;
    auto one = [&](auto dd, uint32_t xi) {
      using D = decltype(dd);
      const hn::Repartition<uint16_t, D> dp;
      auto pair = [&](size_t at) { return hn::BitCast(dd, hn::LoadU(dp, col + at)); };
      const auto a = pair(2 * size_t{xi}), b = pair(2 * size_t{xi} + 2), e = pair(2 * size_t{xi} + 4);
      auto even = [&](hn::Vec<D> v) { return hn::And(v, hn::Set(dd, 0xFFFF)); };
      auto odd = [&](hn::Vec<D> v) { return hn::ShiftRight<16>(v); };
      auto s = hn::Add(even(a), even(e));
      s = hn::Add(s, hn::ShiftLeft<2>(hn::Add(odd(a), odd(b))));
      s = hn::Add(s, hn::Mul(hn::Set(dd, 6), even(b)));
      s = hn::ShiftRight<8>(hn::Add(s, hn::Set(dd, 128)));
      const hn::Rebind<uint8_t, D> d8;
      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(hn::RebindToSigned<D>(), s)), d8, out + x0 + xi);
    };
    // Whole vectors of 16-bit sums (at most 65408 before the shift), the taps split into the
    // even and odd columns; then 32-bit pairs lane by lane.
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::RebindToSigned<decltype(d16)> di16;
    for (; x + N16 <= L; x += static_cast<uint32_t>(N16)) {
      const uint16_t* p = col + 2 * size_t{x};
      auto split = [&](size_t at, hn::Vec<decltype(d16)>& even, hn::Vec<decltype(d16)>& odd) {
        const auto lo = hn::LoadU(d16, p + at), hi = hn::LoadU(d16, p + at + N16);
        even = hn::ConcatEven(d16, hi, lo);
        odd = hn::ConcatOdd(d16, hi, lo);
      };
      hn::Vec<decltype(d16)> e0, o0, e1, o1, e2, o2;
      split(0, e0, o0);
      split(2, e1, o1);
      split(4, e2, o2);
      auto s = hn::Add(hn::Add(e0, e2), hn::ShiftLeft<2>(hn::Add(o0, o1)));
      s = hn::ShiftRight<8>(hn::Add(hn::Add(s, hn::Mul(six, e1)), hn::Set(d16, 128)));
      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, s)), d8, out + x0 + x);
    }
    const hn::CappedTag<uint32_t, 1> d1;
    for (; x < L; ++x) one(d1, x);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(GaussReduceRow);

void resample::gaussReduceU8(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t ds) {
  for (uint32_t y = 0; y < dh; ++y) {
    const uint8_t* rows[5];
    fiveRows(src, sh, ss, y, rows);
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < dw; ++x) {
      const uint32_t c[5] = {mirror101(int64_t{2} * x - 2, sw), mirror101(int64_t{2} * x - 1, sw), 2 * x,
                             mirror101(int64_t{2} * x + 1, sw), mirror101(int64_t{2} * x + 2, sw)};
      const uint32_t s = columnSum(rows, c[0]) + 4u * columnSum(rows, c[1]) + 6u * columnSum(rows, c[2]) +
                         4u * columnSum(rows, c[3]) + columnSum(rows, c[4]);
      out[x] = static_cast<uint8_t>((s + 128) >> 8);
    }
  }
}
}  // namespace hbx

namespace {
void gaussReduceVector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  const uint32_t dw = w / 2, dh = h / 2;
  for (uint32_t y = 0; y < dh; ++y) HWY_DYNAMIC_DISPATCH(hbx::GaussReduceRow)(src, w, h, ss, dst + size_t{y} * ds, dw, y);
}

constexpr char kGaussSource[] = R"CL(
inline uint mirror101(int i, uint n) {
  if (n == 1) return 0;
  while (i < 0 || i >= (int)n) i = i < 0 ? -i : 2 * ((int)n - 1) - i;
  return (uint)i;
}
__constant uint kTap[5] = {1, 4, 6, 4, 1};
// One work item per output pixel of the reduction by 2.
__kernel void gaussReduce(__global const uchar* src, __global uchar* dst, uint w, uint h, uint dw, uint dh) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  uint s = 0;
  for (int k = 0; k < 5; ++k) {
    const uint r = mirror101(2 * (int)y + k - 2, h) * w;
    uint c = 0;
    for (int j = 0; j < 5; ++j) c += kTap[j] * src[r + mirror101(2 * (int)x + j - 2, w)];
    s += kTap[k] * c;
  }
  dst[y * dw + x] = (uchar)((s + 128) >> 8);
})CL";

bool gaussReduceGpu(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  namespace g = hbx::gpu;
  const uint32_t dw = w / 2, dh = h / 2;
  g::Buffer in, out;
  return g::upload(in, src, w, h, ss) && out.create(size_t{dw} * dh) &&
         g::run(g::kernel(kGaussSource, "gaussReduce"), {dw, dh}, in, out, w, h, dw, dh) &&
         g::download(dst, dw, dh, ds, out);
}
}  // namespace

extern "C" {
void hbxScaleDownBy2Gaussian5x5u8C(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::resample::gaussReduceU8(src, w, h, w, dst, w / 2, h / 2, w / 2);
}
void hbxScaleDownBy2Gaussian5x5u8V(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  gaussReduceVector(src, w, h, w, dst, w / 2);
}
void hbxScaleDownBy2Gaussian5x5u8G(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  if (gaussReduceGpu(src, w, h, w, dst, w / 2)) return;
  hbx::gpu::fallBack(hbxScaleDownBy2Gaussian5x5u8G, hbx::slot::hbxScaleDownBy2Gaussian5x5u8, src, w, h, dst);
}
void hbxScaleDownBy2Gaussian5x5u8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  hbx::resample::gaussReduceU8(src, w, h, srcStride, dst, w / 2, h / 2, dstStride);
}
void hbxScaleDownBy2Gaussian5x5u8_v2V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  gaussReduceVector(src, w, h, srcStride, dst, dstStride);
}
void hbxScaleDownBy2Gaussian5x5u8_v2G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  if (gaussReduceGpu(src, w, h, srcStride, dst, dstStride)) return;
  hbx::gpu::fallBack(hbxScaleDownBy2Gaussian5x5u8_v2G, hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2, src, w, h, srcStride,
                     dst, dstStride);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
}  // namespace

HBX_API void hbxScaleDownBy2Gaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  if (!multipleOf(w, 2) || !multipleOf(h, 2)) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16),
                .dsp = h < 5 || !aligned(src, 4) || !multipleOf(w, 4) || uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5u8C)>(src, w, h, dst);
}
HBX_API void hbxScaleDownBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dstStride) {
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = w / 2;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(h, 2) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < w / 2,
                .dsp = h < 5 || !aligned(src, 4) || !multipleOf(w, 4) || !multipleOf(srcStride, 4) ||
                       uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (!multipleOf(w, 2) || !multipleOf(h, 2)) return op.reject("odd width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w / 2) return op.reject("destination stride below half the width");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5u8_v2C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
