// GPU implementations of the correlation, integral, histogram and statistics rows. Integer
// arithmetic throughout (statistics: exact integer sums), so every result equals the CPU's.
#include <new>
#include <vector>

#include "filter/common.h"
#include "filter/sums.h"
#include "gpu/gpu.h"

namespace {

namespace g = hbx::gpu;

// The passes must run in this order: the first leaves row 0 untouched and holds row sums only, the
// second adds them downwards and clears row 0. An image with rows 1 2 and 3 4 gives table rows 0 1
// 3 and 0 3 7 after the first pass, then 0 0 0, 0 1 3 and 0 4 10. Both sums are 32-bit and wrap
// modulo 2^32.
constexpr char kSource[] = R"CL(
// Exclusive table, first pass: running sums along each row into rows 1..h, column 0 zero.
__kernel void integralRows(__global const uchar* src, __global uint* tab, uint w, uint h) {
  const uint y = get_global_id(0);
  if (y >= h) return;
  __global uint* out = tab + (size_t)(y + 1) * (w + 1);
  uint s = 0;
  out[0] = 0;
  for (uint x = 0; x < w; ++x) {
    s += src[(size_t)y * w + x];
    out[x + 1] = s;
  }
}
// Second pass: running sums down each column; row 0 zero.
__kernel void integralCols(__global uint* tab, uint w, uint h) {
  const uint x = get_global_id(0);
  if (x > w) return;
  uint s = 0;
  tab[x] = 0;
  for (uint y = 1; y <= h; ++y) {
    __global uint* p = tab + (size_t)y * (w + 1) + x;
    s += *p;
    *p = s;
  }
}
)CL";

}  // namespace

extern "C" void hbxIntegrateImageu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* dst,
                                     uint32_t dstStride) {
  g::Buffer in, tab;
  // Widened before adding 1, so the largest w cannot wrap the row of w + 1 entries to zero length.
  const size_t rowBytes = 4 * (size_t{w} + 1);
  // Each step starts only when the one before it succeeded, and dst is written by the last one
  // alone. The kernels index pixels as y * w + x, so the uploaded copy is packed whatever
  // srcStride is. The column pass needs w + 1 work items.
  if (g::upload(in, src, w, h, srcStride) && tab.create(rowBytes * (size_t{h} + 1)) &&
      g::run(g::kernel(kSource, "integralRows"), {h}, in, tab, w, h) &&
      g::run(g::kernel(kSource, "integralCols"), {size_t{w} + 1}, tab, w, h) &&
      g::download(dst, rowBytes, size_t{h} + 1, dstStride, tab))
    return;
  g::fallBack(hbxIntegrateImageu8G, hbx::slot::hbxIntegrateImageu8, src, w, h, srcStride, dst, dstStride);
}

namespace {

// Rows run concurrently and share hist, hence the atomic addition; counting into a private array
// first needs at most one atomic per value and row instead of one per pixel. In sumRows, row y
// alone writes entries 2y and 2y + 1, so plain stores are enough.
constexpr char kStatsSource[] = R"CL(
// One work item per row: the row's counts merged into the table.
__kernel void histogramRows(__global const uchar* src, __global uint* hist, uint w, uint h) {
  const uint y = get_global_id(0);
  if (y >= h) return;
  uint counts[256];
  for (int v = 0; v < 256; ++v) counts[v] = 0;
  for (uint x = 0; x < w; ++x) ++counts[src[(size_t)y * w + x]];
  for (int v = 0; v < 256; ++v)
    if (counts[v]) atomic_add(&hist[v], counts[v]);
}
// One work item per row: its sum and sum of squares.
__kernel void sumRows(__global const uchar* src, __global ulong* sums, uint w, uint h) {
  const uint y = get_global_id(0);
  if (y >= h) return;
  ulong s = 0, q = 0;
  for (uint x = 0; x < w; ++x) {
    const uint p = src[(size_t)y * w + x];
    s += p;
    q += p * p;
  }
  sums[2 * y] = s;
  sums[2 * y + 1] = q;
}
)CL";

}  // namespace

extern "C" void hbxImageIntensityHistogramG(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y,
                                            uint32_t rectW, uint32_t rectH, uint32_t* histogram) {
  if (!hbx::filter::rectColumnsInside(srcWidth, x, rectW)) return;
  // The kernel only adds to the table, so it has to start out as zeros.
  uint32_t zero[256] = {};
  g::Buffer in, hist;
  if (g::upload(in, src + size_t{y} * srcWidth + x, rectW, rectH, srcWidth) && hist.create(zero, sizeof zero) &&
      g::run(g::kernel(kStatsSource, "histogramRows"), {rectH}, in, hist, rectW, rectH) &&
      g::download(histogram, sizeof zero, 1, 0, hist))
    return;
  g::fallBack(hbxImageIntensityHistogramG, hbx::slot::hbxImageIntensityHistogram, src, srcWidth, x, y, rectW, rectH,
              histogram);
}

extern "C" void hbxImageIntensityStatsG(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                        uint32_t rectH, float* mean, float* variance) {
  const uint64_t n = uint64_t{rectW} * rectH;
  // A sample variance divides by n - 1, so fewer than two pixels have none; mean and variance then
  // stay unwritten.
  if (n < 2 || !hbx::filter::rectColumnsInside(srcWidth, x, rectW)) return;
  std::vector<uint64_t> sums;
  try {
    // Two values per row, added up on the host below; if memory runs out, the call falls back as
    // it does after a failed GPU step.
    sums.resize(2 * size_t{rectH});
  } catch (const std::bad_alloc&) {
    return g::fallBack(hbxImageIntensityStatsG, hbx::slot::hbxImageIntensityStats, src, srcWidth, x, y, rectW, rectH,
                       mean, variance);
  }
  g::Buffer in, out;
  if (g::upload(in, src + size_t{y} * srcWidth + x, rectW, rectH, srcWidth) && out.create(8 * sums.size()) &&
      g::run(g::kernel(kStatsSource, "sumRows"), {rectH}, in, out, rectW, rectH) &&
      g::download(sums.data(), 8 * sums.size(), 1, 0, out)) {
    uint64_t s = 0, q = 0;
    // Rows 1 2 and 3 4 give the pairs (3, 5) and (7, 25), so s = 10, q = 30 and n = 4: mean 2.5,
    // variance (30 - 25) / 3.
    for (uint32_t r = 0; r < rectH; ++r) s += sums[2 * r], q += sums[2 * r + 1];
    return hbx::filter::statsFromSums(s, q, n, mean, variance);
  }
  g::fallBack(hbxImageIntensityStatsG, hbx::slot::hbxImageIntensityStats, src, srcWidth, x, y, rectW, rectH, mean,
              variance);
}

namespace {

// The taps are applied unflipped: k[0] weighs the upper left neighbour. Nine products of at most
// 128 * 255 in size stay below 300000, so the int sum cannot overflow before the clamp.
constexpr char kCorrSource[] = R"CL(
// 3x3 correlation with signed 8-bit taps, border replicated, the exact sum saturated to 8 bits.
__kernel void corr3x3(__global const uchar* src, __global uchar* dst, uint w, uint h, __global const char* k) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  int s = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      s += k[j * 3 + i] * src[clamp(y + j - 1, 0, (int)h - 1) * w + clamp(x + i - 1, 0, (int)w - 1)];
  dst[y * w + x] = (uchar)clamp(s, 0, 255);
}
)CL";

}  // namespace

extern "C" void hbxFilterCorr3x3s8G(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride) {
  g::Buffer in, out, taps;
  if (g::upload(in, src, w, h, srcStride) && out.create(size_t{w} * h) && taps.create(kernel, 9, CL_MEM_READ_ONLY) &&
      g::run(g::kernel(kCorrSource, "corr3x3"), {w, h}, in, out, w, h, taps) && g::download(dst, w, h, dstStride, out))
    return;
  g::fallBack(hbxFilterCorr3x3s8G, hbx::slot::hbxFilterCorr3x3s8, kernel, src, w, h, srcStride, dst, dstStride);
}
