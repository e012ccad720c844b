// GPU implementation of the s16 image difference: saturated src1 - src2, bit-identical to the CPU.
#include "gpu/gpu.h"
#include "hobixopt.h"

namespace {
namespace g = hbx::gpu;

constexpr char kSource[] = R"CL(
__kernel void diffS16(__global const short* a, __global const short* b, __global short* d, uint n) {
  const uint i = get_global_id(0);
  if (i < n) d[i] = sub_sat(a[i], b[i]);
}
)CL";
}  // namespace

// Rows are uploaded and downloaded packed; a stride steps by whole elements, as on the CPU.
extern "C" void hbxImageDiffs16G(const int16_t* src1, const int16_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                                 int16_t* dst, uint32_t dstStride) {
  const size_t rowBytes = 2 * size_t{w}, ss = srcStride / 2 * 2, ds = dstStride / 2 * 2;
  const uint32_t n = w * h;
  g::Buffer a, b, d;
  if (uint64_t{w} * h <= UINT32_MAX && g::upload(a, src1, rowBytes, h, ss) && g::upload(b, src2, rowBytes, h, ss) &&
      d.create(rowBytes * h) && g::run(g::kernel(kSource, "diffS16"), {n, 1, 64}, a, b, d, n) &&
      g::download(dst, rowBytes, h, ds, d))
    return;
  g::fallBack(hbxImageDiffs16G, hbx::slot::hbxImageDiffs16, src1, src2, w, h, srcStride, dst, dstStride);
}
