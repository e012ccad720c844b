/* Element-wise arithmetic and vector math. Included by hobixopt.h.
 *
 * Images are a pointer, a width w in elements (pixels for the channel forms), a height h and
 * a stride in bytes; stride 0 means the packed stride. 16- and 32-bit planes may start at any
 * byte address; their strides act as the next lower multiple of the element size. Integer
 * results are the same bit for bit at every level, and so are float results: every float
 * operation is rounded on its own, in the order the comment gives (a NaN stays a NaN; which
 * NaN comes out of two NaN operands is not specified). dst may be a source of the same type
 * and stride (in place); partly overlapping planes are not supported. */
#ifndef HOBIXOPT_ARITH_H
#define HOBIXOPT_ARITH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Overflow policy of the element-wise operations that take one. */
typedef int32_t hbxOverflowMode;
#define HBX_OVERFLOW_WRAP 0     /* keep the low bits of the exact result */
#define HBX_OVERFLOW_SATURATE 1 /* clamp to the destination's range */

/* Scale factor (scale) of the multiplications: scale <= 0 shifts the 32-bit product left by
 * -scale bits (bits above bit 31 are lost); scale > 0 adds 2^(scale-1) in 32 bits and shifts
 * right by scale bits (arithmetic for s16 operands, logical for u8), so scale 1..31 rounds
 * halves toward plus infinity. Shift counts act modulo 256, and a count of 32 or more leaves
 * 0 (or -1 from an arithmetic shift of a negative sum). */

/* ---- Absolute differences (void; a rejected call writes one error line) ---------------- */
/* |src1 - src2|; one stride serves both sources. s32 differences wrap, so a difference of
 * -2^31 stays -2^31; f32 clears the sign bit of src1 - src2. */
HBX_API void hbxAbsDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                          uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffs32(const int32_t* src1, const int32_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                           int32_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDifff32(const float* src1, const float* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                           float* dst, uint32_t dstStride);
/* |src - value| (per channel for c3/c4, interleaved). u8 forms: formed in 32 bits, low byte
 * written (exact for values 0..255). */
HBX_API void hbxAbsDiffVu8(const uint8_t* src, int32_t value, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride);
HBX_API void hbxAbsDiffVs32(const int32_t* src, int32_t value, uint32_t w, uint32_t h, uint32_t srcStride,
                            int32_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVf32(const float* src, float value, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                            uint32_t dstStride);
HBX_API void hbxAbsDiffVc4u8(const uint8_t* src, int32_t value0, int32_t value1, int32_t value2, int32_t value3,
                             uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVc4s32(const int32_t* src, int32_t value0, int32_t value1, int32_t value2, int32_t value3,
                              uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVc4f32(const float* src, float value0, float value1, float value2, float value3, uint32_t w,
                              uint32_t h, uint32_t srcStride, float* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVc3u8(const uint8_t* src, int32_t value0, int32_t value1, int32_t value2, uint32_t w,
                             uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVc3s32(const int32_t* src, int32_t value0, int32_t value1, int32_t value2, uint32_t w,
                              uint32_t h, uint32_t srcStride, int32_t* dst, uint32_t dstStride);
HBX_API void hbxAbsDiffVc3f32(const float* src, float value0, float value1, float value2, uint32_t w, uint32_t h,
                              uint32_t srcStride, float* dst, uint32_t dstStride);

/* ---- Add, subtract, multiply: first generation (void, one error line on rejection) ----- */
HBX_API void hbxAddu8u16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                         uint32_t src2Stride, uint16_t* dst, uint32_t dstStride);                 /* exact */
HBX_API void hbxAdds16(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2,
                       uint32_t src2Stride, int16_t* dst, uint32_t dstStride);                    /* saturates */
HBX_API void hbxAddf32(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                       uint32_t src2Stride, float* dst, uint32_t dstStride);
HBX_API void hbxElementMultiplyu8u16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                     const uint8_t* src2, uint32_t src2Stride, uint16_t* dst,
                                     uint32_t dstStride);                                         /* exact */
HBX_API void hbxElementMultiplyf32(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                                   uint32_t src2Stride, float* dst, uint32_t dstStride);

/* ---- Second generation (status: HBX_BAD_ARGUMENT for a rejected argument or a policy
 * other than 0 and 1, tested before anything is written) --------------------------------- */
HBX_API hbxStatus hbxAddu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                           uint32_t src2Stride, hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxAdds16_v2(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2,
                               uint32_t src2Stride, hbxOverflowMode policy, int16_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxAddu16u8u16(const uint16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                 const uint8_t* src2, uint32_t src2Stride, hbxOverflowMode policy, uint16_t* dst,
                                 uint32_t dstStride);
HBX_API hbxStatus hbxSubtractu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                                uint32_t src2Stride, hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxSubtracts16(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                 const int16_t* src2, uint32_t src2Stride, hbxOverflowMode policy, int16_t* dst,
                                 uint32_t dstStride);
/* Exact (-255..255); always HBX_OK for accepted arguments. */
HBX_API hbxStatus hbxSubtractu8s16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride);
/* Products scaled by the scale factor, then the policy. hbxElementMultiplyu8s16 with scale > 0
 * ignores the policy and stores the scaled value's low 16 bits (which exceed 32767 only when
 * the shift count is 0, e.g. scale 256). */
HBX_API hbxStatus hbxElementMultiplys16(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                        const int16_t* src2, uint32_t src2Stride, int32_t scale,
                                        hbxOverflowMode policy, int16_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxElementMultiplyu8s16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                          const uint8_t* src2, uint32_t src2Stride, int32_t scale,
                                          hbxOverflowMode policy, int16_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxElementMultiplyu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                       const uint8_t* src2, uint32_t src2Stride, int32_t scale,
                                       hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride);
/* clamp((A*src1 + B*src2 + 128) >> 8, 0, 255) with A, B = alpha*256, beta*256 rounded half
 * away from zero, low 16 bits as signed weights (alpha 128 gives -32768). A NaN product gives
 * the weight 0, one beyond the 32-bit range that of the nearest 32-bit value. */
HBX_API hbxStatus hbxAddWeightedu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, float alpha, float beta, uint8_t* dst,
                                   uint32_t dstStride);
/* dst = min(src2 + scaled(src1 * src1), 65535), the sum formed unsigned in 32 bits. */
HBX_API hbxStatus hbxAddSquaredu8u16(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                     const uint16_t* src2, uint32_t src2Stride, int32_t scale, uint16_t* dst,
                                     uint32_t dstStride);

/* ---- Scalar add and multiply (status; 16-bit forms saturate) -------------------------- */
HBX_API hbxStatus hbxAddScalarf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float scalar,
                                  float* dst, uint32_t dstStride);
HBX_API hbxStatus hbxAddScalars16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t scalar,
                                  int16_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxMultiplyScalarf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float scalar,
                                       float* dst, uint32_t dstStride);
/* As hbxElementMultiplys16 with HBX_OVERFLOW_SATURATE and every src2 element = scalar. */
HBX_API hbxStatus hbxMultiplyScalars16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t scalar,
                                       int32_t scale, int16_t* dst, uint32_t dstStride);

/* ---- Magnitude, phase, averages ------------------------------------------------------- */
/* src1 holds x, src2 y. Magnitude: s = x*x + y*y, m = (int)(s * hbxIsqrt(s)) truncated,
 * min(m, 32767); often one below the exact length ((3, 4) gives 4). */
HBX_API hbxStatus hbxMagnitudes16(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                  const int16_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride);
/* Phase in 1/256 turns from +x toward +y (+y is 64), from hbxAtan2; a full turn wraps to 0. */
HBX_API hbxStatus hbxPhases16(const int16_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const int16_t* src2,
                              uint32_t src2Stride, uint8_t* dst, uint32_t dstStride);
/* *avgValue = (float)sum / (float)(w*h) (a NaN when w or h is 0; w and h are not checked).
 * The u8 sum is kept in 32 bits and wraps beyond 16843009 pixels. */
HBX_API void hbxAverages32(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue);
HBX_API void hbxAverageu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* avgValue);

/* ---- Minimum and maximum location (status) ---------------------------------------------
 * Smallest and largest element with the column and row of the first occurrence of each in
 * row-major order. f32: a NaN never wins, but a NaN at (0, 0) gives NaN for both values and
 * 0 for every position. hbxMinMaxLocu8 accepts widths up to 4096. */
HBX_API hbxStatus hbxMinMaxLocu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* minVal,
                                 uint8_t* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);
HBX_API hbxStatus hbxMinMaxLocu16(const uint16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint16_t* minVal,
                                  uint16_t* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);
HBX_API hbxStatus hbxMinMaxLocs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* minVal,
                                  int16_t* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);
HBX_API hbxStatus hbxMinMaxLocu32(const uint32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* minVal,
                                  uint32_t* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);
HBX_API hbxStatus hbxMinMaxLocs32(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* minVal,
                                  int32_t* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);
HBX_API hbxStatus hbxMinMaxLocf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* minVal,
                                  float* maxVal, uint32_t* minX, uint32_t* minY, uint32_t* maxX, uint32_t* maxY);

/* ---- Matrix products and block dot products ------------------------------------------------
 * dst (src1Height x src2Width) = src1 (src1Height x src1Width) x src2 (src1Width x
 * src2Width), rows stride bytes apart. s8s32: exact 32-bit sums (src1Width up to 131072;
 * 131072 products of -128 x -128 wrap to -2^31). f32: each sum formed with k ascending, every
 * product and addition rounded on its own, identical at every level. dst must not overlap a
 * source. */
HBX_API void hbxMatrixMultiplys8s32(const int8_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                    const int8_t* src2, uint32_t src2Width, uint32_t src2Stride, int32_t* dst,
                                    uint32_t dstStride);
HBX_API void hbxMatrixMultiplyf32(const float* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                  const float* src2, uint32_t src2Width, uint32_t src2Stride, float* dst,
                                  uint32_t dstStride);
/* Sum of src1[y][x] x src2[y][x] over h rows of w elements; 0 (0.0) for a rejected call,
 * which a true sum can equal. u8: exact, w*h up to 65536. f32: the reference adds row by row,
 * left to right; the other levels add in another order, so results agree within
 * (w*h) * 2^-24 * sum |src1 x src2| of the exact sum. */
HBX_API uint32_t hbxBlockDotProductu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride);
HBX_API float hbxBlockDotProductf32(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                                    uint32_t src2Stride);

/* ---- Bitwise logic ----------------------------------------------------------------------
 * Masked OR (void): dst = src1 | src2 where the mask byte is non-zero, 0 where it is zero;
 * mask may be null (no mask). One stride serves both sources; strides have no default (0 is
 * rejected). The mask and maskStride are not checked: a mask, when given, must hold h rows
 * of w bytes maskStride apart. */
HBX_API void hbxBitwiseOru8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                            uint8_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride);
HBX_API void hbxBitwiseOrs32(const int32_t* src1, const int32_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             int32_t* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride);
/* AND, XOR, NOT (status). In place: dst == src1 (src for NOT) with equal strides; dst == src2
 * is not tested and is supported only with dstStride equal to src2Stride. */
HBX_API hbxStatus hbxBitwiseAndu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                                  uint32_t src2Stride, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxBitwiseXoru8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                                  uint32_t src2Stride, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxBitwiseNotu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dstStride);

/* ---- Bit counts and Hamming distances ----------------------------------------------------
 * Counts of set bits (of a XOR b for the distances), summed in 32 bits (wrapping mod 2^32).
 * precomputed[i] is the number of set bits of the byte value i. Value forms return 0 for a
 * null pointer, which a true count can equal; four-way forms (void) write out[0..3]: the
 * counts of a, b, c, d, or the distances of a to b, c, d and e. Vectors may lie at any
 * address at every level (the a4 forms included: their alignment is not checked). */
HBX_API extern const int8_t precomputed[256];
HBX_API uint32_t hbxBitCountu8(const uint8_t* src, uint32_t len);
HBX_API uint32_t hbxBitCountu32(const uint32_t* src, uint32_t n); /* n words, 4n bytes */
HBX_API uint32_t hbxBitCount32x1u8(const uint8_t* src);
HBX_API uint32_t hbxBitCount64x1u8(const uint8_t* src);
HBX_API void hbxBitCount32x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out);
HBX_API void hbxBitCount64x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out);
HBX_API uint32_t hbxHammingDistanceu8(const uint8_t* a, const uint8_t* b, uint32_t len);
HBX_API uint32_t hbxHammingDistance32x1u8(const uint8_t* a, const uint8_t* b);
HBX_API uint32_t hbxHammingDistance32x1u8a4(const uint8_t* a, const uint8_t* b);
HBX_API uint32_t hbxHammingDistance64x1u8(const uint8_t* a, const uint8_t* b);
HBX_API uint32_t hbxHammingDistance64x1u8a4(const uint8_t* a, const uint8_t* b);
HBX_API void hbxHammingDistance32x4u8a4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                        const uint8_t* e, uint32_t* out);
HBX_API void hbxHammingDistance64x4u8a4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                        const uint8_t* e, uint32_t* out);
HBX_API void hbxHammingDistance64x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                      const uint8_t* e, uint32_t* out);

/* ---- Transpose and flip --------------------------------------------------------------------
 * Units are copied as raw bytes (RGB888: 3-byte pixels). Transposes write w rows of h units
 * (packed dstStride: h units); a transpose onto its own square source (src == dst, w == h,
 * equal strides) works in place; any other overlap of src and dst is not supported. Flips
 * work in place when src == dst with equal strides (compared as passed); src == dst with
 * unequal strides is refused at every level with one error line (HBX_BAD_ARGUMENT from the
 * RGB888 form) and nothing changes; partly overlapping buffers are not supported. u16 and
 * f32 rows step by the stride rounded down to whole elements (a u16 stride of 2w + 1 steps
 * rows by 2w). */
typedef int32_t hbxFlipMode;
#define HBX_FLIP_LEFT_RIGHT 1 /* reverse each row */
#define HBX_FLIP_UP_DOWN 2    /* reverse the order of the rows */
#define HBX_FLIP_BOTH_AXES 3  /* both: a rotation by 180 degrees */
HBX_API void hbxTransposeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride);
HBX_API void hbxTransposeu16(const uint16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint16_t* dst,
                             uint32_t dstStride);
HBX_API void hbxTransposef32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                             uint32_t dstStride);
/* dir must be 1, 2 or 3 (else one error line). */
HBX_API void hbxFlipu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                       hbxFlipMode dir);
HBX_API void hbxFlipu16(const uint16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint16_t* dst,
                        uint32_t dstStride, hbxFlipMode dir);
HBX_API hbxStatus hbxTransposeRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride);
/* dir is not checked: another value copies src to dst (no change in place), HBX_OK. */
HBX_API hbxStatus hbxFlipRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dstStride, hbxFlipMode dir);

/* ---- Set elements (void; a rejected call writes one error line) ----------------------------
 * Fills h rows of w pixels of 1, 3 or 4 interleaved channels with the given values, in channel
 * order. dstStride 0 means packed rows (w * channels * element size bytes). passA and passB
 * are reserved: any value is accepted and ignored. */
HBX_API void hbxSetElementsu8(uint8_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, uint8_t value, uint32_t passA,
                              uint32_t passB);
HBX_API void hbxSetElementss32(int32_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, int32_t value, uint32_t passA,
                               uint32_t passB);
HBX_API void hbxSetElementsf32(float* dst, uint32_t w, uint32_t h, uint32_t dstStride, float value, uint32_t passA,
                               uint32_t passB);
HBX_API void hbxSetElementsc4u8(uint8_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, uint8_t value0,
                                uint8_t value1, uint8_t value2, uint8_t value3, uint32_t passA, uint32_t passB);
HBX_API void hbxSetElementsc4s32(int32_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, int32_t value0,
                                 int32_t value1, int32_t value2, int32_t value3, uint32_t passA, uint32_t passB);
HBX_API void hbxSetElementsc4f32(float* dst, uint32_t w, uint32_t h, uint32_t dstStride, float value0, float value1,
                                 float value2, float value3, uint32_t passA, uint32_t passB);
HBX_API void hbxSetElementsc3u8(uint8_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, uint8_t value0,
                                uint8_t value1, uint8_t value2, uint32_t passA, uint32_t passB);
HBX_API void hbxSetElementsc3s32(int32_t* dst, uint32_t w, uint32_t h, uint32_t dstStride, int32_t value0,
                                 int32_t value1, int32_t value2, uint32_t passA, uint32_t passB);
HBX_API void hbxSetElementsc3f32(float* dst, uint32_t w, uint32_t h, uint32_t dstStride, float value0, float value1,
                                 float value2, uint32_t passA, uint32_t passB);

/* ---- Image difference (void; a rejected call writes one error line) ------------------------
 * dst = src1 - src2 per element; one stride serves both sources. Integer destinations
 * saturate to their range: u8 gives max(src1 - src2, 0), u8s8 clamps to -128..127, s16 to
 * -32768..32767. f32 is the rounded float difference; u8f32 the exact one. hbxImageDiffu8
 * takes packed rows. */
HBX_API void hbxImageDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxImageDiffu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride);
HBX_API void hbxImageDiffs16(const int16_t* src1, const int16_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             int16_t* dst, uint32_t dstStride);
HBX_API void hbxImageDifff32(const float* src1, const float* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                             float* dst, uint32_t dstStride);
HBX_API void hbxImageDiffu8f32(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                               float* dst, uint32_t dstStride);
HBX_API void hbxImageDiffu8s8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t srcStride,
                              int8_t* dst, uint32_t dstStride);

/* ---- Lookup, depth conversion, copy, cross product ---------------------------------------
 * Status forms return HBX_OK or HBX_BAD_ARGUMENT (nothing written).
 * Lookup: dst = lut[src], lut holding 256 bytes. */
HBX_API hbxStatus hbxTableLookupu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const uint8_t* lut,
                                   uint8_t* dst, uint32_t dstStride);
/* dst = min(src << shift, 32767), shift 0..8 (shift 8 saturates sources 128 and above). */
HBX_API hbxStatus hbxConvertDepthu8s16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift,
                                       int16_t* dst, uint32_t dstStride);
/* v = src >> shift (arithmetic), shift 0..8; policy HBX_OVERFLOW_WRAP keeps the low byte of
 * v, HBX_OVERFLOW_SATURATE clamps it to 0..255; any other policy gives HBX_BAD_ARGUMENT. */
HBX_API hbxStatus hbxConvertDepths16u8(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t shift,
                                       hbxOverflowMode policy, uint8_t* dst, uint32_t dstStride);
/* Copies count bytes from ptrA (source) to ptrB (destination); the buffers may overlap (as
 * memmove). Returns 0, or -1 when a pointer is null (nothing copied). */
HBX_API int32_t hbxCopy(const void* ptrA, void* ptrB, uint32_t count);
/* out[i] = a[i] x b[i] for count packed 3-vectors: (a1 b2 - a2 b1, a2 b0 - a0 b2,
 * a0 b1 - a1 b0), each product and difference rounded on its own. out may be a or b (same
 * address); other overlaps are not supported. HBX_BAD_ARGUMENT for a null pointer. */
HBX_API hbxStatus hbxCrossProduct3x1f32(const float* a, const float* b, float* out, uint32_t count);

/* ---- Dot products ---------------------------------------------------------------------------
 * Byte forms: the sum of a[i] * b[i], wrapping modulo 2^32 (returned as int32 for s8, uint32
 * for u8). Value forms return the failure value (-1, 0 or -1.0f) for a null pointer. */
HBX_API int32_t hbxDotProducts8(const int8_t* a, const int8_t* b, uint32_t len);
HBX_API uint32_t hbxDotProductu8(const uint8_t* a, const uint8_t* b, uint32_t len);
/* Element i is added into partial sum i % 64 (each product and addition rounded on its own),
 * then the 64 are added in halves: s[k] += s[k + 32] for k < 32, then + 16, + 8, + 4, + 2, + 1.
 * Every level and vector target gives the same bits (on 32-bit ARM the vector unit flushes
 * subnormal products and sums to zero). */
HBX_API float hbxDotProductf32(const float* a, const float* b, uint32_t len);
/* Fixed lengths: one pair, or a against b0..b3 into out[0..3]. The Norm forms write
 * out[k] = (float)dot(a, bk) * invLenA * invLenB[k], rounded left to right (the dot is exact
 * in float); invLen is the inverse length of a 36-element descriptor (see
 * hbxVecNormalize36s8f32) or any caller's scale. */
HBX_API int32_t hbxDotProduct36x1s8(const int8_t* a, const int8_t* b);
HBX_API uint32_t hbxDotProduct36x1u8(const uint8_t* a, const uint8_t* b);
HBX_API int32_t hbxDotProduct64x1s8(const int8_t* a, const int8_t* b);
HBX_API uint32_t hbxDotProduct64x1u8(const uint8_t* a, const uint8_t* b);
HBX_API int32_t hbxDotProduct128x1s8(const int8_t* a, const int8_t* b);
HBX_API uint32_t hbxDotProduct128x1u8(const uint8_t* a, const uint8_t* b);
HBX_API void hbxDotProduct36x4s8(const int8_t* a, const int8_t* b0, const int8_t* b1, const int8_t* b2,
                                 const int8_t* b3, int32_t* out);
HBX_API void hbxDotProduct36x4u8(const uint8_t* a, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2,
                                 const uint8_t* b3, uint32_t* out);
HBX_API void hbxDotProduct64x4s8(const int8_t* a, const int8_t* b0, const int8_t* b1, const int8_t* b2,
                                 const int8_t* b3, int32_t* out);
HBX_API void hbxDotProduct64x4u8(const uint8_t* a, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2,
                                 const uint8_t* b3, uint32_t* out);
HBX_API void hbxDotProduct128x4s8(const int8_t* a, const int8_t* b0, const int8_t* b1, const int8_t* b2,
                                  const int8_t* b3, int32_t* out);
HBX_API void hbxDotProduct128x4u8(const uint8_t* a, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2,
                                  const uint8_t* b3, uint32_t* out);
HBX_API void hbxDotProductNorm36x4s8(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                     const int8_t* b2, const int8_t* b3, const float* invLenB, float* out);
HBX_API void hbxDotProductNorm36x4u8(const uint8_t* a, float invLenA, const uint8_t* b0, const uint8_t* b1,
                                     const uint8_t* b2, const uint8_t* b3, const float* invLenB, float* out);
HBX_API void hbxDotProductNorm64x4s8(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                     const int8_t* b2, const int8_t* b3, const float* invLenB, float* out);
HBX_API void hbxDotProductNorm64x4u8(const uint8_t* a, float invLenA, const uint8_t* b0, const uint8_t* b1,
                                     const uint8_t* b2, const uint8_t* b3, const float* invLenB, float* out);
HBX_API void hbxDotProductNorm128x4s8(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                      const int8_t* b2, const int8_t* b3, const float* invLenB, float* out);
HBX_API void hbxDotProductNorm128x4u8(const uint8_t* a, float invLenA, const uint8_t* b0, const uint8_t* b1,
                                      const uint8_t* b2, const uint8_t* b3, const float* invLenB, float* out);

/* ---- Sums of squared differences, normalisation, sort -----------------------------------
 * a (passA elements) against passB candidates at ptrB, candidate k starting passC elements
 * after candidate k - 1 (passC 0: passA): out[k] = sum of (a[i] - ck[i])^2, exact in 64 bits
 * for the byte forms; the f32 form adds d * d (d = a - b) in the order of hbxDotProductf32.
 * *ptrC receives the index of the first smallest out[k] (NaNs never win), UINT32_MAX when
 * there is none (passB 0, or every f32 sum NaN). */
HBX_API void hbxSumOfSquaredDiffsu8(const uint8_t* a, uint32_t passA, uint32_t passB, const uint8_t* ptrB,
                                    uint32_t* ptrC, uint32_t passC, uint64_t* out);
HBX_API void hbxSumOfSquaredDiffss8(const int8_t* a, uint32_t passA, uint32_t passB, const int8_t* ptrB,
                                    uint32_t* ptrC, uint32_t passC, uint64_t* out);
HBX_API void hbxSumOfSquaredDiffsf32(const float* a, uint32_t passA, uint32_t passB, const float* ptrB,
                                     uint32_t* ptrC, uint32_t passC, float* out);
/* 36-element descriptors scaled by their inverse lengths: d = a[i] * invLenA - bk[i] * invLenB[k]
 * (each product and the difference rounded), d * d added in the order of hbxDotProductf32.
 * The 36xN form: ptrB holds count packed descriptors, ptrC their count inverse lengths, passA
 * the inverse length of a; out[k] for each. */
HBX_API void hbxSumOfSquaredDiffs36x4s8(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                        const int8_t* b2, const int8_t* b3, const float* invLenB, float* out);
HBX_API void hbxSumOfSquaredDiffs36xNs8(const int8_t* a, float passA, const int8_t* ptrB, const float* ptrC,
                                        uint32_t count, float* out);
/* count descriptors of countA elements (36 for the library's descriptors), countA bytes
 * apart at src. For each: ptrB[k] = invLen = 1.0f / sqrtf((float)sum of d^2), each step a
 * rounded float operation, and 0 for a zero descriptor; dst row k (passA floats after row
 * k - 1; 0: countA) = (float)d[i] * invLen * fval, left to right (fval 1: unit vectors).
 * Returns count, or -1 for a null pointer, countA 0, a non-zero passA below countA or a
 * count above INT32_MAX (nothing written). */
HBX_API int32_t hbxVecNormalize36s8f32(const int8_t* src, uint32_t countA, float* ptrB, uint32_t count, float fval,
                                       float* dst, uint32_t passA);
/* Sorts the eight scores of ptrA in descending order, carrying the eight labels of ptrB
 * along. Equal scores keep their order; +0 ranks above -0; NaNs come last. */
HBX_API void hbxSort8Scoresf32(float* ptrA, uint32_t* ptrB);

/* ---- Sums of absolute differences ------------------------------------------------------
 * Per position: dst(y, x) = sum over the B x B patch of |patch(i, j) - src(y + i, x + j)|,
 * for every x < w, y < h (B = 8 or 16), the patch's top-left on the destination element;
 * rows and columns past the image repeat its last row and column, so nothing outside the
 * image is read. Results fit 16 bits. The first revision takes a patch stride of 8 and packed
 * destination rows. */
HBX_API void hbxSumOfAbsoluteDiffs8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                        uint32_t srcStride, uint16_t* dst);
HBX_API void hbxSumOfAbsoluteDiffs8x8u8_v2(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,
                                           uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride);
HBX_API void hbxSumOfAbsoluteDiffs16x16u8(const uint8_t* patch, uint32_t patchStride, const uint8_t* src, uint32_t w,
                                          uint32_t h, uint32_t srcStride, uint16_t* dst, uint32_t dstStride);
/* One block: sum of |a - b| over B x B, b's rows passA bytes apart (0: B). 0 when rejected. */
HBX_API uint32_t hbxSumOfAbsoluteDiff16x16u8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA);
HBX_API uint32_t hbxSumOfAbsoluteDiff8x8u8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t passA);

/* ---- Patch dot products -----------------------------------------------------------------
 * ptrA: an image of countA columns and countB rows, rows passA bytes apart (0: countA).
 * 8x8: ptrB an 8 x 8 patch (rows passB bytes apart; 0: 8) dotted with each whole 8 x 8 block
 * of the image (countA / 8 across, countB / 8 down; a partial block is left out); the dot of
 * block (bx, by) goes to out[by * passC + bx] (passC 0: countA / 8).
 * 11x12: ptrB an 11-row, 12-column patch (rows passB bytes apart; 0: 12) dotted at every
 * position where it fits: out[y * (countA - 11) + x] for x <= countA - 12, y <= countB - 11
 * (nothing when the image is smaller than the patch). Sums are exact in 32 bits. */
HBX_API void hbxDotProduct8x8u8(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                uint32_t passA, uint32_t passB, uint32_t passC, uint32_t* out);
HBX_API void hbxDotProduct11x12u8(const uint8_t* ptrA, const uint8_t* ptrB, uint32_t countA, uint32_t countB,
                                  uint32_t passA, uint32_t passB, uint32_t* out);

#ifdef __cplusplus
}
#endif
#endif
