/* Resampling: fixed-ratio reductions, image pyramids and their Sobel gradients. Included by hobixopt.h.
 *
 * Conventions as in filter.h: strides in bytes, (0: packed) marks a zero stride standing for
 * the packed one, value entry points return 0 on success and -1 (no line) on a rejected
 * argument or a failure, status entry points return HBX_BAD_ARGUMENT (3). */
#ifndef HOBIXOPT_RESAMPLE_H
#define HOBIXOPT_RESAMPLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fixed-ratio reductions -------------------------------------------------------------
 * Box reductions: output (x, y) is the mean of the 2x2 (4x4) block at (2x, 2y) ((4x, 4y)),
 * rounded half up: (S + 2) >> 2 (the same as OpenCV's area resize and libyuv's box filter)
 * and (S + 8) >> 4 (libyuv's box filter; OpenCV's area resize rounds halves to even).
 * w and h must be even (multiples of 4); destinations (w/2) x (h/2) (w/4 x h/4), packed
 * strides w/2 (w/4). */
HBX_API int32_t hbxScaleDownBy2u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API int32_t hbxScaleDownBy2u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API int32_t hbxScaleDownBy4u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API int32_t hbxScaleDownBy4u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);

/* Reduction by integer factors fx = w / dw and fy = h / dh (w and h must be multiples of dw and
 * dh, else a value line): each output pixel is the mean of its fx x fy block rounded half up,
 * (S + n / 2) / n with n = fx fy (the same as OpenCV's area resize when n is odd; it rounds
 * exact halves to even). The
 * first revision takes packed rows (strides w and dw). */
HBX_API void hbxScaleDownu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh);
HBX_API void hbxScaleDownu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                               uint32_t dw, uint32_t dh, uint32_t dstStride);

/* Reduction by 3 to 2 by area: each 3x3 block (a b c across) gives 2x2 outputs with the axis
 * weights (2a + b) and (b + 2c), the 2-D weights their products (sum 9), rounded to nearest,
 * (S + 4) / 9. Destination 2 (h / 3) rows of 2 (w / 3) pixels; leftover columns and rows of
 * the source are not read. Zero strides reach the implementation and stand for w and
 * 2 (w / 3). */
HBX_API int32_t hbxScaleDown3To2u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride);

/* Gaussian reductions by 2 (the REDUCE step of a Gaussian pyramid, the same as pyrDown):
 * output (x, y) is (S + 128) >> 8 of the [1 4 6 4 1] x [1 4 6 4 1] weighted window centred on
 * (2x, 2y), border mirrored without repeating the edge (.. c b | a b c ..; a 1-pixel axis
 * repeats its pixel). w and h even; destination (w/2) x (h/2). The first revision takes packed
 * rows (strides w and w/2) and writes a value line for an odd w or h. */
HBX_API void hbxScaleDownBy2Gaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxScaleDownBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dstStride);

/* Float Gaussian reductions by 2: the same window and border; for each of the five rows the
 * weighted sum of its taps (kernel order, starting from 0) times 1/16, then the weighted sum
 * of those (kernel order, from 0) times 1/16, each operation rounded on its own (every level
 * gives the same bits). w and h even; destination (w/2) x (h/2) floats, packed stride 2w
 * bytes. Source rows step by the stride rounded down to whole floats. */
HBX_API void hbxScaleDownBy2Gaussian5x5f32(const float* src, uint32_t w, uint32_t h, float* dst);
HBX_API void hbxScaleDownBy2Gaussian5x5f32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                                              uint32_t dstStride);

/* 3x3 Gaussian reduction by 2: output (x, y) is (S + 8) >> 4 of the [1 2 1] x [1 2 1] window
 * centred on (2x, 2y), mirrored as above (the same as a 3x3 Gaussian blur with the reflect-101
 * border sampled at the even pixels). Any w, h of at least 3; destination
 * ((w + 1) / 2) x ((h + 1) / 2), packed stride (w + 1) / 2 (w = 7: 4 bytes a row). */
HBX_API hbxStatus hbxScaleDownBy2Gaussian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               uint8_t* dst, uint32_t dstStride);

/* Gaussian expansion by 2 (the EXPAND step of a Laplacian pyramid, the same as pyrUp): along
 * each axis output 2i is (s[i-1] + 6 s[i] + s[i+1]) / 8 and output 2i + 1 is
 * (4 s[i] + 4 s[i+1]) / 8, with s[-1] the mirror s[1] (s[0] for a 1-pixel axis) and s[n] the
 * edge s[n-1]; the 2-D result is (S + 32) >> 6 of the weights' products. Destination
 * 2w x 2h, packed stride 2w (the first revision). */
HBX_API void hbxScaleUpBy2Gaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxScaleUpBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* dst, uint32_t dstStride);

/* ---- Linear 2x up-sampling ----------------------------------------------------------------
 * Output sample 2i of a doubled axis is (3 s[i] + s[i - 1]) / 4 and sample 2i + 1 is
 * (3 s[i] + s[i + 1]) / 4, indices clamped to the edge (half-pixel centres, the same as
 * OpenCV's linear resize to twice the size); doubling both axes takes the products of the
 * weights, (9a + 3b + 3c + d + 8) >> 4 (libyuv's bilinear 2x). The 1-D forms round
 * (3a + b + 2) >> 2. Interleaved forms take w pairs of bytes per row and treat each byte of
 * the pair as its own plane. Destinations: vertical w x 2h (pairs: 2w bytes a row),
 * horizontal 2w x h, 2-D 2w x 2h (pairs: 4w bytes a row). */
HBX_API void hbxUpsampleVerticalu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride);
HBX_API void hbxUpsampleHorizontalu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxUpsample2Du8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride);
HBX_API void hbxUpsampleVerticalInterleavedu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride);
HBX_API void hbxUpsampleHorizontalInterleavedu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride);
HBX_API void hbxUpsample2DInterleavedu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride);

/* ---- Scaling to any size -----------------------------------------------------------------
 * Each scaler works in both directions and reads only inside the w x h source.
 * Nearest neighbour: output (x, y) is source (x w / dw, y h / dh), quotients truncated (the
 * same as OpenCV's nearest resize where its scale factor is exact). Zero strides reach the
 * implementation and stand for w and dw. */
HBX_API int32_t hbxScaleDownNNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dw, uint32_t dh, uint32_t dstStride);

/* Bilinear: output centres map to X = (x + 1/2) w / dw - 1/2 (and the same down), in 16.16
 * fixed point with the exact quotient truncated, clamped to [0, w - 1]; f is the top 8 bits of
 * the fraction (g down). Rows are blended across, H = a (256 - f) + b f, then down,
 * (H0 (256 - g) + H1 g + 32768) >> 16 (within 1 of OpenCV's linear resize on smooth images).
 * Zero strides stand for w and dw. */
HBX_API void hbxScaleDownBLu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride);

/* Area (M/N): along an axis of n pixels scaled to m, output x averages the span
 * [x n / m, (x + 1) n / m) of the source; pixel i weighs R(c_i) - R(c_{i-1}), c_i the part of
 * the span (in 1/m pixel) covered up to the end of pixel i, R(c) = (2048 c + n / 2) / n, so
 * the weights of an output sum to 2048 along each axis; the result is
 * (sum of wy wx p + 2^21) >> 22 (within 1 of OpenCV's area resize). Works in both directions.
 * hbxScaleDownMNu8 rejects reductions by 20 or more (zero strides: w and dw); the interleaved
 * form takes w pairs of bytes per row, scales each byte of the pair as its own plane, accepts
 * any ratio and passes zero strides on (2w and 2dw). */
HBX_API void hbxScaleDownMNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride);
HBX_API void hbxScaleDownMNInterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dw, uint32_t dh, uint32_t dstStride);

/* Polyphase (4-tap cubic, a = -0.75): centres map as for bilinear, X = (x + 1/2) w / dw - 1/2
 * in 16.16 fixed point (truncated); i = floor(X), taps i - 1 .. i + 2 clamped to the source,
 * phase f = the top 8 bits of the fraction. The weights of phase f are the cubic kernel at
 * f / 256 rounded to 1/256, the last taking the remainder (sum 256). Rows are filtered across,
 * H = sum of w p, then down, (sum of w H + 32768) >> 16 clamped to [0, 255] (within 1 of
 * OpenCV's cubic resize on smooth images). Works in both directions; the interleaved form
 * takes w pairs of bytes per row and filters each byte of the pair as its own plane. Zero
 * strides reach the implementation and stand for the packed rows (w, dw; 2w, 2dw). */
HBX_API void hbxScaleUpPolyu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride);
HBX_API void hbxScaleUpPolyInterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dw, uint32_t dh, uint32_t dstStride);

/* Scaling with the method named by mode (strides 0: w and dw): HBX_SCALE_BILINEAR,
 * HBX_SCALE_NEAREST, HBX_SCALE_AREA or HBX_SCALE_CUBIC, each computed as the scaler above
 * (hbxScaleDownBLu8, hbxScaleDownNNu8, hbxScaleDownMNu8 without its ratio limit,
 * hbxScaleUpPolyu8). Another mode returns HBX_BAD_ARGUMENT and writes nothing. */
#define HBX_SCALE_BILINEAR 0u
#define HBX_SCALE_NEAREST 1u
#define HBX_SCALE_AREA 2u
#define HBX_SCALE_CUBIC 3u
HBX_API hbxStatus hbxScaleu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t dstStride, uint32_t mode);

/* ---- Pyramids --------------------------------------------------------------------------
 * A pyramid is an array of nLevels records, level 0 the full image; level i is
 * (w >> i) x (h >> i) pixels (odd sizes halve rounding down; a level that would be empty is
 * an error). Record layout (32-bit builds: 24 bytes, data at offset 20; 64-bit: 32 bytes,
 * data at 24):
 *   flags     HBX_PYRAMID_OWNED when hbxPyramidAllocate* allocated data (Delete frees it only
 *             then); other bits 0.
 *   width, height   pixels of the level (the second and third 32-bit words).
 *   stride    bytes between rows.
 *   elemSize  bytes per pixel: 1 for u8, 4 for f32.
 *   data      first pixel of row 0 (native pointer width).
 * Allocate overwrites the records without freeing what they held; Delete frees the levels from
 * startLevel on that it owns and zeroes those records, so a second Delete does nothing. */
#define HBX_PYRAMID_OWNED 1u
typedef struct hbxPyramidLevel {
  uint32_t flags;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  uint32_t elemSize;
  void* data;
} hbxPyramidLevel;

/* Allocation: one block per level from the C heap, its first row aligned to `alignment`
 * bytes (0: 16). Level 0's stride is `stride` (0: elemSize*w; below that fails), deeper
 * levels' strides are elemSize*width rounded up to a multiple of the alignment; the first
 * revision uses the rounded stride for level 0 too. w, h and elemSize must be non-zero and no
 * level may be empty. On failure nothing stays allocated and the records are untouched.
 * p8 and p9 of the third revision are reserved and ignored. */
HBX_API int32_t hbxPyramidAllocate(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t elemSize,
                                   uint32_t nLevels, uint32_t alignment);
HBX_API int32_t hbxPyramidAllocate_v2(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride,
                                      uint32_t elemSize, uint32_t nLevels, uint32_t alignment);
HBX_API hbxStatus hbxPyramidAllocate_v3(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride,
                                        uint32_t elemSize, uint32_t alignment, uint32_t nLevels, uint32_t p8,
                                        uint32_t p9);
/* Releases levels startLevel .. nLevels - 1 (startLevel and nLevels compared as signed
 * 32-bit values; startLevel = nLevels releases nothing). */
HBX_API void hbxPyramidDelete(hbxPyramidLevel* pyramid, uint32_t nLevels, int32_t startLevel);
HBX_API void hbxPyramidDelete_v2(hbxPyramidLevel* pyramid, uint32_t nLevels, int32_t startLevel);

/* Creation: level 0 is a copy of src; level i + 1 is level i reduced by 2 with the separable
 * [1 4 6 4 1]/16 kernel centred on the even pixels (2x, 2y), the border mirrored without
 * repeating the edge (.. c b | a b c ..; a 1-pixel axis repeats its pixel). u8: (S + 128) >> 8
 * of the 2-D weighted sum S (the same as a pyrDown chain); f32: rows first, then columns, each
 * sum taken in kernel order and scaled by 1/16. Every record must already describe a buffer
 * (data non-null, elemSize 1 or 4 as the type, width and height at least the level's, stride
 * at least its row) or nothing is written and the call fails; on success each record's width
 * and height are set to its level's size.
 * The first two revisions need w and h (and, for the GPU level, srcStride) to be multiples of
 * 2^(nLevels - 1) and nLevels 1 to 32; the third takes any size and returns HBX_BAD_ARGUMENT
 * when a level would be empty. param6 is reserved and ignored. */
HBX_API int32_t hbxPyramidCreatef32(const float* src, uint32_t w, uint32_t h, uint32_t nLevels,
                                    hbxPyramidLevel* pyramid);
HBX_API int32_t hbxPyramidCreatef32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t nLevels, hbxPyramidLevel* pyramid);
HBX_API int32_t hbxPyramidCreateu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t nLevels,
                                   hbxPyramidLevel* pyramid);
HBX_API int32_t hbxPyramidCreateu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                      uint32_t nLevels, hbxPyramidLevel* pyramid);
HBX_API hbxStatus hbxPyramidCreateu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        uint32_t nLevels, uint32_t param6, hbxPyramidLevel* pyramid);

/* Sobel-gradient pyramids: level i of dxPyramid and dyPyramid gets the 3x3 Sobel derivatives
 * of level i of the u8 imgPyramid (dx: [-1 0 1] across, [1 2 1] down; dy transposed), border
 * mirrored without repeating the edge (a 1-pixel axis repeats its pixel; the same as a
 * reflect-101 Sobel). i16 and f32 hold the exact sums, i8 the sums shifted right by 3
 * (arithmetic; -1020 .. 1020 becomes -128 .. 127). Gradient records need elemSize 2, 1 or 4,
 * a buffer at least the image level's size, and get its width and height; when a record of
 * any level does not fit, nothing is written and the call returns -1. */
HBX_API int32_t hbxPyramidSobelGradientCreatei16(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid,
                                                 hbxPyramidLevel* dyPyramid, uint32_t nLevels);
HBX_API int32_t hbxPyramidSobelGradientCreatei8(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid,
                                                hbxPyramidLevel* dyPyramid, uint32_t nLevels);
HBX_API int32_t hbxPyramidSobelGradientCreatef32(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid,
                                                 hbxPyramidLevel* dyPyramid, uint32_t nLevels);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOBIXOPT_RESAMPLE_H */
