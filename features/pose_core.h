// Camera pose from 3-D to 2-D point pairs: the rigid motion [R | t] (12 floats, row-major),
// its exponential update, reprojection residuals with their Jacobians, Gauss-Newton
// refinement and the three-point solver. Works in double; poses are stored as floats.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hobixopt.h"

namespace hbx::pose {

struct Pose {
  double R[9], t[3];
};

inline Pose load(const float* p) {
  Pose q;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) q.R[r * 3 + c] = p[r * 4 + c];
    q.t[r] = p[r * 4 + 3];
  }
  return q;
}
inline void store(const Pose& q, float* p) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p[r * 4 + c] = static_cast<float>(q.R[r * 3 + c]);
    p[r * 4 + 3] = static_cast<float>(q.t[r]);
  }
}
inline bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

inline void transform(const Pose& q, const double* X, double* Y) {
  for (int r = 0; r < 3; ++r) Y[r] = q.R[r * 3] * X[0] + q.R[r * 3 + 1] * X[1] + q.R[r * 3 + 2] * X[2] + q.t[r];
}

// exp of the twist (w, v) (rotation vector, then translation) composed on the left of q.
inline Pose update(const Pose& q, const double* d) {
  const double w0 = d[0], w1 = d[1], w2 = d[2];
  const double th2 = w0 * w0 + w1 * w1 + w2 * w2, th = std::sqrt(th2);
  double a, b, c;  // sin th / th, (1 - cos th) / th^2, (th - sin th) / th^3
  if (th < 1e-4) {
    a = 1.0 - th2 / 6.0, b = 0.5 - th2 / 24.0, c = 1.0 / 6.0 - th2 / 120.0;
  } else {
    a = std::sin(th) / th, b = (1.0 - std::cos(th)) / th2, c = (th - std::sin(th)) / (th2 * th);
  }
  const double W[9] = {0, -w2, w1, w2, 0, -w0, -w1, w0, 0};
  double W2[9], E[9], V[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) W2[i * 3 + j] = W[i * 3] * W[j] + W[i * 3 + 1] * W[3 + j] + W[i * 3 + 2] * W[6 + j];
  for (int i = 0; i < 9; ++i) {
    const double I = i % 4 == 0 ? 1.0 : 0.0;
    E[i] = I + a * W[i] + b * W2[i];
    V[i] = I + b * W[i] + c * W2[i];
  }
  Pose r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.R[i * 3 + j] = E[i * 3] * q.R[j] + E[i * 3 + 1] * q.R[3 + j] + E[i * 3 + 2] * q.R[6 + j];
    r.t[i] = E[i * 3] * q.t[0] + E[i * 3 + 1] * q.t[1] + E[i * 3 + 2] * q.t[2] + V[i * 3] * d[3] + V[i * 3 + 1] * d[4] +
             V[i * 3 + 2] * d[5];
  }
  return r;
}

// Pair k of a pose correspondence set: 3-D source point, normalised image point. False when
// the record's strides cannot hold such points.
inline bool pair(const hbxCorrespondenceSet* c, uint32_t k, double* X, double* x) {
  if (c->fromPtStride < 3 || c->toPtStride < 2) return false;
  const float* p = c->fromPts + size_t{c->pairIndices[k]} * c->fromPtStride;
  const float* q = c->toPts + size_t{c->pairIndices[k]} * c->toPtStride;
  X[0] = p[0], X[1] = p[1], X[2] = p[2], x[0] = q[0], x[1] = q[1];
  return true;
}

// Residual (projection - observation) of one pair and, when J is given, its 2 x 6 Jacobian with
// respect to the twist of update(). False when the point is not in front of the camera.
inline bool residual(const Pose& q, const double* X, const double* obs, double* r, double* J) {
  double Y[3];
  transform(q, X, Y);
  if (!(Y[2] > 0.0) || !std::isfinite(Y[0] + Y[1] + Y[2])) return false;
  const double iz = 1.0 / Y[2], x = Y[0] * iz, y = Y[1] * iz;
  r[0] = x - obs[0], r[1] = y - obs[1];
  if (!std::isfinite(r[0] + r[1])) return false;
  if (J) {
    const double j[12] = {-x * y, 1 + x * x, -y, iz, 0, -x * iz, -(1 + y * y), x * y, x, 0, iz, -y * iz};
    std::memcpy(J, j, sizeof(j));
  }
  return true;
}

// Solves (H + lambda diag(H)) d = -g for the 6 x 6 symmetric H by Cholesky; false when singular.
inline bool step(const double* H, const double* g, double lambda, double* d) {
  double A[36], L[36] = {};
  std::memcpy(A, H, sizeof(A));
  double scale = 0;
  for (int i = 0; i < 6; ++i) A[i * 7] += lambda * H[i * 7], scale = std::max(scale, std::fabs(A[i * 7]));
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = A[i * 6 + j];
      for (int k = 0; k < j; ++k) s -= L[i * 6 + k] * L[j * 6 + k];
      if (i == j) {
        if (!(s > 1e-12 * scale)) return false;
        L[i * 7] = std::sqrt(s);
      } else {
        L[i * 6 + j] = s / L[j * 7];
      }
    }
  double y[6];
  for (int i = 0; i < 6; ++i) {
    double s = -g[i];
    for (int k = 0; k < i; ++k) s -= L[i * 6 + k] * y[k];
    y[i] = s / L[i * 7];
  }
  for (int i = 6; i-- > 0;) {
    double s = y[i];
    for (int k = i + 1; k < 6; ++k) s -= L[k * 6 + i] * d[k];
    d[i] = s / L[i * 7];
  }
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(d[i])) return false;
  return true;
}

// Normal equations of the pairs in front of the camera whose squared error is below gate
// (every such pair when gate is not above 0). Returns the number used; cost = sum of squares.
template <class Get>
uint32_t normalEquations(Get get, uint32_t n, const Pose& q, double gate, double* H, double* g, double* cost) {
  std::memset(H, 0, 36 * sizeof(double));
  std::memset(g, 0, 6 * sizeof(double));
  *cost = 0;
  uint32_t used = 0;
  for (uint32_t k = 0; k < n; ++k) {
    double X[3], x[2], r[2], J[12];
    if (!get(k, X, x) || !residual(q, X, x, r, J)) continue;
    const double e = r[0] * r[0] + r[1] * r[1];
    if (gate > 0 && !(e < gate)) continue;
    ++used, *cost += e;
    for (int i = 0; i < 6; ++i) {
      g[i] += J[i] * r[0] + J[6 + i] * r[1];
      for (int j = 0; j < 6; ++j) H[i * 6 + j] += J[i] * J[j] + J[6 + i] * J[6 + j];
    }
  }
  return used;
}

// Gauss-Newton with step halving from `in`; out gets the best pose found (a copy of in when
// the pairs cannot fix a pose). Returns the iterations that improved the pose, or -1 when the
// pairs do not fix a pose; *mse and *inliers describe the pose written.
template <class Get>
int32_t gaussNewton(Get get, uint32_t n, uint32_t maxIterations, double gate, const float* in, float* out, double* mse,
                    int32_t* inliers) {
  float inCopy[12];
  std::memcpy(inCopy, in, sizeof(inCopy));  // in and out may be the same
  std::memcpy(out, inCopy, sizeof(inCopy));
  *mse = 0, *inliers = 0;
  if (!finite(inCopy, 12)) return -1;
  Pose q = load(inCopy);
  int32_t improved = 0;
  bool solvable = false;
  for (uint32_t it = 0; it < maxIterations; ++it) {
    double H[36], g[6], cost, d[6];
    const uint32_t used = normalEquations(get, n, q, gate, H, g, &cost);
    if (used < 3 || !step(H, g, 0.0, d)) break;
    solvable = true;
    bool accepted = false;
    for (int halving = 0; halving < 8 && !accepted; ++halving) {
      const Pose c = update(q, d);
      double c2 = 0;
      uint32_t seen = 0;
      for (uint32_t k = 0; k < n; ++k) {  // the same pairs, at the candidate
        double X[3], x[2], r[2], r0[2];
        if (!get(k, X, x) || !residual(q, X, x, r0, nullptr)) continue;
        if (gate > 0 && !(r0[0] * r0[0] + r0[1] * r0[1] < gate)) continue;
        if (!residual(c, X, x, r, nullptr)) {
          c2 = INFINITY;
          break;
        }
        c2 += r[0] * r[0] + r[1] * r[1], ++seen;
      }
      if (seen == used && c2 < cost) {
        q = c, accepted = true;
      } else {
        for (double& v : d) v *= 0.5;
      }
    }
    if (!accepted) break;
    ++improved;
    double dn = 0;
    for (double v : d) dn += v * v;
    if (dn < 1e-20) break;
  }
  if (!solvable) return -1;
  double H[36], g[6], cost;
  const uint32_t used = normalEquations(get, n, q, gate, H, g, &cost);
  float result[12];
  store(q, result);
  if (!finite(result, 12)) return -1;
  std::memcpy(out, result, sizeof(result));
  *inliers = static_cast<int32_t>(used);
  *mse = used ? cost / used : 0.0;
  return improved;
}

// ---- Three-point pose ------------------------------------------------------------------------

// Real roots of c[0] + c[1] x + ... + c[d] x^d, each once, ascending; returns their count.
inline int realRoots(const double* c, int d, double* roots) {
  double m = 0;
  for (int i = 0; i <= d; ++i) m = std::max(m, std::fabs(c[i]));
  while (d > 0 && !(std::fabs(c[d]) > 1e-13 * m)) --d;
  if (d == 0 || !(m > 0)) return 0;
  if (d == 1) {
    roots[0] = -c[0] / c[1];
    return 1;
  }
  double bound = 0;
  for (int i = 0; i < d; ++i) bound = std::max(bound, std::fabs(c[i] / c[d]));
  bound += 1.0;
  double dc[8], crit[8];
  for (int i = 1; i <= d; ++i) dc[i - 1] = i * c[i];
  const int nc = realRoots(dc, d - 1, crit);
  auto eval = [&](double x) {
    double s = c[d];
    for (int i = d; i-- > 0;) s = s * x + c[i];
    return s;
  };
  double edges[10];
  int ne = 0;
  edges[ne++] = -bound;
  for (int i = 0; i < nc; ++i)
    if (crit[i] > -bound && crit[i] < bound) edges[ne++] = crit[i];
  edges[ne++] = bound;
  int n = 0;
  for (int i = 0; i + 1 < ne; ++i) {
    double lo = edges[i], hi = edges[i + 1], flo = eval(lo), fhi = eval(hi);
    if (flo == 0.0) {
      if (n == 0 || roots[n - 1] != lo) roots[n++] = lo;
      continue;
    }
    if ((flo < 0) == (fhi < 0)) continue;
    for (int it = 0; it < 200 && hi - lo > 0; ++it) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      const double fm = eval(mid);
      if ((fm < 0) == (flo < 0))
        lo = mid, flo = fm;
      else
        hi = mid;
    }
    roots[n++] = 0.5 * (lo + hi);
  }
  return n;
}

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1], c[1] = a[2] * b[0] - a[0] * b[2], c[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dist2(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot3(d, d);
}

// Orthonormal frame (rows) of a triangle: edge p0 p1, normal, and their cross product.
inline bool frame(const double* p0, const double* p1, const double* p2, double* F) {
  const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  double n[3], b[3];
  cross3(e1, e2, n);
  const double l1 = std::sqrt(dot3(e1, e1)), ln = std::sqrt(dot3(n, n));
  if (!(ln > 1e-10 * l1 * std::sqrt(dot3(e2, e2))) || !(l1 > 0)) return false;
  for (int i = 0; i < 3; ++i) F[i] = e1[i] / l1, F[6 + i] = n[i] / ln;
  cross3(F + 6, F, b);
  for (int i = 0; i < 3; ++i) F[3 + i] = b[i];
  return true;
}

// Grunert's solution: with s2 = u s1 and s3 = v s1 the three distance equations reduce to a
// quartic in v. Up to four poses (camera points s_i j_i mapped rigidly onto the world points).
inline int p3p(const double P[3][3], const double obs[3][2], Pose* out) {
  double j[3][3];
  for (int i = 0; i < 3; ++i) {
    const double l = std::sqrt(obs[i][0] * obs[i][0] + obs[i][1] * obs[i][1] + 1.0);
    j[i][0] = obs[i][0] / l, j[i][1] = obs[i][1] / l, j[i][2] = 1.0 / l;
  }
  double Fw[9];
  if (!frame(P[0], P[1], P[2], Fw)) return 0;
  const double a2 = dist2(P[1], P[2]), b2 = dist2(P[0], P[2]), c2 = dist2(P[0], P[1]);
  const double ca = dot3(j[1], j[2]), cb = dot3(j[0], j[2]), cg = dot3(j[0], j[1]);
  // u = N(v) / D(v) with N = (a2 - c2)(1 + v^2 - 2 v cb) + b2 (1 - v^2), D = 2 b2 (cg - v ca);
  // then b2 N^2 - 2 b2 cg N D + (b2 - c2 q) D^2 = 0 with q = 1 + v^2 - 2 v cb.
  const double N[3] = {(a2 - c2) + b2, -2.0 * (a2 - c2) * cb, (a2 - c2) - b2};
  const double D[2] = {2.0 * b2 * cg, -2.0 * b2 * ca};
  const double Q[3] = {b2 - c2, 2.0 * c2 * cb, -c2};
  double poly[5] = {};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) poly[i + k] += b2 * N[i] * N[k];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 2; ++k) poly[i + k] -= 2.0 * b2 * cg * N[i] * D[k];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 2; ++l) poly[i + k + l] += Q[i] * D[k] * D[l];
  double roots[4];
  const int nr = realRoots(poly, 4, roots);
  int found = 0;
  for (int r = 0; r < nr; ++r) {
    const double v = roots[r];
    const double den = D[0] + D[1] * v;
    if (!(std::fabs(den) > 1e-12 * b2)) continue;
    const double u = (N[0] + N[1] * v + N[2] * v * v) / den;
    const double q = 1.0 + u * u - 2.0 * u * cg;
    if (!(q > 0) || !(u > 0) || !(v > 0)) continue;
    const double s1 = std::sqrt(c2 / q), s[3] = {s1, u * s1, v * s1};
    double C[3][3], Fc[9];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) C[i][k] = s[i] * j[i][k];
    if (!frame(C[0], C[1], C[2], Fc)) continue;
    Pose& p = out[found];
    for (int a = 0; a < 3; ++a)  // R = Fc^T Fw
      for (int b = 0; b < 3; ++b) p.R[a * 3 + b] = Fc[a] * Fw[b] + Fc[3 + a] * Fw[3 + b] + Fc[6 + a] * Fw[6 + b];
    for (int a = 0; a < 3; ++a) p.t[a] = C[0][a] - dot3(p.R + a * 3, P[0]);
    ++found;
  }
  return found;
}

}  // namespace hbx::pose
