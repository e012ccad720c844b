// Level 3 of the warps and the RGBA8888 nearest remap: one OpenCL kernel computing each
// destination pixel exactly as warp.h does (contraction off, correctly rounded division).
#include <algorithm>

#include "gpu/gpu.h"
#include "hobixopt.h"
#include "resample/warp.h"
#include "runtime/dispatch.h"

namespace {
namespace g = hbx::gpu;
using hbx::warp::Mapping;
using hbx::warp::Source;

// The negated range test also sends NaN coordinates to the outside branch, and it runs before the
// casts to int, so no NaN or huge value is converted. Positions are in 1/32 pixel: X = 2.75 gives
// qx = 88, so bilinear takes column 2 with weight 8 and column 3 with weight 24, while nearest
// takes (88 + 16) >> 5 = 3. At the last column or row the second tap repeats the first, which
// keeps reads inside src. Work items beyond dw x dh return without writing.
constexpr char kWarpSource[] = R"CL(
// kind 0 affine, 1 perspective, 2 maps; m holds the coefficients, then the last source
// coordinates x and y. Outside points keep dst, or take `colour` (bytes 0..2) when border != 0.
__kernel void warp(__global const uchar* src, uint w, uint h, __global uchar* dst, uint dw, uint dh,
                   __global const float* m, __global const float* mapX, __global const float* mapY, uint kind,
                   uint C, uint nearest, uint border, uint colour) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  float X, Y;
  if (kind == 2) {
    X = mapX[y * dw + x];
    Y = mapY[y * dw + x];
  } else {
    const float fx = (float)x, fy = (float)y;
    const float bx = m[1] * fy + m[2], by = m[4] * fy + m[5];
    X = m[0] * fx + bx;
    Y = m[3] * fx + by;
    if (kind == 1) {
      const float W = m[6] * fx + (m[7] * fy + m[8]);
      X = X / W;
      Y = Y / W;
    }
  }
  __global uchar* out = dst + (y * dw + x) * C;
  if (!(X >= 0.0f && X <= m[9] && Y >= 0.0f && Y <= m[10])) {
    if (border)
      for (uint c = 0; c < C; ++c) out[c] = (uchar)(colour >> (8 * c));
    return;
  }
  const int qx = (int)(X * 32.0f), qy = (int)(Y * 32.0f);
  const uint ss = w * C;
  if (nearest) {
    const uint sx = (uint)(qx + 16) >> 5, sy = (uint)(qy + 16) >> 5;
    for (uint c = 0; c < C; ++c) out[c] = src[sy * ss + sx * C + c];
    return;
  }
  const uint x0 = (uint)qx >> 5, y0 = (uint)qy >> 5, fx = qx & 31, fy = qy & 31;
  const uint x1 = x0 + (x0 + 1 < w ? 1 : 0), y1 = y0 + (y0 + 1 < h ? 1 : 0);
  for (uint c = 0; c < C; ++c) {
    const uint top = (32 - fx) * src[y0 * ss + x0 * C + c] + fx * src[y0 * ss + x1 * C + c];
    const uint bottom = (32 - fx) * src[y1 * ss + x0 * C + c] + fx * src[y1 * ss + x1 * C + c];
    out[c] = (uchar)((top * (32 - fy) + bottom * fy + 512) >> 10);
  }
})CL";

// Runs the kernel; false when the device cannot (the caller then falls back). An empty source
// or destination is left to the CPU levels.
bool gpuWarp(const Source& s, uint32_t C, uint8_t* dst, uint32_t dw, uint32_t dh, size_t ds, const Mapping& mp,
             bool nearest, const uint8_t* border = nullptr) {
  if (s.w == 0 || s.h == 0 || dw == 0 || dh == 0) return false;
  // Slots 0 to 8 hold coefficients and 9 and 10 the largest inside X and Y, the layout the kernel
  // indexes. Slots that the mapping kind does not fill stay zero.
  float m[11] = {};
  // An affine mapping may point at just six floats, as gpuPatch's does, so copying nine would read
  // past its end. Maps carry a null coefficient pointer and are skipped.
  if (mp.kind != Mapping::kMaps) std::copy(mp.m, mp.m + (mp.kind == Mapping::kPerspective ? 9 : 6), m);
  m[9] = hbx::warp::lastCoord(s.w), m[10] = hbx::warp::lastCoord(s.h);
  // Channel c sits in bits 8c to 8c + 7, the order in which the kernel shifts it out: border bytes
  // 10, 20, 30 pack to 0x1E140A. Zero is also a valid colour (black), so whether a border exists
  // is passed to the kernel as a separate flag.
  const uint32_t colour = border ? border[0] | border[1] << 8 | border[2] << 16 : 0;
  g::Buffer in, out, coeffs, mx, my;
  const bool maps = mp.kind == Mapping::kMaps;
  // The chain stops at the first step that fails. The old destination is uploaded because the
  // kernel leaves outside pixels unwritten when there is no border, yet the download brings back
  // the full rectangle. The kernel indexes rows of exactly w * C and dw * C bytes, so strides go
  // to the transfers and not to the kernel. Without maps, 4-byte buffers fill the two map
  // arguments, which the kernel then never reads.
  return g::upload(in, s.p, size_t{s.w} * C, s.h, s.stride) && g::upload(out, dst, size_t{dw} * C, dh, ds) &&
         coeffs.create(m, sizeof m) && (maps ? g::upload(mx, mp.mapX, size_t{dw} * 4, dh, mp.mapStride) : mx.create(4)) &&
         (maps ? g::upload(my, mp.mapY, size_t{dw} * 4, dh, mp.mapStride) : my.create(4)) &&
         g::run(g::kernel(kWarpSource, "warp"), {dw, dh}, in, s.w, s.h, out, dw, dh, coeffs, mx, my,
                static_cast<uint32_t>(mp.kind), C, uint32_t{nearest}, uint32_t{border != nullptr}, colour) &&
         g::download(dst, size_t{dw} * C, dh, ds, out);
}

// One-channel bilinear patch of pw x ph pixels; patch pixels whose source point falls outside keep
// their old bytes.
bool gpuPatch(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const float* position, const float* affine,
              uint8_t* patch, uint32_t pw, uint32_t ph, uint32_t ps) {
  float m[6];
  hbx::warp::patchMapping(position, affine, pw, ph, m);
  // The mapping only points at the local m, which is enough because gpuWarp copies the
  // coefficients into its own array before it uses them.
  return gpuWarp({src, w, h, ss}, 1, patch, pw, ph, ps, {Mapping::kAffine, m}, false);
}
}  // namespace

extern "C" {
void hbxRemapRGBA8888NNu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                           uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride) {
  Mapping mp{Mapping::kMaps, nullptr};
  // Mapping addresses the maps as bytes, so mapStride counts bytes and not floats: element x of
  // row y lies at y * mapStride + 4 * x.
  mp.mapX = reinterpret_cast<const uint8_t*>(mapX), mp.mapY = reinterpret_cast<const uint8_t*>(mapY);
  mp.mapStride = mapStride;
  // A false return covers both empty images and a failed device step; the unchanged arguments then
  // go to the fallback.
  if (!gpuWarp({src, w, h, srcStride}, 4, dst, dw, dh, dstStride, mp, true))
    g::fallBack(hbxRemapRGBA8888NNu8G, hbx::slot::hbxRemapRGBA8888NNu8, src, w, h, srcStride, dst, dw, dh, dstStride,
                mapX, mapY, mapStride);
}

int32_t hbxTransformAffine8x8u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                 const float* position, const float* affine, uint8_t* patch, uint32_t patchStride) {
  // The patch size is fixed at 8 x 8 here; otherwise this takes the same path as
  // hbxTransformAffineu8G.
  if (gpuPatch(src, w, h, srcStride, position, affine, patch, 8, 8, patchStride)) return 0;
  return g::fallBack(hbxTransformAffine8x8u8G, hbx::slot::hbxTransformAffine8x8u8, src, w, h, srcStride, position,
                     affine, patch, patchStride);
}
int32_t hbxTransformAffineu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* position,
                              const float* affine, uint8_t* patch, uint32_t patchW, uint32_t patchH,
                              uint32_t patchStride) {
  // Zero reports that the device produced the patch; otherwise the result is whatever the fallback
  // returns.
  if (gpuPatch(src, w, h, srcStride, position, affine, patch, patchW, patchH, patchStride)) return 0;
  return g::fallBack(hbxTransformAffineu8G, hbx::slot::hbxTransformAffineu8, src, w, h, srcStride, position, affine,
                     patch, patchW, patchH, patchStride);
}
void hbxTransformAffineClippedu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* affine,
                                  uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride, uint32_t p10) {
  // The coefficients map destination to source: X = a[0] x + a[1] y + a[2], Y = a[3] x + a[4] y +
  // a[5]. With {1, 0, 0.5, 0, 1, 0}, destination column 3 reads X = 3.5, an even blend of columns
  // 3 and 4. p10 goes only to the fallback.
  if (!gpuWarp({src, w, h, srcStride}, 1, dst, dw, dh, dstStride, {Mapping::kAffine, affine}, false))
    g::fallBack(hbxTransformAffineClippedu8G, hbx::slot::hbxTransformAffineClippedu8, src, w, h, srcStride, affine,
                dst, dw, dh, dstStride, p10);
}
hbxStatus hbxTransformAffineClippedu8_v2G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                          uint32_t dstStride, uint32_t p10, uint32_t p11) {
  if (gpuWarp({src, w, h, srcStride}, 1, dst, dw, dh, dstStride, {Mapping::kAffine, affine}, false)) return HBX_OK;
  return g::fallBack(hbxTransformAffineClippedu8_v2G, hbx::slot::hbxTransformAffineClippedu8_v2, src, w, h, srcStride,
                     affine, dst, dw, dh, dstStride, p10, p11);
}

// Rows are packed, so the strides are derived from the widths, in size_t so that the product does
// not wrap at 32 bits. projection must hold nine floats, and C is both the channel count and the
// bytes per pixel.
#define HBX_PERSPECTIVE_PACKED_G(name, C)                                                                        \
  void name##G(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh,             \
               const float* projection) {                                                                      \
    if (!gpuWarp({src, w, h, size_t{w} * C}, C, dst, dw, dh, size_t{dw} * C, {Mapping::kPerspective, projection}, \
                 false))                                                                                       \
      g::fallBack(name##G, hbx::slot::name, src, w, h, dst, dw, dh, projection);                               \
  }
// Same as the packed form, but the caller gives both strides, in bytes.
#define HBX_PERSPECTIVE_STRIDED_G(name, C)                                                                       \
  void name##G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,      \
               uint32_t dh, uint32_t dstStride, const float* projection) {                                     \
    if (!gpuWarp({src, w, h, srcStride}, C, dst, dw, dh, dstStride, {Mapping::kPerspective, projection}, false)) \
      g::fallBack(name##G, hbx::slot::name, src, w, h, srcStride, dst, dw, dh, dstStride, projection);         \
  }
HBX_PERSPECTIVE_PACKED_G(hbxWarpPerspectiveu8, 1)
HBX_PERSPECTIVE_PACKED_G(hbx3ChannelWarpPerspectiveu8, 3)
HBX_PERSPECTIVE_STRIDED_G(hbxWarpPerspectiveu8_v2, 1)
// Not installed by any table (slot 2 runs column 3 at level 3); kept in the remote pointer.
HBX_PERSPECTIVE_STRIDED_G(hbx3ChannelWarpPerspectiveu8_v2, 3)
#undef HBX_PERSPECTIVE_PACKED_G
#undef HBX_PERSPECTIVE_STRIDED_G
}  // extern "C"
