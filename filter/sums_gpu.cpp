// GPU implementations of the correlation, integral, histogram and statistics rows. Integer
// arithmetic throughout (statistics: exact integer sums), so every result equals the CPU's.
#include <cmath>

#include "filter/common.h"
#include "gpu/gpu.h"

namespace {

namespace g = hbx::gpu;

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
  const size_t rowBytes = 4 * (size_t{w} + 1);
  if (g::upload(in, src, w, h, srcStride) && tab.create(rowBytes * (size_t{h} + 1)) &&
      g::run(g::kernel(kSource, "integralRows"), {h}, in, tab, w, h) &&
      g::run(g::kernel(kSource, "integralCols"), {size_t{w} + 1}, tab, w, h) &&
      g::download(dst, rowBytes, size_t{h} + 1, dstStride, tab))
    return;
  g::fallBack(hbxIntegrateImageu8G, hbx::slot::hbxIntegrateImageu8, src, w, h, srcStride, dst, dstStride);
}
