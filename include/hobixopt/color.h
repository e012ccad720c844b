/* Colour and pixel-format conversion. Included by hobixopt.h. */
#ifndef HOBIXOPT_COLOR_H
#define HOBIXOPT_COLOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- YCbCr planes: one layout for every conversion here that reads or writes them --------
 *
 * Y has w samples per row and h rows. Planar chroma is a Cb plane and a Cr plane, pseudo-planar
 * chroma one plane of Cb, Cr byte pairs (Cb first). At 4:4:4 a chroma row holds w samples
 * (pairs), one per pixel. At 4:2:2 and 4:2:0 it holds (w + 1) / 2: sample (pair) k serves pixels
 * 2k and 2k + 1, so with an odd width the last one serves pixel w - 1 alone. 4:2:0 chroma planes
 * hold (h + 1) / 2 rows, row k serving image rows 2k and 2k + 1. A converter that writes
 * sub-sampled chroma takes sample k from pixel 2k (of image row 2k at 4:2:0), nothing averaged,
 * and writes every sample of every chroma row.
 * Strides are in bytes, 0 meaning packed: Y w; planar chroma w at 4:4:4, else (w + 1) / 2;
 * pseudo-planar chroma 2w at 4:4:4, else 2 x ((w + 1) / 2), which is w + 1 for an odd width. A
 * non-zero stride below its packed value is rejected. */

/* ---- RGB to YCbCr ---------------------------------------------------------------------
 *
 * Packed RGB565, RGB888 or RGBA8888 to 8-bit full-range YCbCr (JFIF weights), planar or
 * pseudo-planar at 4:4:4, 4:2:2 or 4:2:0 (YCbCr planes above):
 *   Y  = (29 B + 150 G + 77 R + 128) >> 8
 *   Cb = sat(((128 B - 85 G - 43 R + 128) >> 8) + 128)
 *   Cr = sat(((128 R - 107 G - 21 B + 128) >> 8) + 128)
 * where B is byte 0 of an RGB888/RGBA8888 pixel or bits 0-4 of the little-endian RGB565 word
 * (shifted left by 3), G byte 1 or bits 5-10 (shifted by 2), R byte 2 or bits 11-15 (shifted
 * by 3); the RGBA8888 byte 3 is not read. Every level gives exactly these values.
 *
 * Source strides are in bytes, 0 meaning packed (2w, 3w or 4w). A call is rejected, with one
 * error line and nothing written, for a null pointer, a zero width or height, or a non-zero
 * stride below its packed value.
 * At the DSP and GPU levels a call runs at level 1 unless every plane is 16-byte aligned and
 * the width and every stride are multiples of 8. */

HBX_API void hbxColorRGB565ToYCbCr444Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB888ToYCbCr444Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGBA8888ToYCbCr444Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB565ToYCbCr422Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB888ToYCbCr422Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGBA8888ToYCbCr422Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB565ToYCbCr420Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB888ToYCbCr420Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGBA8888ToYCbCr420Planaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY,
    uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
HBX_API void hbxColorRGB565ToYCbCr444PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGB888ToYCbCr444PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGBA8888ToYCbCr444PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGB565ToYCbCr422PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGB888ToYCbCr422PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGBA8888ToYCbCr422PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGB565ToYCbCr420PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGB888ToYCbCr420PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
HBX_API void hbxColorRGBA8888ToYCbCr420PseudoPlanaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
    uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);

/* ---- Packed RGB and BGR repacking ----------------------------------------------------
 *
 * One packed format into another: channel values c0, c1, c2 are bytes 0, 1, 2 of an RGB888 or
 * RGBA8888 pixel, or bits 0-4, 5-10 and 11-15 of the little-endian RGB565 word shifted left by
 * 3, 2 and 3 (no low-bit copy: 0xFFFF gives 248, 252, 248). RGB targets store c0, c1, c2 in
 * that order (RGB565: c0 >> 3 in bits 0-4, c1 >> 2 in bits 5-10, c2 >> 3 in bits 11-15), BGR
 * targets in reverse order. Four-byte targets get alpha 255, except RGBA8888 to BGRA8888, which
 * keeps the source alpha. Exact at every level.
 *
 * Strides are in bytes, 0 meaning packed (w times the bytes per pixel). A call is rejected, with
 * one error line and nothing written, for a null pointer, a zero width or height, or a non-zero
 * stride below the packed one. The DSP and GPU levels take the same alignment rule as the
 * YCbCr conversions above (src and dst 16-byte aligned, w and the strides multiples of 8). */
HBX_API void hbxColorRGB565ToRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB565ToRGBA8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB565ToBGR565u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB565ToBGR888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB565ToBGRA8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB888ToRGB565u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB888ToRGBA8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB888ToBGR565u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB888ToBGR888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGB888ToBGRA8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGBA8888ToRGB565u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGBA8888ToRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGBA8888ToBGR565u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGBA8888ToBGR888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorRGBA8888ToBGRA8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);

/* ---- YCbCr to RGB ---------------------------------------------------------------------
 *
 * Full-range YCbCr to RGB565, RGB888 (R, G, B) or RGBA8888 (R, G, B, 255); RGB565 holds R >> 3
 * in bits 0-4, G >> 2 in bits 5-10, B >> 3 in bits 11-15 (truncated). With d = Cb - 128 and
 * e = Cr - 128, and >> an arithmetic shift:
 *   R = sat((256 Y + 359 e + 128) >> 8)
 *   G = sat((256 Y - 88 d - 183 e + 128) >> 8)
 *   B = sat((256 Y + 454 d + 128) >> 8)
 * Every level gives exactly these values. Pixel (x, y) uses chroma sample (x, y) at 4:4:4,
 * (x / 2, y) at 4:2:2 and (x / 2, y / 2) at 4:2:0 (YCbCr planes above).
 *
 * Destination strides are in bytes, 0 meaning packed (2w, 3w or 4w). A call is rejected, with
 * one error line and nothing written, for a null pointer, a zero width or height, a width of 1
 * at 4:2:2 and 4:2:0, or a non-zero stride below its packed value. At the DSP and GPU levels a
 * call runs at level 1 unless every plane is 16-byte aligned and the width and every stride are
 * multiples of 8. */
HBX_API void hbxColorYCbCr444PlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr444PlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr444PlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
    uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr444PseudoPlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr422PseudoPlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToRGB565u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToRGB888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxColorYCbCr420PseudoPlanarToRGBA8888u8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
    uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);

#ifdef __cplusplus
}
#endif
#endif
