// Pyramidal Lucas-Kanade feature tracking: each feature is tracked from the coarsest level to
// level 0, at each level by Newton steps on the window's brightness difference. One tracker
// serves 8-bit and float images: it reads pixels at the element size the pyramid records
// carry, so an 8-bit call reads 8-bit data at every level.
// The Scharr formula, once for the reference kernel and the vector kernel's odd lanes.
#ifndef HBX_FEATURES_LK_FLOW_SCHARR
#define HBX_FEATURES_LK_FLOW_SCHARR
#include <cstddef>
#include <cstdint>
namespace hbx::lk {
inline void scharrAt(const float* r0, size_t stride, uint32_t x, float* ox, float* oy) {
  const float* r1 = r0 + stride;
  const float* r2 = r1 + stride;
  const float gx = 3.0f * (r0[x + 2] - r0[x]) + 10.0f * (r1[x + 2] - r1[x]) + 3.0f * (r2[x + 2] - r2[x]);
  const float gy = 3.0f * (r2[x] - r0[x]) + 10.0f * (r2[x + 1] - r0[x + 1]) + 3.0f * (r2[x + 2] - r0[x + 2]);
  ox[x] = gx * (1.0f / 32);
  oy[x] = gy * (1.0f / 32);
}
}  // namespace hbx::lk
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/lk_flow.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Same operations in the same order as the reference kernel, lane by lane; lanes that 32-bit
// ARM would not round like the scalar code are done by the scalar formula.
template <class D>
HWY_INLINE void IxIyLanes(D d, const float* r0, size_t stride, uint32_t x, float* ox, float* oy) {
  const float* r1 = r0 + stride;
  const float* r2 = r1 + stride;
  const auto a0 = hn::LoadU(d, r0 + x), a1 = hn::LoadU(d, r0 + x + 1), a2 = hn::LoadU(d, r0 + x + 2);
  const auto b0 = hn::LoadU(d, r1 + x), b2 = hn::LoadU(d, r1 + x + 2);
  const auto c0 = hn::LoadU(d, r2 + x), c1 = hn::LoadU(d, r2 + x + 1), c2 = hn::LoadU(d, r2 + x + 2);
  if (!TameLanes(d, a0, a1, a2, b0, b2, c0, c1, c2)) {
    for (uint32_t i = 0; i < hn::Lanes(d); ++i) lk::scharrAt(r0, stride, x + i, ox, oy);
    return;
  }
  const auto k3 = hn::Set(d, 3.0f), k10 = hn::Set(d, 10.0f), k = hn::Set(d, 1.0f / 32);
  const auto gx = hn::Add(hn::Add(hn::Mul(k3, hn::Sub(a2, a0)), hn::Mul(k10, hn::Sub(b2, b0))), hn::Mul(k3, hn::Sub(c2, c0)));
  const auto gy = hn::Add(hn::Add(hn::Mul(k3, hn::Sub(c0, a0)), hn::Mul(k10, hn::Sub(c1, a1))), hn::Mul(k3, hn::Sub(c2, a2)));
  hn::StoreU(hn::Mul(gx, k), d, ox + x);
  hn::StoreU(hn::Mul(gy, k), d, oy + x);
}

// One row of w points in vectors of d, the last one moved back to end at w (it recomputes a
// few points with the same values); false when the row is narrower than d.
template <class D>
HWY_INLINE bool IxIyRow(D d, const float* r0, size_t stride, uint32_t w, float* ox, float* oy) {
  const uint32_t n = static_cast<uint32_t>(hn::Lanes(d));
  if (w < n) return false;
  uint32_t x = 0;
  for (; x + n <= w; x += n) IxIyLanes(d, r0, stride, x, ox, oy);
  if (x < w) IxIyLanes(d, r0, stride, w - n, ox, oy);
  return true;
}

void IxIy(const float* src, uint32_t stride, uint32_t w, uint32_t h, float* ix, float* iy) {
  const hn::ScalableTag<float> d;
  const hn::CappedTag<float, 4> d4;
  for (uint32_t y = 0; y < h; ++y) {
    const float* r0 = src + size_t{y} * stride;
    float* ox = ix + size_t{y} * w;
    float* oy = iy + size_t{y} * w;
    if (IxIyRow(d, r0, stride, w, ox, oy) || IxIyRow(d4, r0, stride, w, ox, oy)) continue;
    for (uint32_t x = 0; x < w; ++x) lk::scharrAt(r0, stride, x, ox, oy);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "features/tracked_heap.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(IxIy);
}  // namespace hbx

extern "C" {
void calcIxIy_32fC(const float* src, uint32_t stride, uint32_t w, uint32_t h, float* ix, float* iy) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) hbx::lk::scharrAt(src + size_t{y} * stride, stride, x, ix + size_t{y} * w, iy + size_t{y} * w);
}
void calcIxIy_32fV(const float* src, uint32_t stride, uint32_t w, uint32_t h, float* ix, float* iy) {
  HWY_DYNAMIC_DISPATCH(hbx::IxIy)(src, stride, w, h, ix, iy);
}
}

namespace {

// One level of one image: w x h elements of elemSize bytes (1: uint8, 4: float).
struct Level {
  const uint8_t* data;
  int32_t w, h;
  size_t stride;
  uint32_t elemSize;
};

// The cols x rows points of lv from (x0, y0) on as O, the border repeated; rows outStride apart.
template <class T, class O>
HWY_INLINE void fetch(const Level& lv, int64_t x0, int64_t y0, int64_t cols, int64_t rows, O* HWY_RESTRICT out,
                      size_t outStride) {
  const bool inside = x0 >= 0 && y0 >= 0 && x0 + cols <= lv.w && y0 + rows <= lv.h;
  if constexpr (std::is_same_v<T, uint8_t> && std::is_same_v<O, uint8_t>) {
    // Bytes in 16-byte blocks where the rows have them: a block past a row's end spills into
    // the next row, which is written after it, or into the buffer's slack after the last.
    const int64_t span = (cols + 15) / 16 * 16;
    if (inside && x0 + span <= lv.w) {
      const uint8_t* r = lv.data + size_t(y0) * lv.stride + x0;
      if (span == 16) {
        // One block a row (windows up to 13 wide): a plain 16-byte move each.
        for (int64_t y = 0; y < rows; ++y) std::memcpy(out + size_t(y) * outStride, r + size_t(y) * lv.stride, 16);
      } else {
        for (int64_t y = 0; y < rows; ++y)
          for (int64_t x = 0; x < span; x += 16) std::memcpy(out + size_t(y) * outStride + x, r + size_t(y) * lv.stride + x, 16);
      }
      return;
    }
  }
  for (int64_t y = 0; y < rows; ++y) {
    const int64_t sy = inside ? y0 + y : std::clamp<int64_t>(y0 + y, 0, lv.h - 1);
    // Rows of whole elements: level data is aligned to its element (records and typed images).
    const T* r = reinterpret_cast<const T*>(lv.data + size_t(sy) * lv.stride);
    O* o = out + size_t(y) * outStride;
    if (inside) {
      for (int64_t x = 0; x < cols; ++x) o[x] = static_cast<O>(r[x0 + x]);
    } else {
      for (int64_t x = 0; x < cols; ++x) o[x] = static_cast<O>(r[std::clamp<int64_t>(x0 + x, 0, lv.w - 1)]);
    }
  }
}

// out[k] = the bilinear sample at fraction (ax, ay) between raw[k], raw[k + 1], raw[k + stride]
// and raw[k + stride + 1], for k < n rounded up to 8: whole rows in flat loops (the points past
// a row's end computed and ignored), the row blend first, once per point, into across. 8-bit
// points are made float once, in out, before it takes the samples.
template <class T>
HWY_INLINE void bilinear(const T* HWY_RESTRICT raw, size_t stride, float ax, float ay, size_t n, float* HWY_RESTRICT across,
                         float* HWY_RESTRICT out) {
  const float bx = 1 - ax, by = 1 - ay;
  n = (n + 7) / 8 * 8;
  const float* src;
  if constexpr (std::is_same_v<T, float>) {
    src = raw;
  } else {
    for (size_t k = 0; k < n + stride + 1; ++k) out[k] = static_cast<float>(raw[k]);
    src = out;
  }
  for (size_t k = 0; k < n + stride; ++k) across[k] = src[k] * bx + src[k + 1] * ax;
  for (size_t k = 0; k < n; ++k) out[k] = across[k] * by + across[k + stride] * ay;
}

// s[0] (1 - ax)(1 - ay) + s[1] ax (1 - ay) + s[2] (1 - ax) ay + s[3] ax ay.
double bilinearSum(const double* s, float ax, float ay) {
  const double x = ax, y = ay;
  return (s[0] * (1 - x) + s[1] * x) * (1 - y) + (s[2] * (1 - x) + s[3] * x) * y;
}

// The Newton step at the second window's fraction (x, y) for one set of its corner sums, as
// c[0] + c[1] x + c[2] y + c[3] x y in each coordinate: the step is bilinear in the fraction,
// so the iterations that keep the corner evaluate it in a few operations.
struct Step {
  double x[4], y[4];
  // sj: the second window's corner sums; ib: the first window's sums against its gradients
  // (x, y); g: the gradient matrix (xx, xy, yy) and invDet its inverse determinant; scale:
  // the gradients' unit.
  Step() = default;
  Step(const double* sj, const double* ib, const double* g, double invDet, double scale) {
    const double u = 1 / scale;  // a power of two
    for (int c = 0; c < 2; ++c) {
      const double* s = sj + 4 * c;
      double* b = c ? y : x;
      // The negated corner sums as a polynomial in the fraction, with the first window's sum.
      b[0] = (ib[c] - s[0]) * u, b[1] = (s[0] - s[1]) * u, b[2] = (s[0] - s[2]) * u;
      b[3] = (s[1] + s[2] - s[0] - s[3]) * u;
    }
    for (int j = 0; j < 4; ++j) {
      const double bx = x[j], by = y[j];
      x[j] = (g[2] * bx - g[1] * by) * invDet, y[j] = (g[0] * by - g[1] * bx) * invDet;
    }
  }
  static double at(const double* c, double fx, double fy) { return (c[0] + c[1] * fx) + (c[2] + c[3] * fx) * fy; }
};

// How the window sums are worked for a pixel type (Raw: how windows are kept). 8-bit data:
// gradients in 1/32 grey level per pixel, rounded (|g| <= 127.5, so |32 g| <= 4080), so that
// every sum is an exact integer whatever order it is taken in: 32-bit sums of at most
// kChunk products (window products below 255 * 4080, squares at most 4080^2), 64-bit across
// them. Float data: float gradients, double sums. Sums run over a whole number of kBlock points
// (those past the window have zero gradients, and 8-bit windows any finite value there), so
// that the vector loops end without a scalar tail.
template <class T>
struct Work;
template <>
struct Work<uint8_t> {
  using Raw = uint8_t;
  using Grad = int16_t;
  using Sum = int32_t;
  using Wide = int64_t;
  static constexpr double kScale = 32;
  static constexpr size_t kChunk = 2048, kSquareChunk = 128, kBlock = 16;
  // g, or 0 where m is 0 (m: 0 or all bits set).
  static Grad grad(float g, Grad m) {
    // Rounded to nearest even by the float adder: 1.5 * 2^23 + 32 g keeps the integer in the
    // low mantissa bits, whose low 16 are its two's complement (|32 g| < 2^15).
    const float v = g * 32.0f + 12582912.0f;
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<Grad>(bits & m);
  }
};
template <>
struct Work<float> {
  using Raw = float;
  using Grad = float;
  using Sum = double;
  using Wide = double;
  static constexpr double kScale = 1;
  static constexpr size_t kChunk = SIZE_MAX, kSquareChunk = SIZE_MAX, kBlock = 1;
  static Grad grad(float g, Grad m) { return m != 0 ? g : 0.0f; }  // m: 0 or -1
};

// Sums of the gradients against the four neighbours of each point of raw (offsets 0, 1, stride
// and stride + 1): s[0..3] with gx, s[4..7] with gy, over n points.
template <class W>
HWY_INLINE void correlate(const typename W::Raw* HWY_RESTRICT raw, size_t stride, const typename W::Grad* HWY_RESTRICT gx,
               const typename W::Grad* HWY_RESTRICT gy, size_t n, double* s) {
  using S = typename W::Sum;
  typename W::Wide t[8] = {};
  for (size_t k0 = 0; k0 < n;) {
    const size_t k1 = n - k0 <= W::kChunk ? n : k0 + W::kChunk;
    S s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    for (size_t k = k0; k < k1; ++k) {
      const S x = gx[k], y = gy[k];
      const S p = raw[k], q = raw[k + 1], r = raw[k + stride], u = raw[k + stride + 1];
      s0 += p * x, s1 += q * x, s2 += r * x, s3 += u * x;
      s4 += p * y, s5 += q * y, s6 += r * y, s7 += u * y;
    }
    t[0] += s0, t[1] += s1, t[2] += s2, t[3] += s3, t[4] += s4, t[5] += s5, t[6] += s6, t[7] += s7;
    k0 = k1;
  }
  for (int j = 0; j < 8; ++j) s[j] = static_cast<double>(t[j]);
}

// The gradient matrix's sums over n points, in gradient units squared.
template <class W>
HWY_INLINE void structure(const typename W::Grad* HWY_RESTRICT gx, const typename W::Grad* HWY_RESTRICT gy, size_t n, double* g) {
  using S = typename W::Sum;
  typename W::Wide xx = 0, xy = 0, yy = 0;
  for (size_t k0 = 0; k0 < n;) {
    const size_t k1 = n - k0 <= W::kSquareChunk ? n : k0 + W::kSquareChunk;
    S a = 0, b = 0, c = 0;
    for (size_t k = k0; k < k1; ++k) {
      const S x = gx[k], y = gy[k];
      a += x * x, b += x * y, c += y * y;
    }
    xx += a, xy += b, yy += c;
    k0 = k1;
  }
  g[0] = static_cast<double>(xx), g[1] = static_cast<double>(xy), g[2] = static_cast<double>(yy);
}

struct Params {
  int32_t levels;
  bool useInitial;
  uint32_t maxIterations;
  float eps, minEigen, maxResidual, maxMotion;
};

// Levels 1 and deeper come from the records; a level that is missing or does not fit the one
// above it, or a record of another element size, makes the whole call track nothing.
bool levelsOf(const uint8_t* src, uint32_t w, uint32_t h, size_t stride, const hbxPyramidLevel* pyr, int32_t n,
              Level* out) {
  const uint32_t es = pyr[0].elemSize;
  if ((es != 1 && es != 4) || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX || stride < uint64_t{w} * es)
    return false;
  out[0] = {src, int32_t(w), int32_t(h), stride, es};
  for (int32_t l = 1; l < n; ++l) {
    const hbxPyramidLevel& r = pyr[l];
    if (!r.data || r.elemSize != es || r.width == 0 || r.height == 0 || r.width > uint32_t(out[l - 1].w) ||
        r.height > uint32_t(out[l - 1].h) || r.stride < uint64_t{r.width} * es)
      return false;
    out[l] = {static_cast<const uint8_t*>(r.data), int32_t(r.width), int32_t(r.height), r.stride, es};
  }
  return true;
}

constexpr int32_t kMaxLevels = 32;

// Places of the working buffers in one allocation, each 16-byte aligned.
struct Carve {
  uint64_t used = 0;
  template <class U>
  uint64_t take(uint64_t n) {
    const uint64_t at = (used + 15) / 16 * 16;
    used = at + n * sizeof(U);
    return at;
  }
};

// Each feature at each level: the first image's patch (a one-point margin around the window)
// sampled bilinearly, its gradients through the kernel, their matrix; then Newton steps, each
// taking the second image's window sums at the window's whole-pixel corner (kept while the
// corner stays) and weighting them bilinearly, which is the bilinear window's sum exactly.
// kWin: a square window size fixed at compile time (0: any), so that the common sizes' loops
// have constant bounds.
template <class T, int32_t kWin>
void trackAll(const Level* a, const Level* b, uint32_t w, uint32_t h, const float* prev, float* next, uint8_t* status,
              int32_t count, int32_t anyW, int32_t anyH, const Params& p) {
  const int32_t winW = kWin ? kWin : anyW, winH = kWin ? kWin : anyH;
  using W = Work<T>;
  using Raw = typename W::Raw;
  using Grad = typename W::Grad;
  // Every buffer has rows P = winW + 3 apart, so that each step is one flat loop over whole
  // rows; the points past a row's end are computed and ignored, and the gradients there are
  // set to 0 so that no sum takes them.
  const size_t P = size_t(winW) + 3, area = size_t(winW) * winH;
  if (uint64_t{P} * (uint64_t(winH) + 3) > (uint64_t{1} << 56)) return hbx::outOfMemory();
  Carve c;
  // winH + 3 rows and room for every loop rounded up to its block.
  const uint64_t rows = uint64_t{P} * (uint64_t(winH) + 3) + 32;
  const uint64_t oRawA = c.take<Raw>(rows), oPatch = c.take<float>(rows), oIx = c.take<float>(rows),
                 oIy = c.take<float>(rows), oGx = c.take<Grad>(rows), oGy = c.take<Grad>(rows),
                 oRawJ = c.take<Raw>(rows), oRawF = c.take<float>(rows),
                 oWarp = c.take<float>(rows), oAcross = c.take<float>(rows), oIn = c.take<Grad>(rows);
  uint8_t* mem = c.used > SIZE_MAX ? nullptr : static_cast<uint8_t*>(hbx::trackedMalloc(size_t(c.used)));
  if (!mem) return hbx::outOfMemory();
  // Columns past what is fetched stay 0.
  std::memset(mem, 0, size_t(c.used));
  Raw* rawA = reinterpret_cast<Raw*>(mem + oRawA);
  float* patch = reinterpret_cast<float*>(mem + oPatch);
  float *ix = reinterpret_cast<float*>(mem + oIx), *iy = reinterpret_cast<float*>(mem + oIy);
  Grad *gx = reinterpret_cast<Grad*>(mem + oGx), *gy = reinterpret_cast<Grad*>(mem + oGy);
  Raw* rawJ = reinterpret_cast<Raw*>(mem + oRawJ);
  float *rawF = reinterpret_cast<float*>(mem + oRawF), *warped = reinterpret_cast<float*>(mem + oWarp);
  float* across = reinterpret_cast<float*>(mem + oAcross);
  // All bits set (-1) at the window's points, 0 past a row's end: gradients are masked in the same flat loop.
  Grad* inWindow = reinterpret_cast<Grad*>(mem + oIn);
  for (int32_t y = 0; y < winH; ++y) std::fill(inWindow + size_t(y) * P, inWindow + size_t(y) * P + winW, Grad(-1));
  // Patch samples: winH + 2 rows of winW + 2; window points: winH rows of winW.
  const size_t nPatch = (size_t(winH) + 1) * P + winW + 2, nWin = (size_t(winH) - 1) * P + winW;
  const size_t nSum = (nWin + W::kBlock - 1) / W::kBlock * W::kBlock;
  const double perScale2 = 1 / (W::kScale * W::kScale), perTwoArea = 1 / (2.0 * double(area));  // the first exact
  const float hx = (winW - 1) * 0.5f, hy = (winH - 1) * 0.5f;
  for (int32_t i = 0; i < count; ++i) {
    const float px = prev[2 * i], py = prev[2 * i + 1];
    // Far-off or non-finite points (the start too) are lost before any sample is taken.
    auto usable = [](float v) { return std::fabs(v) <= 1e7f; };
    if (!usable(px) || !usable(py) || (p.useInitial && (!usable(next[2 * i]) || !usable(next[2 * i + 1])))) continue;
    float nx = 0, ny = 0;
    bool ok = true;
    for (int32_t l = p.levels - 1; l >= 0 && ok; --l) {
      const float s = 1.0f / static_cast<float>(1u << l);
      const float cx = px * s, cy = py * s;
      if (l == p.levels - 1) {
        nx = p.useInitial ? next[2 * i] * s : cx;
        ny = p.useInitial ? next[2 * i + 1] * s : cy;
      } else {
        nx *= 2, ny *= 2;
      }
      const float ox = cx - hx - 1, oy = cy - hy - 1;
      const float fx = std::floor(ox), fy = std::floor(oy);
      const float ax = ox - fx, ay = oy - fy;
      const int64_t x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
      fetch<T>(a[l], x0, y0, int64_t{winW} + 3, int64_t{winH} + 3, rawA, P);
      bilinear(rawA, P, ax, ay, nPatch, across, patch);
      // The patch's rows as one row of nWin points (row y, column x at y P + x), so the
      // kernel runs over long rows whatever the window.
      calcIxIy_32f_(patch, uint32_t(P), uint32_t(nWin), 1, ix, iy);
      for (size_t k = 0; k < nWin; ++k) gx[k] = W::grad(ix[k], inWindow[k]), gy[k] = W::grad(iy[k], inWindow[k]);
      double g[3];
      structure<W>(gx, gy, nSum, g);
      const double gxx = g[0] * perScale2, gxy = g[1] * perScale2, gyy = g[2] * perScale2;
      const double det = gxx * gyy - gxy * gxy;
      const double minEig = (gxx + gyy - std::sqrt((gxx - gyy) * (gxx - gyy) + 4 * gxy * gxy)) * perTwoArea;
      if (!(minEig >= p.minEigen) || !(det > 1e-12)) {
        if (l == 0) ok = false;
        continue;
      }
      const double invDet = 1 / det;
      // The first image's window (the patch's points without their margin) against its gradients.
      double si[8], sj[8];
      correlate<W>(rawA + P + 1, P, gx, gy, nSum, si);
      const double ib[2] = {bilinearSum(si, ax, ay), bilinearSum(si + 4, ax, ay)}, gm[3] = {gxx, gxy, gyy};
      int64_t jx0 = INT64_MIN, jy0 = INT64_MIN;
      Step step{};  // made at the first corner
      for (uint32_t it = 0; it < p.maxIterations; ++it) {
        const float qx = nx - hx, qy = ny - hy;
        const float fqx = std::floor(qx), fqy = std::floor(qy);
        if (static_cast<int64_t>(fqx) != jx0 || static_cast<int64_t>(fqy) != jy0) {
          jx0 = static_cast<int64_t>(fqx), jy0 = static_cast<int64_t>(fqy);
          fetch<T>(b[l], jx0, jy0, int64_t{winW} + 1, int64_t{winH} + 1, rawJ, P);
          correlate<W>(rawJ, P, gx, gy, nSum, sj);
          step = Step(sj, ib, gm, invDet, W::kScale);
        }
        const double bqx = qx - fqx, bqy = qy - fqy;
        const double dx = Step::at(step.x, bqx, bqy), dy = Step::at(step.y, bqx, bqy);
        if (!std::isfinite(dx) || !std::isfinite(dy)) {
          ok = false;
          break;
        }
        nx += static_cast<float>(dx), ny += static_cast<float>(dy);
        if (std::fabs(nx) > 1e7f || std::fabs(ny) > 1e7f) {
          ok = false;
          break;
        }
        if (dx * dx + dy * dy < double(p.eps) * p.eps) break;
      }
    }
    if (!ok || !(nx >= 0 && ny >= 0 && nx <= float(w - 1) && ny <= float(h - 1))) continue;
    if (p.maxMotion > 0 && std::hypot(nx - px, ny - py) > p.maxMotion) continue;
    if (p.maxResidual > 0) {
      // The level-0 patch is still in place (level 0 was tracked last).
      const float qx = nx - hx, qy = ny - hy;
      const float fqx = std::floor(qx), fqy = std::floor(qy);
      fetch<T>(b[0], static_cast<int64_t>(fqx), static_cast<int64_t>(fqy), int64_t{winW} + 1, int64_t{winH} + 1, rawF, P);
      bilinear(rawF, P, qx - fqx, qy - fqy, nWin, across, warped);
      double r = 0;
      for (int32_t y = 0; y < winH; ++y)
        for (int32_t x = 0; x < winW; ++x) r += std::fabs(patch[(y + 1) * P + x + 1] - warped[y * P + x]);
      if (r / area > p.maxResidual) continue;
    }
    next[2 * i] = nx, next[2 * i + 1] = ny;
    status[i] = 1;
  }
  hbx::trackedFree(mem);
}

void track(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, size_t stride,
           const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2, const float* prev, float* next,
           uint8_t* status, int32_t count, int32_t winW, int32_t winH, const Params& p) {
  if (count <= 0) return;
  std::fill(status, status + count, uint8_t{0});
  Level a[kMaxLevels], b[kMaxLevels];
  if (p.levels < 1 || p.levels > kMaxLevels || winW < 1 || winH < 1 || uint32_t(winW) > w || uint32_t(winH) > h ||
      !levelsOf(src1, w, h, stride, pyr1, p.levels, a) || !levelsOf(src2, w, h, stride, pyr2, p.levels, b))
    return;
  for (int32_t l = 0; l < p.levels; ++l)
    if (a[l].w != b[l].w || a[l].h != b[l].h) return;
  if (a[0].elemSize == 4) return trackAll<float, 0>(a, b, w, h, prev, next, status, count, winW, winH, p);
  // The window sizes the DSP takes, the common ones.
  if (winW == 9 && winH == 9) return trackAll<uint8_t, 9>(a, b, w, h, prev, next, status, count, winW, winH, p);
  if (winW == 7 && winH == 7) return trackAll<uint8_t, 7>(a, b, w, h, prev, next, status, count, winW, winH, p);
  trackAll<uint8_t, 0>(a, b, w, h, prev, next, status, count, winW, winH, p);
}

}  // namespace

extern "C" {
void hbxTrackLKOpticalFlowf32C(const float* src1, const float* src2, uint32_t w, uint32_t h,
                               const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2, int32_t levels,
                               int32_t useInitial, const float* prev, float* next, uint8_t* status, int32_t count,
                               int32_t winW, int32_t winH, uint32_t maxIterations, uint32_t maxResidual, float eps,
                               float minEigen, float maxMotion, int32_t reserved) {
  (void)reserved;
  // The element size comes from the records; level 0 is packed.
  const uint32_t es = pyr1[0].elemSize;
  track(reinterpret_cast<const uint8_t*>(src1), reinterpret_cast<const uint8_t*>(src2), w, h, size_t{w} * es, pyr1,
        pyr2, prev, next, status, count, winW, winH,
        {levels, useInitial != 0, maxIterations, eps, minEigen, static_cast<float>(maxResidual), maxMotion});
}

void hbxTrackLKOpticalFlowu8_v2C(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t stride,
                                 const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2, const float* prev,
                                 float* next, uint8_t* status, int32_t count, int32_t winW, int32_t winH,
                                 int32_t levels, uint32_t maxIterations) {
  if (stride < w) {
    if (count > 0) std::fill(status, status + count, uint8_t{0});
    return;
  }
  track(src1, src2, w, h, stride, pyr1, pyr2, prev, next, status, count, winW, winH,
        {levels, false, maxIterations, 0.01f, 1e-4f, 0.0f, 0.0f});
}
}

namespace {

// The level rules of the first revisions.
hbx::Route lkRules(const void* s1, const void* s2, uint32_t w, uint32_t h, const void* a9, const void* a10,
                   const void* a11, int32_t winW, int32_t winH, uint32_t stride, bool v2) {
  using hbx::aligned;
  const bool win = (winW == 7 && winH == 7) || (winW == 9 && winH == 9);
  return {.gpu = !aligned(s1, 16) || !aligned(s2, 16) || !aligned(a9, 16) || !aligned(a10, 16) || !aligned(a11, 16),
          .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(s1, 8) || !aligned(s2, 8) || !win ||
                 (v2 && !hbx::multipleOf(stride, 8))};
}

}  // namespace

#define HBX_LK_EP(name, T, slotName)                                                                                 \
  HBX_API void name(const T* src1, const T* src2, uint32_t width, uint32_t height, const hbxPyramidLevel* pyr1,      \
                    const hbxPyramidLevel* pyr2, int32_t levels, int32_t useInitial, const float* prev, float* next, \
                    uint8_t* status, int32_t count, int32_t winW, int32_t winH, uint32_t maxIterations,             \
                    uint32_t maxResidual, float eps, float minEigen, float maxMotion, int32_t reserved) {           \
    hbx::Call op(__func__, hbx::slot::slotName,                                                                      \
                 lkRules(src1, src2, width, height, prev, next, status, winW, winH, 0, false));                      \
    if (!src1 || !src2 || !pyr1 || !pyr2 || !prev || !next || !status) return op.reject("null pointer");            \
    if (winW % 2 == 0 || winH % 2 == 0) return op.reject("even window size");                                        \
    op.run<decltype(hbxTrackLKOpticalFlowf32C)>(reinterpret_cast<const float*>(src1),                                \
                                                 reinterpret_cast<const float*>(src2), width, height, pyr1, pyr2,    \
                                                 levels, useInitial, prev, next, status, count, winW, winH,          \
                                                 maxIterations, maxResidual, eps, minEigen, maxMotion, reserved);    \
  }
HBX_LK_EP(hbxTrackLKOpticalFlowf32, float, hbxTrackLKOpticalFlowf32)
HBX_LK_EP(hbxTrackLKOpticalFlowu8, uint8_t, hbxTrackLKOpticalFlowu8)

HBX_API void hbxTrackLKOpticalFlowu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                        uint32_t srcStride, const hbxPyramidLevel* pyr1, const hbxPyramidLevel* pyr2,
                                        const float* prev, float* next, uint8_t* status, int32_t count,
                                        int32_t winW, int32_t winH, int32_t levels, uint32_t maxIterations) {
  srcStride = srcStride ? srcStride : width;
  hbx::Call op(__func__, hbx::slot::hbxTrackLKOpticalFlowu8_v2,
               lkRules(src1, src2, width, height, prev, next, status, winW, winH, srcStride, true));
  if (!src1 || !src2 || !pyr1 || !pyr2 || !prev || !next || !status) return op.reject("null pointer");
  if (winW % 2 == 0 || winH % 2 == 0) return op.reject("even window size");
  op.run<decltype(hbxTrackLKOpticalFlowu8_v2C)>(src1, src2, width, height, srcStride, pyr1, pyr2, prev, next, status,
                                                 count, winW, winH, levels, maxIterations);
}

#endif  // HWY_ONCE
