/* Corners and descriptors on 8-bit grey images. Included by hobixopt.h.
 *
 * Images are h rows of w bytes, srcStride bytes apart; a zero srcStride means w (the entry
 * point replaces it before anything else, so the level rules see the replaced value). Corner
 * lists are pairs of uint32 (x, y), in raster order (row by row, left to right); a call writes
 * at most maxCorners pairs and stores how many it wrote in *count. Integer results are equal
 * at every level. Void entry points that reject an argument write one error line and touch no
 * output. When working memory cannot be had, a void form writes a plain line and a count of 0,
 * a value form returns its failure value, a status form returns HBX_BAD_ARGUMENT. */
#ifndef HOBIXOPT_CORNERS_H
#define HOBIXOPT_CORNERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- FAST corners ---------------------------------------------------------------------
 *
 * Segment test on the 16-pixel circle of radius 3: a pixel c is a corner when 9 (FAST-9) or
 * 10 (FAST-10) contiguous circle pixels are all brighter than c + threshold or all darker
 * than c - threshold. Its score is the largest threshold at which it is still a corner. A
 * corner is kept when its score is above the score of each of its 8 neighbours (those that
 * are not corners count as below every corner). Only pixels at least `border` pixels from
 * every edge are tested; a border below 3 acts as 3. A threshold of 255 or more finds no
 * corner. Rejected: a null src, corners or count (and scores or mask where the form has
 * them), srcStride < w, 2 x border >= w or 2 x border >= h.
 *
 * Masked forms: the mask is maskWidth x maskHeight bytes, packed, stretched over the image:
 * pixel (x, y) is tested only when mask[(y * maskHeight / h) * maskWidth + x * maskWidth / w]
 * is not 0 (a mask of the image's size selects pixel by pixel; a mask of width or height 0
 * selects nothing).
 *
 * Score forms write one uint32 score per corner, scores[i] for corners[2i], corners[2i+1].
 * Forms with a scratch buffer: with flag not 0 and a non-null scratch of 3 x w bytes, the
 * working rows live there; otherwise (flag 0 or scratch null) the call finds its own. */
HBX_API void hbxCornerFast9u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                              uint32_t border, uint32_t* corners, uint32_t maxCorners, uint32_t* count);
HBX_API void hbxCornerFast10u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                               uint32_t border, uint32_t* corners, uint32_t maxCorners, uint32_t* count);
HBX_API void hbxCornerFast9InMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                    uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t maxCorners,
                                    uint32_t* count, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight);
/* Also rejected (value line, before anything else): w > 2048. */
HBX_API void hbxCornerFast10InMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                     uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t maxCorners,
                                     uint32_t* count, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight);
HBX_API void hbxCornerFast9Scoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                   uint32_t border, uint32_t* corners, uint32_t* scores, uint32_t maxCorners,
                                   uint32_t* count);
HBX_API void hbxCornerFast9InMaskScoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                         uint32_t maxCorners, uint32_t* count, const uint8_t* mask,
                                         uint32_t maskWidth, uint32_t maskHeight);
HBX_API void hbxCornerFast9Scoreu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                      uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                      uint32_t maxCorners, uint32_t* count, uint32_t flag, uint8_t* scratch);
HBX_API void hbxCornerFast10Scoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                    uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                    uint32_t maxCorners, uint32_t* count, uint32_t flag, uint8_t* scratch);
HBX_API void hbxCornerFast9InMaskScoreu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                            uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                            uint32_t maxCorners, uint32_t* count, const uint8_t* mask,
                                            uint32_t maskWidth, uint32_t maskHeight, uint32_t flag, uint8_t* scratch);
HBX_API void hbxCornerFast10InMaskScoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                          uint32_t maxCorners, uint32_t* count, const uint8_t* mask,
                                          uint32_t maskWidth, uint32_t maskHeight, uint32_t flag, uint8_t* scratch);

/* ---- Harris corners --------------------------------------------------------------------
 *
 * Response of a pixel: R = a c - b^2 - k (a + c)^2 in single precision, where a, b and c are
 * the sums of gx^2, gx gy and gy^2 over the block x block pixels around it, with gx and gy the
 * 3x3 Sobel gradients (unscaled integers; |g| <= 1020). R is 0 where the block's gradients do
 * not all lie inside the image (within 1 + block / 2 of an edge), so images smaller than
 * 3 + 2 (block / 2) have no corner. A corner is a response above the threshold and above every
 * other response within the suppression radius (ties keep neither). The forms without a block
 * size use block 3; k = sensitivity x 2^-16 (0.04 is 2621) where the form takes it, else 0.04.
 * Every level computes the same floats. Thresholds given as uint32 are in units of 2^16 of R.
 *
 * hbxCornerHarrisu8: corners with R > threshold x 2^16. Rejected: a null src, corners or
 * count, w or h 0, srcStride < w, w < 5 or h < 5. */
HBX_API void hbxCornerHarrisu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                               uint32_t* corners, uint32_t maxCorners, uint32_t* count, uint32_t sensitivity);
/* Corners with R > max R x quality / 1000 (and R > 0). Rejected as hbxCornerHarrisu8. */
HBX_API void hbxCornerHarrisAdaptiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t quality, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                                       uint32_t sensitivity);
/* As hbxCornerHarrisu8, only where the stretched mask is not 0 (as for FAST). Rejected: a null
 * src, corners, count or mask, maskWidth or maskHeight 0, w or h 0, srcStride < w (any size
 * from 1 x 1 is accepted). */
HBX_API void hbxCornerHarrisInMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                     uint32_t threshold, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                                     uint32_t sensitivity, const uint8_t* mask, uint32_t maskWidth,
                                     uint32_t maskHeight);
/* The local maxima with R > threshold x 2^16 (k = 0.04): xs[i], ys[i], responses[i] for the
 * first maxCorners in raster order. Returns how many, 0 when rejected (a null pointer, w or h
 * 0, srcStride < w) or when working memory cannot be had. */
HBX_API int32_t hbxLocalHarrisMaxu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                    uint32_t maxCorners, uint32_t* xs, uint32_t* ys, float* responses);
/* The dense response (float, rows responseStride bytes apart, 0: 4 x w; every one of the w x h
 * values written) for block 3, 5 or 7 and sensitivity k, and its corners: R > max R x
 * quality / 255 (and R > 0), the largest within `radius` (0 acts as 1), at least `border`
 * pixels from every edge; scores[i] = R of corner i. Returns HBX_OK, HBX_BAD_ARGUMENT (a null
 * pointer, w or h 0, srcStride < w, responseStride < 4 x w, quality > 255, another block size)
 * or HBX_BAD_ARGUMENT when working memory cannot be had. */
HBX_API hbxStatus hbxCornerHarrisScoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         float* response, uint32_t responseStride, uint32_t* corners, float* scores,
                                         uint32_t maxCorners, uint32_t quality, float k, uint32_t blockSize,
                                         uint32_t* count, uint32_t radius, uint32_t border);

/* ---- Good features and sub-pixel refinement ------------------------------------------------
 *
 * hbxGoodFeatureToTracku8: the local maxima (not below any of the 8 neighbours) of the smaller
 * eigenvalue ((a + c) - sqrt((a - c)^2 + 4 b^2)) / 2 of the Harris family's block-3 sums, above
 * quality x the largest eigenvalue and above 0, strongest first (ties in raster order), each
 * taken only when it lies at least minDistance (Euclidean) from every corner taken before it;
 * at most maxCorners, as float (x, y) pairs with their eigenvalues in scores. Both levels list
 * the same corners. Returns HBX_OK, HBX_BAD_ARGUMENT (a null pointer, w or h 0, srcStride < w,
 * w < 5 or h < 5) or HBX_BAD_ARGUMENT when working memory cannot be had. Its level is the one selected for slot 401. */
HBX_API hbxStatus hbxGoodFeatureToTracku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          float quality, uint32_t maxCorners, float minDistance, float* corners,
                                          float* scores, uint32_t* count);
/* Refines the *count float (x, y) pairs of corners into refined (which may be corners itself):
 * the point where the gradients of the winW x winH window around it (offsets -(winW - 1) / 2 ..
 * winW / 2, Gaussian weights of the half size, the image sampled bilinearly) are orthogonal to
 * the offsets, repeated until it moves by epsilon or less, at most 40 times; iterations[i] gets
 * the count. Estimates stay where the window and its gradients lie inside the image; a point
 * that moves more than half a window from its start keeps its start. The vector level sums in
 * another order: its points differ from the reference by less than 1e-3 pixel. Returns HBX_OK,
 * HBX_BAD_ARGUMENT (src, corners, refined, iterations or count null; w, h, winW or winH 0;
 * epsilon not above 0 or NaN; srcStride < w; winW + 4 > w; winH + 4 > h) or HBX_BAD_ARGUMENT when working memory cannot be had.
 * Its level is the one selected for slot 400. */
HBX_API hbxStatus hbxCornerRefineSubPixu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint32_t winW, uint32_t winH, const float* corners, float epsilon,
                                          float* refined, uint32_t* iterations, uint32_t* count);

/* ---- Multiple maxima -------------------------------------------------------------------
 *
 * The pixels (x, y), x and y multiples of `step`, whose value equals the largest value of the
 * winW x winH window around them ([x - winW / 2, x + winW - 1 - winW / 2] across, likewise
 * down, clipped to the image; a plateau gives all its pixels) and is at least `threshold` and
 * at least relative x the largest pixel of the image; the first `capacity` in raster order go
 * to points (uint32 x, y pairs), their number to *count. srcStride is not compared with w: the
 * buffer must hold (h - 1) x srcStride + w bytes. Returns HBX_OK, HBX_BAD_ARGUMENT (src,
 * points or count null; w, h, winW, winH, capacity or step 0) or HBX_BAD_ARGUMENT when working memory cannot be had. */
HBX_API hbxStatus hbxFindMultipleMaximau8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint32_t winW, uint32_t winH, uint32_t capacity, uint32_t step,
                                          uint32_t threshold, float relative, uint32_t* points, uint32_t* count);

/* ---- Descriptors and patches ----------------------------------------------------------
 *
 * The 36-element descriptor of a 17 x 17 patch (289 bytes, rows 17 bytes apart): central
 * differences gx = p(x+1, y) - p(x-1, y), gy = p(x, y+1) - p(x, y-1) over the inner 15 x 15
 * pixels, summed over a 3 x 3 grid of 5 x 5 cells; cell (i, j) (row i, column j) gives
 * elements 4(3i + j) .. 4(3i + j) + 3: sum gx, sum |gx|, sum gy, sum |gy|. The sums are scaled
 * so that the largest magnitude M becomes 127: d = sign(v) x ((|v| x 127 + M / 2) / M) in
 * integers (all 0 for a flat patch). The inverse length is 1 / sqrt(sum of d^2) in single
 * precision, and 0 for an all-zero descriptor; the dot products and distances over these
 * descriptors use this one definition. Returns 0, or -1 (nothing written) for a null pointer. */
HBX_API int32_t hbxDescriptor17x17u8To36s8(const uint8_t* patch, int8_t* descriptor, float* invLength);

/* Mean and variance of each of the 36 dimensions over the float descriptors descriptors[0],
 * descriptors[36 x step], descriptors[72 x step], ... (count descriptors of 36 floats, every
 * step-th of them taken, step 0 acting as 1, at most maxSamples when maxSamples is not 0).
 * mean[k] = sum / n and variance[k] = sum of (x - mean[k])^2 / n in single precision, both in
 * sample order (the same at every level); *sampled = n. With no sample both are 0. Returns
 * 0, or -1 (nothing written) when descriptors, mean, variance or sampled is null. */
HBX_API int32_t hbxDescriptorSampledMeanAndVar36f32(const float* descriptors, uint32_t count, uint32_t step,
                                                    float* mean, float* variance, uint32_t* sampled,
                                                    uint32_t maxSamples);

/* The 17 x 17 patch along axes turned by `degrees` (any value, reduced modulo 360) about the
 * centre of a contiguous 25 x 25 source patch (625 bytes, rows 25 bytes apart, centre at
 * (12, 12)), which holds every turn: patch(u, v) for u, v in -8 .. 8 is the source bilinearly
 * sampled at (12 + c u - s v, 12 + s u + c v), with c and s the cosine and sine of the angle in
 * units of 2^-14 (so the patch's x axis runs along (c, s) of the source, y pointing down) and
 * weights in units of 2^-7, rounded to nearest. Every level gives the same bytes. Rejected: a
 * null source or patch. */
HBX_API void hbxCopyRotated17x17u8(const uint8_t* src, uint8_t* patch, int32_t degrees);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOBIXOPT_CORNERS_H */
