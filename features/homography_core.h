// Normalised DLT homography fit, written once over the row kernels of solver_core.h (Ops::dotd
// builds the normal matrix). Works in double: the normal matrix squares the condition number.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "features/lens_model.h"
#include "features/solver_core.h"
#include "hobixopt.h"

namespace hbx::core {

// Eigen-decomposition of the symmetric n x n matrix S (destroyed) by cyclic Jacobi rotations:
// eigenvalues in e, eigenvectors in the columns of V.
inline void symmetricEigen(double* S, size_t n, double* e, double* V) {
  for (size_t i = 0; i < n * n; ++i) V[i] = 0.0;
  for (size_t i = 0; i < n; ++i) V[i * n + i] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) (i == j ? all : off) += S[i * n + j] * S[i * n + j];
    if (off <= 1e-30 * (all + off)) break;
    for (size_t p = 0; p + 1 < n; ++p)
      for (size_t q = p + 1; q < n; ++q) {
        const double apq = S[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (S[q * n + q] - S[p * n + p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (size_t k = 0; k < n; ++k) {  // columns p, q
          const double a = S[k * n + p], b = S[k * n + q];
          S[k * n + p] = c * a - s * b, S[k * n + q] = s * a + c * b;
        }
        for (size_t k = 0; k < n; ++k) {  // rows p, q
          const double a = S[p * n + k], b = S[q * n + k];
          S[p * n + k] = c * a - s * b, S[q * n + k] = s * a + c * b;
        }
        for (size_t k = 0; k < n; ++k) {
          const double a = V[k * n + p], b = V[k * n + q];
          V[k * n + p] = c * a - s * b, V[k * n + q] = s * a + c * b;
        }
      }
  }
  for (size_t i = 0; i < n; ++i) e[i] = S[i * n + i];
}

struct Similarity {  // x' = s (x - cx)
  double s, cx, cy;
};

inline bool usable(const float* weights, uint32_t k) { return !weights || weights[k] > 0.0f; }

inline const float* pointOf(const hbxCorrespondenceSet* c, bool target, uint32_t k) {
  return target ? toPoint(c, k) : fromPoint(c, k);
}

// The normalisation of one side (see normalise2dpts in runtime/kernels.def) from the count of
// pairs in use, their coordinate sums and their summed distance to the centroid.
inline bool similarityOf(uint32_t n, double sx, double sy, Similarity& t) {
  if (n == 0) return false;
  t.cx = sx / n, t.cy = sy / n;
  return true;
}
inline bool scaleOf(uint32_t n, double distances, Similarity& t) {
  const double d = distances / n;
  if (!(d > 0.0) || !std::isfinite(d)) return false;
  t.s = std::sqrt(2.0) / d;
  return true;
}

// Centroid to the origin, mean distance to sqrt(2), over the pairs in use.
inline bool normalisation(const hbxCorrespondenceSet* c, const float* weights, bool target, Similarity& t) {
  double sx = 0, sy = 0;
  uint32_t n = 0;
  for (uint32_t k = 0; k < c->numPairIndices; ++k)
    if (usable(weights, k)) {
      const float* p = pointOf(c, target, k);
      sx += p[0], sy += p[1], ++n;
    }
  if (!similarityOf(n, sx, sy, t)) return false;
  double d = 0;
  for (uint32_t k = 0; k < c->numPairIndices; ++k)
    if (usable(weights, k)) {
      const float* p = pointOf(c, target, k);
      d += std::hypot(p[0] - t.cx, p[1] - t.cy);
    }
  return scaleOf(n, d, t);
}

// A normalisation kernel's answer as a Similarity.
using Normalise = int32_t (*)(const hbxCorrespondenceSet* c, const float* weights, int32_t target, double* t);
inline bool normalised(Normalise normalise, const hbxCorrespondenceSet* c, const float* weights, bool target,
                       Similarity& t) {
  double v[3];
  if (!normalise(c, weights, target, v)) return false;
  t = {v[0], v[1], v[2]};
  return true;
}

// H (9 floats, H[8] = 1 where it can be) of the weighted normalised DLT; HBX_NO_SOLUTION with H
// all zeros when the pairs do not fix a homography (fewer than 4 in general position).
// The points are normalised by `normalise`.
template <class Ops>
int32_t fitHomography(const hbxCorrespondenceSet* c, const float* weights, float* H, Normalise normalise) {
  std::memset(H, 0, 9 * sizeof(float));
  Similarity tf, tt;
  if (!normalised(normalise, c, weights, false, tf) || !normalised(normalise, c, weights, true, tt))
    return HBX_NO_SOLUTION;
  constexpr size_t kBlock = 64;
  double cols[9][2 * kBlock];
  double M[81] = {};
  const uint32_t n = c->numPairIndices;
  for (uint32_t k0 = 0; k0 < n; k0 += kBlock) {
    size_t rows = 0;
    for (uint32_t k = k0; k < n && k < k0 + kBlock; ++k) {
      if (!usable(weights, k)) continue;
      const double w = weights ? std::sqrt(double(weights[k])) : 1.0;
      const float *p = fromPoint(c, k), *q = toPoint(c, k);
      const double x = tf.s * (p[0] - tf.cx), y = tf.s * (p[1] - tf.cy);
      const double u = tt.s * (q[0] - tt.cx), v = tt.s * (q[1] - tt.cy);
      const double r1[9] = {-x, -y, -1, 0, 0, 0, u * x, u * y, u};
      const double r2[9] = {0, 0, 0, -x, -y, -1, v * x, v * y, v};
      for (int j = 0; j < 9; ++j) cols[j][rows] = w * r1[j], cols[j][rows + 1] = w * r2[j];
      rows += 2;
    }
    for (int i = 0; i < 9; ++i)
      for (int j = i; j < 9; ++j) M[i * 9 + j] += Ops::dotd(cols[i], cols[j], rows);
  }
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < i; ++j) M[i * 9 + j] = M[j * 9 + i];
  double e[9], V[81];
  symmetricEigen(M, 9, e, V);
  int lo = 0, hi = 0;
  for (int i = 1; i < 9; ++i) {
    if (e[i] < e[lo]) lo = i;
    if (e[i] > e[hi]) hi = i;
  }
  double second = INFINITY;
  for (int i = 0; i < 9; ++i)
    if (i != lo) second = std::fmin(second, e[i]);
  if (!std::isfinite(e[hi]) || !(second > 64.0 * FLT_EPSILON * FLT_EPSILON * e[hi])) return HBX_NO_SOLUTION;

  // H = Tt^-1 Hn Tf
  double Hn[9], A[9], R[9];
  for (int i = 0; i < 9; ++i) Hn[i] = V[i * 9 + lo];
  // A singular solution (unit norm, so the determinant compares with 1) maps a whole line to one
  // point: three collinear points of four, say.
  const double det = Hn[0] * (Hn[4] * Hn[8] - Hn[5] * Hn[7]) - Hn[1] * (Hn[3] * Hn[8] - Hn[5] * Hn[6]) +
                     Hn[2] * (Hn[3] * Hn[7] - Hn[4] * Hn[6]);
  if (!(std::fabs(det) > 1e-6)) return HBX_NO_SOLUTION;
  const double Tf[9] = {tf.s, 0, -tf.s * tf.cx, 0, tf.s, -tf.s * tf.cy, 0, 0, 1};
  const double Ti[9] = {1 / tt.s, 0, tt.cx, 0, 1 / tt.s, tt.cy, 0, 0, 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A[i * 3 + j] = Hn[i * 3] * Tf[j] + Hn[i * 3 + 1] * Tf[3 + j] + Hn[i * 3 + 2] * Tf[6 + j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i * 3 + j] = Ti[i * 3] * A[j] + Ti[i * 3 + 1] * A[3 + j] + Ti[i * 3 + 2] * A[6 + j];
  double scale = 0;
  for (double r : R) scale += r * r;
  scale = std::fabs(R[8]) > 1e-12 * std::sqrt(scale) ? 1.0 / R[8] : 1.0 / std::sqrt(scale);
  for (int i = 0; i < 9; ++i) H[i] = static_cast<float>(R[i] * scale);
  if (!allFinite(H, 9)) {
    std::memset(H, 0, 9 * sizeof(float));
    return HBX_NO_SOLUTION;
  }
  return HBX_OK;
}

// Squared forward transfer error of pair k, in the order the vector lanes repeat.
inline float homographyError(const hbxCorrespondenceSet* c, const float* H, uint32_t k) {
  const float *p = fromPoint(c, k), *q = toPoint(c, k);
  const float X = p[0], Y = p[1];
  const float w = (H[6] * X + H[7] * Y) + H[8];
  const float u = ((H[0] * X + H[1] * Y) + H[2]) / w, v = ((H[3] * X + H[4] * Y) + H[5]) / w;
  const float ex = u - q[0], ey = v - q[1];
  return ex * ex + ey * ey;
}

}  // namespace hbx::core
