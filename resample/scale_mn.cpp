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
#include "runtime/vector_ops-inl.h"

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

// The windows of consecutive groups, one per 128-bit block.
template <class D>
HWY_INLINE hn::Vec<D> LoadWindows(D d, const uint8_t* row, const uint32_t* window) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    return hn::LoadU(d, row + window[0]);
  } else {
    const hn::Half<D> dh;
    return hn::Combine(d, LoadWindows(dh, row, window + hn::MaxLanes(d) / 32), LoadWindows(dh, row, window));
  }
}

// Groups g .. g + Lanes(d8) / 16 - 1 of one output row, pass by pass so that each pass's picks
// and taps are loaded once for all the rows: each source row's pass across in 32-bit lanes (byte
// pairs picked into 16-bit lanes, multiplied and added pairwise), weighed down; then rounded.
// Groups of four outputs store them contiguously from out; groups of one (kOne) first add their
// block's four lanes and store one byte each.
template <bool kOne, class D8>
HWY_INLINE void AreaGroups(D8 d8, const uint8_t* src, uint32_t srcStride, const uint16_t* weights, uint32_t nRows,
                           const hbxAreaAcross& a, uint32_t g, uint8_t* out) {
  const hn::Repartition<int16_t, D8> d16;
  const hn::Repartition<int32_t, D8> d32;
  const auto half = hn::Set(d32, 1 << 21);
  auto acc = kOne ? hn::Zero(d32) : half;
  for (uint32_t p = 0; p < a.passes; ++p) {
    const size_t k = size_t{p} * a.groups + g;
    const auto pick = hn::LoadU(d8, a.pick + 16 * k);
    const auto taps = hn::LoadU(d16, a.tap + 8 * k);
    // Groups of four outputs have one window for all their passes (the plan repeats it).
    const uint32_t* window = a.window + (kOne ? k : g);
    for (uint32_t j = 0; j < nRows; ++j) {
      const auto bytes = hn::TableLookupBytesOr0(LoadWindows(d8, src + size_t{j} * srcStride, window), pick);
      const auto h = MulAddWordPairs(hn::BitCast(d16, bytes), taps);
      acc = hn::Add(acc, hn::Mul(h, hn::Set(d32, weights[j])));
    }
  }
  const hn::Rebind<uint8_t, decltype(d32)> dOut;
  if constexpr (kOne) {
    acc = hn::Add(acc, hn::Shuffle2301(acc));
    acc = hn::Add(half, hn::Add(acc, hn::Shuffle1032(acc)));
    HWY_ALIGN uint8_t bytes[hn::MaxLanes(dOut)];
    hn::Store(hn::DemoteTo(dOut, hn::ShiftRight<22>(acc)), dOut, bytes);
    for (size_t b = 0; b < hn::Lanes(d8) / 16; ++b) out[b] = bytes[4 * b];
  } else {
    hn::StoreU(hn::DemoteTo(dOut, hn::ShiftRight<22>(acc)), dOut, out);
  }
}

// One output row from groups of four outputs: whole vectors of them, then one group at a time
// (the last one overlapping).
void AreaRowFours(const uint8_t* src, uint32_t srcStride, const uint16_t* weights, uint32_t nRows,
                  const hbxAreaAcross* a, uint8_t* dst) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Full128<uint8_t> d1;
  // A copy the stores to dst cannot alias, so that its fields stay in registers.
  const hbxAreaAcross plan = *a;
  const uint32_t perVector = static_cast<uint32_t>(hn::Lanes(d8) / 16), whole = plan.outBytes / 4;
  uint32_t g = 0;
  for (; g + perVector <= whole; g += perVector)
    AreaGroups<false>(d8, src, srcStride, weights, nRows, plan, g, dst + 4 * g);
  for (; g < plan.groups; ++g)
    AreaGroups<false>(d1, src, srcStride, weights, nRows, plan, g, dst + std::min(4 * g, plan.outBytes - 4));
}

// The same from groups of one output.
void AreaRowOnes(const uint8_t* src, uint32_t srcStride, const uint16_t* weights, uint32_t nRows,
                 const hbxAreaAcross* a, uint8_t* dst) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Full128<uint8_t> d1;
  const hbxAreaAcross plan = *a;
  const uint32_t perVector = static_cast<uint32_t>(hn::Lanes(d8) / 16);
  uint32_t g = 0;
  for (; g + perVector <= plan.groups; g += perVector) AreaGroups<true>(d8, src, srcStride, weights, nRows, plan, g, dst + g);
  for (; g < plan.groups; ++g) AreaGroups<true>(d1, src, srcStride, weights, nRows, plan, g, dst + g);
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
HWY_EXPORT(AreaRowFours);
HWY_EXPORT(AreaRowOnes);
}  // namespace hbx

namespace {
// The pass across from the row's column sums.
void acrossSums(const hbxAreaAcross& a, uint8_t* dst) {
  const uint32_t ch = a.ch;
  for (uint32_t x = 0; x < a.outBytes / ch; ++x) {
    const uint32_t* s = a.sums + size_t{a.first[x]} * ch;
    const uint16_t* wt = a.weight + a.offset[x];
    const uint32_t taps = a.offset[x + 1] - a.offset[x];
    for (uint32_t c = 0; c < ch; ++c) {
      uint32_t v = 1u << 21;
      for (uint32_t k = 0; k < taps; ++k) v += wt[k] * s[size_t{k} * ch + c];
      dst[size_t{x} * ch + c] = static_cast<uint8_t>(v >> 22);
    }
  }
}
}  // namespace

extern "C" {
void ScaleDownMNu8CoreC(const uint8_t* src, uint32_t srcStride, const uint16_t* weights, uint32_t nRows,
                        const hbxAreaAcross* across, uint8_t* dst) {
  for (uint32_t i = 0; i < across->rowBytes; ++i) {
    uint32_t s = 0;
    for (uint32_t j = 0; j < nRows; ++j) s += weights[j] * uint32_t{src[size_t{j} * srcStride + i]};
    across->sums[i] = s;
  }
  acrossSums(*across, dst);
}
// The groups where the plan has them; otherwise (rows below 16 source or 4 output bytes) vector
// column sums and the scalar pass across.
void ScaleDownMNu8CoreV(const uint8_t* src, uint32_t srcStride, const uint16_t* weights, uint32_t nRows,
                        const hbxAreaAcross* across, uint8_t* dst) {
  if (across->groups && across->perGroup == 4)
    return HWY_DYNAMIC_DISPATCH(hbx::AreaRowFours)(src, srcStride, weights, nRows, across, dst);
  if (across->groups) return HWY_DYNAMIC_DISPATCH(hbx::AreaRowOnes)(src, srcStride, weights, nRows, across, dst);
  HWY_DYNAMIC_DISPATCH(hbx::AreaColumns)(src, srcStride, across->rowBytes, weights, nRows, across->sums);
  acrossSums(*across, dst);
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
  // Lays the taps out from p (words(n, m) words) and builds them.
  void carve(uint32_t* p, uint32_t n, uint32_t m) {
    first = p, offset = p + m, weight = reinterpret_cast<uint16_t*>(p + 2 * size_t{m} + 1);
    build(n, m);
  }
  // Spans are stepped rather than divided: lo = x n = i0 m + r0 with r0 < m. The last pixel of
  // a span covers it to its end, so its share is 2048 without a division.
  void build(uint32_t n, uint32_t m) {
    const uint32_t q = n / m, rq = n % m;
    uint64_t lo = 0;
    uint32_t t = 0, i0 = 0, r0 = 0;
    for (uint32_t x = 0; x < m; ++x) {
      const uint64_t e = uint64_t{r0} + rq;  // hi = lo + n = (i0 + q) m + e, e < 2 m
      const uint32_t i1 = i0 + q + (e == 0 ? 0 : e <= m ? 1 : 2);
      first[x] = i0, offset[x] = t;
      uint32_t prev = 0;
      for (uint32_t i = i0; i + 1 < i1; ++i) {
        const uint64_t c = (uint64_t{i} + 1) * m - lo;
        const uint32_t r = static_cast<uint32_t>((c * 2048 + n / 2) / n);
        weight[t++] = static_cast<uint16_t>(r - prev);
        prev = r;
      }
      weight[t++] = static_cast<uint16_t>(2048 - prev);
      lo += n;
      i0 += q + (e >= m), r0 = static_cast<uint32_t>(e >= m ? e - m : e);
    }
    offset[m] = t;
  }
};

// The groups of the pass across (hbxAreaAcross), laid out after its taps: groups of four outputs
// (two taps each per pass) where their taps fit the windows, else groups of one output (eight
// taps per pass, a pass's taps span at most 8 ch <= 16 bytes). An output spans at most n / m + 2
// pixels.
struct AreaGroupPlan {
  static constexpr uint32_t kWindow = 16;
  static uint64_t tapsBound(uint32_t n, uint32_t m) { return uint64_t{n} / m + 2; }
  // Words of a layout of groups of `per` outputs: window, picks and taps of every pass.
  static uint64_t layoutWords(uint32_t outBytes, uint32_t per, uint64_t taps) {
    const uint64_t groups = (uint64_t{outBytes} + per - 1) / per, passes = (taps + 8 / per - 1) / (8 / per);
    return groups * passes * 9;
  }
  static uint64_t words(uint32_t n, uint32_t m, uint32_t ch, uint32_t rowBytes, uint32_t outBytes) {
    if (rowBytes < kWindow || outBytes < 4 || ch > 2) return 0;
    const uint64_t taps = tapsBound(n, m);
    return std::max(taps * ch <= kWindow ? layoutWords(outBytes, 4, taps) : 0, layoutWords(outBytes, 1, taps));
  }
  // Fills a's groups from its taps, in groups of four outputs if they fit, else of one.
  static void build(hbxAreaAcross& a, uint32_t* block, uint64_t capacity) {
    if (!layout(a, block, capacity, 4)) layout(a, block, capacity, 1);
  }
  // Groups of `per` outputs, their lanes shared out evenly; false (a.groups stays 0) when they
  // do not fit the block or some pass's taps do not fit a window.
  static bool layout(hbxAreaAcross& a, uint32_t* block, uint64_t capacity, uint32_t per) {
    const uint32_t ch = a.ch, lanes = 4 / per, perPass = 2 * lanes;
    uint32_t maxTaps = 0;
    for (uint32_t x = 0; x < a.outBytes / ch; ++x) maxTaps = std::max(maxTaps, a.offset[x + 1] - a.offset[x]);
    const uint32_t ng = (a.outBytes + per - 1) / per, passes = (maxTaps + perPass - 1) / perPass;
    if (uint64_t{ng} * passes * 9 > capacity) return false;
    auto* window = block;
    auto* pick = reinterpret_cast<uint8_t*>(block + size_t{ng} * passes);
    auto* tap = reinterpret_cast<int16_t*>(pick + size_t{16} * ng * passes);
    // Output o reads bytes (first[x] + k) ch + c for its taps k, of passes p0 .. p1 - 1 here;
    // the start of the window that holds them, or false.
    auto windowOf = [&](uint32_t o0, uint32_t p0, uint32_t p1, uint32_t& start) {
      uint32_t lo = UINT32_MAX, hi = 0;
      for (uint32_t o = o0; o < o0 + per; ++o) {
        const uint32_t x = o / ch, b = a.first[x] * ch + o % ch, k0 = perPass * p0;
        const uint32_t k1 = std::min(a.offset[x + 1] - a.offset[x], perPass * p1);
        if (k0 < k1) lo = std::min(lo, b + k0 * ch), hi = std::max(hi, b + (k1 - 1) * ch);
      }
      if (lo == UINT32_MAX) lo = hi = 0;
      start = std::min(lo, a.rowBytes - kWindow);
      return hi - lo < kWindow;
    };
    for (uint32_t g = 0; g < ng; ++g) {
      const uint32_t o0 = std::min(per * g, a.outBytes - per);
      // Groups of four outputs: one window for all their taps (the kernel reads the first).
      uint32_t start = 0;
      if (per == 4 && !windowOf(o0, 0, passes, start)) return false;
      for (uint32_t p = 0; p < passes; ++p) {
        if (per == 1 && !windowOf(o0, p, p + 1, start)) return false;
        const size_t at = size_t{p} * ng + g;
        window[at] = start;
        uint8_t* pk = pick + 16 * at;
        int16_t* tp = tap + 8 * at;
        std::fill_n(pk, 16, uint8_t{0x80});
        std::fill_n(tp, 8, int16_t{0});
        for (uint32_t i = 0; i < per; ++i) {
          const uint32_t o = o0 + i, x = o / ch, b = a.first[x] * ch + o % ch;
          const uint32_t taps = a.offset[x + 1] - a.offset[x];
          for (uint32_t k = perPass * p; k < std::min(taps, perPass * (p + 1)); ++k) {
            const uint32_t slot = i * perPass + (k - perPass * p);  // lane slot / 2, byte slot * 2
            pk[2 * slot] = static_cast<uint8_t>(b + k * ch - start);
            tp[slot] = static_cast<int16_t>(a.weight[a.offset[x] + k]);
          }
        }
      }
    }
    a.groups = ng, a.passes = passes, a.perGroup = per, a.window = window, a.pick = pick, a.tap = tap;
    return true;
  }
};

}  // namespace

// Both axes' taps, the groups across and one row of column sums in a single heap block; false
// when it cannot be had.
bool hbx::resample::areaScale(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
               uint32_t ds, uint32_t ch) {
  const uint32_t rowBytes = w * ch, outBytes = dw * ch;
  const uint64_t planWords = AreaGroupPlan::words(w, dw, ch, rowBytes, outBytes);
  const uint64_t words = AreaAxis::words(w, dw) + AreaAxis::words(h, dh) + uint64_t{rowBytes} + planWords;
  if (words > SIZE_MAX / 4) return false;
  auto* block = static_cast<uint32_t*>(hbx::trackedMalloc(static_cast<size_t>(words) * 4));
  if (!block) return false;
  AreaAxis xs, ys;
  xs.carve(block, w, dw);
  ys.carve(block + AreaAxis::words(w, dw), h, dh);
  uint32_t* p = block + AreaAxis::words(w, dw) + AreaAxis::words(h, dh);
  hbxAreaAcross across{rowBytes, outBytes, ch, xs.first, xs.offset, xs.weight, p, 0, 0, 0, nullptr, nullptr, nullptr};
  if (planWords) AreaGroupPlan::build(across, p + rowBytes, planWords);
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t j0 = ys.first[y], nRows = ys.offset[y + 1] - ys.offset[y];
    ScaleDownMNu8Core_(src + size_t{j0} * ss, ss, ys.weight + ys.offset[y], nRows, &across, dst + size_t{y} * ds);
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

// Device copies of both axes' taps; false when host or device memory fails.
bool areaTables(uint32_t w, uint32_t dw, uint32_t h, uint32_t dh, hbx::gpu::Buffer& xt, hbx::gpu::Buffer& yt) {
  const uint64_t xWords = AreaAxis::words(w, dw), yWords = AreaAxis::words(h, dh);
  if (xWords + yWords > SIZE_MAX / 4) return false;
  auto* block = static_cast<uint32_t*>(hbx::trackedMalloc(static_cast<size_t>(xWords + yWords) * 4));
  if (!block) return false;
  AreaAxis xs, ys;
  xs.carve(block, w, dw);
  ys.carve(block + xWords, h, dh);
  const bool made = xt.create(block, static_cast<size_t>(xWords) * 4) && yt.create(block + xWords, static_cast<size_t>(yWords) * 4);
  hbx::trackedFree(block);
  return made;
}

// The GPU kernel reads both axes' taps as the host lays them out (AreaAxis), one table each.
constexpr char kAreaSource[] = R"CL(
// One work item per output pixel: the same sums in the same 32-bit arithmetic. A table of m
// outputs holds first[m], offset[m + 1], then the 16-bit weights.
__kernel void areaScale(__global const uchar* src, __global uchar* dst, __global const uint* xt,
                        __global const uint* yt, uint w, uint dw, uint dh) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  __global const ushort* wx = (__global const ushort*)(xt + 2 * dw + 1);
  __global const ushort* wy = (__global const ushort*)(yt + 2 * dh + 1);
  const uint i0 = xt[x], kx = xt[dw + x], nx = xt[dw + x + 1] - kx;
  const uint j0 = yt[y], ky = yt[dh + y], ny = yt[dh + y + 1] - ky;
  uint s = 1u << 21;
  for (uint j = 0; j < ny; ++j) {
    __global const uchar* row = src + (ulong)(j0 + j) * w + i0;
    uint a = 0;
    for (uint i = 0; i < nx; ++i) a += wx[kx + i] * row[i];
    s += wy[ky + j] * a;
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
  g::Buffer in, out, xt, yt;
  if (areaTables(w, dw, h, dh, xt, yt) && g::upload(in, src, w, h, srcStride) && out.create(size_t{dw} * dh) &&
      g::run(g::kernel(kAreaSource, "areaScale"), {dw, dh}, in, out, xt, yt, w, dw, dh) &&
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
