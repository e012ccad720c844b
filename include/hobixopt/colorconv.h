/* Colour conversions of an earlier interface generation: grey, HSV, Lab, chroma swap, rotated
 * RGB565, video-range YUV/YCrCb and block-ordered YCrCb. Included by hobixopt.h. */
#ifndef HOBIXOPT_COLORCONV_H
#define HOBIXOPT_COLORCONV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Grey, HSV, Lab ------------------------------------------------------------------------
 *
 * RGB888 to grey, byte 0 weighted as red: (19595 b0 + 38469 b1 + 7471 b2 + 32768) >> 16.
 * Strides in bytes, 0 packed (3w, w). Rejected (one error line, nothing written): a null
 * pointer, w or h 0, a non-zero stride below its packed value. At the GPU level a width not a
 * multiple of 4 runs at level 1; at the DSP level, while constraint checks are on, so does a
 * call with srcStride x h <= HBX_DSP_MIN_SIZE (a zero stride always), a pointer not 4-byte
 * aligned or a width or stride not a multiple of 4. */
HBX_API void hbxColorRGB888ToGrayu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* RGB888 (byte 0 red) to H, S, V bytes: H on a circle of 0-255 (red 0, green 85, blue 170),
 * S 0-255, V the largest byte; grey pixels give H = S = 0. Exact at every level (fixed point
 * with reciprocals round(65536 / x)). Zero strides mean 3w. Returns HBX_BAD_ARGUMENT, with no
 * log line and nothing written, for a null pointer, w or h 0 or a stride below 3w. */
HBX_API hbxStatus hbxColorRGB888ToHSV888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* RGBA8888 (byte 0 weighted as blue, byte 3 not read) to CIE L*a*b* (sRGB, D65): bytes L
 * (0-100), a and b (two's complement), 0. Fixed point with the sRGB transfer and the cube root
 * from tables of rounded exact values, identical at every level; white gives (100, 0, 0, 0).
 * Zero strides mean 4w; rejected as for grey (stride minimum 4w). At the DSP and GPU levels a
 * call runs at level 1 unless both pointers are 16-byte aligned and the width and strides are
 * multiples of 8. */
HBX_API void hbxColorRGBA8888ToLABu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* ---- Video-range YUV and YCrCb ------------------------------------------------------------
 *
 * 4:2:0 sources: a luma plane followed directly (at luma + h x luma stride) by a plane of
 * (h + 1) / 2 chroma rows, each of (w + 1) / 2 byte pairs (pixel x uses pair x >> 1; for an odd
 * width the last pair serves pixel w - 1 alone), so the packed chroma stride is 2 ((w + 1) / 2).
 * Rejected (one error line, nothing written): a null pointer, w or h 0.
 *
 * YCrCb (pairs Cr, Cb) to RGBA8888 bytes R, G, B, 255 in 10-bit fixed point, luma below 16
 * counting as 16. hbxColorYUV420toRGB8888u8 takes packed planes (luma stride w) and a packed
 * destination. The strided form defaults zero strides to w, 2 ((w + 1) / 2) and 4w and steps
 * destination rows by dstStride with its two low bits cleared; it does not reject smaller
 * strides: the caller must pass srcYStride >= w, srcCStride >= 2 ((w + 1) / 2) and
 * dstStride >= 4w. */
HBX_API void hbxColorYUV420toRGB8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxColorYCrCb420PseudoPlanarToRGB8888u8(const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride,
    uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);

/* YUV (pairs Cb, Cr) to RGB565 (R in bits 0-4), 8-bit fixed point with truncation and no clamp
 * of luma below 16. Packed: luma rows w bytes apart, destination rows 2w bytes apart. */
HBX_API void hbxColorYUV420toRGB565u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);

/* RGB888 (byte 0 red) to bytes Y, Cr, Cb, full-range BT.601 in 15-bit fixed point. The strided
 * form defaults zero strides to 3w and rejects smaller ones; the other is packed. */
HBX_API void hbxColorRGB888toYCrCbu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxColorRGB888toYCrCbu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* ---- Chroma swap and rotations --------------------------------------------------------------
 *
 * Swaps the two bytes of each of w pairs per row (Cb, Cr to Cr, Cb and back). Zero strides mean
 * 2w; a stride below 2w or a null pointer is rejected (one error line); a zero w or h does
 * nothing. Works in place (dst == src with equal strides); other overlaps are not supported. */
HBX_API void hbxColorCbCrSwapu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* Video-range YUV 4:2:0 (packed as for hbxColorYUV420toRGB565u8, pairs Cb, Cr) to RGB565 turned
 * by 180 degrees: source pixel (row i, column p) goes to destination row h - 1 - i, column
 * w - 1 - p; destination rows 2w bytes apart. Any width, odd ones included. */
HBX_API void hbxColorYUV420toRGB565u8Rotate180(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);

/* RGB888 to RGB565 (byte 0 to bits 0-4, truncated) turned by 180 degrees. Zero strides mean 3w
 * and 2w; rejected as the other repacking conversions. */
HBX_API void hbxColorRGB888ToRGB565Rotate180u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
    uint32_t dstStride);

/* ---- Block-ordered YCbCr to RGB888 -----------------------------------------------------------
 *
 * src is a stream of MCUs of 8 x 8 blocks (64 bytes, sample (x, y) at byte 8y + x): the luma
 * blocks (left to right, then top to bottom), then one Cb and one Cr block. Layouts, as W x H
 * pixels per MCU and S bytes: H1V1 8 x 8, 192; H2V1 16 x 8, 256 (chroma halved across);
 * H1V2 8 x 16, 256 (chroma halved down); H2V2 16 x 16, 384. MCUs run left to right, MCU rows
 * top to bottom, ceil(w / W) per row and ceil(h / H) rows, the edge ones complete: the caller
 * supplies ceil(w / W) x ceil(h / H) x S bytes. Output R, G, B, rows 3w bytes apart; exactly w x h
 * pixels are written. With cb = 2 Cb - 255 and cr = 2 Cr - 255:
 *   R = sat(Y + ((22970 cr + 16384) >> 15)), G = sat(Y + ((-11700 cr - 5638 cb + 16384) >> 15)),
 *   B = sat(Y + ((29032 cb + 16384) >> 15)), identical at every level.
 * Rejected (one error line): a null pointer, w or h 0. */
HBX_API void hbxColorYCrCbH1V1toRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxColorYCrCbH2V1toRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxColorYCrCbH1V2toRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxColorYCrCbH2V2toRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);

#ifdef __cplusplus
}
#endif
#endif
