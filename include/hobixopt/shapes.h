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

/* ---- Contour drawing --------------------------------------------------------------------
   Draws contour records as made by contour finding (hbxFindContours*u8): each selected
   contour c is the chain of pointCounts[c] points (x, y pairs of uint32) at
   contourStarts[c], every point joined to the next (and, when `closed` is non-zero, the last
   to the first) by an 8-connected line of thickness 1, with the pixel value `value`. Points are moved by
   (offsetX, offsetY); only pixels inside the width x height image are written.

   Lines step one pixel along their longer axis; the other coordinate is the exact one
   rounded to the nearest pixel (halves away from the start). A chain of neighbouring
   points, as contour finding gives, is drawn pixel for pixel. A line with an end beyond
   +-2^30 (after the offset) is not drawn. A contour with a null start is skipped.

   Selection (contourCount[0] contours, indices from 0):
   - hierarchy null or maxLevel <= 0: contour contourIdx alone, or every contour when
     contourIdx < 0;
   - otherwise (hierarchy: four int32 per contour, next, previous, first child, parent, -1
     for none): contour contourIdx, or every contour with parent < 0 when contourIdx < 0,
     each with its children down to maxLevel levels below it (1: its children, 2: their
     children too, ...). Links outside 0 .. count - 1 end a chain; a walk is bounded by
     4 x count + 4 steps, so malformed links cannot loop.
   contourIdx >= count draws nothing. holeFlags (may be null) travel with the records and
   do not change what is drawn. No working memory is taken. */
HBX_API void hbxDrawContouru8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride, int32_t contourIdx,
                              int32_t maxLevel, const uint32_t* contourCount, const uint32_t* pointCounts,
                              const uint32_t* holeFlags, const uint32_t* const* contourStarts,
                              const int32_t* hierarchy, int32_t offsetX, int32_t offsetY, uint8_t value,
                              uint32_t closed);

/* Three planes of dstStride bytes per row (0: width): dst gets value, plane2 value2,
   plane3 value3; a null plane2 or plane3 is not drawn. Arguments a5 to a15 as above. */
HBX_API void hbxDrawContourPlanaru8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                    int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                    const uint32_t* pointCounts, const uint32_t* holeFlags,
                                    const uint32_t* const* contourStarts, const int32_t* hierarchy, int32_t offsetX,
                                    int32_t offsetY, uint8_t value, uint32_t closed, uint8_t* plane2,
                                    uint8_t value2, uint8_t* plane3, uint8_t value3);

/* Three interleaved channels (dstStride 0: 3 x width); a pixel gets (value, value2, value3).
   reserved2 and reserved3 are not read. */
HBX_API void hbxDrawContourInterleavedu8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                         int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                         const uint32_t* pointCounts, const uint32_t* holeFlags,
                                         const uint32_t* const* contourStarts, const int32_t* hierarchy,
                                         int32_t offsetX, int32_t offsetY, uint8_t value, uint32_t closed,
                                         const void* reserved2, uint8_t value2, const void* reserved3, uint8_t value3);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_SHAPES_H */
