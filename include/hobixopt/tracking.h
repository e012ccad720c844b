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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOBIXOPT_TRACKING_H */
