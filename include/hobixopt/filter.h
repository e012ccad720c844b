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
