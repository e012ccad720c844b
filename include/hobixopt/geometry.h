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
 * A system counts as singular in single precision when a pivot falls to N x FLT_EPSILON times
 * the largest magnitude of the matrix (its diagonal for Cholesky and LDL) or below, or is not
 * finite. Such a call writes zeros to x and reports it through its result.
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

#ifdef __cplusplus
}
#endif
#endif
