/* Linear solvers, SVD, SVM prediction, depth fusion and point geometry. Included by hobixopt.h.
 *
 * Matrices are row-major arrays of floats, vectors arrays of floats. Unless an operation says
 * otherwise, results of the vector level (1) and of the DSP level (2, which answers what level 1
 * answers) match the reference level (0) bit for bit. */
#ifndef HOBIXOPT_GEOMETRY_H
#define HOBIXOPT_GEOMETRY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status of a solve or fit whose system has no unique solution: a singular or not positive
 * definite matrix, a degenerate point set, or a non-finite input. The outputs are then zeros
 * (or as the operation states), never NaN. */
#define HBX_NO_SOLUTION 4

/* ---- Linear solvers ------------------------------------------------------------------
 *
 * A system counts as singular in single precision when a pivot is not finite or falls to
 * N x FLT_EPSILON times its scale or below: for Cholesky the diagonal element of A, for LDL the
 * diagonal element plus the magnitudes subtracted from it, for LU the largest magnitude of the
 * pivot row of A as given. Such a call writes zeros to x and reports it through its result.
 *
 * Vector level of Cholesky and LDL: the dot products run in vector lanes, so x differs from
 * the reference by rounding only: |x1 - x0| <= 2e-6 x cond(A) x max|x0| for N <= 64. LU keeps
 * the reference order and matches it bit for bit. */

/* Least squares: the x (n floats) that minimises |A x - b| for the m x n matrix A (m >= n) and
 * b of m floats; for m = n the solution of the square system. Householder QR with column
 * pivoting in double precision. When A has rank r < n (columns dependent to within
 * max(m, n) x FLT_EPSILON of the largest), the n - r components of the dependent columns are 0
 * (the basic solution). A and b are not written. x is all zeros when A or b holds a
 * non-finite value, or when no working memory can be had (with an error line). Rejected: a
 * null pointer, n or m 0 or negative, m < n. */
void hbxSolvef32(const float* A, int32_t n, int32_t m, const float* b, float* x);

/* Cholesky solve of A x = b for the symmetric positive definite N x N matrix A: reads the
 * diagonal and the upper triangle of A, writes the factor L below the diagonal of A and L's
 * diagonal to work (N floats); b is not written and may be x. Returns 1 when A is positive
 * definite, 0 when it is not (x is then all zeros), -1 when rejected (a null pointer).
 * N is not bounded: the four arrays must hold what N asks for. */
int32_t hbxSolveCholeskyf32(float* A, const float* b, float* work, uint32_t N, float* x);

/* LDL^T solve of A x = b for a symmetric N x N matrix A whose leading minors are all
 * non-singular (positive definite or quasi-definite; no pivoting): reads the diagonal and the
 * upper triangle of A, writes the unit factor L below the diagonal of A and D to work
 * (N floats); b may be x. Returns 1 on success, 0 when a pivot is singular (x is then all
 * zeros) and 0 when rejected (a null pointer). */
int32_t hbxSolveLDLf32(float* A, const float* b, float* work, uint32_t N, float* x);

/* LU solve with partial pivoting of A X = B for the N x N matrix A and nrhs right-hand sides:
 * B and X are N x nrhs, row-major (a single vector for nrhs = 1). A is overwritten with the
 * factors (row-swapped); B is not written and may be X. Returns HBX_OK, HBX_NO_SOLUTION for a
 * singular A (X all zeros), HBX_BAD_ARGUMENT for a null pointer or nrhs or N 0. At the vector
 * level a system with N < 5 runs the reference code. */
int32_t hbxSolveLUf32(float* A, uint32_t nrhs, uint32_t N, const float* B, float* X);

/* Singular value decomposition A = U diag(w) Vt of the m x n matrix A, by one-sided Jacobi
 * rotations. With k = min(m, n):
 *   w     n singular values in descending order (when m < n the last n - m are 0);
 *   u     m x k, orthonormal columns (columns of zero singular values complete the set);
 *   vt    n x n, orthonormal rows: the right singular vectors, row j belonging to w[j] (rows
 *         past the rank span the null space of A);
 *   work  m x n floats of scratch;
 *   rank  the numerical rank (singular values above max(m, n) x FLT_EPSILON x w[0]), or -1 when
 *         A holds a non-finite value (w, u and vt are then zeros).
 * Signs of the singular vectors are arbitrary. A is not written. Vector level: singular
 * values within 1e-5 x w[0] of the reference; u and vt agree up to sign and to rotations within
 * clusters of equal singular values. Rejected: a null pointer, m or n 0. */
void hbxSVDf32(const float* A, uint32_t m, uint32_t n, float* w, float* u, float* vt, float* work,
               int32_t* rank);

/* ---- Support-vector machine ------------------------------------------------------------
 *
 * Two-class decision f(x) = sum_i coefficients[i] K(s_i, x) - rho over counts[0] support vectors
 * s_i (rows of dim floats, svStride bytes apart; 0: 4 x dim) for each of counts[1] samples x
 * (sampleStride bytes apart; 0: 4 x dim). Strides are stepped rounded down to a multiple of 4.
 * Kernel types: 0 linear s.x; 1 polynomial (gamma s.x + coef0)^degree; 2 radial basis
 * exp(-gamma |s - x|^2); 3 sigmoid tanh(gamma s.x + coef0). decisionValues[j] = f(x_j) and
 * labels[j] = +1 when f > 0, -1 otherwise, 0 when f is not finite. The kernel is evaluated in
 * float, the sum over support vectors in double. Vector level: the dot products and distances
 * sum in lanes, so f differs by rounding: |df| <= 1e-5 x sum_i |coefficients[i]| x max |K|
 * for inputs of magnitude up to 1 and dim up to 1024 (kernels 0, 2, 3; polynomial kernels
 * scale that by degree x |gamma s.x + coef0|^(degree - 1)).
 * Returns HBX_OK, HBX_NO_SOLUTION when a decision value is not finite, HBX_BAD_ARGUMENT for a
 * kernel type above 3, a null pointer, dim 0, a stride below 4 x dim, kernels 1-3 with gamma
 * not above 0 (NaN included) and kernel 1 with degree 0. */
hbxStatus hbxSVMPredict2Classf32(uint32_t kernelType, uint32_t degree, float gamma, float coef0,
                                 const float* coefficients, uint32_t dim, const float* supportVectors,
                                 uint32_t svStride, const uint32_t* counts, float rho, float* decisionValues,
                                 const float* samples, uint32_t sampleStride, int32_t* labels);

/* ---- Depth fusion ----------------------------------------------------------------------
 *
 * Fuses a depth frame into numBlocks blocks of a truncated signed distance field. A block is
 * 8 x 8 x 8 voxels, x fastest, then y, then z; a voxel is two int16: the distance (-32767..32767
 * for -1..1 truncation distances) and its weight. Blocks lie blockStride bytes apart (0: 2048,
 * the packed size). Block b covers voxels 8 blockCoords[3b + a] .. + 7 along axis a; voxel n's
 * centre is (n + 0.5) x voxelSize in world units.
 * camera (19 floats): fx, fy, cx, cy, the 3 x 4 world-to-camera pose, voxelSize, truncation
 * distance mu, depthScale (world units per depth unit).
 * depth: width x height int16 values, rows depthStride bytes apart (0: 2 x width); 0 or below
 * means no measurement.
 * For each voxel centre with camera point q (q2 > 0) landing on pixel
 * (floor(cx + fx q0 / q2 + 0.5), floor(cy + fy q1 / q2 + 0.5)) inside the frame with a
 * measurement d: sdf = d x depthScale - q2; voxels with sdf < -mu stay as they are; otherwise
 * t = min(sdf / mu, 1), tq = floor(32767 t + 0.5), distance = (distance x W + tq) / (W + 1)
 * rounded half away from zero, weight = min(W + 1, maxWeight), with W the stored weight
 * clamped to 0..maxWeight (maxWeight 0 or above 32767: 32767). Every level writes the same
 * values. Returns HBX_OK, or HBX_BAD_ARGUMENT for a null blocks, blockCoords, camera or depth,
 * numBlocks or width 0, a stride below its packed size, a non-finite camera value or a
 * voxel size, truncation or depth scale not above 0. */
hbxStatus hbxDepthFusion8x8x8xNs16(int16_t* blocks, uint32_t numBlocks, const int32_t* blockCoords,
                                   uint32_t blockStride, const float* camera, uint32_t width, const int16_t* depth,
                                   uint32_t depthStride, uint32_t height, uint32_t maxWeight);

/* ---- Point geometry ------------------------------------------------------------------ */

/* Point pairs: pair k joins source point fromPts[i * fromPtStride] (x, then y) and target point
 * toPts[i * toPtStride], with i = pairIndices[k]; strides count floats. The caller fills it;
 * the fits read only what is listed, and `reserved` is read by no operation. */
typedef struct hbxCorrespondenceSet {
  const float* fromPts;
  const float* toPts;
  uint32_t fromPtStride;
  uint32_t toPtStride;
  uint32_t reserved;
  const uint16_t* pairIndices;
  uint32_t numPairIndices;
} hbxCorrespondenceSet;

/* Least-squares affine fit over the pairs: affine receives the 3 x 3 matrix (a0, a1, a2; a3, a4,
 * a5; 0, 0, 1) with U = a0 X + a1 Y + a2, V = a3 X + a4 Y + a5. The sums of the normal equations
 * are accumulated in float in pair order and the 6 x 6 system is solved by the Cholesky solver
 * above. Fewer than 3 pairs give nine zeros; a degenerate set (all source points on one line)
 * gives (0, 0, 0; 0, 0, 0; 0, 0, 1). */
void hbxGeomAffineFitf32(const hbxCorrespondenceSet* pairs, float* affine);

/* Appends the index pairIndices[k] of each pair whose squared error
 * ((a2 + (a0 X + a1 Y)) - U)^2 + ((a5 + (a3 X + a4 Y)) - V)^2 is below maxSqError (strictly; a
 * NaN error is an outlier) to inlierIndices and counts it in *numInliers. Returns 0 when every
 * pair is an inlier (no pairs included), -1 otherwise and when rejected (a null pointer). */
int32_t hbxGeomAffineEvaluatef32(const hbxCorrespondenceSet* pairs, const float* affine, float maxSqError,
                                 uint16_t* inlierIndices, int32_t* numInliers);

/* Inverse of the affine map M (2 x 3) as a 3 x 3 matrix with last row (0, 0, 1). A singular M
 * (determinant 0) gives a zero linear part and zero translation. Returns HBX_OK, or
 * HBX_BAD_ARGUMENT for a null pointer. */
int32_t hbxInvertAffineTransformf32(const float* M, float* out);

/* Lens model. The calibration block holds eight floats: fx, fy, cx, cy, k1, k2, p1, p2. For a
 * normalised point (x, y): r2 = x^2 + y^2, rad = (1 + k1 r2) + k2 r2^2,
 * dx = p2 (r2 + 2 x^2) + 2 p1 x y, dy = p1 (r2 + 2 y^2) + 2 p2 x y.
 *
 * Distortion: pixel (cx + fx (x rad + dx), cy + fy (y rad + dy)) of the normalised point.
 *
 * Undistortion: CAUTION, its block holds the reciprocal focal lengths 1/fx and 1/fy in place of
 * fx and fy. From pixel (u, v): x0 = (1/fx)(u - cx), y0 = (1/fy)(v - cy), then exactly two
 * iterations x = (x0 - dx) / rad, y = (y0 - dy) / rad with rad, dx, dy taken at the previous
 * estimate; the result is the normalised point (not scaled back to pixels).
 *
 * The N-point forms read point i at src + i x srcStride and write it at dst + i x dstStride;
 * strides are in bytes with their two lowest bits cleared, and 0 means the same point every
 * time. */
void hbxGeomDistortPoint2x1f32(const float* calibration, const float* in, float* out);
void hbxGeomUndistortPoint2x1f32(const float* calibration, const float* in, float* out);
void hbxGeomDistortPoint2xNf32(const float* calibration, const float* src, uint32_t srcStride, uint32_t n, float* dst,
                               uint32_t dstStride);
void hbxGeomUndistortPoint2xNf32(const float* calibration, const float* src, uint32_t srcStride, uint32_t n, float* dst,
                                 uint32_t dstStride);

/* Projection of the 3-D point (X, Y, Z) through the 3 x 4 matrix P and the lens model:
 * z = ((X P8 + Y P9) + Z P10) + P11; when z = 0 nothing is written and the result is 0.
 * Otherwise camera = ((((Y P1 + X P0) + Z P2) + P3) / z, (((Y P5 + X P4) + Z P6) + P7) / z)
 * (times the reciprocal of z), and the image point is its distortion through
 * hbxGeomDistortPoint2x1f32. Returns 1 when z > 0, 0 otherwise (a point behind the camera is
 * written all the same) and 0 when rejected (a null pointer). */
int32_t hbxGeomProjectPoint3x1f32(const float* P, const float* calibration, const float* point, float* camera,
                                  float* image);
/* n points, point i at points + i x pointStride (bytes); outputs i at camera + i x outStride and
 * image + i x outStride; flags[i] as the one-point result (0 with both outputs untouched when
 * z = 0). */
void hbxGeomProjectPoint3xNf32(const float* P, const float* calibration, const float* points, uint32_t pointStride,
                               uint32_t n, float* camera, float* image, uint32_t outStride, int32_t* flags);

/* ---- Homographies ----------------------------------------------------------------------
 *
 * H is 3 x 3, row-major, mapping a source point (X, Y) to the target (u, v) = (h0 X + h1 Y + h2,
 * h3 X + h4 Y + h5) / w with w = (h6 X + h7 Y) + h8; scaled so that h8 = 1 where it can be.
 *
 * Fit: normalised direct linear transform (both point sets moved to their centroid and scaled to
 * a mean distance of sqrt(2)), least squares over all pairs through the smallest eigenvector of
 * the 9 x 9 normal matrix, in double. Pairs that do not fix a homography (fewer than 4, or
 * degenerate: e.g. three of four points on a line, all points on one line) give H all zeros.
 * Vector level: the normalisation and the normal matrix sum in vector lanes; H within 1e-6
 * relative of the reference on well-spread pairs. */
void hbxGeomHomographyFitf32(const hbxCorrespondenceSet* pairs, float* H);
/* The same with a weight per pair (weights[k] for pair k; null: all 1). Pairs with a weight of
 * 0, below 0 or NaN are left out. Returns HBX_OK, HBX_NO_SOLUTION (H all zeros) for pairs that
 * do not fix a homography, HBX_BAD_ARGUMENT for a null record, H or point array, fewer than 4
 * pairs or a point stride below 2. */
int32_t hbxGeomHomographyFitf32_v2(const hbxCorrespondenceSet* pairs, float* H, const float* weights);

/* RANSAC: samples of 4 distinct points (a fixed-seed generator, so results repeat), inliers by
 * squared transfer error below maxSqError, at most maxIterations samples (0: 2000; the first
 * revision always 2000) and fewer once 99.5 % confidence of an outlier-free sample is reached;
 * then the fit above over the best sample's inliers. Returns HBX_OK, HBX_NO_SOLUTION (H all
 * zeros) when no sample reaches 4 inliers or fewer than 4 distinct points are listed,
 * HBX_BAD_ARGUMENT for a null record or H, fewer than 4 pairs, a null point array or a
 * maxSqError not above 0. */
int32_t hbxGeomHomographyRobustFitf32(const hbxCorrespondenceSet* pairs, float* H, float maxSqError);
int32_t hbxGeomHomographyRobustFitf32_v2(const hbxCorrespondenceSet* pairs, float* H, float maxSqError,
                                         uint32_t maxIterations);

/* As the affine evaluation, with the squared transfer error (u - U)^2 + (v - V)^2 of H (a pair
 * with w = 0 is an outlier). Returns 0 when every pair is an inlier, -1 otherwise and when
 * rejected (a null pointer, maxSqError below 0 or NaN). The second revision also writes the
 * sum of the inliers' squared errors (in pair order) to *sumSqError. Every level matches the
 * reference bit for bit. */
int32_t hbxGeomHomographyEvaluatef32(const hbxCorrespondenceSet* pairs, const float* H, float maxSqError,
                                     uint16_t* inlierIndices, int32_t* numInliers);
int32_t hbxGeomHomographyEvaluatef32_v2(const hbxCorrespondenceSet* pairs, const float* H, float maxSqError,
                                        uint16_t* inlierIndices, int32_t* numInliers, float* sumSqError);

/* The homography (h8 = 1) that maps the four source points (x, y pairs) onto the four
 * destination points, solved in double; all zeros when three points of either side lie on a
 * line. */
void hbxGetPerspectiveTransformf32(const float* src, const float* dst, float* transform);

/* ---- Camera pose -----------------------------------------------------------------------
 *
 * A pose is the rigid motion [R | t], 12 floats row-major (the layout of the projection matrix
 * above), taking a 3-D point X to the camera point Xc = R X + t. Pose correspondence sets pair
 * 3-D source points (x, y, z: fromPtStride at least 3) with normalised image points (x, y: pixel
 * coordinates with the principal point subtracted and divided by the focal lengths). A pair's
 * residual is its projection (Xc0 / Xc2, Xc1 / Xc2) minus the image point; a pair whose point is
 * not in front of the camera (Xc2 <= 0) or whose values are not finite has none and is left out.
 * Twists are six floats (w, v): rotation vector, then translation; a pose is updated by
 * composing exp(twist) on the left, so the Jacobian of a residual (x, y) at depth z is
 *   d x = (-x y, 1 + x^2, -y, 1/z, 0, -x/z),   d y = (-(1 + y^2), x y, x, 0, 1/z, -y/z).
 * Everything is computed in double and every level answers bit for bit alike. A record whose
 * strides cannot hold the points (fromPtStride < 3, toPtStride < 2) has no usable pair. */

/* Pose from the first three pairs by Grunert's solution of the three-point problem: up to four
 * poses (poses: 48 floats, all zeroed first) and their number in *numPoses. They are ordered
 * by the summed squared residual over all pairs, so with four or more pairs poses[0..11] is the
 * pose the extra pairs pick. Fewer than three pairs, three collinear source points or rays
 * without a solution give *numPoses = 0. Rejected (error line): a null record, point array or
 * output. */
void hbxGeom3PointPoseEstimatef32(const hbxCorrespondenceSet* pairs, float* poses, int32_t* numPoses);

/* Residuals and Jacobians of every pair at pose: residuals[2k..2k+1], jacobians[12k..12k+11]
 * (the x row, then the y row) for pair k, zeros for a pair without a residual; JtJ (6 x 6) and
 * Jte (6) sum J^T J and J^T r over the pairs with one. Returns the sum of squared residuals
 * (0 for a non-finite pose, whose outputs are zeros), -1.0f when rejected (a null pointer). */
float hbxGeomPoseEvaluateErrorf32(const hbxCorrespondenceSet* pairs, const float* pose, float* residuals,
                                  float* jacobians, float* JtJ, float* Jte);

/* Appends pairIndices[k] of each pair whose squared residual (rounded to float) is below
 * maxSqError (strictly; a pair without a residual is an outlier) to inlierIndices and returns
 * their number; *sumSqError (when not null) gets their summed squared residuals. -1 when
 * rejected (a null record, point array, pose or inlierIndices). */
int32_t hbxGeomPoseEvaluatef32(const hbxCorrespondenceSet* pairs, float maxSqError, float* sumSqError,
                               const float* pose, uint16_t* inlierIndices);

/* One damped Gauss-Newton step: solves (JtJ + lambda diag(JtJ)) delta = -Jte (lambda below 0
 * or NaN counts as 0) and writes updated = exp(delta) pose. Returns 0, or 1 when the system is
 * singular or a value is not finite (updated = pose, delta zeros); -1 when rejected (JtJ, Jte,
 * pose, updated or delta null). updated may be pose. */
int32_t hbxGeomPoseUpdatef32(const float* JtJ, const float* Jte, const float* pose, float* updated, float lambda,
                             float* delta);

/* Gauss-Newton minimisation of the summed squared residuals of n points (objectPoints: 3 floats
 * each, packed; imagePoints: 2 normalised floats each, packed) from poseIn, at most 20 steps,
 * each halved until it lowers the error (up to 8 times); stops when no step helps. poseOut
 * (may be poseIn) gets the best pose, *meanSqError its mean squared residual. Returns the
 * number of steps taken; -1 when fewer than three points have a residual or their system is
 * singular (poseOut = poseIn, *meanSqError = -1) and when rejected (a null pointer but for n). */
int32_t hbxGeomPoseOptimizeGNf32(const float* objectPoints, const float* imagePoints, const float* poseIn,
                                 float* poseOut, uint32_t n, float* meanSqError);

/* The same over the pairs of a correspondence set, at most maxIterations steps (0: 10). With
 * maxSqError above 0 each step uses only the pairs whose squared residual at the current pose
 * is below it (robust refinement); otherwise every pair with a residual. Returns the mean
 * squared residual of the pairs used at poseOut and writes their number to *numInliers (when
 * not null); -1.0f when the pairs cannot fix a pose (poseOut = poseIn, *numInliers = 0) and
 * when rejected (a null record, point array, poseIn or poseOut). */
float hbxGeomPoseRefineGNf32(const hbxCorrespondenceSet* pairs, uint32_t maxIterations, float maxSqError,
                             int32_t* numInliers, const float* poseIn, float* poseOut);

/* ---- Alignment terms -------------------------------------------------------------------- */

/* Steepest-descent images and normal equations of the rigid 2-D warp
 * W(x; theta, tx, ty) = R(theta) (x - centre) + centre + (tx, ty), for Lucas-Kanade alignment
 * with additive updates. For pixel (x, y) (column, row) with d = (x - cx, y - cy), c = cos theta,
 * s = sin theta, and (gx, gy) the image gradient sampled at W(x) (gradX, gradY):
 *   steepest = (gx (-s dx - c dy) + gy (c dx - s dy), gx, gy), the derivative of I(W(x)) with
 *   respect to (theta, tx, ty);
 *   hessian (3 x 3) = sum steepest^T steepest, gradient (3) = sum steepest^T e and
 *   *sumSqError = sum e^2, with e the error image (I(W(x)) - T(x)).
 * centre: 2 floats (cx, cy); params: 3 floats (theta, tx, ty; only theta is read).
 * gradX, gradY and error are width x height floats with rows stride floats apart (0: width);
 * steepest receives 3 floats per pixel with rows 3 x stride floats apart. The sums are formed in
 * double and rounded to float. Vector level: steepest matches the reference bit for bit; the
 * sums are formed in double lanes (their fused multiply-adds included), so hessian, gradient
 * and *sumSqError may differ from the reference by one rounding of the float result.
 * Rejected (error line): a null pointer. */
void hbxJacobianSE2f32(const float* gradX, const float* gradY, const float* error, const float* centre,
                       const float* params, uint32_t width, uint32_t height, uint32_t stride, float* steepest,
                       float* hessian, float* gradient, float* sumSqError);

/* Point-to-plane ICP normal equations of a depth frame against a model seen from the reference
 * camera. intrinsics: fx, fy, cx, cy, depthScale (world units per depth unit). Depth pixel
 * (x, y) with value d > 0 gives the camera point p = ((x - cx) z / fx, (y - cy) z / fy, z),
 * z = d depthScale; q = R p + t with pose [R | t] (12 floats: current camera to reference
 * camera). q projects to pixel (floor(fx q0 / q2 + cx + 0.5), floor(fy q1 / q2 + cy + 0.5)) of
 * the model maps (width x height, 3 floats per pixel, packed rows): modelPoints m and
 * modelNormals n (a non-finite or zero normal marks a hole). A pair with |q - m| <= maxDistance
 * has the residual r = n . (q - m) and the Jacobian J = (q x n, n) with respect to the twist
 * (w, v) of a pose update exp(twist) [R | t] (as the pose operations above). JtJ (6 x 6) =
 * sum J^T J, Jtr (6) = sum J^T r, stats[0] = sum r^2, stats[1] = the number of pairs; each sum
 * is formed in double as eight partial sums (the k-th pair in pixel order adds to partial
 * k mod 8) added in order at the end, so every level matches the reference bit for bit. Depth
 * rows are stride bytes apart (0: 2 x width), stepped rounded down to a multiple of 2.
 * Returns HBX_OK, HBX_NO_SOLUTION when fewer than 6 pairs were found (the sums are written all
 * the same), HBX_BAD_ARGUMENT for a null pointer, width or height 0, a non-finite intrinsic or
 * pose value, fx, fy or depthScale not above 0, and maxDistance not above 0 (NaN included). */
hbxStatus hbxICPJacobianErrorSE3f32(const int16_t* depth, uint32_t width, uint32_t height, uint32_t stride,
                                    const float* intrinsics, const float* pose, const float* modelPoints,
                                    const float* modelNormals, float maxDistance, float* JtJ, float* Jtr,
                                    float* stats);

#ifdef __cplusplus
}
#endif
#endif
