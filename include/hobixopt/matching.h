/* Matching and search over 36-element descriptors (36 signed bytes with a float inverse
 * length 1 / sqrt(sum d^2), 0 for an all-zero descriptor). Included by hobixopt.h.
 *
 * The similarity of two descriptors a and b is their cosine, computed in single precision as
 * (float)dot(a, b) * invA * invB (dot the exact integer sum). Every level gives identical
 * results. Rejected calls touch no output. */
#ifndef HOBIXOPT_MATCHING_H
#define HOBIXOPT_MATCHING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- k-d tree --------------------------------------------------------------------------
 *
 * The tree holds its own copy of the descriptors scaled to unit length (v = d x invLength), so
 * the caller's buffers may be released after create. Distances are squared Euclidean distances
 * between such vectors (2 - 2 x cosine for two non-zero descriptors).
 *
 * Create: `count` descriptors (36 x count bytes) and inverse lengths; 0 descriptors make a valid
 * empty tree. Returns 0 and stores the tree through `tree`; -1 when rejected (null pointer,
 * count < 0; *tree untouched) or when memory cannot be had (*tree set to null).
 * Destroy: releases a tree made by create; 0, or -1 for a null tree.
 *
 * Query: the k nearest descriptors of `query` (invLength its inverse length), nearest first
 * (equal distances: lower index first), at most `k` of them, each within `maxDistance` (0: no
 * limit). `budget` bounds the leaves of at most 8 descriptors that are examined (0: exhaustive,
 * the exact answer of a brute-force search). indices[i] is the descriptor's position in the
 * create call plus `indexBase`, distances[i] its squared distance; indices and distances hold
 * min(k, tree size) entries. Returns the number found (also stored in *found); -1 when
 * rejected or when working memory cannot be had (outputs untouched). Rejected: null tree or query; at levels other than
 * the DSP level, a tree whose fifth 32-bit word is 0; invLength or maxDistance below 0 or NaN;
 * k or budget below 0; a null output.
 * A tree is opaque: query and destroy it at the level that created it, and pass only what create
 * returned (any other non-null pointer is read as a tree). */
typedef struct hbxKDTree hbxKDTree;
HBX_API int32_t hbxKDTreeCreate36s8f32(const int8_t* descriptors, const float* invLengths, int32_t count,
                                       hbxKDTree** tree);
HBX_API int32_t hbxKDTreeDestroy36s8f32(hbxKDTree* tree);
HBX_API int32_t hbxKDTreeQuery36s8f32(const hbxKDTree* tree, const int8_t* query, float invLength, int32_t k,
                                      float maxDistance, int32_t budget, int32_t indexBase, int32_t* indices,
                                      float* distances, uint32_t* found);

/* ---- k-means tree ----------------------------------------------------------------------
 *
 * A tree of nodeCount nodes of ten 36-byte centres each (node n at nodes + 360 n). From node 0
 * the search takes, at each node, the centre with the largest integer dot product with the
 * query (ties: the lower centre), records n x 10 + centre in path and its dot product in *score,
 * then moves to node children[n x 10 + centre]; it stops at a child that is not above the
 * current node or not below nodeCount (so a leaf centre holds 0 or -1, and no path visits more
 * than nodeCount nodes). path holds nodeCount entries. Returns the number of nodes visited
 * (>= 1; the leaf centre is path[result - 1]); 0 when rejected (a null address) or when
 * nodeCount < 1, with no output written. */
HBX_API int32_t hbxKMeansTreeSearch36x10s8(const int8_t* nodes, const int32_t* children, const int8_t* query,
                                           uint32_t* path, int32_t nodeCount, int32_t* score);

/* ---- Linear search ---------------------------------------------------------------------
 *
 * Prepare regroups `count` descriptors by eight: group g holds descriptors 8g .. 8g+7 element
 * by element (prepared[288 g + 8 k + j] = element k of descriptor 8g + j) and their inverse
 * lengths in preparedInv[8 g + j]; the last group is completed with zero descriptors of inverse
 * length 0. It writes ceil(count / 8) groups, stores that number in *groups and returns it;
 * -1 when rejected (null pointer) or when it exceeds `capacity` (groups that prepared, 288
 * bytes each, and preparedInv, 8 floats each, can hold), with nothing written. */
HBX_API int32_t hbxLinearSearchPrepare8x36s8(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                             int8_t* prepared, float* preparedInv, uint32_t* groups,
                                             uint32_t capacity);

/* Search: for each of the queryCount queries (36 bytes each, inverse lengths queryInv), the most
 * and second most similar of the prepared descriptors (groups groups, the first dbCount of them
 * real; padding is never reported). Equal similarities: the lower index ranks first. With
 * useCandidates not 0 only the candidateCount indices in candidates (16-bit; out-of-range ones
 * skipped) are compared; candidateCount not 0 requires useCandidates not 0. Per query q:
 * best[q], bestScore[q], second[q], secondScore[q] (index -1 and score -2 when there is none).
 * Query q is a match when best[q] >= 0 and bestScore[q] x 65536 >= minScore; the matching
 * queries are listed in matches (at most matchCapacity, in query order) and *matchCount gets how
 * many were listed. Rejected (error line, nothing written): a null pointer among db, dbInv,
 * queries, queryInv, best, bestScore, secondScore, candidates, second, matches or matchCount;
 * useCandidates 0 with candidateCount not 0. Any alignment of dbInv and best is accepted. */
HBX_API void hbxLinearSearch8x36s8(const int8_t* db, uint32_t groups, const float* dbInv, const int8_t* queries,
                                   const float* queryInv, uint32_t queryCount, int32_t* best, float* bestScore,
                                   float* secondScore, uint32_t dbCount, uint32_t useCandidates,
                                   uint32_t candidateCount, int32_t minScore, const uint16_t* candidates,
                                   int32_t* second, uint32_t* matches, uint32_t matchCapacity, uint32_t* matchCount);

/* ---- Euclidean clustering --------------------------------------------------------------
 *
 * Lloyd iterations: every vector goes to its nearest centre under squared L2 (equal distances:
 * the lower centre), then every centre becomes the mean of its members (a centre without
 * members keeps its place); the iterations stop when no label changes or after `iterations`.
 * Vectors are rows of `dims` elements `stride` bytes apart (stride rounded down to the element
 * size; 0: packed), n of them; centres likewise, k rows `centreStride` bytes apart, for the
 * initial centres and the result alike (they may be the same buffer). Outputs: labels[n] (the
 * centre of each vector), sizes[k] (members per centre), distances[n] (squared distance of each
 * vector to its centre in the last assignment) and *compactness (their sum). Returns the number
 * of centre updates made; -1 when rejected (a null pointer; dims, iterations or k below 1) or
 * when working memory cannot be had, with nothing written.
 *
 * Float forms: distances are summed over the dimensions in order, in single precision;
 * results are equal at every level (32-bit ARM's vector unit flushes subnormal values to 0).
 * The Normed forms scale every vector and every centre
 * (initial and updated) to unit length (a zero vector stays zero) and work on those; the 36
 * form has dims = 36.
 * 8-bit form: exact integer distances; the centres start at the vectors i x n / k (i < k) and
 * are the members' means rounded to nearest; iterations 0 only assigns. */
HBX_API int32_t hbxClusterEuclideanf32(const float* data, uint32_t stride, int32_t dims, uint32_t n, const float* init,
                                       int32_t iterations, int32_t k, float* centres, uint32_t centreStride,
                                       int32_t* labels, uint32_t* sizes, float* compactness, float* distances);
HBX_API int32_t hbxClusterEuclideanNormedf32(const float* data, uint32_t stride, int32_t dims, uint32_t n,
                                             const float* init, int32_t iterations, int32_t k, float* centres,
                                             uint32_t centreStride, int32_t* labels, uint32_t* sizes,
                                             float* compactness, float* distances);
HBX_API int32_t hbxClusterEuclideanNormed36f32(const float* data, uint32_t stride, uint32_t n, const float* init,
                                               int32_t iterations, int32_t k, float* centres, uint32_t centreStride,
                                               int32_t* labels, uint32_t* sizes, float* compactness,
                                               float* distances);
HBX_API int32_t hbxClusterEuclideanu8(const uint8_t* data, uint32_t iterations, int32_t dims, uint32_t stride,
                                      int32_t n, int32_t k, uint8_t* centres, uint32_t centreStride, int32_t* labels,
                                      uint32_t* sizes, uint64_t* compactness, uint32_t* distances);

/* ---- Patch correlation -----------------------------------------------------------------
 *
 * The normalised cross-correlation (correlation coefficient) of a patch P with an image window
 * I of n pixels: (n sum PI - sum P sum I) / sqrt((n sum P^2 - (sum P)^2) (n sum I^2 - (sum I)^2)),
 * from exact integer sums, the three factors converted to float and every operation rounded to
 * float; 0 where either side is flat. Equal at every level (within 1e-6 of the exact value).
 *
 * 8x8 forms: patch is 64 bytes, packed; src is a packed w x h image (rows w bytes apart). The
 * candidates are the windows whose top-left pixel is (x + dx, y + dy) with dx^2 + dy^2 <= r^2
 * (Circle) or |dx|, |dy| <= r (Square), and whose 8x8 pixels all lie inside the image; the _v2
 * forms also skip windows with 64 sum I^2 - (sum I)^2 below minVariance (the first revisions use
 * 0). The best candidate (highest score; equal scores: the first in row order, top to bottom,
 * left to right) goes to *bestX, *bestY (its top-left pixel) and *bestScore. With flag not 0,
 * scores gets (2r + 1)^2 floats, the score of (x + dx, y + dy) at (dy + r)(2r + 1) + dx + r and -2
 * where no candidate was compared, and *count the number compared. Returns that number; when it
 * is 0 (no window fits in the image), *bestX, *bestY = x, y and *bestScore = -2. Returns -1
 * when rejected (null patch, src or first three outputs; w, h or radius 0; flag not 0 with a
 * null scores or count), with nothing written. The search window is not checked against the
 * image: only windows inside it are compared. */
HBX_API int32_t hbxNCCPatchOnCircle8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count);
HBX_API int32_t hbxNCCPatchOnSquare8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count);
HBX_API int32_t hbxNCCPatchOnCircle8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count);
HBX_API int32_t hbxNCCPatchOnSquare8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count);

/* Patches over rectangles: patch i (patchWidth x patchHeight, rows max(patchStride,
 * patchWidth) bytes apart, block i at patches + i x patchHeight x that) is compared with the
 * windows of the image (w x h, rows stride bytes apart, 0: w) whose top-left pixel lies in
 * rectangle i (rects[4i .. 4i+3] = x, y, width, height; every stepX-th column and stepY-th
 * row from its corner) with the whole window inside the image, skipping windows with
 * n sum I^2 - (sum I)^2 below minVariance. out[i] gets the best window (equal scores: the first
 * in row order), its score and the number compared (none: the rectangle's corner, score -2,
 * 0). The five arguments after minVariance are ignored. Returns HBX_OK, or HBX_BAD_ARGUMENT for
 * a null pointer, count, w, h, patchWidth, patchHeight, stepX or stepY 0, or stride < w
 * (nothing written). It takes no working memory of its own. */
typedef struct hbxNCCMatch {
  int32_t x, y;
  float score;
  uint32_t positions;
} hbxNCCMatch;
HBX_API hbxStatus hbxNCCPatchesOnRectu8(const uint8_t* patches, const int32_t* rects, uint32_t count,
                                        const uint8_t* image, uint32_t w, uint32_t h, uint32_t stride,
                                        uint32_t patchWidth, uint32_t patchHeight, uint32_t stepX, uint32_t stepY,
                                        uint32_t patchStride, uint32_t minVariance, uint32_t a14, uint32_t a15,
                                        uint32_t a16, uint32_t a17, uint32_t a18, hbxNCCMatch* out);

#ifdef __cplusplus
}
#endif

#endif /* HOBIXOPT_MATCHING_H */
