/* Filtering and image transforms. Included by hobixopt.h.
 *
 * Common to this header: images are h rows of w pixels, strides in bytes; where an argument is
 * marked (0: packed) a zero stride means the packed stride of the operand. Wider pixel types
 * step rows by the stride rounded down to whole elements. Source and destination must not
 * overlap unless an operation says otherwise; overlap is not detected. Every level of an
 * operation gives the same integer results; void entry points that reject an argument write
 * one error line and leave the destination untouched, status entry points return
 * HBX_BAD_ARGUMENT. */
#ifndef HOBIXOPT_FILTER_H
#define HOBIXOPT_FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Border of the filters that take one. IN_IMAGE: taps outside the image are left out (the
 * result is the mean, median or weighted mean of the taps inside); CONSTANT: taps outside
 * take borderValue; REPLICATE: taps outside take the nearest edge pixel (row and column each
 * clamped into the image). Values above 2 are rejected. */
typedef uint32_t hbxBorderType;
#define HBX_BORDER_IN_IMAGE 0u
#define HBX_BORDER_CONSTANT 1u
#define HBX_BORDER_REPLICATE 2u

/* ---- Gaussian smoothing ------------------------------------------------------------------
 * Separable binomial kernels: 3x3 from 1 2 1, 5x5 from 1 4 6 4 1, 11x11 from
 * 1 10 45 120 210 252 210 120 45 10 1 (weight sums 16, 256, 2^20).
 * Interior (pixels at least the kernel radius from every edge): the full weighted sum S
 * divided by the weight sum, rounding down (8-bit, and 16/32-bit: toward minus infinity).
 * Border, when borderFlag is exactly 1: the weighted sum over the taps inside the image
 * divided by the sum of their weights (8-bit: rounding down; 16/32-bit: toward zero). Any
 * other borderFlag leaves the border pixels of dst as they were. The 32-bit filter sums in
 * 64 bits. The 3x3 filters (first and second revision) reject widths 2 to 6 with a value
 * line before anything else; the third revision filters them. */
HBX_API void hbxFilterGaussian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag);
HBX_API void hbxFilterGaussian3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, int32_t borderFlag);
HBX_API void hbxFilterGaussian11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag);
HBX_API void hbxFilterGaussian11x11u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5s16(const int16_t* src, uint32_t w, uint32_t h, int16_t* dst, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5s16_v2(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                        uint32_t dstStride, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5s32(const int32_t* src, uint32_t w, uint32_t h, int32_t* dst, int32_t borderFlag);
HBX_API void hbxFilterGaussian5x5s32_v2(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                        uint32_t dstStride, int32_t borderFlag);
/* Border pixels: IN_IMAGE as borderFlag 1; CONSTANT and REPLICATE the full kernel over the
 * image extended by the border rule, S >> 4. Returns HBX_OK. */
HBX_API hbxStatus hbxFilterGaussian3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                            uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);

/* Weights b[i] * b[j] of the 11x11 and 5x5 kernels, row-major (entry 11i + j is the tap at
 * row offset i - 5 and column offset j - 5). The 11x11 border reads knl11x11. */
HBX_API extern const int32_t knl11x11[121];
HBX_API extern const int32_t knl5x5[25];

/* ---- Box, median and bilateral smoothing -------------------------------------------------
 * Median 3x3: the median of the nine taps; the first two revisions replicate the border.
 * The third revision follows borderType; under IN_IMAGE a border pixel with an even count of
 * taps inside takes the lower of the two middle values. */
HBX_API void hbxFilterMedian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxFilterMedian3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API hbxStatus hbxFilterMedian3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
/* Median over a window m pixels wide (along the row) and n rows high, both odd, border
 * replicated; strides have no default. Windows wider or higher than the image are allowed:
 * taps beyond the edge repeat the edge pixel. Returns HBX_BAD_ARGUMENT (with a plain line)
 * when its working memory cannot be had. */
HBX_API hbxStatus hbxFilterMedianMxNs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t m,
                                        uint32_t n, int16_t* dst, uint32_t dstStride);
/* Box KxK (K = 3, 5, 11): the mean of the K*K taps rounded half up, (S + K*K/2) / (K*K),
 * border replicated; every pixel is written. Strides have no default and are rejected when 0. */
HBX_API void hbxBoxFilter3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride);
HBX_API void hbxBoxFilter5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride);
HBX_API void hbxBoxFilter11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride);
/* Box 3x3 under a border type: (S + n/2) / n over the n taps that count (n = 9 unless
 * IN_IMAGE leaves taps out). */
HBX_API hbxStatus hbxBoxFilter3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
/* Float box NxN (N >= 2, no upper bound): the window covers N/2 pixels before and N-1-N/2
 * after the pixel in each direction, border replicated (a window larger than the image
 * repeats the edge pixels, counted). Sums in single precision in a fixed order: down the
 * window's rows inside the image, then the repeated edge rows as count x pixel; then the same
 * along the row of those column sums; times 1 / (N*N). Identical at every level; within
 * 1e-5 relative of a double-precision mean. src == dst (equal strides) filters in place
 * through a copy; if that copy cannot be allocated a plain line is written and dst is left
 * untouched. */
HBX_API void hbxBoxFilterNxNf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N, float* dst,
                                uint32_t dstStride);
/* Bilateral KxK (K = 5, 7, 9): weights ws(dx,dy) * wc(|q - p|) with
 * ws = round(256 exp(-(dx^2+dy^2) / (2 sigmaSpace^2))) and wc(d) = round(256 exp(-d^2 /
 * (2 sigmaColor^2))), border replicated; result (sum(w q) + sum(w)/2) / sum(w). The first
 * revisions use sigmaColor 50 and sigmaSpace K/2 (2, 3, 4). */
HBX_API void hbxBilateralFilter5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxBilateralFilter7x7u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxBilateralFilter9x9u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API hbxStatus hbxBilateralFilter5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride, float sigmaColor, float sigmaSpace);
HBX_API hbxStatus hbxBilateralFilter7x7u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride, float sigmaColor, float sigmaSpace);
HBX_API hbxStatus hbxBilateralFilter9x9u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride, float sigmaColor, float sigmaSpace);
/* Recursive bilateral: a left-to-right and a right-to-left pass along every row, then a
 * top-down and a bottom-up pass along every column, each y(i) = (1-a) x(i) + a(i) y(i-1)
 * with a(i) = a * exp(-d^2 / (2 sigmaColor^2)) for d the source difference of the two
 * neighbours and a = exp(-sqrt(2) / sigmaSpace); the two passes of a direction are
 * normalised by their summed weights. Single precision, rounded half up to 8 bits. Any size
 * from 1x1. Returns HBX_BAD_ARGUMENT (with a plain line) when its working memory (3 floats
 * per pixel) cannot be had. */
HBX_API hbxStatus hbxBilateralFilterRecursiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, float sigmaColor, float sigmaSpace);

/* ---- Thresholds ---------------------------------------------------------------------------
 * Fixed: a pixel above threshold (a signed value, negative rejected) becomes 255 (third
 * revision: the low 8 bits of trueValue), every other pixel 0 (falseValue). */
HBX_API void hbxFilterThresholdu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t threshold);
HBX_API void hbxFilterThresholdu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride, int32_t threshold);
HBX_API hbxStatus hbxFilterThresholdu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, int32_t threshold, uint32_t trueValue, uint32_t falseValue);
/* Range: a pixel p with lowThreshold <= p <= highThreshold becomes 255 (trueValue), every
 * other pixel 0 (falseValue); low above high selects nothing. */
HBX_API hbxStatus hbxFilterThresholdRangeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                            uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold);
HBX_API hbxStatus hbxFilterThresholdRangeu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               uint8_t* dst, uint32_t dstStride, int32_t lowThreshold,
                                               int32_t highThreshold, uint32_t trueValue, uint32_t falseValue);

/* Threshold type of the Otsu and adaptive thresholds. */
typedef int32_t hbxThresholdType;
#define HBX_THRESHOLD_ABOVE 0
#define HBX_THRESHOLD_NOT_ABOVE 1

/* Otsu: t maximises the between-class variance of the histogram (classes <= t and > t; the
 * first maximum wins); ABOVE writes 255 for pixels above t and 0 for the rest, NOT_ABOVE the
 * opposite, any other type 0 everywhere. An empty image writes nothing. */
HBX_API void hbxFilterThresholdOtsuu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride, hbxThresholdType thresholdType);

/* Adaptive: compare each pixel s with its local mean m (Gaussian 3x3/5x5/11x11 with the
 * in-image border, or box 3x3/5x5/11x11 as above) minus offset. ABOVE: maxValue (its low 8
 * bits) when s > m - offset, else 0; NOT_ABOVE: maxValue when s <= m - offset, else 0. When
 * the offset decides every pixel alike the output is filled without a blur. Any other
 * thresholdType sets all h * dstStride bytes of dst to 0, padding included. dst holds the
 * local means between the two steps and must not overlap src. */
HBX_API void hbxAdaptiveThresholdGaussian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int32_t maxValue, hbxThresholdType thresholdType, int32_t offset,
                                               uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAdaptiveThresholdGaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int32_t maxValue, hbxThresholdType thresholdType, int32_t offset,
                                               uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAdaptiveThresholdGaussian11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                 int32_t maxValue, hbxThresholdType thresholdType, int32_t offset,
                                                 uint8_t* dst, uint32_t dstStride);
HBX_API void hbxAdaptiveThresholdMean3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           int32_t maxValue, hbxThresholdType thresholdType, int32_t offset, uint8_t* dst,
                                           uint32_t dstStride);
HBX_API void hbxAdaptiveThresholdMean5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           int32_t maxValue, hbxThresholdType thresholdType, int32_t offset, uint8_t* dst,
                                           uint32_t dstStride);
HBX_API void hbxAdaptiveThresholdMean11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             int32_t maxValue, hbxThresholdType thresholdType, int32_t offset,
                                             uint8_t* dst, uint32_t dstStride);

/* ---- Correlation and convolution ---------------------------------------------------------
 * Correlation applies the kernel as it stands: out(x, y) = sum k(i, j) * src(x + i - ax,
 * y + j - ay); convolution flips it: k(M-1-i, N-1-j). The anchor (ax, ay) is (M/2, N/2), so an
 * even size has one tap more before the pixel than after. Taps outside the image take the
 * nearest edge pixel (clamped row and column), also when the kernel is larger than the image.
 * Integer sums are 32-bit two's complement, except where stated: with kernels whose absolute
 * taps sum to at most 65535 (8-bit sources) or 65535 / 2 (16-bit sources) they never wrap.
 * "Shift s" means (S + 2^(s-1)) >> s (s = 0: S), an arithmetic shift, then saturation to the
 * result type. Every level gives identical results. */

/* 3x3 correlation of an 8-bit image with signed 8-bit taps (row-major); the result is the
 * exact sum saturated to 0..255 (no shift). */
HBX_API void hbxFilterCorr3x3s8(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxFilterCorr3x3s8_v2(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride);
/* Separable KxK correlation of a 16-bit image with one kernel of K signed Q14 taps
 * (16384 = 1.0) used along the rows, then down the columns: each pass shifts by 14 and
 * saturates to 16 bits. tmp holds the row pass: w x h 16-bit values, rows 2w bytes apart
 * (2*w*h bytes; nothing beyond them is touched). Widths below 8 are refused with a value line
 * before anything else. */
HBX_API void hbxFilterCorrSep9x9s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, int16_t* tmp,
                                    int16_t* dst);
HBX_API void hbxFilterCorrSep11x11s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, int16_t* tmp,
                                      int16_t* dst);
HBX_API void hbxFilterCorrSep13x13s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, int16_t* tmp,
                                      int16_t* dst);
HBX_API void hbxFilterCorrSep15x15s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, int16_t* tmp,
                                      int16_t* dst);
HBX_API void hbxFilterCorrSep17x17s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, int16_t* tmp,
                                      int16_t* dst);
HBX_API void hbxFilterCorrSep9x9s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,
                                       uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
HBX_API void hbxFilterCorrSep11x11s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,
                                         uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
HBX_API void hbxFilterCorrSep13x13s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,
                                         uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
HBX_API void hbxFilterCorrSep15x15s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,
                                         uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
HBX_API void hbxFilterCorrSep17x17s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,
                                         uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
/* The same with N taps (anchor N/2). An N below 1 writes one plain line and leaves dst
 * untouched. */
HBX_API void hbxFilterCorrSepNxNs16(const int16_t* kernel, int32_t N, const int16_t* src, uint32_t w, uint32_t h,
                                    uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride);
/* Valid-region convolution of src1 (w1 x h1) with src2 (w2 x h2, flipped):
 * dst(x, y) = sum src1(x + i, y + j) * src2(w2-1-i, h2-1-j) for the (w1-w2+1) x (h1-h2+1)
 * positions where src2 lies inside src1; summed in 64 bits, saturated to 32 bits. */
HBX_API void hbxConvValids16(const int16_t* src1, uint32_t w1, uint32_t h1, uint32_t src1Stride, const int16_t* src2,
                             uint32_t w2, uint32_t h2, uint32_t src2Stride, int32_t* dst, uint32_t dstStride);
/* NxN correlation with float taps: the sum of k * p in single precision, taps row by row,
 * each product and sum rounded on its own. */
HBX_API hbxStatus hbxFilterCorrNxNu8f32(const float* kernel, uint32_t N, const uint8_t* src, uint32_t w, uint32_t h,
                                        uint32_t srcStride, float* dst, uint32_t dstStride);
/* NxN correlation with signed 16-bit taps, shift param (0..31; larger returns
 * HBX_BAD_ARGUMENT), saturated to 16 or 8 bits. */
HBX_API hbxStatus hbxFilterCorrNxNu8s16(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src,
                                        uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxFilterCorrNxNu8(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src, uint32_t w,
                                     uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
/* Separable MxN correlation: kernelX (M signed 16-bit taps) along the rows, then kernelY (N
 * taps) down the columns of those row sums, all 32-bit, which equals the MxN kernel
 * kernelY[j] * kernelX[i]; shift param (0..31, larger: HBX_BAD_ARGUMENT) once at the end,
 * saturated to 8 bits. Working memory: N + 1 rows of w 32-bit sums from the heap; when they
 * cannot be had a plain line is written, dst is untouched and HBX_BAD_ARGUMENT returned. */
HBX_API hbxStatus hbxFilterCorrSepMxNu8(const int16_t* kernelX, uint32_t M, const int16_t* kernelY, uint32_t N,
                                        uint32_t param, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        uint8_t* dst, uint32_t dstStride);
/* MxN convolution (M taps along the row, N rows, row-major, signed 16-bit), shift param
 * (0..31), saturated to 16 or 8 bits. borderType as for the smoothing filters: IN_IMAGE
 * leaves outside taps out (no renormalisation), CONSTANT gives them borderValue, REPLICATE
 * the nearest edge pixel; values above 2 and param above 31 return HBX_BAD_ARGUMENT. */
HBX_API hbxStatus hbxFilterConvolveMxNu8s16(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,
                                            const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                            uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
HBX_API hbxStatus hbxFilterConvolveMxNu8(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,
                                         const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
/* Separable MxN convolution of an 8-bit image (srcStride 0: w) to 16 bits: kernelX (M signed
 * 16-bit taps, flipped) along the rows with shift shiftX, saturated to 16 bits, then kernelY
 * (N taps, flipped) down the columns with shift shiftY, saturated to 16 bits. M and N odd;
 * borderType and borderValue as for hbxFilterConvolveMxNu8; reserved is ignored. A null
 * kernel, a shift above 31 or a borderType above 2 return HBX_BAD_ARGUMENT; so does a failed
 * allocation of its working rows (N + 1 rows of w 32-bit values), after a plain line. A status
 * of HBX_RETRY_LEVEL1 from the selected implementation is returned as it is (this library's
 * own implementations never answer it). */
HBX_API hbxStatus hbxFilterConvSepMxNs16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         const int16_t* kernelX, uint32_t M, uint32_t shiftX, const int16_t* kernelY,
                                         uint32_t N, uint32_t shiftY, int16_t* dst, uint32_t dstStride,
                                         hbxBorderType borderType, uint8_t borderValue, uint32_t reserved);

/* ---- Integral images ----------------------------------------------------------------------
 * Entries are sums modulo 2^32 (64-bit tables: exact): a table of 32-bit sums is exact up to
 * 16,843,009 pixels summed (squared sums: 66,051), beyond that it wraps, the same at every
 * level; differences of four entries stay exact while the rectangle's true sum is below 2^32.
 * Exclusive tables, (w + 1) x (h + 1): entry (x, y) is the sum over the pixels left of
 * column x and above row y, so row 0 and column 0 are zero. Inclusive tables, w x h: entry
 * (x, y) is the sum over columns 0..x of rows 0..y. */
/* Exclusive sum table, rows dstStride bytes apart (0: 4w + 4). */
HBX_API void hbxIntegrateImageu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t* dst);
HBX_API void hbxIntegrateImageu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* dst,
                                    uint32_t dstStride);
/* Inclusive tables: sum (32-bit, 0: 4w) and sqSum (64-bit, exact, 0: 8w). */
HBX_API void hbxIntegrateImageu8u64(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* sum,
                                    uint64_t* sqSum, uint32_t sumStride, uint32_t sqSumStride);
/* Exclusive tilted table, (w + 1) x (h + 1): entry (X, Y) is the sum of the pixels (x, y)
 * with y < Y and |x - X + 1| <= Y - 1 - y (the 45-degree triangle above the pixel left of
 * X); heap working memory of 3 (w + 2h + 2) entries (failure: a plain line, dst untouched). */
HBX_API void hbxTiltedIntegralu8s32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                    uint32_t dstStride);
/* 4:2:0 pseudo-planar: a luma plane of h rows of w bytes and a chroma plane of h/2 rows of
 * w/2 (Cb, Cr) byte pairs. Writes three inclusive tables: luma w x h, Cb and Cr (w/2) x (h/2)
 * (w/2 and h/2 rounded down). Default strides 4w + 32 and 4(w/2) + 32 bytes. */
HBX_API void hbxIntegrateImageYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
                                                     uint32_t srcYStride, uint32_t srcCStride, uint32_t* dstY,
                                                     uint32_t* dstCb, uint32_t* dstCr, uint32_t dstYStride,
                                                     uint32_t dstCbStride, uint32_t dstCrStride);
/* Exclusive sum and squared-sum tables (32-bit) of the patch at (patchX, patchY) of patchW x
 * patchH pixels, (patchW + 1) x (patchH + 1) entries, rows 4 patchW + 4 bytes apart. A patch
 * reaching outside the image writes one plain line and nothing else (the third revision
 * returns HBX_BAD_ARGUMENT). */
HBX_API void hbxIntegratePatchu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t patchX, uint32_t patchY,
                                 uint32_t patchW, uint32_t patchH, uint32_t* sum, uint32_t* sqSum);
HBX_API void hbxIntegratePatchu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchX,
                                    uint32_t patchY, uint32_t patchW, uint32_t patchH, uint32_t* sum, uint32_t* sqSum);
HBX_API hbxStatus hbxIntegratePatchu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchX,
                                         uint32_t patchY, uint32_t patchW, uint32_t patchH, uint32_t* sum,
                                         uint32_t sumStride, uint32_t* sqSum, uint32_t sqSumStride);
/* 12x12 and 18x18 patches: 13 x 13 and 19 x 19 tables. */
HBX_API void hbxIntegratePatch12x12u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t patchX, uint32_t patchY,
                                      uint32_t* sum, uint32_t* sqSum);
HBX_API void hbxIntegratePatch12x12u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         uint32_t patchX, uint32_t patchY, uint32_t* sum, uint32_t* sqSum);
HBX_API void hbxIntegratePatch18x18u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t patchX, uint32_t patchY,
                                      uint32_t* sum, uint32_t* sqSum);
HBX_API void hbxIntegratePatch18x18u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         uint32_t patchX, uint32_t patchY, uint32_t* sum, uint32_t* sqSum);
/* Inclusive running sums of one row of w pixels: sum and sqSum 32-bit (w = 0 writes
 * nothing); the "64" form writes 64-bit running sums. */
HBX_API void hbxIntegrateImageLineu8(const uint8_t* src, uint32_t w, uint32_t* sum, uint32_t* sqSum);
HBX_API void hbxIntegrateImageLine64u8(const uint8_t* src, uint32_t w, uint64_t* sum);

/* ---- Histograms, statistics and moments ---------------------------------------------------
 * The rectangle operations take the image by its row distance srcWidth and read the rectangle
 * at (x, y) of rectW x rectH pixels. Its rows must lie inside the image (no height is passed:
 * the caller's duty); a rectangle whose columns reach past srcWidth writes one plain line and
 * nothing else. */
/* Mean and sample variance (divisor N - 1) of the N = rectW * rectH pixels, from exact
 * integer sums: mean = S / N, variance = (Q - S * S / N) / (N - 1), in double, rounded to
 * float; identical at every level. */
HBX_API void hbxImageIntensityStats(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                    uint32_t rectH, float* mean, float* variance);
/* 256 counts, one per pixel value (the table is overwritten, not added to). */
HBX_API void hbxImageIntensityHistogram(const uint8_t* src, uint32_t srcWidth, uint32_t x, uint32_t y, uint32_t rectW,
                                        uint32_t rectH, uint32_t* histogram);
/* Spatial histogram: a grid of gridX x gridY cells, cell (cx, cy) covering columns
 * cx*w/gridX .. (cx+1)*w/gridX - 1 and the rows likewise; each cell has `bins` bins, a pixel
 * p falling in bin p * bins / 256. histogram[(cy * gridX + cx) * bins + b]: counts (first
 * revision) or, in the second, float(count) * (norm / cell pixels), so that each non-empty
 * cell sums to about norm (0 gives zeros). A zero bins or grid count writes one plain line
 * (second revision: HBX_BAD_ARGUMENT) and nothing else. */
HBX_API void hbxImageSpatialHistogramu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t bins,
                                        uint32_t gridX, uint32_t gridY, uint32_t* histogram);
HBX_API hbxStatus hbxImageSpatialHistogramu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint32_t bins, uint32_t gridX, uint32_t gridY, float* histogram,
                                                float norm);
/* Histogram equalisation: with i0 the lowest value present and N the pixel count, values up
 * to i0 map to 0 and value i to round(cdf(i0+1..i) * (255 / (N - count(i0)))) in float,
 * halves to even; an image of one value maps to itself. */
HBX_API void hbxImageHistogramEqualizeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride);
/* Moments up to order three. mode != 0: a non-zero pixel counts as 1. The raw moments are
 * summed exactly over tiles of 32 x 32 pixels (8- and 32-bit images; float images in double)
 * and combined in double in a fixed order; central and normalised moments follow from them.
 * Identical at every level for 8- and 32-bit images; float images within 1e-9 relative. An
 * empty image gives zeros. */
typedef struct hbxMoments {
  double m00, m10, m01, m20, m11, m02, m30, m21, m12, m03;
  double mu20, mu11, mu02, mu30, mu21, mu12, mu03;
  double nu20, nu11, nu02, nu30, nu21, nu12, nu03;
} hbxMoments;
HBX_API void hbxImageMomentsu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                               uint32_t mode);
HBX_API void hbxImageMomentss32(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                                uint32_t mode);
HBX_API void hbxImageMomentsf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                                uint32_t mode);

/* ---- Erosion and dilation ----------------------------------------------------------------
 * Erosion writes the minimum, dilation the maximum over the square window of each pixel.
 * The 3x3 first and second revisions leave taps outside the image out; the third revision
 * follows borderType (IN_IMAGE as the first revisions, CONSTANT also takes borderValue in
 * every window that reaches outside the image, REPLICATE the nearest edge pixel; for a
 * minimum or maximum IN_IMAGE and REPLICATE give the same image). Any size from 1x1. */
HBX_API void hbxFilterDilate3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxFilterDilate3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxFilterErode3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxFilterErode3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride);
HBX_API hbxStatus hbxFilterErode3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
HBX_API hbxStatus hbxFilterDilate3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue);
/* N x N (any N from 1; N = 0 returns HBX_BAD_ARGUMENT): the window covers N/2 pixels before
 * and N - 1 - N/2 after the pixel along each axis (an even window reaches one pixel further
 * up and left than down and right), taps outside the image left out. The cost per pixel does
 * not grow with N. Returns HBX_BAD_ARGUMENT (with a plain line, dst untouched) when its row
 * buffers (a few bytes per pixel of a row and of a 256-column strip) cannot be had. */
HBX_API hbxStatus hbxFilterErodeNxNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                      uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxFilterDilateNxNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                       uint8_t* dst, uint32_t dstStride);

/* ---- Sobel filters --------------------------------------------------------------------------
 * Derivative kernels, unscaled: gx = smooth (down the rows) x deriv (along the row), gy the
 * transpose, with smooth 1 2 1 / 1 4 6 4 1 / 1 6 15 20 15 6 1 and deriv -1 0 1 /
 * -1 -2 0 2 1 / -1 -4 -5 0 5 4 1 for 3x3, 5x5 and 7x7.
 * 8-bit filter: sat(|gx| + |gy|) of the 3x3 derivatives (at most 255), border replicated,
 * every pixel written. */
HBX_API void hbxFilterSobel3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst);
HBX_API void hbxFilterSobel3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride);
/* 16-bit derivative planes (dxyStride 0: 2w), every pixel written, saturated to -32768..32767
 * (only the 7x7 derivatives, up to 163200, reach it). A null dx or dy is not wanted and not
 * written (both null is rejected). option1 0 with option2 0: border replicated; option1 1:
 * taps outside the image take option2 (0..255); any other pair returns HBX_BAD_ARGUMENT. */
HBX_API hbxStatus hbxFilterSobel3x3u8s16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                         int16_t* dy, uint32_t dxyStride, int32_t option1, int32_t option2);
HBX_API hbxStatus hbxFilterSobel5x5u8s16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                         int16_t* dy, uint32_t dxyStride, int32_t option1, int32_t option2);
HBX_API hbxStatus hbxFilterSobel7x7u8s16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                         int16_t* dy, uint32_t dxyStride, int32_t option1, int32_t option2);

/* ---- Image gradients ----------------------------------------------------------------------
 * Unscaled derivatives of an 8-bit image: central differences dx = s(x+1) - s(x-1),
 * dy = s(y+1) - s(y-1); 3x3 Sobel as above; 3x3 Scharr (smooth 3 10 3, deriv -1 0 1).
 * Interleaved forms: the h - 2 interior rows (source rows 1 to h - 2), each w - 2 (dx, dy)
 * pairs of source columns 1 to w - 2; a w or h below 3 writes nothing. gradStride defaults
 * to the packed 4w - 8 (16-bit) or 8w - 16 (float) bytes and may not be smaller.
 * Planar forms: every pixel of dx and dy, taps outside the image repeating the nearest edge
 * pixel. 8-bit planes hold the Sobel derivative shifted right by 3 (toward minus infinity,
 * -128..127); float planes hold the exact integer values. The Sobel float-to-float form
 * computes s = (above + 2 centre) + below and d = below - above per column, then
 * dx = s(x+1) - s(x-1) and dy = (d(x-1) + 2 d(x)) + d(x+1), in that order at every level.
 * The third revisions give the same results as the second. */
HBX_API void hbxImageGradientInterleaveds16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* grad);
HBX_API void hbxImageGradientInterleaveds16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int16_t* grad, uint32_t gradStride);
HBX_API void hbxImageGradientInterleavedf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* grad);
HBX_API void hbxImageGradientInterleavedf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               float* grad, uint32_t gradStride);
HBX_API void hbxImageGradientPlanars16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                       int16_t* dy);
HBX_API void hbxImageGradientPlanars16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                          int16_t* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientPlanarf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                       float* dy);
/* Note: a zero dxyStride here stands for 4 x srcStride (after srcStride's own default of w),
 * not for the packed 4w; the smallest stride accepted is 4w. Buffers must then hold
 * h rows of 4 x srcStride bytes. */
HBX_API void hbxImageGradientPlanarf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                          float* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientSobelInterleaveds16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                 int16_t* grad);
HBX_API void hbxImageGradientSobelInterleaveds16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                    int16_t* grad, uint32_t gradStride);
HBX_API void hbxImageGradientSobelInterleaveds16_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                    int16_t* grad, uint32_t gradStride);
HBX_API void hbxImageGradientSobelInterleavedf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                 float* grad);
HBX_API void hbxImageGradientSobelInterleavedf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                    float* grad, uint32_t gradStride);
HBX_API void hbxImageGradientSobelPlanars16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                            int16_t* dy);
HBX_API void hbxImageGradientSobelPlanars16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int16_t* dx, int16_t* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientSobelPlanars16_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int16_t* dx, int16_t* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientSobelPlanars8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int8_t* dx,
                                           int8_t* dy);
HBX_API void hbxImageGradientSobelPlanars8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              int8_t* dx, int8_t* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientSobelPlanarf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                            float* dy);
HBX_API void hbxImageGradientSobelPlanarf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               float* dx, float* dy, uint32_t dxyStride);
/* Float source: the first revision counts srcStride in floats (0: w), the second in bytes
 * (0: 4w). */
HBX_API void hbxImageGradientSobelPlanarf32f32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                               float* dy);
HBX_API void hbxImageGradientSobelPlanarf32f32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                  float* dx, float* dy, uint32_t dxyStride);
HBX_API void hbxImageGradientScharrInterleaveds16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                  int16_t* grad, uint32_t gradStride);

/* ---- Canny edge detection ----------------------------------------------------------------
 * Sobel derivatives of the kernel size (3x3 forms: 3), border replicated, unscaled; the
 * magnitude m = |gx| + |gy| (3x3 forms, normType 0) or gx^2 + gy^2 (normType 1, compared with
 * the squared thresholds; 64-bit where it needs them); non-maximum suppression across the
 * gradient direction (sectors split at tan 22.5 deg in 15-bit fixed point, a pixel kept when
 * its magnitude exceeds the neighbour before it and is at least the one after it, both
 * strictly on the diagonals); strong pixels m > highThreshold, weak m > lowThreshold kept
 * when 8-connected to a strong one. dst gets 255 on edges, 0 elsewhere. The 3x3 forms write a
 * value line and nothing else (before the level is read) when a threshold is above 255 or
 * low > high. Working memory is a few kilobytes of stack and dst itself; nothing is allocated.
 * The third revision also writes the derivatives to dx and dy (0: 2w), each when not null.
 * hbxFilterCannyu8: kernelSize 3, 5 or 7 (other values return HBX_BAD_ARGUMENT), any
 * thresholds with low <= high; dx and dy receive the derivatives saturated to 16 bits (only
 * 7x7 reaches that), while the decisions use the exact values. */
HBX_API void hbxFilterCanny3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t lowThreshold,
                                 int32_t highThreshold);
HBX_API void hbxFilterCanny3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold);
HBX_API void hbxFilterCanny3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                    int32_t lowThreshold, int32_t highThreshold);
HBX_API hbxStatus hbxFilterCannyu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t kernelSize,
                                   int32_t lowThreshold, int32_t highThreshold, int32_t normType, uint8_t* dst,
                                   uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride);

#ifdef __cplusplus
}
#endif
#endif
