/* Shapes on point sets: bounding rectangle, convex hull, convex polygon fill and the
   point-in-polygon test. Included by hobixopt.h.

   Points are pairs of int32 (x, then y), any values; images are addressed with x to the
   right and y down. Work that needs memory beyond the caller's buffers takes it from the
   heap for the duration of the call; when that fails the call writes one plain
   "out of memory" line and the outputs described per operation. */
#ifndef HOBIXOPT_SHAPES_H
#define HOBIXOPT_SHAPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The smallest upright rectangle holding all `count` points: *left and *top its smallest x
   and y, *width = max x - min x + 1 and *height = max y - min y + 1 (as uint32, so the full
   int32 range fits). No points: 0, 0, 0, 0. Every level gives the same values. */
HBX_API void hbxBoundingRectangle(const int32_t* points, uint32_t count, int32_t* left, int32_t* top,
                                  uint32_t* width, uint32_t* height);

/* Convex hull of `count` points (Andrew's monotone chain, exact integer orientation).
   hull receives the hull vertices as (x, y) pairs, indices their positions in `points`, and
   *hullCount their number; both buffers need room for `count` entries. The vertices start
   at the point with the smallest x (smallest y among equals, first in input order among
   duplicates) and turn with positive cross products (x right, y down: clockwise on the
   screen). Points inside or on an edge between two vertices are not vertices; coincident
   points count once. 0 points give a count of 0; one point, or all points equal, give 1;
   collinear points give their two extremes. Out of memory: *hullCount = 0. */
HBX_API void hbxFindConvexHull(const int32_t* points, uint32_t count, int32_t* hull, uint32_t* hullCount,
                               uint32_t* indices);

/* Fills the convex polygon of `count` vertices (int32 pairs) in a width x height image of
   `channels` bytes per pixel, rows dstStride bytes apart (0: width x channels, rejected
   when that exceeds UINT32_MAX), with the pixel value at value[0 .. channels - 1].
   Per row y, the pixels from the leftmost to the rightmost crossing of the polygon's
   boundary with the row are set, the crossings rounded to the nearest pixel (halves up), so
   the outline belongs to the polygon; for a polygon that is not convex this is the span
   between its outermost crossings. Horizontal edges set the pixels between their ends.
   Only pixels inside the image are written, whatever the vertex coordinates. A count of 0
   or below, or 0 channels, write nothing; so does an allocation failure (one row range per
   covered image row is allocated). */
HBX_API void hbxFillConvexPolyu8(int32_t count, const int32_t* points, uint32_t channels, const uint8_t* value,
                                 uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride);

/* Where the point (x, y) lies against the closed polygon of `count` vertices (int32 pairs,
   edges from each vertex to the next and from the last to the first).
   measureDist 0: *result = 1 inside, -1 outside, 0 on the boundary (exact).
   measureDist non-zero: the distance to the nearest edge, positive inside, negative outside,
   0 on the boundary (computed in double, stored as float).
   No vertices: -1 (or -FLT_MAX when measuring); one vertex is a polygon of one point. */
HBX_API void hbxPointPolygonTest(uint32_t count, const int32_t* points, int32_t x, int32_t y, int32_t measureDist,
                                 float* result);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_SHAPES_H */
