/* Optical flow, tracking and motion. Included by hobixopt.h.
 *
 * Strides are in bytes; a zero stride stands for the packed one and the entry point replaces
 * it before anything else, so the level rules and the checks see the replaced value. Rows of
 * 32-bit images step by the stride rounded down to a multiple of 4. Void entry points that
 * reject an argument write one error line and touch no output. Integer results are equal at
 * every level. */
#ifndef HOBIXOPT_TRACKING_H
#define HOBIXOPT_TRACKING_H

#include <stddef.h>
#include <stdint.h>

#include "hobixopt/resample.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Motion history ---------------------------------------------------------------------
 * For every pixel: a non-zero silhouette pixel src sets the history dst to `timestamp`; a zero
 * one clears to 0 a history older than the window, dst < timestamp - duration (computed
 * without wrap-around), and keeps the others. */
HBX_API void hbxUpdateMotionHistoryu8s32(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                         int32_t* dst, uint32_t dstStride, int32_t timestamp, int32_t duration);

/* ---- Mean shift and adaptive window tracking -------------------------------------------
 * src is a weight image (8-bit, 32-bit integer or float; srcStride 0: packed). The window is
 * clipped to the image (an empty one goes to the image centre, 1 x 1), then moved to the
 * centroid of the weights under it, rounded half to even and kept inside the image, until it
 * moves by less than eps pixels (dx^2 + dy^2 < eps^2; eps <= 0 stops only at the limit) or
 * maxIterations moves were made (at least one is tried). *window receives the last window.
 * The result is the number of iterations before the stop, so 0 means the first move was
 * already small, the window held no weight, or its width or height was not positive (the
 * window is then left as it was); a rejected call returns 0 too. Weights are summed in
 * double precision. */
typedef struct hbxTrackWindow {
  int32_t x, y, width, height;
} hbxTrackWindow;
/* The adaptive tracker's box: centre, the extents across and along the main axis (4 standard
 * deviations of the weights each) and the main axis's angle in degrees, [0, 180). */
typedef struct hbxTrackBox {
  float centerX, centerY, width, height, angle;
} hbxTrackBox;

HBX_API int32_t hbxMeanShiftu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                               hbxTrackWindow* window, uint32_t maxIterations, int32_t eps);
HBX_API int32_t hbxMeanShifts32(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                hbxTrackWindow* window, uint32_t maxIterations, int32_t eps);
HBX_API int32_t hbxMeanShiftf32(const float* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                hbxTrackWindow* window, uint32_t maxIterations, int32_t eps);
/* Mean shift as above, then the moments of the window widened by 10 pixels each way (within
 * the image) give *box and the next *window: centred on the centroid, sized to the box's
 * extent along each axis plus 2, within the image. A window without weight gives a zero box.
 * Returns the mean shift's iterations. */
HBX_API int32_t hbxConAdaTracku8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 hbxTrackWindow* window, uint32_t maxIterations, int32_t eps, hbxTrackBox* box);
HBX_API int32_t hbxConAdaTracks32(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  hbxTrackWindow* window, uint32_t maxIterations, int32_t eps, hbxTrackBox* box);
HBX_API int32_t hbxConAdaTrackf32(const float* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  hbxTrackWindow* window, uint32_t maxIterations, int32_t eps, hbxTrackBox* box);

/* ---- Block-matching optical flow ---------------------------------------------------------
 * 16 x 16 blocks of src1 with their top-left corners on the grid of multiples of `step` inside
 * [left - left % step, right) x [top - top % step, bottom), each wholly inside the image, in
 * raster order. Each block is looked for in src2 (same size and srcStride, 0: width) at the
 * offsets (dx, dy) within +-radius (radius < 0: 0) that keep the candidate inside the image,
 * by the smallest zero-mean SAD, sum |(a - mean a) - (b - mean b)|, counted in 1/256 units
 * (sum |256 (a - b) - (sum a - sum b)|): the block's own place first, then the window in
 * raster order, the first smallest winning; the search of a block stops once its best is at
 * most goodSad. A block whose best exceeds maxSad is not listed. Listed blocks write their
 * corner (xs, ys), motion (dxs, dys) and SAD (sads), at most `capacity` of them; the result is
 * how many, or -1 when rejected or when step is 0 (nothing is written then). */
HBX_API int32_t hbxTrackBMOpticalFlow16x16u8(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                             uint32_t height, uint32_t srcStride, uint32_t left, uint32_t top,
                                             uint32_t right, uint32_t bottom, uint32_t step, int32_t radius,
                                             uint32_t maxSad, uint32_t goodSad, uint32_t capacity, int32_t* xs,
                                             int32_t* ys, int32_t* dxs, int32_t* dys, uint32_t* sads);

/* ---- Pyramidal Lucas-Kanade feature tracking ---------------------------------------------
 * Features are float (x, y) pairs, count of them. Level 0 of each image is src1 / src2 (w x h,
 * rows packed; the second revision's srcStride, 0: width, and a non-zero one below width
 * tracks nothing); levels 1 .. levels - 1 are the records pyr1[l] and pyr2[l] as the pyramid
 * creators make them, each at most the size of the level above. Pixels are read at the
 * element size the records carry (pyr1[0].elemSize: 1 for 8-bit, 4 for float data), whichever
 * entry point is called: the 8-bit tracker shares the float tracker's implementation and so
 * tracks 8-bit pyramids as 8-bit data. Each feature is tracked from the coarsest level down
 * (start: prev, or next when useInitial is non-zero), at each level by at most maxIterations
 * Newton steps over a winW x winH window (odd sizes), bilinear samples with the border
 * repeated, Scharr gradients of the first image (of 8-bit data rounded to 1/32 grey level per
 * pixel), until a step is shorter than eps pixels.
 * status[i] = 1 and next[i] are written for a tracked feature; status[i] = 0 (next[i] kept)
 * when lost: the gradient matrix's smaller eigenvalue per window pixel, in (grey levels per
 * pixel)^2, below minEigen at level 0, the end point outside the image, a move longer than
 * maxMotion (> 0), or a mean absolute residual above maxResidual grey levels (> 0). Sizes
 * that cannot be tracked (a zero size, a window below 1 or beyond the image, levels below 1,
 * above 32 or beyond what the records hold, records of another element size) mark every
 * feature lost; so does working memory that cannot be had, with a plain line. `reserved` is
 * ignored. The second revision uses eps 0.01, minEigen 1e-4 and no motion or residual limit.
 * Results equal at every level (the gradient kernels agree exactly). */
HBX_API void hbxTrackLKOpticalFlowu8(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                     const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2, int32_t levels,
                                     int32_t useInitial, const float* prev, float* next, uint8_t* status,
                                     int32_t count, int32_t winW, int32_t winH, uint32_t maxIterations,
                                     uint32_t maxResidual, float eps, float minEigen, float maxMotion,
                                     int32_t reserved);
HBX_API void hbxTrackLKOpticalFlowf32(const float* src1, const float* src2, uint32_t width, uint32_t height,
                                      const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2, int32_t levels,
                                      int32_t useInitial, const float* prev, float* next, uint8_t* status,
                                      int32_t count, int32_t winW, int32_t winH, uint32_t maxIterations,
                                      uint32_t maxResidual, float eps, float minEigen, float maxMotion,
                                      int32_t reserved);
HBX_API void hbxTrackLKOpticalFlowu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                        uint32_t srcStride, const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2,
                                        const float* prev, float* next, uint8_t* status, int32_t count,
                                        int32_t winW, int32_t winH, int32_t levels, uint32_t maxIterations);

/* ---- Foreground search on YCbCr 4:2:0 integral tables -----------------------------------
 * curY, curCb, curCr: the inclusive integral tables of the current frame as
 * hbxIntegrateImageYCbCr420PseudoPlanaru8 writes them (luma width x height entries, chroma
 * (width / 2) x (height / 2)); bgY, bgCb, bgCr: those of the background, at the same strides
 * (strideY, 0: 4 (width + 8); strideCb and strideCr, 0: 4 (width / 2 + 8); 4 x width and
 * 4 x (width / 2) are enough, as no row is read beyond its entries). The frame is cut into
 * cols x rows blocks (block (i, j): luma [i w / cols, (i + 1) w / cols) x [j h / rows, ...),
 * chroma the same halved); mask (maskStride, 0: cols) gets 255 where the block's mean luma
 * and chroma differences, |dY| + |dCb| + |dCr|, exceed threshold, else 0. A block without
 * pixels (more cells than pixels) is 0. */
HBX_API void hbxFindForegroundIntegrateImageYCbCr420u32(const uint32_t* curY, const uint32_t* curCb,
                                                        const uint32_t* curCr, const uint32_t* bgY,
                                                        const uint32_t* bgCb, const uint32_t* bgCr, uint32_t width,
                                                        uint32_t height, uint32_t strideY, uint32_t strideCb,
                                                        uint32_t strideCr, uint8_t* mask, uint32_t cols, uint32_t rows,
                                                        uint32_t maskStride, float threshold);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOBIXOPT_TRACKING_H */
