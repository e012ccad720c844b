// Inverse-mapped sampling shared by the warps and the remaps.
//
// Every destination pixel (x, y) asks its mapping for a source point (X, Y) in float (pixel
// centres at integers, no fused multiply-add, divisions correctly rounded). A point is inside
// when 0 <= X <= w - 1 and 0 <= Y <= h - 1, tested in float (NaN is never inside), and only
// then turned into fixed point of 1/32 pixel: q = (int)(32 X). Bilinear samples weigh the
// 2x2 neighbours (32 - f, f) per axis and round, (S + 512) >> 10; nearest samples take pixel
// (q + 16) >> 5. Outside points leave their destination pixel as it is (or write the border
// colour where one is given). Every level computes exactly this, so u8 results are identical.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hbx::warp {

constexpr int32_t kOutside = -1;
constexpr uint32_t kChunk = 256;  // destination pixels whose coordinates are computed at once
// Coordinates stay exact in float and 32 X fits int32 up to this column/row.
constexpr uint32_t kMaxCoord = 1u << 24;

// The last reachable source coordinate of an axis of n > 0 pixels.
inline float lastCoord(uint32_t n) { return static_cast<float>(std::min(n - 1, kMaxCoord)); }

struct Source {
  const uint8_t* p;
  uint32_t w, h;
  size_t stride;
};

struct Limits {
  float xMax, yMax;
};

// Where destination pixels come from.
struct Mapping {
  enum Kind { kAffine, kPerspective, kMaps } kind;
  const float* m;  // 6 (affine) or 9 (perspective) coefficients, destination to source
  // Perspective only: pixel (x, y) is mapped as the point (step x, step y) and the source
  // point scaled by `post` (interleaved 4:2:0 chroma: 2 and 0.5).
  uint32_t step = 1;
  float post = 1.0f;
  const uint8_t* mapX = nullptr;  // kMaps: float rows, mapStride bytes apart
  const uint8_t* mapY = nullptr;
  size_t mapStride = 0;
  size_t mapBytes = 0;  // from the start of a map to the end of its last row
};

inline float loadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// The fixed point of (X, Y), or kOutside for both.
inline void toFixed(float X, float Y, const Limits& l, int32_t& qx, int32_t& qy) {
  if (X >= 0.0f && X <= l.xMax && Y >= 0.0f && Y <= l.yMax) {
    qx = static_cast<int32_t>(X * 32.0f);
    qy = static_cast<int32_t>(Y * 32.0f);
  } else {
    qx = qy = kOutside;
  }
}

// The source point of destination pixel (x, y).
inline void pointOf(const Mapping& mp, uint32_t x, uint32_t y, float& X, float& Y) {
  const float* m = mp.m;
  if (mp.kind == Mapping::kMaps) {
    const size_t at = size_t{y} * mp.mapStride + size_t{x} * 4;
    X = loadFloat(mp.mapX + at), Y = loadFloat(mp.mapY + at);
    return;
  }
  const float fx = static_cast<float>(x * mp.step), fy = static_cast<float>(y * mp.step);
  const float bx = m[1] * fy + m[2], by = m[4] * fy + m[5];
  X = m[0] * fx + bx;
  Y = m[3] * fx + by;
  if (mp.kind == Mapping::kPerspective) {
    const float W = m[6] * fx + (m[7] * fy + m[8]);
    X = X / W * mp.post;
    Y = Y / W * mp.post;
  }
}

// Fills the fixed points of pixels x0 .. x0 + n - 1 of row y; returns how many it did (a
// vector kernel may leave a tail to the scalar loop).
using CoordsFn = uint32_t (*)(const Mapping&, const Limits&, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                              int32_t* qy);

inline void coordsScalar(const Mapping& mp, const Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                         int32_t* qy) {
  for (uint32_t i = 0; i < n; ++i) {
    float X, Y;
    pointOf(mp, x0 + i, y, X, Y);
    toFixed(X, Y, l, qx[i], qy[i]);
  }
}

// Samples the leading pixels of a chunk (qx, qy as above) into out, C channels; returns how
// many it did.
using SampleFn = uint32_t (*)(const Source& s, int C, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n,
                              uint8_t* out);
// Resamples the leading pixels of row y (n pixels) straight into out, C channels, points and
// samples together; returns how many it did.
using RowFn = uint32_t (*)(const Source& s, int C, bool nearest, const Mapping& mp, const Limits& l, uint32_t y,
                           uint32_t n, uint8_t* out);
struct Kernels {
  CoordsFn coords;
  SampleFn sample;
  RowFn row;
};

template <int C>
inline void bilinear(const Source& s, int32_t qx, int32_t qy, uint8_t* out) {
  const uint32_t x0 = static_cast<uint32_t>(qx) >> 5, y0 = static_cast<uint32_t>(qy) >> 5;
  const uint32_t fx = qx & 31, fy = qy & 31;
  const uint32_t x1 = x0 + (x0 + 1 < s.w), y1 = y0 + (y0 + 1 < s.h);
  const uint8_t* r0 = s.p + y0 * s.stride;
  const uint8_t* r1 = s.p + y1 * s.stride;
  const size_t a = size_t{x0} * C, b = size_t{x1} * C;
  for (int c = 0; c < C; ++c) {
    const uint32_t top = (32 - fx) * r0[a + c] + fx * r0[b + c];
    const uint32_t bottom = (32 - fx) * r1[a + c] + fx * r1[b + c];
    out[c] = static_cast<uint8_t>((top * (32 - fy) + bottom * fy + 512) >> 10);
  }
}

template <int C>
inline void nearest(const Source& s, int32_t qx, int32_t qy, uint8_t* out) {
  const uint32_t x = static_cast<uint32_t>(qx + 16) >> 5, y = static_cast<uint32_t>(qy + 16) >> 5;
  std::memcpy(out, s.p + y * s.stride + size_t{x} * C, C);
}

// Resamples dw x dh pixels of C interleaved channels. `vec` (null: the reference) computes
// the coordinates and samples of leading pixels of each chunk. An empty source is never read: every pixel is
// then outside.
template <int C>
void warpImage(const Source& s, uint8_t* dst, uint32_t dw, uint32_t dh, size_t ds, const Mapping& mp, const Kernels* vec,
               bool nearestSamples, const uint8_t* border = nullptr) {
  const bool empty = s.w == 0 || s.h == 0;
  const Limits l{empty ? -1.0f : lastCoord(s.w), empty ? -1.0f : lastCoord(s.h)};
  int32_t qx[kChunk], qy[kChunk];
  for (uint32_t y = 0; y < dh; ++y) {
    uint8_t* row = dst + size_t{y} * ds;
    const uint32_t start = vec && !empty && !border ? vec->row(s, C, nearestSamples, mp, l, y, dw, row) : 0;
    for (uint32_t x0 = start; x0 < dw; x0 += kChunk) {
      const uint32_t n = std::min(kChunk, dw - x0);
      uint32_t done = 0;
      if (empty) {
        std::fill(qx, qx + n, kOutside);
        done = n;
      } else if (vec) {
        done = vec->coords(mp, l, y, x0, n, qx, qy);
      }
      coordsScalar(mp, l, y, x0 + done, n - done, qx + done, qy + done);
      const uint32_t sampled = vec && !empty && !border ? vec->sample(s, C, nearestSamples, qx, qy, n, row + size_t{x0} * C) : 0;
      for (uint32_t i = sampled; i < n; ++i) {
        uint8_t* out = row + size_t{x0 + i} * C;
        if (qx[i] < 0) {
          if (border) std::memcpy(out, border, C);
        } else if (nearestSamples) {
          nearest<C>(s, qx[i], qy[i], out);
        } else {
          bilinear<C>(s, qx[i], qy[i], out);
        }
      }
    }
  }
}

// The affine mapping of a patch of pw x ph pixels centred on the source point position[0..1]:
// patch pixel (c, r) maps to position + A (c - (pw - 1) / 2, r - (ph - 1) / 2) + (a2, a5),
// A = (a0 a1; a3 a4), folded once into the six coefficients `m` every level uses.
inline void patchMapping(const float* position, const float* a, uint32_t pw, uint32_t ph, float* m) {
  const float cx = static_cast<float>(pw - 1) * 0.5f, cy = static_cast<float>(ph - 1) * 0.5f;
  m[0] = a[0], m[1] = a[1], m[3] = a[3], m[4] = a[4];
  m[2] = (position[0] + a[2]) - (a[0] * cx + a[1] * cy);
  m[5] = (position[1] + a[5]) - (a[3] * cx + a[4] * cy);
}

// The vector coordinates (warp_vector.cpp), for the target this machine runs.
uint32_t coordsVector(const Mapping& mp, const Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                      int32_t* qy);
// The kernels of level 1 (vector) or level 0 (null).
const Kernels* levelKernels(bool vector);

}  // namespace hbx::warp
