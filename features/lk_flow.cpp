// Pyramidal Lucas-Kanade feature tracking: each feature is tracked from the coarsest level to
// level 0, at each level by Newton steps on the window's brightness difference. One tracker
// serves 8-bit and float images: it reads pixels at the element size the pyramid records
// carry, so an 8-bit call reads 8-bit data at every level.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/lk_flow.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Same operations in the same order as the reference kernel, lane by lane.
void IxIy(const float* src, uint32_t stride, uint32_t w, uint32_t h, float* ix, float* iy) {
  auto one = [&](auto d, const float* r0, const float* r1, const float* r2, uint32_t x, float* ox, float* oy) {
    const auto k3 = hn::Set(d, 3.0f), k10 = hn::Set(d, 10.0f), k = hn::Set(d, 1.0f / 32);
    auto L = [&](const float* r, uint32_t o) { return hn::LoadU(d, r + x + o); };
    const auto gx = hn::Add(hn::Add(hn::Mul(k3, hn::Sub(L(r0, 2), L(r0, 0))), hn::Mul(k10, hn::Sub(L(r1, 2), L(r1, 0)))),
                            hn::Mul(k3, hn::Sub(L(r2, 2), L(r2, 0))));
    const auto gy = hn::Add(hn::Add(hn::Mul(k3, hn::Sub(L(r2, 0), L(r0, 0))), hn::Mul(k10, hn::Sub(L(r2, 1), L(r0, 1)))),
                            hn::Mul(k3, hn::Sub(L(r2, 2), L(r0, 2))));
    hn::StoreU(hn::Mul(gx, k), d, ox + x);
    hn::StoreU(hn::Mul(gy, k), d, oy + x);
  };
  const hn::ScalableTag<float> d;
  const hn::CappedTag<float, 1> d1;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  for (uint32_t y = 0; y < h; ++y) {
    const float* r0 = src + size_t{y} * stride;
    float* ox = ix + size_t{y} * w;
    float* oy = iy + size_t{y} * w;
    uint32_t x = 0;
    for (; x + N <= w; x += N) one(d, r0, r0 + stride, r0 + 2 * size_t{stride}, x, ox, oy);
    for (; x < w; ++x) one(d1, r0, r0 + stride, r0 + 2 * size_t{stride}, x, ox, oy);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/tracked_heap.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(IxIy);
}  // namespace hbx

extern "C" {
void calcIxIy_32fC(const float* src, uint32_t stride, uint32_t w, uint32_t h, float* ix, float* iy) {
  for (uint32_t y = 0; y < h; ++y) {
    const float* r0 = src + size_t{y} * stride;
    const float* r1 = r0 + stride;
    const float* r2 = r1 + stride;
    for (uint32_t x = 0; x < w; ++x) {
      const float gx = 3.0f * (r0[x + 2] - r0[x]) + 10.0f * (r1[x + 2] - r1[x]) + 3.0f * (r2[x + 2] - r2[x]);
      const float gy = 3.0f * (r2[x] - r0[x]) + 10.0f * (r2[x + 1] - r0[x + 1]) + 3.0f * (r2[x + 2] - r0[x + 2]);
      ix[size_t{y} * w + x] = gx * (1.0f / 32);
      iy[size_t{y} * w + x] = gy * (1.0f / 32);
    }
  }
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
  float at(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    const uint8_t* p = data + size_t(y) * stride + size_t(x) * elemSize;
    if (elemSize == 1) return *p;
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Bilinear, the border repeated.
  float sample(float x, float y) const {
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float ax = x - fx, ay = y - fy;
    const float top = at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax;
    const float bottom = at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax;
    return top * (1 - ay) + bottom * ay;
  }
  // out[y * outStride + x] = sample(x0 + x, y0 + y) for a w x h grid; the same arithmetic
  // without clamping where the grid and its right and lower neighbours lie inside.
  template <class T>
  void grid(float x0, float y0, int32_t gw, int32_t gh, float* out, size_t outStride) const {
    const float fx = std::floor(x0), fy = std::floor(y0);
    const float ax = x0 - fx, ay = y0 - fy;
    if (!(fx >= 0 && fy >= 0 && fx + gw < static_cast<float>(w) && fy + gh < static_cast<float>(h))) {
      for (int32_t y = 0; y < gh; ++y)
        for (int32_t x = 0; x < gw; ++x) out[size_t(y) * outStride + x] = sample(x0 + x, y0 + y);
      return;
    }
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float bx = 1 - ax, by = 1 - ay;
    for (int32_t y = 0; y < gh; ++y) {
      // Rows of whole elements: level data is aligned to its element (records and typed images).
      const T* r0 = reinterpret_cast<const T*>(data + size_t(iy + y) * stride) + ix;
      const T* r1 = reinterpret_cast<const T*>(data + size_t(iy + y + 1) * stride) + ix;
      float* o = out + size_t(y) * outStride;
      for (int32_t x = 0; x < gw; ++x) {
        const float top = static_cast<float>(r0[x]) * bx + static_cast<float>(r0[x + 1]) * ax;
        const float bottom = static_cast<float>(r1[x]) * bx + static_cast<float>(r1[x + 1]) * ax;
        o[x] = top * by + bottom * ay;
      }
    }
  }
  void grid(float x0, float y0, int32_t gw, int32_t gh, float* out, size_t outStride) const {
    if (elemSize == 1) grid<uint8_t>(x0, y0, gw, gh, out, outStride);
    else grid<float>(x0, y0, gw, gh, out, outStride);
  }
};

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
  // Patch of the first image with a one-point margin, its gradients, the second image's window.
  const size_t pw = size_t(winW) + 2, area = size_t(winW) * winH;
  float* mem = static_cast<float*>(hbx::trackedMalloc((pw * (winH + 2) + 3 * area) * sizeof(float)));
  if (!mem) return hbx::outOfMemory();
  float* patch = mem;
  float *ix = patch + pw * (winH + 2), *iy = ix + area, *warped = iy + area;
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
      a[l].grid(cx - hx - 1, cy - hy - 1, winW + 2, winH + 2, patch, pw);
      calcIxIy_32f_(patch, uint32_t(pw), uint32_t(winW), uint32_t(winH), ix, iy);
      double gxx = 0, gxy = 0, gyy = 0;
      for (size_t k = 0; k < area; ++k) gxx += ix[k] * ix[k], gxy += ix[k] * iy[k], gyy += iy[k] * iy[k];
      const double det = gxx * gyy - gxy * gxy;
      const double minEig = (gxx + gyy - std::sqrt((gxx - gyy) * (gxx - gyy) + 4 * gxy * gxy)) / (2 * area);
      if (!(minEig >= p.minEigen) || !(det > 1e-12)) {
        if (l == 0) ok = false;
        continue;
      }
      for (uint32_t it = 0; it < p.maxIterations; ++it) {
        b[l].grid(nx - hx, ny - hy, winW, winH, warped, size_t(winW));
        // Float sums a row, double across rows: a window row is short.
        double bx = 0, by = 0;
        for (int32_t y = 0; y < winH; ++y) {
          const float* pr = patch + (y + 1) * pw + 1;
          const float *wr = warped + y * winW, *gx = ix + y * winW, *gy = iy + y * winW;
          float sx = 0, sy = 0;
          for (int32_t x = 0; x < winW; ++x) {
            const float d = pr[x] - wr[x];
            sx += d * gx[x], sy += d * gy[x];
          }
          bx += sx, by += sy;
        }
        const double dx = (gyy * bx - gxy * by) / det, dy = (gxx * by - gxy * bx) / det;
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
      b[0].grid(nx - hx, ny - hy, winW, winH, warped, size_t(winW));
      double r = 0;
      for (int32_t y = 0; y < winH; ++y)
        for (int32_t x = 0; x < winW; ++x) r += std::fabs(patch[(y + 1) * pw + x + 1] - warped[y * winW + x]);
      if (r / area > p.maxResidual) continue;
    }
    next[2 * i] = nx, next[2 * i + 1] = ny;
    status[i] = 1;
  }
  hbx::trackedFree(mem);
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
