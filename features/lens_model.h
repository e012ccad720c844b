// The scalar formulas of point geometry, shared by the reference code and the vector code's
// tails. Every expression is written in the order the vector lanes repeat.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

namespace hbx::core {

// Point i of an array with a byte stride whose two lowest bits are ignored.
inline const float* at(const float* base, size_t i, uint32_t stride) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + i * (stride & ~3u));
}
inline float* at(float* base, size_t i, uint32_t stride) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + i * (stride & ~3u));
}

// c: fx, fy, cx, cy, k1, k2, p1, p2 (undistortion: 1/fx, 1/fy in place of fx, fy).
inline void lensTerms(const float* c, float x, float y, float& rad, float& dx, float& dy) {
  const float r2 = x * x + y * y;
  rad = (1.0f + c[4] * r2) + c[5] * (r2 * r2);
  dx = c[7] * (r2 + 2.0f * x * x) + 2.0f * c[6] * x * y;
  dy = c[6] * (r2 + 2.0f * y * y) + 2.0f * c[7] * x * y;
}

inline void distort(const float* c, const float* in, float* out) {
  const float x = in[0], y = in[1];
  float rad, dx, dy;
  lensTerms(c, x, y, rad, dx, dy);
  const float u = c[2] + c[0] * (x * rad + dx), v = c[3] + c[1] * (y * rad + dy);
  out[0] = u, out[1] = v;
}

inline void undistort(const float* c, const float* in, float* out) {
  const float x0 = c[0] * (in[0] - c[2]), y0 = c[1] * (in[1] - c[3]);
  float x = x0, y = y0;
  for (int it = 0; it < 2; ++it) {
    float rad, dx, dy;
    lensTerms(c, x, y, rad, dx, dy);
    x = (x0 - dx) / rad;
    y = (y0 - dy) / rad;
  }
  out[0] = x, out[1] = y;
}

// The image point goes through the distortion entry point, at the level of its own slot.
inline int32_t project(const float* P, const float* c, const float* pt, float* cam, float* img) {
  const float X = pt[0], Y = pt[1], Z = pt[2];
  const float z = ((X * P[8] + Y * P[9]) + Z * P[10]) + P[11];
  if (z == 0.0f) return 0;
  const float q = 1.0f / z;
  const float u = (((Y * P[1] + X * P[0]) + Z * P[2]) + P[3]) * q;
  const float v = (((Y * P[5] + X * P[4]) + Z * P[6]) + P[7]) * q;
  cam[0] = u, cam[1] = v;
  hbxGeomDistortPoint2x1f32(c, cam, img);
  return z > 0.0f;
}

// The two points of pair k.
inline const float* fromPoint(const hbxCorrespondenceSet* c, uint32_t k) {
  return c->fromPts + size_t{c->pairIndices[k]} * c->fromPtStride;
}
inline const float* toPoint(const hbxCorrespondenceSet* c, uint32_t k) {
  return c->toPts + size_t{c->pairIndices[k]} * c->toPtStride;
}

inline float affineError(const hbxCorrespondenceSet* s, const float* A, uint32_t k) {
  const float *p = fromPoint(s, k), *q = toPoint(s, k);
  const float ex = (A[2] + (A[0] * p[0] + A[1] * p[1])) - q[0];
  const float ey = (A[5] + (A[3] * p[0] + A[4] * p[1])) - q[1];
  return ex * ex + ey * ey;
}

// Appends an inlier's index; 0 for an inlier, -1 for an outlier.
inline int32_t tallyInlier(bool inlier, uint16_t index, uint16_t* inliers, int32_t* count) {
  if (!inlier) return -1;
  inliers[*count] = index;
  *count += 1;
  return 0;
}

}  // namespace hbx::core
