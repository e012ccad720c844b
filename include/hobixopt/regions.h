/* Region operations: flood fill, region growing, Hough transforms, edge pixels, line segments,
   MSER.
   Included by hobixopt.h. */
#ifndef HOBIXOPT_REGIONS_H
#define HOBIXOPT_REGIONS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Flood fill ---------------------------------------------------------------------

   Both fills grow a 4-connected region from the seed (seedX, seedY) over the 8-bit source and
   record it in the mask (rows maskStride bytes apart, 0: width): a pixel can join only while
   its mask byte is 0, and every pixel that joins gets fillValue there, so non-zero mask bytes
   are barriers and earlier fills stay. Nothing is filled when fillValue is 0 (a filled pixel
   could not be told from an open one), when the seed lies outside the image, when the seed's
   mask byte is not 0, or when a non-zero maskStride is below width. Every level fills the same
   pixels. */

/* The region a fill covered: pixel count, the source value at the seed, and the bounding
   rectangle. All zero when nothing was filled. */
typedef struct hbxConnectedComponent {
  uint32_t area;
  uint32_t value;
  uint32_t left, top, width, height;
} hbxConnectedComponent;

/* Bytes of the work buffer of hbxFloodfillSimpleu8 for a width x height image: one 12-byte
   record per run the fill can hold, (width + 1) / 2 runs per row. Any alignment. */
#define HBX_FLOODFILL_WORK_BYTES(width, height) ((size_t)12 * (size_t)(height) * (((size_t)(width) + 1) / 2))

/* Fixed range: a pixel joins when its source value lies within tolerance of the seed's
   (clamped to 0 .. 255). component (may be null: not written) receives the region.
   Rejected (error line, nothing written) for a null src, mask or work, a zero width or
   height, and srcStride (0: width) below width. */
HBX_API void hbxFloodfillSimpleu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                  uint8_t fillValue, hbxConnectedComponent* component, uint8_t tolerance,
                                  uint8_t* work);

/* Floating range: a pixel joins when its value v satisfies n - loDiff <= v <= n + upDiff for
   the value n of the filled neighbour it is reached from (loDiff and upDiff above 255 act as
   255), so the region is everything reachable from the seed by such steps. fillValue's low
   byte is written. The run stack lives on the heap for the call.
   Returns HBX_OK (also when nothing is filled), HBX_BAD_ARGUMENT for a null src or mask, a
   zero width or height, or a stride (0: width) below width, and HBX_BAD_ARGUMENT when the
   stack cannot grow (the pixels filled up to then keep fillValue). */
HBX_API hbxStatus hbxFloodfillMergedu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                       uint32_t loDiff, uint32_t upDiff, uint32_t fillValue);

/* ---- Region growing ------------------------------------------------------------------ */

/* Splits an 8-bit image of 1 or 3 interleaved channels (rows srcStride bytes apart, 0:
   channels x width) into regions: 4-connected neighbours whose every channel differs by at
   most `threshold` belong to one region (so a region is a connected component of that
   relation, whatever the scan order). Regions of at least minArea pixels get labels 1, 2, ...
   in raster order of their first pixels; the others get 0. labels: width x height int32, rows
   labelStride bytes apart (0: 4 x width; stepped rounded down to a multiple of 4).
   *regionCount receives the number of labels given. Returns 0 on success, and 1, writing
   nothing, for a null src, labels or regionCount, a zero width or height, channels other than
   1 or 3, srcStride below channels x width or labelStride below 4 x width (a default that
   does not fit 32 bits counts as below); for images of more than 2^31 - 1 pixels; and, with a
   plain line, when the region sizes (4 bytes per pixel) cannot be allocated (the labels then
   hold partial work). Every level gives the same labels. */
HBX_API int32_t hbxImageSegmentationRegionGrow(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                               uint32_t channels, uint32_t threshold, uint32_t minArea,
                                               int32_t* labels, uint32_t labelStride, uint32_t* regionCount);

/* Seeded region growing on a 16-bit image of 1 or 3 interleaved channels (rows srcStride
   bytes apart, 0: 2 x channels x width; stepped rounded down to a multiple of 2). Seed s of
   the seedCount (x, y) pairs at seeds starts region s + 1; a seed outside the image or on a
   pixel an earlier seed took is skipped. The unlabelled 4- or 8-neighbours (connectivity 4 or
   8) of every region wait in one queue by their distance from that region's mean when queued
   (the sum over channels of |value - mean|, in double), ties in queueing order; the closest
   joins its region first and updates the mean. Pixels farther than maxDifference from every
   region that reaches them, and those no region reaches, keep label 0.
   labels: width x height int32, rows labelStride bytes apart (0: 4 x width; stepped rounded
   down to a multiple of 4); every label is written.
   Returns HBX_OK; HBX_BAD_ARGUMENT for a null src, seeds or labels, a zero width or height,
   channels other than 1 or 3, srcStride below 2 x channels x width or labelStride below
   4 x width (nothing written), or, from the computation, a connectivity other than 4 or 8 or
   more than 2^31 - 1 seeds; HBX_BAD_ARGUMENT (with a plain line) when the region statistics
   or the queue cannot be allocated, the labels then holding partial work. */
HBX_API hbxStatus hbxImageSegmentationSeedRegionGrows16(const int16_t* src, uint32_t width, uint32_t height,
                                                        uint32_t srcStride, uint32_t channels, uint32_t seedCount,
                                                        const uint32_t* seeds, uint32_t maxDifference,
                                                        uint32_t connectivity, int32_t* labels,
                                                        uint32_t labelStride);

/* ---- Hough transforms ----------------------------------------------------------------- */

/* Straight lines through the non-zero pixels of an 8-bit image (rows srcStride bytes apart,
   0: width), by the standard Hough transform: one rho step per pixel, angles n x thetaStep
   for n = 0, 1, ... below pi (an angle within half a step of pi repeats 0 and is dropped);
   pixel (x, y) votes for r = nearest-even(x cos + y sin) in float. A line is a cell with more
   than `threshold` votes that beats its left and upper neighbours in (angle, rho) and ties or
   beats the right and lower ones.
   *lineCount is in-out: on entry the capacity of `lines` in lines, on return the number
   written (at most that): pairs (rho, theta) as floats, the most votes first, ties in order of
   angle then rho. No lines for a zero width or height or a thetaStep not above 0 (NaN
   included); out of memory (the vote table, int32, has 2 (width + height) + 3 columns for each
   angle and two more rows, and is refused above 2^31 cells): one plain line and no lines.
   Rejected (error line, nothing written) for a null src, lines or lineCount, and a srcStride
   below width. Every level gives the same lines. */
HBX_API void hbxHoughLineu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, float thetaStep,
                            uint32_t threshold, float* lines, uint32_t* lineCount);

/* ---- Hough circles ---------------------------------------------------------------------- */

/* Bytes of the work buffer of hbxHoughCircleu8: four int32 planes of width x height (votes,
   edge pixels, centre candidates, radius counts) and slack for rounding the buffer up to
   4-byte alignment. */
#define HBX_HOUGH_CIRCLE_WORK_BYTES(width, height) ((size_t)16 * (size_t)(width) * (size_t)(height) + 16)

/* Circles of an 8-bit image (rows srcStride bytes apart, 0: width) by the gradient method:
   1. edge pixels: pixels at least 2 from the border whose gradient (3 x 3 Sobel summed
      over the 3 x 3 neighbourhood) has |gx| + |gy| at least edgeThreshold and a maximum along the gradient's direction rounded to 45 degrees (above
      the neighbour behind, not below the one ahead);
   2. every edge pixel votes for the centres at distance minRadius .. maxRadius on both sides
      along its gradient (unit direction in 14-bit fixed point from an exact integer square
      root, offsets rounded), up to the image border;
   3. centre candidates: interior cells whose votes summed over their 3 x 3 neighbourhood
      exceed voteThreshold and are local maxima of these sums (above left and upper, not
      below right and lower neighbours), taken by falling sums (ties: smaller y x width + x
      first);
   4. a candidate closer than minDist to a circle already found is skipped; otherwise its
      radius is the one in minRadius .. maxRadius (edge distance rounded to the nearest pixel)
      held by the most edge pixels (ties: smaller), kept when that count is at least
      minSupport (at least 1).
   circles receives (x, y, r) int32 triples; *circleCount is in-out: the capacity in circles
   on entry, the number written on return; no more than the capacity is written.
   minRadius 0 is taken as 1; maxRadius 0, or above width + height, as width + height;
   minRadius above maxRadius, or width or height below 5, find no circles. work:
   HBX_HOUGH_CIRCLE_WORK_BYTES(width, height) bytes, any alignment. All arithmetic is
   integer: every level, the GPU included, gives the same circles.
   Level rules: the GPU falls back for src or work not 16-byte aligned, width or srcStride
   not a multiple of 8; the DSP (checks on) for width x height below HBX_DSP_MIN_SIZE, src not
   8-byte aligned, width not a multiple of 4 or srcStride not a multiple of 8.
   Rejected (error line, nothing written) for a null src, circles, circleCount or work, and a
   srcStride below width. */
HBX_API void hbxHoughCircleu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                              int32_t* circles, uint32_t* circleCount, uint32_t edgeThreshold, uint32_t voteThreshold,
                              uint32_t minRadius, uint32_t maxRadius, uint32_t minDist, uint32_t minSupport,
                              void* work);

/* ---- Edge pixels ------------------------------------------------------------------------ */

/* Bytes of the work buffer of hbxImageDetectEdgePixelsu8: a float magnitude and a state byte
   per pixel. Any alignment. */
#define HBX_EDGE_PIXELS_WORK_BYTES(width, height) ((size_t)5 * (size_t)(width) * (size_t)(height))

/* Edge pixels of an 8-bit image (rows srcStride bytes apart, 0: width) by the usual three
   steps: 3 x 3 Sobel gradients of the interior pixels, magnitude m = scale x (|gx| + |gy|), or
   scale x sqrt(gx^2 + gy^2) when l2 is non-zero (in float); non-maximum suppression (a pixel
   with m above `low` stays when m is above its neighbour on one side along the gradient's
   direction, rounded to 45 degrees, and not below the one on the other side); hysteresis (the
   pixels with m above `high` are edges, and so are remaining pixels 8-connected to an edge).
   pixels receives the edge pixels as (x, y) pairs of uint32, at most `capacity` of them, and
   *count their number: grouped by the strong pixel (in raster order) that reaches them, each
   group in breadth-first order. When the capacity runs out the detection stops.
   work: HBX_EDGE_PIXELS_WORK_BYTES(width, height) bytes, overwritten.
   No edges (count 0) for a width or height below 3, a srcStride below width, or a scale not
   above 0 (NaN included). Rejected (error line, nothing written) for a null src, work, count
   or pixels. Every level gives the same list. */
HBX_API void hbxImageDetectEdgePixelsu8(const uint8_t* src, uint8_t* work, uint32_t srcStride, uint32_t low,
                                        uint32_t high, uint32_t width, uint32_t height, uint32_t l2, float scale,
                                        uint32_t capacity, uint32_t* count, uint32_t* pixels);

/* ---- Line segments ------------------------------------------------------------------- */

/* One detected segment. The growing step clears the end points and sets direction, count and
   sum; the fit then sets end points and width. */
typedef struct hbxLineSegment {
  float x0, y0, x1, y1; /* end points (pixel coordinates), along the level line */
  float dirX, dirY;     /* unit gradient direction of the region (across the segment) */
  int32_t count;        /* pixels of the region */
  float width;          /* extent across the segment: 2 x the largest distance from its axis + 1 */
  int32_t sum;          /* sum of the pixels' gradient magnitudes (modulo 2^32) */
} hbxLineSegment;

/* Line segments of a width x height 8-bit image (rows srcStride bytes apart, no default).
   mode 0: 2 x 2 gradients (of each pixel with its right and lower neighbours; magnitude
   |gx| + |gy| up to 510); mode 1: 3 x 3 Sobel gradients (up to 2040). Pixels whose magnitude
   exceeds minMagnitude seed and join regions; seeds are taken by falling magnitude (Sobel
   magnitudes in steps of 4), raster order among equals. A region grows from its seed over
   8-neighbours whose unit gradient direction has a dot product of at least `threshold`
   (0.5 <= threshold < 1: the cosine of the angle tolerance) with the region's running mean
   direction, to at most width + height pixels; members within 4 pixels of the border grow
   nothing. A region of at least max(minPixels, 2) pixels gives one segment, through its
   members' centroid along the level line, between its extreme members.
   *count is in-out: the capacity of `segments` on entry, the number written on return (found
   in seed order; detection stops when the capacity is reached).
   Returns HBX_OK; HBX_BAD_ARGUMENT for a null src, segments or count, srcStride 0, mode above
   1, a threshold outside [0.5, 1) or NaN, a width or height below 2 (all before any work), or
   (count 0, nothing else written) a width or height above 65535 or a srcStride below width;
   HBX_BAD_ARGUMENT when its working memory (about 18 bytes per pixel) cannot be allocated.
   Every level gives the same segments. */
HBX_API hbxStatus hbxImageDetectLineSegmentsu8(const uint8_t* src, uint32_t srcStride, uint32_t mode, float threshold,
                                               uint32_t width, uint32_t height, uint32_t minMagnitude,
                                               uint32_t minPixels, hbxLineSegment* segments, uint32_t* count);

/* ---- Maximally stable extremal regions (MSER) ---------------------------------------

   A handle holds the parameters and all working memory (about 10 bytes per pixel of the size
   it was made for, plus the component history: 40 bytes per node, a quarter node per pixel at
   first, grown on demand) of one detector kind: 4-connected (hbxMserInit) or 8-connected
   (hbxMserNN8Init). Use one handle from one thread at a time.

   Detection floods the component tree of the image twice: the bright pass finds regions
   brighter than their surround (MSER+: connected sets of pixels >= t), the dark pass regions
   darker than it (MSER-: pixels <= t). Thresholds t run from the region's own extreme grey
   level to the one where it grows; at each, the variation is (a(t + delta) - a(t - delta)) /
   a(t), with a(t - delta) the area along its largest sub-region's history (0 if that history
   starts later), and the region's variation is the least of these. It is reported when
   minArea <= area <= maxArea, its variation is at most
   maxVariation, no greater than its sub-regions' variations at their last thresholds and
   below its enclosing region's at its first. A region whose nearest reported enclosing region
   is within minDiversity of its area ((a_enclosing - a) < minDiversity x a_enclosing) is
   dropped.

   Every detection form takes handle, src, width, height, srcStride (0: width) first. Regions
   are written in order (bright pass first, then dark; within a pass, smaller before enclosing)
   until the next one would exceed either capacity: maxRegions entries of each per-region array
   and maxPixels entries of pixels; nothing is written past either. pixels receives the regions'
   pixels one region after another, each as (y << 16) | x; sizes[i] is region i's pixel count
   (its pixels start at the sum of the earlier sizes). Where a form has them: levels[i] is the
   region's extreme grey level (the least of a bright region's pixels, the greatest of a dark
   region's); polarity[i] is 1 for a bright and 0 for a dark region;
   left/top/right/bottom[i] its inclusive bounding box; centroids[2i], [2i + 1] the mean x and
   y of its pixels.

   Nothing is detected (count 0; arrays untouched) when the handle is of the other kind (the
   NN8 forms take an 8-connected handle, all others a 4-connected one), when width or height
   is 0 or exceeds the size the handle was made for, or when srcStride is below width. When
   the history cannot grow, a plain line is written and the count is 0 (the arrays may hold
   part of the bright pass's regions). Every level gives the same regions. Rejected calls
   (null pointers, below) write nothing: the void forms with an error line, the value forms
   returning 0. At level 2 a call falls back to level 1 while the constraint checks are on and
   a pointer argument is not 8-byte aligned or srcStride is not a multiple of 8 (for
   hbxMserSplitExtu8 also maxPixelsPlus or maxRegionsMinus); there is no GPU rule. */
typedef struct hbxMser hbxMser;

/* Makes a 4-connected detector for images up to width x height (1 .. 65535 each, and
   (width + 2) x (height + 2) below 2^31) with the given delta, area limits, maxVariation and
   minDiversity, stored in *handle.
   Returns 1; 0 for a null handle (nothing stored), and 0 with *handle null for a size out of
   range or when the memory cannot be allocated (with a plain line). Reference:
   hbxMserInitFxpC. */
HBX_API int32_t hbxMserInit(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                            float maxVariation, float minDiversity, hbxMser** handle);
/* The same for an 8-connected detector. */
HBX_API int32_t hbxMserNN8Init(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                               float maxVariation, float minDiversity, hbxMser** handle);
/* Releases a handle of either kind (error line for null). Reference: hbxMserReleaseFxpC. */
HBX_API void hbxMserRelease(hbxMser* handle);

/* Both passes into one list; *count receives the number of regions. Error line for a null
   handle, src, pixels, sizes or count. Reference: hbxMseru8FxpSTC. */
HBX_API void hbxMseru8(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                       uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint32_t maxPixels, uint32_t* count);
/* As hbxMseru8, with the bounding boxes. Error line for a null handle, src, pixels, sizes,
   count or box array. Reference: hbxMserExtu8FxpSTC. */
HBX_API void hbxMserExtu8(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                          uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint32_t* count, uint32_t maxPixels,
                          uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom);
/* Both passes with levels and polarities; returns the number of regions (0 also when
   rejected: a null handle, src, pixels, sizes, levels or polarity). Reference:
   hbxMseru8_v2STC. */
HBX_API int32_t hbxMseru8_v2(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                             uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                             uint32_t maxPixels, uint8_t* polarity);
/* hbxMseru8_v2 with 8-connected regions (an NN8 handle). Reference: hbxMserNN8u8STC. */
HBX_API int32_t hbxMserNN8u8(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                             uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                             uint32_t maxPixels, uint8_t* polarity);
/* hbxMseru8_v2 with the bounding boxes (0 also for a null box array). Reference:
   hbxMserExtu8_v2STC. */
HBX_API int32_t hbxMserExtu8_v2(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height,
                                uint32_t srcStride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes,
                                uint8_t* levels, uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right,
                                uint32_t* bottom, uint8_t* polarity);
/* hbxMserExtu8_v2 with 8-connected regions (an NN8 handle). Reference: hbxMserExtNN8u8STC. */
HBX_API int32_t hbxMserExtNN8u8(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height,
                                uint32_t srcStride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes,
                                uint8_t* levels, uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right,
                                uint32_t* bottom, uint8_t* polarity);
/* hbxMserExtu8_v2 with the centroids (2 x maxRegions floats); every output pointer must be
   non-null. Reference: hbxMserExtu8_v3STC. */
HBX_API int32_t hbxMserExtu8_v3(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height,
                                uint32_t srcStride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes,
                                uint8_t* levels, uint8_t* polarity, uint32_t maxPixels, uint32_t* left, uint32_t* top,
                                uint32_t* right, uint32_t* bottom, float* centroids);
/* The two passes into separate outputs, each with its own capacities (regions, pixels):
   count, pixels, sizes, levels, boxes (four values per region: left, top, right, bottom) and
   centroids (two per region). A full bright list does not stop the dark pass. Returns the
   regions of both; 0 also when rejected (any null pointer). Internal slot 4, no retry.
   Reference: hbxMserSplitExtu8STC. */
HBX_API int32_t hbxMserSplitExtu8(hbxMser* handle, const uint8_t* src, uint32_t width, uint32_t height,
                                  uint32_t srcStride, uint32_t maxRegionsPlus, uint32_t maxPixelsPlus,
                                  uint32_t maxRegionsMinus, uint32_t maxPixelsMinus, uint32_t* countPlus,
                                  uint32_t* pixelsPlus, uint32_t* sizesPlus, uint8_t* levelsPlus, uint32_t* boxesPlus,
                                  float* centroidsPlus, uint32_t* countMinus, uint32_t* pixelsMinus,
                                  uint32_t* sizesMinus, uint8_t* levelsMinus, uint32_t* boxesMinus,
                                  float* centroidsMinus);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_REGIONS_H */
