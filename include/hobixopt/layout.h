/* YCbCr layout conversions, interleaving, channel combination and extraction. Included by
 * hobixopt.h. */
#ifndef HOBIXOPT_LAYOUT_H
#define HOBIXOPT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- YCbCr layout and sub-sampling ---------------------------------------------------
 *
 * An 8-bit YCbCr image from one of six layouts into another: planar (Y, Cb and Cr planes) or
 * pseudo-planar (a Y plane and one plane of Cb, Cr byte pairs), at 4:4:4, 4:2:2 or 4:2:0.
 * Luma is copied row by row; when srcY and dstY are the same pointer it is neither read nor
 * written, whatever the strides. Down-sampling keeps the even chroma columns and the even
 * chroma rows; up-sampling repeats each sample across a column pair and each 4:2:0 row across a
 * row pair. Pure data movement: every level gives the same bytes.
 *
 * A 4:2:2 or 4:2:0 chroma row holds (w + 1) / 2 samples (planar) or pairs (pseudo-planar); with
 * an odd width the last one comes from column w - 1, and up-sampling to 4:4:4 writes exactly w.
 * A 4:2:0 chroma plane has (h + 1) / 2 rows.
 *
 * Strides are in bytes; 0 means packed: Y w; planar chroma w (4:4:4) or (w + 1) / 2;
 * pseudo-planar chroma 2w (4:4:4) or 2 x ((w + 1) / 2), that is w for an even width and w + 1
 * for an odd one. A call is rejected, with one error line and nothing written, for a null
 * pointer, a zero width or height, or a non-zero stride below its packed value. At the DSP and
 * GPU levels a call runs at level 1 unless every plane is 16-byte aligned and the width and
 * every stride are multiples of 8. */

HBX_API void hbxColorYCbCr444PlanarToYCbCr422Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr444PlanarToYCbCr420Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr444PlanarToYCbCr444PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr444PlanarToYCbCr422PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr444PlanarToYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr422PlanarToYCbCr444Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr422PlanarToYCbCr420Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr422PlanarToYCbCr444PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr422PlanarToYCbCr422PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr422PlanarToYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr420PlanarToYCbCr444Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr420PlanarToYCbCr422Planaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
    uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorYCbCr420PlanarToYCbCr444PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr420PlanarToYCbCr422PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
    uint32_t dstCStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToYCbCr444Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToYCbCr422Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToYCbCr420Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToYCbCr422PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToYCbCr444Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToYCbCr422Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToYCbCr420Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToYCbCr444Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToYCbCr422Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,
    uint32_t dstCrStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToYCbCr422PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);

/* ---- Interleaving, combination and extraction ----------------------------------------
 *
 * hbxInterleaveu8: pair j of every destination row is (src0[j], src1[j]); hbxDeinterleaveu8
 * is its inverse (dst0 byte 0 of each pair, dst1 byte 1). Strides: 0 means w for a plane and
 * 2w for the interleaved image; a non-zero stride below that is rejected with an error line.
 * At the DSP and GPU levels a call runs at level 1 unless every pointer is 16-byte aligned and
 * every stride (interleaving: after its default; deinterleaving: as passed) is a multiple of 8.
 *
 * hbxChannelCombine2/3/4Planesu8: byte k of destination pixel j is sample j of plane k + 1;
 * 0 strides mean w and n w. Two planes go through hbxInterleaveu8 at its own level.
 * hbxChannelExtractu8: one channel of a source layout into an 8-bit plane (rules below).
 * These four return HBX_BAD_ARGUMENT, with no log line and nothing written, for a rejected call. */

/* Channel selector of hbxChannelExtractu8. */
typedef uint32_t hbxChannelType;
#define HBX_CHANNEL_C0 0u /* byte 0 of an RGB888/RGBA8888 pixel, or Y */
#define HBX_CHANNEL_C1 1u /* byte 1, or U (Cb) */
#define HBX_CHANNEL_C2 2u /* byte 2, or V (Cr) */
#define HBX_CHANNEL_C3 3u /* byte 3 of an RGBA8888 pixel */
#define HBX_CHANNEL_R 4u  /* byte 0 */
#define HBX_CHANNEL_G 5u  /* byte 1 */
#define HBX_CHANNEL_B 6u  /* byte 2 */
#define HBX_CHANNEL_A 7u  /* byte 3 of an RGBA8888 pixel */
#define HBX_CHANNEL_Y 8u
#define HBX_CHANNEL_U 9u
#define HBX_CHANNEL_V 10u

/* Source layout of hbxChannelExtractu8: its planes (default stride for 0) and what is
 * extracted. dstStride has no default (0 writes every row to the first).
 *   RGB888    src1 (3w)                              w x h; s1 >= 3w, dstStride >= w, channel 0-2 or 4-6
 *   RGBA8888  src1 (4w)                              w x h; s1 >= 4w, dstStride >= w, channel 0-7
 *   NV12      Y src1 (w); Cb, Cr pairs src2          Y w x h, U or V w/2 x h/2; s2 counts chroma pairs per
 *             row (rows 2 s2 bytes apart; 0 means w/2), s1 >= w, 2 s2 >= w, w and h even
 *   NV21      as NV12 with Cr, Cb pairs
 *   UYVY      src1 (2w), U0 Y0 V0 Y1                 Y w x h, U or V w/2 x h; s1 >= 2w, w even
 *   YUYV      src1 (2w), Y0 U0 Y1 V0                 as UYVY
 *   IYUV      Y src1 (w), U src2 (w/2), V src3 (w/2) Y w x h, U or V w/2 x h/2; 2 s2, 2 s3 >= w,
 *             w and h even
 *   YUV4      Y, U, V planes (w each)                w x h; s1, s2, s3 >= w, w and h even
 * The YUV layouts take channels 0-2 or 8-10 (Y, U, V). channel and layout are unsigned. */
typedef uint32_t hbxSourceLayout;
#define HBX_LAYOUT_RGB888 0u
#define HBX_LAYOUT_RGBA8888 1u
#define HBX_LAYOUT_NV12 2u
#define HBX_LAYOUT_NV21 3u
#define HBX_LAYOUT_UYVY 4u
#define HBX_LAYOUT_YUYV 5u
#define HBX_LAYOUT_IYUV 6u
#define HBX_LAYOUT_YUV4 7u

HBX_API void hbxInterleaveu8(const uint8_t* src0, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src0Stride,
    uint32_t src1Stride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxDeinterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst0,
    uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride);
HBX_API hbxStatus hbxChannelCombine2Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
    uint32_t s2, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxChannelCombine3Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
    uint32_t s2, const uint8_t* src3, uint32_t s3, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxChannelCombine4Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
    uint32_t s2, const uint8_t* src3, uint32_t s3, const uint8_t* src4, uint32_t s4, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxChannelExtractu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
    uint32_t s2, const uint8_t* src3, uint32_t s3, hbxChannelType channel, hbxSourceLayout layout, uint8_t* dst,
    uint32_t dstStride);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_LAYOUT_H */
