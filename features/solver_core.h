// The dense solvers, written once over a small set of row kernels (Ops): ScalarOps for the
// reference code, Highway kernels for the vector code (features/solvers.cpp). Every kernel but
// dot and gram works element by element, so a solver whose sums all go through those two keeps
// the reference results wherever its rows are shorter than a vector.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hobixopt.h"

namespace hbx::core {

struct ScalarOps {
  static float dot(const float* a, const float* b, size_t n) {
    float s = 0.0f;
    for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
  }
  // y -= a * x
  static void axpy(float* y, float a, const float* x, size_t n) {
    for (size_t k = 0; k < n; ++k) y[k] -= a * x[k];
  }
  static void divide(float* y, float d, size_t n) {
    for (size_t k = 0; k < n; ++k) y[k] /= d;
  }
  static double dotd(const double* a, const double* b, size_t n) {
    double s = 0.0;
    for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
  }
  // p.p, q.q and p.q in double.
  static void gram(const float* p, const float* q, size_t n, double* pp, double* qq, double* pq) {
    double a = 0, b = 0, g = 0;
    for (size_t k = 0; k < n; ++k) {
      const double x = p[k], y = q[k];
      a += x * x;
      b += y * y;
      g += x * y;
    }
    *pp = a, *qq = b, *pq = g;
  }
  // (p, q) <- (c p - s q, s p + c q)
  static void rotate(float* p, float* q, float c, float s, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      const float x = p[k], y = q[k];
      p[k] = c * x - s * y;
      q[k] = s * x + c * y;
    }
  }
};

inline bool allFinite(const float* v, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

// Cholesky: L below the diagonal of A, its diagonal in d. 1, or 0 (x zeroed) when A is not
// positive definite in single precision.
template <class Ops>
int32_t cholesky(float* A, const float* b, float* d, size_t N, float* x) {
  const float eps = static_cast<float>(N) * FLT_EPSILON;
  for (size_t i = 0; i < N; ++i) {
    float* Li = A + i * N;
    for (size_t j = 0; j < i; ++j) Li[j] = (A[j * N + i] - Ops::dot(Li, A + j * N, j)) / d[j];
    const float s = A[i * N + i] - Ops::dot(Li, Li, i);
    if (!(s > eps * A[i * N + i]) || !std::isfinite(s)) {
      std::memset(x, 0, N * sizeof(float));
      return 0;
    }
    d[i] = std::sqrt(s);
  }
  for (size_t i = 0; i < N; ++i) x[i] = (b[i] - Ops::dot(A + i * N, x, i)) / d[i];
  for (size_t i = N; i-- > 0;) {
    x[i] /= d[i];
    Ops::axpy(x, x[i], A + i * N, i);
  }
  if (!allFinite(x, N)) {
    std::memset(x, 0, N * sizeof(float));
    return 0;
  }
  return 1;
}

// LDL^T without pivoting: unit L below the diagonal of A, D in d. 1, or 0 (x zeroed) when a
// pivot is singular. Row i first holds t_k = L_ik d_k, then L_ik.
template <class Ops>
int32_t ldl(float* A, const float* b, float* d, size_t N, float* x) {
  const float eps = static_cast<float>(N) * FLT_EPSILON;
  for (size_t i = 0; i < N; ++i) {
    float* Li = A + i * N;
    for (size_t j = 0; j < i; ++j) Li[j] = A[j * N + i] - Ops::dot(Li, A + j * N, j);
    float s = A[i * N + i], scale = std::fabs(s);
    for (size_t k = 0; k < i; ++k) {
      const float l = Li[k] / d[k];
      s -= l * Li[k];
      scale += std::fabs(l * Li[k]);
      Li[k] = l;
    }
    if (!(std::fabs(s) > eps * scale) || !std::isfinite(s)) {
      std::memset(x, 0, N * sizeof(float));
      return 0;
    }
    d[i] = s;
  }
  for (size_t i = 0; i < N; ++i) x[i] = b[i] - Ops::dot(A + i * N, x, i);
  for (size_t i = 0; i < N; ++i) x[i] /= d[i];
  for (size_t i = N; i-- > 0;) Ops::axpy(x, x[i], A + i * N, i);
  if (!allFinite(x, N)) {
    std::memset(x, 0, N * sizeof(float));
    return 0;
  }
  return 1;
}

// Gaussian elimination with partial pivoting on A and the right-hand sides in X.
// The singularity test weighs each pivot against the largest magnitude of its row in A as
// given (or of all of A when no memory for the row scales can be had).
template <class Ops>
int32_t lu(float* A, size_t nrhs, size_t N, const float* B, float* X) {
  if (X != B) std::memmove(X, B, N * nrhs * sizeof(float));
  const float eps = static_cast<float>(N) * FLT_EPSILON;
  float small[64];
  float* rowScale = N <= 64 ? small : static_cast<float*>(std::malloc(N * sizeof(float)));
  float maxAbs = 0.0f;
  for (size_t i = 0; i < N; ++i) {
    float r = 0.0f;
    for (size_t j = 0; j < N; ++j) {
      const float v = std::fabs(A[i * N + j]);
      r = v > r ? v : r;  // a NaN fails the pivot test later
    }
    if (rowScale) rowScale[i] = r;
    maxAbs = r > maxAbs ? r : maxAbs;
  }
  int32_t status = HBX_OK;
  for (size_t k = 0; k < N && status == HBX_OK; ++k) {
    size_t p = k;
    float best = std::fabs(A[k * N + k]);
    for (size_t i = k + 1; i < N; ++i) {
      const float v = std::fabs(A[i * N + k]);
      if (v > best) best = v, p = i;
    }
    if (!(best > eps * (rowScale ? rowScale[p] : maxAbs)) || !std::isfinite(best)) {
      status = HBX_NO_SOLUTION;
      break;
    }
    if (p != k) {
      for (size_t j = k; j < N; ++j) std::swap(A[k * N + j], A[p * N + j]);
      for (size_t j = 0; j < nrhs; ++j) std::swap(X[k * nrhs + j], X[p * nrhs + j]);
      if (rowScale) std::swap(rowScale[k], rowScale[p]);
    }
    const float pivot = A[k * N + k];
    for (size_t i = k + 1; i < N; ++i) {
      const float f = A[i * N + k] / pivot;
      A[i * N + k] = f;
      Ops::axpy(A + i * N + k + 1, f, A + k * N + k + 1, N - k - 1);
      if (nrhs == 1) X[i] -= f * X[k];
      else Ops::axpy(X + i * nrhs, f, X + k * nrhs, nrhs);
    }
  }
  if (rowScale != small) std::free(rowScale);
  if (status != HBX_OK) {
    std::memset(X, 0, N * nrhs * sizeof(float));
    return status;
  }
  for (size_t i = N; i-- > 0;) {
    if (nrhs == 1) {  // the same subtractions in the same order, without the row calls
      float v = X[i];
      for (size_t j = i + 1; j < N; ++j) v -= A[i * N + j] * X[j];
      X[i] = v / A[i * N + i];
      continue;
    }
    for (size_t j = i + 1; j < N; ++j) Ops::axpy(X + i * nrhs, A[i * N + j], X + j * nrhs, nrhs);
    Ops::divide(X + i * nrhs, A[i * N + i], nrhs);
  }
  if (!allFinite(X, N * nrhs)) {
    std::memset(X, 0, N * nrhs * sizeof(float));
    return HBX_NO_SOLUTION;
  }
  return HBX_OK;
}

inline void swapRows(float* a, float* b, size_t n) {
  for (size_t k = 0; k < n; ++k) std::swap(a[k], b[k]);
}

// One-sided Jacobi sweeps: rotates pairs of the n rows of at (m floats each) until every pair
// is orthogonal (at most 40 sweeps), applying each rotation to the rows of vt (n floats) too.
template <class Ops>
void jacobiSweeps(float* at, size_t m, size_t n, float* vt) {
  constexpr double kOrthogonal = 2.0 * FLT_EPSILON;
  for (int sweep = 0; sweep < 40; ++sweep) {
    bool rotated = false;
    for (size_t p = 0; p + 1 < n; ++p) {
      for (size_t q = p + 1; q < n; ++q) {
        double a, b, g;
        Ops::gram(at + p * m, at + q * m, m, &a, &b, &g);
        if (g == 0.0 || std::fabs(g) <= kOrthogonal * std::sqrt(a * b)) continue;
        rotated = true;
        const double zeta = (b - a) / (2.0 * g);
        const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const float cf = static_cast<float>(c), sf = static_cast<float>(c * t);
        Ops::rotate(at + p * m, at + q * m, cf, sf, m);
        Ops::rotate(vt + p * n, vt + q * n, cf, sf, n);
      }
    }
    if (!rotated) break;
  }
}

// One-sided Jacobi SVD (see hbxSVDf32), the sweeps done by sweeps(at, m, n, vt). work holds
// A^T, so that the columns being rotated are contiguous rows; vt's rows are the columns of V.
// Returns the rank, or -1 for a non-finite A.
template <class Ops, class Sweeps>
int32_t svd(const float* A, size_t m, size_t n, float* w, float* u, float* vt, float* work, const Sweeps& sweeps) {
  const size_t k = m < n ? m : n;
  if (!allFinite(A, m * n)) {
    std::memset(w, 0, n * sizeof(float));
    std::memset(u, 0, m * k * sizeof(float));
    std::memset(vt, 0, n * n * sizeof(float));
    return -1;
  }
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < n; ++j) work[j * m + i] = A[i * n + j];
  std::memset(vt, 0, n * n * sizeof(float));
  for (size_t j = 0; j < n; ++j) vt[j * n + j] = 1.0f;
  sweeps(work, m, n, vt);

  for (size_t j = 0; j < n; ++j) {
    double a, b, g;
    Ops::gram(work + j * m, work + j * m, m, &a, &b, &g);
    w[j] = static_cast<float>(std::sqrt(a));
  }
  for (size_t j = 0; j < n; ++j) {  // descending, rows travel with their values
    size_t best = j;
    for (size_t i = j + 1; i < n; ++i)
      if (w[i] > w[best]) best = i;
    if (best != j) {
      std::swap(w[j], w[best]);
      swapRows(work + j * m, work + best * m, m);
      swapRows(vt + j * n, vt + best * n, n);
    }
  }
  const float tol = static_cast<float>(m > n ? m : n) * FLT_EPSILON * w[0];
  int32_t rank = 0;
  for (size_t j = 0; j < k; ++j) rank += w[j] > tol;
  for (size_t j = k; j < n; ++j) w[j] = 0.0f;

  // U's columns of the rank, then an orthonormal completion from the unit vectors.
  for (size_t j = 0; j < static_cast<size_t>(rank); ++j)
    for (size_t i = 0; i < m; ++i) u[i * k + j] = work[j * m + i] / w[j];
  size_t filled = static_cast<size_t>(rank);
  for (size_t e = 0; e < m && filled < k; ++e) {
    float* v = work;  // the rank's rows of work are no longer needed
    std::memset(v, 0, m * sizeof(float));
    v[e] = 1.0f;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t c = 0; c < filled; ++c) {
        float dotc = 0.0f;
        for (size_t i = 0; i < m; ++i) dotc += u[i * k + c] * v[i];
        for (size_t i = 0; i < m; ++i) v[i] -= dotc * u[i * k + c];
      }
    double nn = 0;
    for (size_t i = 0; i < m; ++i) nn += static_cast<double>(v[i]) * v[i];
    if (nn < 0.25) continue;
    const float inv = static_cast<float>(1.0 / std::sqrt(nn));
    for (size_t i = 0; i < m; ++i) u[i * k + filled] = v[i] * inv;
    ++filled;
  }
  return rank;
}

}  // namespace hbx::core
