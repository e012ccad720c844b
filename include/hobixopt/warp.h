/* Warps and remapping: affine patches, clipped affine warps, perspective warps and remaps
 * through coordinate maps. Included by hobixopt.h.
 *
 * Conventions as in resample.h (strides in bytes, (0: packed) a zero stride standing for the
 * packed one, value entry points return 0 or -1, status entry points HBX_BAD_ARGUMENT).
 *
 * Every operation maps each destination pixel (x, y) back to a source point (X, Y): pixel
 * centres at integer coordinates, computed in float (IEEE, no fused multiply-add, division
 * correctly rounded).
 *   affine      6 floats a, destination to source: X = a0 x + (a1 y + a2), Y = a3 x + (a4 y + a5)
 *   projection  9 floats p, row-major 3x3, destination to source:
 *               X = (p0 x + (p1 y + p2)) / (p6 x + (p7 y + p8)), Y likewise with p3, p4, p5
 *   maps        float elements (4 bytes, native order): mapX and mapY at (x, y) hold X and Y
 * A point is inside the source when 0 <= X <= w - 1 and 0 <= Y <= h - 1 (NaN or infinite
 * values never are; columns and rows past 2^24 are not reached). Inside points are sampled
 * in fixed point of 1/32 pixel, qx = (int)(32 X): bilinear takes the 2x2 neighbours with the
 * weights (32 - f, f) per axis, (S + 512) >> 10; nearest takes pixel ((qx + 16) >> 5,
 * (qy + 16) >> 5), halves rounding up. Outside points leave their destination pixel as it
 * is (the BC form writes its border colour there); an empty source (w or h 0) is never read.
 * The results are identical at every level. Against OpenCV's warpAffine / warpPerspective /
 * remap with WARP_INVERSE_MAP and BORDER_TRANSPARENT they are within 1 in the interior. */
#ifndef HOBIXOPT_WARP_H
#define HOBIXOPT_WARP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Affine patches ------------------------------------------------------------------------
 * position: 2 floats, the source point at the patch centre; affine: 6 floats a. Patch pixel
 * (c, r) samples position + (a0 u + a1 v + a2, a3 u + a4 v + a5), u = c - (patchW - 1) / 2,
 * v = r - (patchH - 1) / 2 (bilinear). The 8x8 forms write 8 rows of 8 bytes. Return 0. */
HBX_API int32_t hbxTransformAffine8x8u8(const uint8_t* src, uint32_t w, uint32_t h, const float* position,
                                        const float* affine, uint8_t* patch);
HBX_API int32_t hbxTransformAffine8x8u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           const float* position, const float* affine, uint8_t* patch,
                                           uint32_t patchStride);
HBX_API int32_t hbxTransformAffineu8(const uint8_t* src, uint32_t w, uint32_t h, const float* position,
                                     const float* affine, uint8_t* patch, uint32_t patchW, uint32_t patchH);
HBX_API int32_t hbxTransformAffineu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        const float* position, const float* affine, uint8_t* patch, uint32_t patchW,
                                        uint32_t patchH, uint32_t patchStride);

/* ---- Clipped affine warps ------------------------------------------------------------------
 * dw x dh bilinear samples through affine; pixels whose source point is outside keep their
 * value ("clipped"). p10 and p11 are reserved and ignored. The BC form ("border colour") works
 * on three interleaved channels and writes aux[0..2], one byte per channel, where the source
 * point is outside. */
HBX_API void hbxTransformAffineClippedu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                         uint32_t dstStride, uint32_t p10);
HBX_API hbxStatus hbxTransformAffineClippedu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                 const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                                 uint32_t dstStride, uint32_t p10, uint32_t p11);
HBX_API void hbx3ChannelTransformAffineClippedBCu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                                   uint32_t dstStride, const uint8_t* aux);

/* ---- Perspective warps ---------------------------------------------------------------------
 * dw x dh bilinear samples through projection. The first revisions take packed rows. p10 is
 * reserved and ignored. The two-plane form warps a luma plane (w x h) and an interleaved
 * 4:2:0 chroma plane of h / 2 rows of (w + 1) / 2 byte pairs (packed stride 2 ((w + 1) / 2),
 * the default and the minimum of src2Stride and, with dw, of dst2Stride); destination chroma
 * pair (cx, cy) (dh / 2 rows of (dw + 1) / 2 pairs) samples the chroma plane at half the
 * source point of luma point (2 cx, 2 cy). */
HBX_API void hbxWarpPerspectiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh,
                                  const float* projection);
HBX_API void hbx3ChannelWarpPerspectiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw,
                                          uint32_t dh, const float* projection);
HBX_API void hbxWarpPerspectiveu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dw, uint32_t dh, uint32_t dstStride, const float* projection);
HBX_API void hbx3ChannelWarpPerspectiveu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride,
                                             const float* projection);
HBX_API hbxStatus hbxWarpPerspectiveu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride,
                                          const float* projection, uint32_t p10);
HBX_API hbxStatus hbx2PlaneWarpPerspectiveu8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h,
                                             uint32_t src1Stride, uint32_t src2Stride, uint8_t* dst1, uint8_t* dst2,
                                             uint32_t dw, uint32_t dh, uint32_t dst1Stride, uint32_t dst2Stride,
                                             const float* projection);

/* ---- Remapping -----------------------------------------------------------------------------
 * dw x dh samples at the points of the float maps (rows mapStride bytes apart, packed 4 dw):
 * RGBA8888 by nearest (NN) or bilinear (BL) sampling of all four bytes, one channel bilinear.
 * p12 is reserved and ignored. Zero sizes are accepted: nothing to produce, or (w or h 0)
 * every point outside. */
HBX_API void hbxRemapRGBA8888NNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dw, uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY,
                                  uint32_t mapStride);
HBX_API void hbxRemapRGBA8888BLu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dw, uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY,
                                  uint32_t mapStride);
HBX_API hbxStatus hbxRemapu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride,
                             uint32_t p12);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_WARP_H */
