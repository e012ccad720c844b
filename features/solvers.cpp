// Dense solvers: least squares, Cholesky, LDL^T and LU solves, and the SVD. The algorithms
// live in solver_core.h; this file gives them their row kernels and entry points.
#undef HWY_TARGET_INCLUDE
// Binds the templated solvers to two kernel sets: VecOps, built once per Highway target and
// reached by dynamic dispatch, and ScalarOps for the functions ending in C. The least-squares
// solve stands apart, written out here in double and without a vector variant. A public entry
// creates a Call for its slot, checks the arguments and then passes them on through run or status,
// so a worker reached that way gets non-null pointers. The section under HWY_ONCE is compiled a
// single time although the file is included again for each target.
#define HWY_TARGET_INCLUDE "features/solvers.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/solver_core.h"
#include "features/vector_ops.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

int32_t CholeskyV(float* A, const float* b, float* work, uint32_t N, float* x) {
  return core::cholesky<VecOps>(A, b, work, N, x);
}
int32_t LdlV(float* A, const float* b, float* work, uint32_t N, float* x) {
  return core::ldl<VecOps>(A, b, work, N, x);
}
int32_t LuV(float* A, uint32_t nrhs, uint32_t N, const float* B, float* X) {
  return core::lu<VecOps>(A, nrhs, N, B, X);
}
// Passes the sweeps of the same target directly, whereas hbxSVDf32C reaches its sweeps through a
// kernel pointer.
int32_t SvdV(const float* A, uint32_t m, uint32_t n, float* w, float* u, float* vt, float* work) {
  return core::svd<VecOps>(A, m, n, w, u, vt, work, core::jacobiSweeps<VecOps>);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cstdlib>
#include <vector>

#include "features/geometry_impl.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(CholeskyV);
HWY_EXPORT(LdlV);
HWY_EXPORT(LuV);
HWY_EXPORT(SvdV);

namespace {

// Householder QR with column pivoting, in double; x gets the basic least-squares solution.
void leastSquares(const float* A, size_t n, size_t m, const float* b, float* x) {
  // Zeroed first so that the early returns, and the unknowns dropped by the rank test, leave
  // defined zeros in x.
  std::memset(x, 0, n * sizeof(float));
  if (!core::allFinite(A, m * n) || !core::allFinite(b, m)) return;
  // One block holds R (m x n), y (m), z (n) and perm (n). The doubles come first, which keeps the
  // size_t part aligned, and a single free releases everything.
  double* R = static_cast<double*>(std::malloc((m * n + m + n) * sizeof(double) + n * sizeof(size_t)));
  if (!R) return plainLine("hbxSolvef32: out of memory");
  double* y = R + m * n;
  double* z = y + m;
  size_t* perm = reinterpret_cast<size_t*>(z + n);
  for (size_t k = 0; k < m * n; ++k) R[k] = A[k];
  for (size_t i = 0; i < m; ++i) y[i] = b[i];
  for (size_t j = 0; j < n; ++j) perm[j] = j;

  // Squared length of column j from the given row down. It is recomputed at each step, not
  // downdated, so no cancellation error builds up.
  auto colNorm2 = [&](size_t j, size_t from) {
    double s = 0;
    for (size_t i = from; i < m; ++i) s += R[i * n + j] * R[i * n + j];
    return s;
  };
  size_t steps = 0;
  for (size_t k = 0; k < n; ++k, ++steps) {
    // Take the longest remaining column as pivot; the strict comparison keeps the leftmost on a
    // tie. This makes the diagonal of R shrink in magnitude, which the rank test below relies on.
    size_t p = k;
    double best = colNorm2(k, k);
    for (size_t j = k + 1; j < n; ++j) {
      const double s = colNorm2(j, k);
      if (s > best) best = s, p = j;
    }
    // The remaining columns are exactly zero. Going on would divide by vv = 0.
    if (best == 0.0) break;
    if (p != k) {
      // Swap whole columns, including the finished rows above k, because those entries of R belong
      // to the unknown that moves.
      for (size_t i = 0; i < m; ++i) std::swap(R[i * n + k], R[i * n + p]);
      std::swap(perm[k], perm[p]);
    }
    // Reflect rows k.. of column k onto alpha e_k: v = x - alpha e_k, H = I - 2 v v^T / v^T v.
    const double norm = std::sqrt(best);
    // With the sign opposite to the pivot, the subtraction below adds magnitudes and cannot
    // cancel. Column (3, 4) has norm 5, so alpha = -5 and v = (8, 4).
    const double alpha = R[k * n + k] > 0 ? -norm : norm;
    R[k * n + k] -= alpha;  // column k rows k.. now hold v
    // This is v^T v without another pass; adding alpha back recovers the original pivot. For (3,
    // 4): 25 + 10 * 3 + 25 = 80 = 8^2 + 4^2.
    const double vv = best - 2.0 * alpha * (R[k * n + k] + alpha) + alpha * alpha;
    for (size_t j = k + 1; j < n; ++j) {
      double s = 0;
      for (size_t i = k; i < m; ++i) s += R[i * n + k] * R[i * n + j];
      const double f = 2.0 * s / vv;
      for (size_t i = k; i < m; ++i) R[i * n + j] -= f * R[i * n + k];
    }
    // The right-hand side gets the same reflection, so y turns into Q^T b and Q never has to be
    // stored.
    double s = 0;
    for (size_t i = k; i < m; ++i) s += R[i * n + k] * y[i];
    const double f = 2.0 * s / vv;
    for (size_t i = k; i < m; ++i) y[i] -= f * R[i * n + k];
    // Must follow both updates, which still read v from this column. The rest of v stays below the
    // diagonal, where back substitution does not look.
    R[k * n + k] = alpha;
  }
  // The tolerance uses float epsilon although the arithmetic is double, since the input is only
  // float-accurate. With m = 100, n = 3 and |R[0]| = 10 it is about 1.2e-4.
  const double tol = static_cast<double>(m > n ? m : n) * FLT_EPSILON * (steps ? std::fabs(R[0]) : 0.0);
  size_t rank = 0;
  while (rank < steps && std::fabs(R[rank * n + rank]) > tol) ++rank;
  // Back substitution on the leading rank x rank triangle. The test comes before the decrement, so
  // the unsigned index ends at 0 without wrapping and rank 0 skips the loop.
  for (size_t i = rank; i-- > 0;) {
    double s = y[i];
    for (size_t j = i + 1; j < rank; ++j) s -= R[i * n + j] * z[j];
    z[i] = s / R[i * n + i];
  }
  // Undo the pivoting: z[j] belongs to original column perm[j].
  for (size_t j = 0; j < rank; ++j) x[perm[j]] = static_cast<float>(z[j]);
  std::free(R);
}

}  // namespace
}  // namespace hbx

using hbx::core::ScalarOps;

extern "C" {

// n counts the unknowns (columns) and m the equations (rows). Bad sizes return before the casts to
// size_t and leave x untouched.
void hbxSolvef32C(const float* A, int32_t n, int32_t m, const float* b, float* x) {
  if (n <= 0 || m < n) return;
  hbx::leastSquares(A, static_cast<size_t>(n), static_cast<size_t>(m), b, x);
}

int32_t hbxSolveCholeskyf32C(float* A, const float* b, float* work, uint32_t N, float* x) {
  return hbx::core::cholesky<ScalarOps>(A, b, work, N, x);
}
int32_t hbxSolveCholeskyf32V(float* A, const float* b, float* work, uint32_t N, float* x) {
  return HWY_DYNAMIC_DISPATCH(hbx::CholeskyV)(A, b, work, N, x);
}

int32_t hbxSolveLDLf32C(float* A, const float* b, float* work, uint32_t N, float* x) {
  return hbx::core::ldl<ScalarOps>(A, b, work, N, x);
}
int32_t hbxSolveLDLf32V(float* A, const float* b, float* work, uint32_t N, float* x) {
  return HWY_DYNAMIC_DISPATCH(hbx::LdlV)(A, b, work, N, x);
}

hbxStatus hbxSolveLUf32C(float* A, uint32_t nrhs, uint32_t N, const float* B, float* X) {
  return hbx::core::lu<ScalarOps>(A, nrhs, N, B, X);
}
hbxStatus hbxSolveLUf32V(float* A, uint32_t nrhs, uint32_t N, const float* B, float* X) {
  return HWY_DYNAMIC_DISPATCH(hbx::LuV)(A, nrhs, N, B, X);
}

void hbxSVDf32_v2C(float* at, uint32_t m, uint32_t n, float* vt) { hbx::core::jacobiSweeps<ScalarOps>(at, m, n, vt); }
void hbxSVDf32C(const float* A, uint32_t m, uint32_t n, float* w, float* u, float* vt, float* work, int32_t* rank) {
  // The sweeps go through their kernel pointer, read at this call.
  *rank = hbx::core::svd<ScalarOps>(A, m, n, w, u, vt, work, [](float* at, size_t rows, size_t cols, float* v) {
    hbxSVDf32_v2_(at, static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), v);
  });
}
void hbxSVDf32V(const float* A, uint32_t m, uint32_t n, float* w, float* u, float* vt, float* work, int32_t* rank) {
  *rank = HWY_DYNAMIC_DISPATCH(hbx::SvdV)(A, m, n, w, u, vt, work);
}

HBX_API void hbxSolvef32(const float* A, int32_t n, int32_t m, const float* b, float* x) {
  hbx::Call op(__func__, hbx::slot::hbxSolvef32);
  if (!A || !b || !x) return op.reject("null pointer");
  if (n == 0 || m == 0) return op.reject("zero size");
  if (n < 0 || m < 0) return op.reject("negative size");
  if (m < n) return op.reject("fewer rows than unknowns");
  op.run<decltype(hbxSolvef32C)>(A, n, m, b, x);
}

HBX_API int32_t hbxSolveCholeskyf32(float* A, const float* b, float* work, uint32_t N, float* x) {
  hbx::Call op(__func__, hbx::slot::hbxSolveCholeskyf32, {.gpu = hbx::misaligned({A, b, work, x}, 16)});
  // A null pointer yields -1 here but 0 in the LDL entry, so the two results cannot share one
  // check.
  if (!A || !b || !work || !x) return -1;
  return op.run<decltype(hbxSolveCholeskyf32C)>(A, b, work, N, x);
}

HBX_API int32_t hbxSolveLDLf32(float* A, const float* b, float* work, uint32_t N, float* x) {
  hbx::Call op(__func__, hbx::slot::hbxSolveLDLf32, {.gpu = hbx::misaligned({A, b, work, x}, 16)});
  if (!A || !b || !work || !x) return 0;
  return op.run<decltype(hbxSolveLDLf32C)>(A, b, work, N, x);
}

HBX_API hbxStatus hbxSolveLUf32(float* A, uint32_t nrhs, uint32_t N, const float* B, float* X) {
  // Small systems gain nothing from the vector code: level 1 runs the reference for them.
  const int32_t selected = hbx::selectedLevel(hbx::slot::hbxSolveLUf32);
  // The pin replaces the selected level just for this call: at the vector level N = 4 runs the
  // reference and N = 5 the vector code. Other levels pass through unchanged.
  hbx::Call op(__func__, hbx::slot::hbxSolveLUf32,
               {.pin = selected == HBX_LEVEL_VECTOR && N < 5 ? HBX_LEVEL_REFERENCE : selected});
  if (!A || !B || !X || !nrhs || !N) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxSolveLUf32C)>(A, nrhs, N, B, X);
}

HBX_API void hbxSVDf32(const float* A, uint32_t m, uint32_t n, float* w, float* u, float* vt, float* work,
                       int32_t* rank) {
  // The size is computed in 64 bits: m = n = 40000 gives 6.4e9 bytes, which would wrap in 32.
  hbx::Call op(__func__, hbx::slot::hbxSVDf32,
               {.gpu = hbx::misaligned({A, w, u, vt, work, rank}, 16),
                .dsp = 4 * uint64_t{m} * n <= HBX_DSP_MIN_SIZE});
  if (!A || !w || !u || !vt || !work || !rank) return op.reject("null pointer");
  if (!m || !n) return op.reject("zero size");
  op.run<decltype(hbxSVDf32C)>(A, m, n, w, u, vt, work, rank);
}

}  // extern "C"
#endif  // HWY_ONCE
