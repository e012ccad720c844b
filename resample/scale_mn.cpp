// Area (M/N) scaling to any size, either direction, one channel or interleaved pairs. Along an
// axis of n source pixels scaled to m, output x covers [x n, (x + 1) n) in units of 1/m pixel;
// source pixel i weighs R(c_i) - R(c_{i-1}), with c_i the part of that span covered up to the
// end of pixel i and R(c) = (2048 c + n / 2) / n, so each output's weights sum to exactly 2048.
// The result is (sum of wy wx p + 2^21) >> 22, exact in 32 bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_mn.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"
#include "runtime/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// acc[i] = sum over j < nRows of weights[j] * src[j * srcStride + i], for i < n.
void AreaColumns(const uint8_t* src, uint32_t srcStride, uint32_t n, const uint16_t* weights, uint32_t nRows,
                 uint32_t* acc) {
  const hn::ScalableTag<uint32_t> d;
  ForRow(d, n, [&](auto dd, size_t i) {
    auto s = hn::Zero(dd);
    for (uint32_t j = 0; j < nRows; ++j)
      s = hn::Add(s, hn::Mul(LoadWide(dd, src + size_t{j} * srcStride + i), hn::Set(dd, weights[j])));
    hn::StoreU(s, dd, acc + i);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "features/tracked_heap.h"
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(AreaColumns);
}  // namespace hbx

extern "C" {
void ScaleDownMNu8CoreC(const uint8_t* src, uint32_t srcStride, uint32_t n, const uint16_t* weights, uint32_t nRows,
                        uint32_t* acc) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t s = 0;
    for (uint32_t j = 0; j < nRows; ++j) s += weights[j] * uint32_t{src[size_t{j} * srcStride + i]};
    acc[i] = s;
  }
}
void ScaleDownMNu8CoreV(const uint8_t* src, uint32_t srcStride, uint32_t n, const uint16_t* weights, uint32_t nRows,
                        uint32_t* acc) {
  HWY_DYNAMIC_DISPATCH(hbx::AreaColumns)(src, srcStride, n, weights, nRows, acc);
}
}  // extern "C"

namespace {
// The taps of an axis: output x reads pixels first[x] .. first[x] + (offset[x + 1] - offset[x])
// - 1 with weights weight[offset[x]] ...; at most n + m taps in all.
struct AreaAxis {
  uint32_t* first;
  uint32_t* offset;
  uint16_t* weight;
  static uint64_t words(uint32_t n, uint32_t m) { return 2 * uint64_t{m} + 1 + (uint64_t{n} + m + 1) / 2; }
  void build(uint32_t n, uint32_t m) {
    uint32_t t = 0;
    for (uint32_t x = 0; x < m; ++x) {
      const uint64_t lo = uint64_t{x} * n, hi = lo + n;
      const uint32_t i0 = static_cast<uint32_t>(lo / m), i1 = static_cast<uint32_t>((hi + m - 1) / m);
      first[x] = i0, offset[x] = t;
      uint32_t prev = 0;
      for (uint32_t i = i0; i < i1; ++i) {
        const uint64_t c = std::min((uint64_t{i} + 1) * m, hi) - lo;
        const uint32_t r = static_cast<uint32_t>((c * 2048 + n / 2) / n);
        weight[t++] = static_cast<uint16_t>(r - prev);
        prev = r;
      }
    }
    offset[m] = t;
  }
};

}  // namespace

// Both axes' taps and one row of column sums in a single heap block; false when it cannot be had.
bool hbx::resample::areaScale(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
               uint32_t ds, uint32_t ch) {
  const uint64_t words = AreaAxis::words(w, dw) + AreaAxis::words(h, dh) + uint64_t{w} * ch;
  if (words > SIZE_MAX / 4) return false;
  auto* block = static_cast<uint32_t*>(hbx::trackedMalloc(static_cast<size_t>(words) * 4));
  if (!block) return false;
  uint32_t* p = block;
  auto carve = [&](AreaAxis& a, uint32_t n, uint32_t m) {
    a.first = p, a.offset = p + m, a.weight = reinterpret_cast<uint16_t*>(p + 2 * size_t{m} + 1);
    p += AreaAxis::words(n, m);
    a.build(n, m);
  };
  AreaAxis xs, ys;
  carve(xs, w, dw);
  carve(ys, h, dh);
  uint32_t* acc = p;
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t j0 = ys.first[y], nRows = ys.offset[y + 1] - ys.offset[y];
    ScaleDownMNu8Core_(src + size_t{j0} * ss, ss, w * ch, ys.weight + ys.offset[y], nRows, acc);
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < dw; ++x) {
      const uint32_t* a = acc + size_t{xs.first[x]} * ch;
      const uint16_t* wt = xs.weight + xs.offset[x];
      const uint32_t taps = xs.offset[x + 1] - xs.offset[x];
      for (uint32_t c = 0; c < ch; ++c) {
        uint32_t s = 1u << 21;
        for (uint32_t k = 0; k < taps; ++k) s += wt[k] * a[size_t{k} * ch + c];
        out[size_t{x} * ch + c] = static_cast<uint8_t>(s >> 22);
      }
    }
  }
  hbx::trackedFree(block);
  return true;
}

namespace {
using hbx::resample::areaScale;

void areaScaleOrLine(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                     uint32_t ds, uint32_t ch) {
  if (!areaScale(src, w, h, ss ? ss : w * ch, dst, dw, dh, ds ? ds : dw * ch, ch)) hbx::outOfMemory();
}

constexpr char kAreaSource[] = R"CL(
// The weight of source pixel i for output x of an axis of n pixels scaled to m: the rounded
// share of the span up to the end of pixel i less that up to its start.
uint areaShare(ulong c, uint n) { return (uint)((c * 2048 + n / 2) / n); }
// One work item per output pixel: the same sums in the same 32-bit arithmetic.
__kernel void areaScale(__global const uchar* src, __global uchar* dst, uint w, uint h, uint dw, uint dh) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  const ulong ylo = (ulong)y * h, yhi = ylo + h, xlo = (ulong)x * w, xhi = xlo + w;
  const uint j0 = (uint)(ylo / dh), j1 = (uint)((yhi + dh - 1) / dh);
  const uint i0 = (uint)(xlo / dw), i1 = (uint)((xhi + dw - 1) / dw);
  uint s = 1u << 21, py = 0;
  for (uint j = j0; j < j1; ++j) {
    const uint ry = areaShare(min((ulong)(j + 1) * dh, yhi) - ylo, h);
    uint a = 0, px = 0;
    for (uint i = i0; i < i1; ++i) {
      const uint rx = areaShare(min((ulong)(i + 1) * dw, xhi) - xlo, w);
      a += (rx - px) * src[(ulong)j * w + i];
      px = rx;
    }
    s += (ry - py) * a;
    py = ry;
  }
  dst[(ulong)y * dw + x] = (uchar)(s >> 22);
})CL";
}  // namespace

extern "C" {
void hbxScaleDownMNu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  areaScaleOrLine(src, w, h, srcStride, dst, dw, dh, dstStride, 1);
}
void hbxScaleDownMNu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  namespace g = hbx::gpu;
  g::Buffer in, out;
  if (g::upload(in, src, w, h, srcStride) && out.create(size_t{dw} * dh) &&
      g::run(g::kernel(kAreaSource, "areaScale"), {dw, dh}, in, out, w, h, dw, dh) &&
      g::download(dst, dw, dh, dstStride, out))
    return;
  g::fallBack(hbxScaleDownMNu8G, hbx::slot::hbxScaleDownMNu8, src, w, h, srcStride, dst, dw, dh, dstStride);
}
void hbxScaleDownMNInterleaveu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dw, uint32_t dh, uint32_t dstStride) {
  areaScaleOrLine(src, w, h, srcStride, dst, dw, dh, dstStride, 2);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
bool bothAligned(const void* a, const void* b, uintptr_t n) { return aligned(a, n) && aligned(b, n); }
}  // namespace

HBX_API void hbxScaleDownMNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride) {
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = dw;
  const bool stridesUnfit = !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownMNu8,
               {.gpu = !bothAligned(src, dst, 16) || stridesUnfit,
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !bothAligned(src, dst, 8) || stridesUnfit});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (dw == 0 || dh == 0) return op.reject("zero destination width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < dw) return op.reject("destination stride below the destination width");
  if (w >= uint64_t{20} * dw || h >= uint64_t{20} * dh) return op.reject("reduction by 20 or more");
  op.run<decltype(hbxScaleDownMNu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

HBX_API void hbxScaleDownMNInterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dw, uint32_t dh, uint32_t dstStride) {
  const bool stridesUnfit = !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownMNInterleaveu8,
               {.gpu = !bothAligned(src, dst, 16) || stridesUnfit,
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !bothAligned(src, dst, 8) || stridesUnfit ||
                       w > uint64_t{20} * dw || h > uint64_t{20} * dh});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (dw == 0 || dh == 0) return op.reject("zero destination width or height");
  if (srcStride != 0 && srcStride < uint64_t{2} * w) return op.reject("source stride below the row");
  if (dstStride != 0 && dstStride < uint64_t{2} * dw) return op.reject("destination stride below the row");
  if (w > UINT32_MAX / 2 || dw > UINT32_MAX / 2) return op.reject("rows too long");
  op.run<decltype(hbxScaleDownMNInterleaveu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
