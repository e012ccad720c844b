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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOBIXOPT_TRACKING_H */
