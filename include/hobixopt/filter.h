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

/* ---- Wavelet transforms ------------------------------------------------------------------
 * One level of a reversible integer wavelet in two dimensions: every row is split into its low
 * band (ceil(w/2) values, first) and high band (floor(w/2) values), then every column likewise
 * (ceil(h/2) rows first), so the result holds LL, HL / LH, HH. Between the passes the values
 * are 32-bit; the results are saturated to the output type. A sequence of one value is copied.
 *   Haar (S transform), pairs (a, b) = (x[2i], x[2i+1]): d = a - b, s = b + (d >> 1); an odd
 *   last sample joins the low band unchanged. Any w, h >= 1 (h = 1 transforms the row only).
 *   5/3 lifting: d[i] = x[2i+1] - ((x[2i] + x[2i+2]) >> 1), s[i] = x[2i] + ((d[i-1] + d[i] + 2) >> 2),
 *   with symmetric extension (x[n] = x[n-2], d[-1] = d[0], d[n/2] = d[n/2 - 1] for odd n); h >= 2.
 * >> is the arithmetic shift (rounding toward minus infinity). Each inverse undoes its forward
 * exactly: always for Haar (its u8 output holds every pixel of a forward transform), and for
 * 5/3 whenever no coefficient saturates (true for inputs within -4096..4095).
 * The Transpose forms write the plain result transposed, a destination row holding h elements:
 * DWT...Transpose(x) = DWT(x)^T and IDWT...Transpose(C) = IDWT(C^T), where C (src) has w
 * columns and h rows, so dst has w rows of h elements; each inverse undoes its own forward when
 * called with the forward's w and h swapped. Strides are passed on (0: packed). Harr and Haar
 * name the same operations. Working memory is 8 w h + 4 max(w, h) bytes of heap; when it cannot
 * be had the call writes one plain line and leaves dst untouched. */
HBX_API void hbxDWTHaaru8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                          uint32_t dstStride);
HBX_API void hbxIDWTHaars16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride);
HBX_API void hbxDWTHaarTransposeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                   uint32_t dstStride);
HBX_API void hbxDWTHarrTransposeu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                   uint32_t dstStride);
HBX_API void hbxIDWTHaarTransposes16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxIDWTHarrTransposes16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxDWT53Tabs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                            uint32_t dstStride);
HBX_API void hbxIDWT53Tabs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                             uint32_t dstStride);
HBX_API void hbxDWT53TabTransposes16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                     uint32_t dstStride);
HBX_API void hbxIDWT53TabTransposes16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                      uint32_t dstStride);

/* ---- Cosine transform --------------------------------------------------------------------
 * hbxDCTu8: the orthonormal DCT-II of each 8x8 block of (p - 128), F(u, v) = a(u) a(v) sum over
 * i, j of (p(i, j) - 128) cos((2i + 1) u pi / 16) cos((2j + 1) v pi / 16), a(0) = sqrt(1/8),
 * a(k) = sqrt(2/8); coefficients in the block's place, rounded to nearest (ties to even) and
 * saturated to int16. Blocks start at multiples of 8; the edge blocks of a w or h that is not
 * one are narrower or shorter, and take the DCT of their own size (n points, a(0) = sqrt(1/n),
 * a(k) = sqrt(2/n)), so every element is written. hbxIDCTs16 inverts it block by block and
 * writes the rounded result + 128 saturated to 0..255; IDCT(DCT(x)) is within 1 of x. The sums
 * run in float in a fixed order, so every level gives the same integers. Strides (0: packed,
 * w for u8 and 2w for s16) are passed on. The vector level takes 32 w bytes of heap; when it
 * cannot, it writes one plain line and leaves dst untouched. */
HBX_API void hbxDCTu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst, uint32_t dstStride);
HBX_API void hbxIDCTs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                        uint32_t dstStride);

/* ---- Fourier transform -------------------------------------------------------------------
 * hbxFFTu8: the unscaled 2-D DFT X(u, v) = sum over x, y of p(x, y) exp(-2 pi i (u x / w + v y / h))
 * of an 8-bit image, w and h powers of two. Row v of dst holds X(0, v) .. X(w - 1, v) as
 * (re, im) float pairs, 8w bytes (dstStride 0: 8w; srcStride 0: w). Radix 2, columns first,
 * then rows. hbxIFFTf32 inverts it: its w counts floats, so a row holds w / 2 complex values
 * and the inverse of a w-pixel hbxFFTu8 is called with 2w (srcStride 0: 4w). It writes h rows
 * of w / 2 bytes (dstStride 0: w / 2), each the real part divided by (w / 2) h, rounded to
 * nearest (ties to even) and saturated to 0..255 (NaN: 0); w = 1 writes nothing, src is never
 * written. Every level gives identical floats and bytes (same butterflies, no fused
 * multiply-add). Working memory comes from the heap; when it cannot be had, the call writes
 * one plain line and returns HBX_BAD_ARGUMENT without writing dst. */
HBX_API hbxStatus hbxFFTu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                           uint32_t dstStride);
HBX_API hbxStatus hbxIFFTf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride);

/* ---- Local binary patterns ---------------------------------------------------------------
 * hbxGLBPu8: the circular pattern of `neighbors` (1..8) samples at `radius` around each pixel
 * at least radius from every edge. Neighbour k is sampled at (r cos(2 pi k / n), -r sin(2 pi k / n))
 * from the centre, bilinear from the four pixels around that point with 8-bit fractions (the
 * weights are products of (256 - f) and f, 65536 in all); bit k of the code is set when the
 * sample is at least the centre. Row y of dst holds the codes of the centres (radius + x,
 * radius + y): h - 2 radius rows of w - 2 radius bytes (dstStride 0: w - 2 radius, computed in
 * unsigned 32 bits, as is the test of a given dstStride). When 2 radius >= w or >= h (taken in
 * 64 bits) the call returns HBX_BAD_ARGUMENT and writes nothing. Integer results, identical
 * at every level. */
HBX_API hbxStatus hbxGLBPu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t radius,
                            uint32_t neighbors, uint8_t* dst, uint32_t dstStride);

/* ---- Local box normalisation -------------------------------------------------------------
 * Each value v becomes z = (v - m) / max(s, floor), where m and s are the mean and standard
 * deviation (sqrt(max(E[x^2] - m^2, 0))) of the patchW x patchH box around it. The box spans
 * [x - patchW/2, x + patchW - 1 - patchW/2] (so an even size reaches one further left and up)
 * and is clamped to the image: only pixels inside count. floor = p7 / 65536 (16.16 fixed
 * point); p7 = 0 gives 1 for the u8 form and 1/1024 for the f32 form, so a flat box never
 * divides by zero. The box sums run in float: column sums (rows ascending; 32-bit integer for
 * u8) summed over the box's columns ascending, then m = s1 / n, E[x^2] = s2 / n; so every level
 * gives the same floats, and the u8 form writes round(128 + 32 z) (ties to even) saturated to
 * 0..255. The u8 form answers HBX_BAD_ARGUMENT when both h and patchH exceed 33025 (its 32-bit
 * column sums would overflow). Strides 0: packed (w; 4w). The vector level takes 20 w bytes of
 * heap; when it cannot, it writes one plain line and returns HBX_BAD_ARGUMENT untouched. */
HBX_API hbxStatus hbxNormalizeLocalBoxu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW,
                                         uint32_t patchH, uint32_t p7, uint8_t* dst, uint32_t dstStride);
HBX_API hbxStatus hbxNormalizeLocalBoxf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW,
                                          uint32_t patchH, uint32_t p7, float* dst, uint32_t dstStride);

/* ---- Edge weighting ----------------------------------------------------------------------
 * hbxEdgeWeightings16 reweights a signed 16-bit edge map in place, value by value, keeping the
 * sign: with a = |v|, the result is 0 when a < p5 (weak edges dropped); otherwise
 * min((a * g) >> 8, limit), where g = p7 when a >= p6 (strong edges) and p8 between (gains in
 * 1/256: 256 keeps the value), and limit = p9, 0 meaning 32767. p5 and p6 above 32769, p7 and
 * p8 above 65535 and p9 above 32767 count as those values. The stride is passed on (0: 2w). */
HBX_API void hbxEdgeWeightings16(int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t p5, uint32_t p6,
                                 uint32_t p7, uint32_t p8, uint32_t p9);

#ifdef __cplusplus
}
#endif
#endif
