// GPU implementations of the 3x3 erosion and dilation, the 8-bit Sobel filter and the
// interleaved float gradient: one work item per output pixel, integer arithmetic (the float
// gradients are small integers, exact in float), so every result equals the reference.
#include "filter/common.h"
#include "gpu/gpu.h"

namespace {

namespace g = hbx::gpu;

// One program text holds all three kernels, and the entry points below pick one by name. No kernel
// receives a stride: images are indexed as packed rows of w pixels, and central2f writes packed
// rows of w - 2 pairs. A work item outside the output range returns before touching memory. In
// central2f, item (0, 0) of an image 5 wide has c = 6 and stores src[7] - src[5], then src[11] -
// src[1].
constexpr char kSource[] = R"CL(
inline int clampTo(int i, uint n) { return clamp(i, 0, (int)n - 1); }
inline int at(__global const uchar* s, uint w, uint h, int x, int y) { return s[clampTo(y, h) * w + clampTo(x, w)]; }

// 3x3 minimum (isMax 0) or maximum, taps clamped into the image.
__kernel void morph3(__global const uchar* src, __global uchar* dst, uint w, uint h, int isMax) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  int v = at(src, w, h, x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int t = at(src, w, h, x + dx, y + dy);
      v = isMax ? max(v, t) : min(v, t);
    }
  dst[y * w + x] = (uchar)v;
}

// sat(|gx| + |gy|) of the 3x3 Sobel derivatives, border replicated.
__kernel void sobel8(__global const uchar* src, __global uchar* dst, uint w, uint h) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  const int gx = (at(src, w, h, x + 1, y - 1) - at(src, w, h, x - 1, y - 1)) +
                 2 * (at(src, w, h, x + 1, y) - at(src, w, h, x - 1, y)) +
                 (at(src, w, h, x + 1, y + 1) - at(src, w, h, x - 1, y + 1));
  const int gy = (at(src, w, h, x - 1, y + 1) - at(src, w, h, x - 1, y - 1)) +
                 2 * (at(src, w, h, x, y + 1) - at(src, w, h, x, y - 1)) +
                 (at(src, w, h, x + 1, y + 1) - at(src, w, h, x + 1, y - 1));
  dst[y * w + x] = (uchar)min((int)(abs(gx) + abs(gy)), 255);
}

// Central differences of the interior pixels as (dx, dy) float pairs, w - 2 a row.
__kernel void central2f(__global const uchar* src, __global float* grad, uint w, uint h) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x + 2 >= (int)w || y + 2 >= (int)h) return;
  const int c = (y + 1) * w + x + 1;
  grad[2 * (y * (w - 2) + x)] = (float)((int)src[c + 1] - (int)src[c - 1]);
  grad[2 * (y * (w - 2) + x) + 1] = (float)((int)src[c + w] - (int)src[c - w]);
}
)CL";

// Returns false as soon as one step fails, which tells the entry point to fall back. A negative
// `extra` means that the kernel has no fifth parameter.
bool runImage(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
              int32_t extra = -1) {
  g::Buffer in, out;
  if (!g::upload(in, src, w, h, ss) || !out.create(size_t{w} * h)) return false;
  // The test is for a negative value because 0 is a real argument: it selects the minimum in
  // morph3. sobel8 declares four parameters, so it must be run without a fifth.
  const bool ran = extra < 0 ? g::run(g::kernel(kSource, name), {w, h}, in, out, w, h)
                             : g::run(g::kernel(kSource, name), {w, h}, in, out, w, h, extra);
  // The download waits for a successful run, so dst keeps its contents when the kernel did not
  // execute.
  return ran && g::download(dst, w, h, ds, out);
}

}  // namespace

// The trailing 1 becomes isMax, so morph3 keeps the largest of the nine taps.
extern "C" void hbxFilterDilate3x3u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  if (runImage("morph3", src, w, h, srcStride, dst, dstStride, 1)) return;
  g::fallBack(hbxFilterDilate3x3u8G, hbx::slot::hbxFilterDilate3x3u8, src, w, h, srcStride, dst, dstStride);
}
// Shares morph3 with the dilation; 0 makes it keep the smallest tap.
extern "C" void hbxFilterErode3x3u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  if (runImage("morph3", src, w, h, srcStride, dst, dstStride, 0)) return;
  g::fallBack(hbxFilterErode3x3u8G, hbx::slot::hbxFilterErode3x3u8, src, w, h, srcStride, dst, dstStride);
}

// Derivatives of 200 and -100 add up to 300 and are stored as 255.
extern "C" void hbxFilterSobel3x3u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  if (runImage("sobel8", src, w, h, srcStride, dst, dstStride)) return;
  g::fallBack(hbxFilterSobel3x3u8G, hbx::slot::hbxFilterSobel3x3u8, src, w, h, srcStride, dst, dstStride);
}

extern "C" void hbxImageGradientInterleavedf32G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                float* grad, uint32_t gradStride) {
  // Without an interior pixel there is nothing to write, and the unsigned w - 2 and h - 2 below
  // would wrap to huge sizes.
  if (w < 3 || h < 3) return;
  // Bytes in one packed result row: w = 10 gives 8 pairs of 8 bytes, 64 in all. The download takes
  // this as its row width, while gradStride spaces the rows in grad.
  const size_t row = size_t{w - 2} * 2 * sizeof(float);
  g::Buffer in, out;
  if (g::upload(in, src, w, h, srcStride) && out.create(row * (h - 2)) &&
      g::run(g::kernel(kSource, "central2f"), {w - 2, h - 2}, in, out, w, h) &&
      g::download(grad, row, h - 2, gradStride, out))
    return;
  g::fallBack(hbxImageGradientInterleavedf32G, hbx::slot::hbxImageGradientInterleavedf32, src, w, h, srcStride, grad,
              gradStride);
}
