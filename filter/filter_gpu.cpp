// GPU implementations of the smoothing and fixed threshold rows: one work item per output
// pixel, integer arithmetic throughout, so every result equals the reference.
#include "filter/common.h"
#include "gpu/gpu.h"

namespace {

namespace g = hbx::gpu;

// Device images are packed: each kernel addresses pixel (x, y) as y * w + x, whatever the host
// strides are. Work items beyond w or h return at once, so the global size may exceed the image.
// The bilateral sums are unsigned 32-bit: a product of two weights is at most 256 * 256 = 65536,
// so the 25 taps of radius 2 reach at most 25 * 65536 * 255 = 417792000.
constexpr char kSource[] = R"CL(
__constant uint k3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
__constant uint k5[25] = {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1};

inline int clampTo(int i, uint n) { return clamp(i, 0, (int)n - 1); }

// Binomial 3x3 (r = 1) or 5x5 (r = 2): the weighted mean of the taps inside the image, which
// is S >> 4 or S >> 8 in the interior; border pixels only when `border` is set.
__kernel void gaussian(__global const uchar* src, __global uchar* dst, uint w, uint h, int r, int border) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  const bool inside = x >= r && y >= r && x + r < (int)w && y + r < (int)h;
  if (!inside && !border) return;
  __constant uint* k = r == 1 ? k3 : k5;
  const int K = 2 * r + 1;
  uint s = 0, n = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const int yy = y + dy;
    if (yy < 0 || yy >= (int)h) continue;
    for (int dx = -r; dx <= r; ++dx) {
      const int xx = x + dx;
      if (xx < 0 || xx >= (int)w) continue;
      const uint wt = k[(dy + r) * K + dx + r];
      s += wt * src[yy * w + xx];
      n += wt;
    }
  }
  dst[y * w + x] = (uchar)(s / n);
}

// Box (2r+1)^2 with the replicated border, rounded half up.
__kernel void box(__global const uchar* src, __global uchar* dst, uint w, uint h, int r) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  uint s = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) s += src[clampTo(y + dy, h) * w + clampTo(x + dx, w)];
  const uint n = (2 * r + 1) * (2 * r + 1);
  dst[y * w + x] = (uchar)((s + n / 2) / n);
}

// Median of 3x3 with the replicated border.
__kernel void median3(__global const uchar* src, __global uchar* dst, uint w, uint h) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  uchar v[9];
  for (int i = 0; i < 9; ++i) v[i] = src[clampTo(y + i / 3 - 1, h) * w + clampTo(x + i % 3 - 1, w)];
  for (int i = 1; i < 9; ++i)
    for (int j = i; j > 0 && v[j - 1] > v[j]; --j) {
      const uchar t = v[j];
      v[j] = v[j - 1];
      v[j - 1] = t;
    }
  dst[y * w + x] = v[4];
}

__kernel void threshold(__global const uchar* src, __global uchar* dst, uint w, uint h, int t) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  dst[y * w + x] = (int)src[y * w + x] > t ? 255 : 0;
}

// Bilateral (2r+1)^2 with integer weights, border replicated.
__kernel void bilateral(__global const uchar* src, __global uchar* dst, uint w, uint h, int r,
                        __global const int* space, __global const int* color) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  const int K = 2 * r + 1, p = src[y * w + x];
  uint sw = 0, swq = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int q = src[clampTo(y + dy, h) * w + clampTo(x + dx, w)];
      const uint wq = (uint)(space[(dy + r) * K + dx + r] * color[abs(q - p)]);
      sw += wq;
      swq += wq * (uint)q;
    }
  dst[y * w + x] = (uchar)((swq + sw / 2) / sw);
}
)CL";

// Runs kernel `name` over the image with (src, dst, w, h, extra...). With `keep` the device
// destination starts as a copy of dst, so the pixels the kernel skips keep their values.
template <class... A>
bool runImage(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
              bool keep, const A&... extra) {
  g::Buffer in, out;
  // The chain stops at the first failed step and returns false, on which the callers fall back.
  // Only the last step, the download, has dst as its target, so a failure before it leaves dst as
  // it was. The size is computed in size_t so that a large w * h does not wrap in 32 bits.
  return g::upload(in, src, w, h, ss) && (keep ? g::upload(out, dst, w, h, ds) : out.create(size_t{w} * h)) &&
         g::run(g::kernel(kSource, name), {w, h}, in, out, w, h, extra...) && g::download(dst, w, h, ds, out);
}

}  // namespace

extern "C" void hbxFilterGaussian3x3u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  // Only the value 1 switches the border on. The flag is held as int32_t because OpenCL needs the
  // size of an argument to match the kernel's int parameter.
  const int32_t border = borderFlag == 1;
  // Without the border the kernel skips the outer frame, yet the download covers the whole image.
  // Passing !border as `keep` fills the device copy from dst first, so the frame comes back
  // unchanged.
  if (runImage("gaussian", src, w, h, srcStride, dst, dstStride, !border, int32_t{1}, border)) return;
  // Hands on the caller's borderFlag rather than the reduced one, so the implementation that takes
  // over sees the original arguments.
  g::fallBack(hbxFilterGaussian3x3u8G, hbx::slot::hbxFilterGaussian3x3u8, src, w, h, srcStride, dst, dstStride,
              borderFlag);
}

extern "C" void hbxFilterGaussian5x5u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  const int32_t border = borderFlag == 1;
  // Radius 2 skips a frame two pixels wide: in an 8x8 image without the border, 16 pixels are
  // computed and 48 keep their values.
  if (runImage("gaussian", src, w, h, srcStride, dst, dstStride, !border, int32_t{2}, border)) return;
  g::fallBack(hbxFilterGaussian5x5u8G, hbx::slot::hbxFilterGaussian5x5u8, src, w, h, srcStride, dst, dstStride,
              borderFlag);
}

// The box kernel writes each pixel of the image, so `keep` is false and dst need not be uploaded.
// int32_t{R} gives the argument the kernel's int size.
#define HBX_BOX_GPU(name, R)                                                                                      \
  extern "C" void name##G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,          \
                          uint32_t dstStride) {                                                                   \
    if (runImage("box", src, w, h, srcStride, dst, dstStride, false, int32_t{R})) return;                        \
    g::fallBack(name##G, hbx::slot::name, src, w, h, srcStride, dst, dstStride);                                 \
  }
// The number is the radius; the kernel derives the divisor from it: 9, 25 and 121.
HBX_BOX_GPU(hbxBoxFilter3x3u8, 1)
HBX_BOX_GPU(hbxBoxFilter5x5u8, 2)
HBX_BOX_GPU(hbxBoxFilter11x11u8, 5)
#undef HBX_BOX_GPU

extern "C" void hbxFilterMedian3x3u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  // The kernel has no parameters beyond the image. It sorts the nine taps and takes the fifth;
  // with clamped coordinates a corner pixel counts four times among its own taps.
  if (runImage("median3", src, w, h, srcStride, dst, dstStride, false)) return;
  g::fallBack(hbxFilterMedian3x3u8G, hbx::slot::hbxFilterMedian3x3u8, src, w, h, srcStride, dst, dstStride);
}

extern "C" void hbxFilterThresholdu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride, int32_t threshold) {
  // The kernel compares as signed int, so any threshold is valid: -1 turns every pixel to 255, and
  // 255 turns every pixel to 0.
  if (runImage("threshold", src, w, h, srcStride, dst, dstStride, false, threshold)) return;
  g::fallBack(hbxFilterThresholdu8G, hbx::slot::hbxFilterThresholdu8, src, w, h, srcStride, dst, dstStride, threshold);
}

extern "C" void hbxBilateralFilter5x5u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride) {
  // The space sigma 2.0 equals the radius 2. The weights are computed on the host, which leaves
  // only integer work to the kernel.
  const hbx::filter::BilateralWeights wt = hbx::filter::bilateralWeights(2, hbx::filter::kBilateralSigmaColor, 2.0f);
  g::Buffer space, color;
  // Both tables must exist before the kernel runs, and they follow the radius in the kernel's
  // parameter order. space is passed at its full 81 entries, although radius 2 reads only indices
  // 0 to 24; color has an entry for each difference from 0 to 255.
  if (space.create(wt.space, sizeof wt.space, CL_MEM_READ_ONLY) && color.create(wt.color, sizeof wt.color, CL_MEM_READ_ONLY) &&
      runImage("bilateral", src, w, h, srcStride, dst, dstStride, false, int32_t{2}, space, color))
    return;
  // Reached when a table could not be created or when any step of runImage failed.
  g::fallBack(hbxBilateralFilter5x5u8G, hbx::slot::hbxBilateralFilter5x5u8, src, w, h, srcStride, dst, dstStride);
}
