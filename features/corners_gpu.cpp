// GPU implementations of the rotated 17x17 copy and of the Harris response: one work item per
// output pixel, with the CPU levels' integer arithmetic and float operation order, so results
// are equal.
#include "features/corners_impl.h"
#include "gpu/gpu.h"

namespace {

// rotate17 maps each patch pixel back into a 25-wide source about its centre (12, 12). Positions
// carry 14 fraction bits, of which the top 7 become weights; the two weightings scale by 128 * 128
// = 2^14, hence the + 8192 and >> 14. At c = 16384, s = 0, item (0, 0) reads source pixel (4, 4)
// unchanged. harris skips items beyond w x h and writes 0 near the edges: with hb = 1, x runs from
// 2 to w - 3.
constexpr char kSource[] = R"CL(
__kernel void rotate17(__global const uchar* src, __global uchar* dst, int c, int s) {
  const int u = (int)get_global_id(0) - 8, v = (int)get_global_id(1) - 8;
  const int X = 12 * 16384 + c * u - s * v, Y = 12 * 16384 + s * u + c * v;
  const int fx = (X >> 7) & 127, fy = (Y >> 7) & 127;
  __global const uchar* p = src + (Y >> 14) * 25 + (X >> 14);
  const int top = p[0] * (128 - fx) + p[1] * fx, bottom = p[25] * (128 - fx) + p[26] * fx;
  dst[(v + 8) * 17 + u + 8] = (uchar)((top * (128 - fy) + bottom * fy + 8192) >> 14);
}

// Harris response of 3x3 Sobel gradients over a block x block window; 0 where it does not fit.
__kernel void harris(__global const uchar* src, __global float* R, uint w, uint h, int hb, float k) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= (int)w || y >= (int)h) return;
  if (x < 1 + hb || y < 1 + hb || x + 2 + hb > (int)w || y + 2 + hb > (int)h) {
    R[y * w + x] = 0.0f;
    return;
  }
  int sa = 0, sb = 0, sc = 0;
  for (int dy = -hb; dy <= hb; ++dy)
    for (int dx = -hb; dx <= hb; ++dx) {
      __global const uchar* m = src + (y + dy) * (int)w + x + dx;
      __global const uchar* a = m - w;
      __global const uchar* b = m + w;
      const int gx = (a[1] + b[1] + 2 * m[1]) - (a[-1] + b[-1] + 2 * m[-1]);
      const int gy = (b[-1] + b[1] + 2 * b[0]) - (a[-1] + a[1] + 2 * a[0]);
      sa += gx * gx, sb += gx * gy, sc += gy * gy;
    }
  const float fa = (float)sa, fb = (float)sb, fc = (float)sc;
  const float t = fa + fc;
  R[y * w + x] = (fa * fc - fb * fb) - k * (t * t);
}
)CL";

namespace g = hbx::gpu;

bool harrisMapG(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R,
                size_t rs) {
  g::Buffer in, out;
  // Each step runs only if the one before succeeded. The device map is packed at w floats per row,
  // and the download spreads it to rs floats per row. The kernel takes the half width of the
  // window, so block 3 passes 1.
  if (g::upload(in, src, w, h, ss) && out.create(size_t{w} * h * sizeof(float)) &&
      g::run(g::kernel(kSource, "harris"), {w, h}, in, out, w, h, static_cast<int32_t>(block / 2), k) &&
      g::download(R, size_t{w} * sizeof(float), h, rs * sizeof(float), out))
    return true;
  // No device or a failed run: the CPU's vector map, which equals it.
  return hbx::corners::harrisMap(src, w, h, ss, block, k, R, rs, true, false);
}

}  // namespace

// Only the response map differs here; harrisCorners receives harrisMapG as its map maker and
// derives the corners from it.
extern "C" void hbxCornerHarrisu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                   uint32_t* corners, uint32_t maxCorners, uint32_t* count, uint32_t k) {
  hbx::corners::harrisCorners(src, w, h, srcStride, threshold, corners, maxCorners, count, k, harrisMapG);
}

extern "C" void hbxCopyRotated17x17u8G(const uint8_t* src, uint8_t* patch, int32_t degrees) {
  int32_t c, s;
  hbx::corners::rotationOf(degrees, c, s);
  g::Buffer in, out;
  // 625 is the 25 x 25 source and 289 the 17 x 17 patch, both without row padding, so the patch
  // downloads as a single row.
  if (in.create(src, 625, CL_MEM_READ_ONLY) && out.create(289) &&
      g::run(g::kernel(kSource, "rotate17"), {17, 17}, in, out, c, s) && g::download(patch, 289, 1, 289, out))
    return;
  g::fallBack(hbxCopyRotated17x17u8G, hbx::slot::hbxCopyRotated17x17u8, src, patch, degrees);
}
