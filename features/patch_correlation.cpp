// Normalised cross-correlation of an 8x8 patch at the positions within a radius of a point
// (disc or square), and of patches over search rectangles.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/patch_correlation.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/matching_impl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Window sums of n consecutive 8x8 windows whose top-left pixels start at `img` (rows `stride`
// apart): sum I, sum I^2 and sum P I, one lane per window. Reads only the bytes those windows
// cover: a block that would run past them works on a zero-padded copy.
void WindowSums(const uint8_t* patch, const uint8_t* img, size_t stride, uint32_t n, int32_t* si, int32_t* sii,
                int32_t* spi) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  HWY_ALIGN uint8_t pad[8 * (HWY_MAX_BYTES / 4 + 8)];
  for (uint32_t x0 = 0; x0 < n; x0 += static_cast<uint32_t>(N)) {
    const uint8_t* base = img + x0;
    size_t step = stride;
    if (x0 + N > n) {  // the windows end before the block does
      const size_t span = n - x0 + 7, width = N + 7;
      for (int r = 0; r < 8; ++r)
        for (size_t i = 0; i < width; ++i) pad[r * width + i] = i < span ? base[r * stride + i] : 0;
      base = pad, step = width;
    }
    auto ai = hn::Zero(d), aii = ai, api = ai;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const auto v = hn::PromoteTo(d, hn::LoadU(d8, base + r * step + c));
        ai = hn::Add(ai, v);
        aii = hn::Add(aii, hn::Mul(v, v));
        api = hn::Add(api, hn::Mul(v, hn::Set(d, patch[8 * r + c])));
      }
    HWY_ALIGN int32_t t[3][HWY_MAX_BYTES / 4];
    hn::Store(ai, d, t[0]), hn::Store(aii, d, t[1]), hn::Store(api, d, t[2]);
    for (size_t j = 0; j < N && x0 + j < n; ++j) si[x0 + j] = t[0][j], sii[x0 + j] = t[1][j], spi[x0 + j] = t[2][j];
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>

#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(WindowSums);
}

namespace {

void windowSumsC(const uint8_t* patch, const uint8_t* img, size_t stride, uint32_t n, int32_t* si, int32_t* sii,
                 int32_t* spi) {
  for (uint32_t j = 0; j < n; ++j) {
    int32_t a = 0, b = 0, c = 0;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        const int32_t v = img[r * stride + j + k];
        a += v, b += v * v, c += v * patch[8 * r + k];
      }
    si[j] = a, sii[j] = b, spi[j] = c;
  }
}

using SumsFn = void (*)(const uint8_t*, const uint8_t*, size_t, uint32_t, int32_t*, int32_t*, int32_t*);

// The correlation coefficient from exact sums; 0 where either side is flat.
float coefficient(int64_t sp, int64_t spp, int64_t si, int64_t sii, int64_t spi, int64_t n) {
  const int64_t vp = n * spp - sp * sp, vi = n * sii - si * si, cov = n * spi - sp * si;
  if (vp == 0 || vi == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(cov) / std::sqrt(static_cast<double>(vp) * static_cast<double>(vi)));
}

struct Best {
  int64_t x = 0, y = 0;
  float score = -2.0f;
  uint32_t count = 0;
};

// The search of the 8x8 forms; returns the number of positions compared.
int32_t search(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
               uint32_t radius, uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore,
               uint32_t flag, float* scores, uint32_t* count, bool circle, SumsFn sums) {
  int64_t sp = 0, spp = 0;
  for (int i = 0; i < 64; ++i) sp += patch[i], spp += patch[i] * patch[i];
  const uint64_t r = radius, side = 2 * r + 1;
  if (flag)
    for (uint64_t i = 0; i < side * side; ++i) scores[i] = -2.0f;
  // Beyond w + h every position of a row inside the image lies within the radius.
  const int64_t rr = std::min<int64_t>(radius, std::min<int64_t>(int64_t{w} + h, INT32_MAX));
  Best best;
  best.x = x, best.y = y;
  int32_t si[64], sii[64], spi[64];
  const int64_t dyEnd = std::min<int64_t>(rr, int64_t{h} - 8 - y);
  for (int64_t dy = std::max<int64_t>(-rr, -int64_t{y}); dy <= dyEnd; ++dy) {
    const int64_t py = int64_t{y} + dy;
    int64_t reach = rr;
    if (circle) {  // the largest |dx| with dx^2 + dy^2 <= r^2
      const int64_t room = rr * rr - dy * dy;
      reach = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
      while (reach * reach > room) --reach;
      while ((reach + 1) * (reach + 1) <= room) ++reach;
    }
    const int64_t lo = std::max<int64_t>(-reach, -int64_t{x}), hi = std::min<int64_t>(reach, int64_t{w} - 8 - x);
    for (int64_t dx0 = lo; dx0 <= hi; dx0 += 64) {
      const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(64, hi - dx0 + 1));
      const int64_t px = int64_t{x} + dx0;
      sums(patch, src + static_cast<size_t>(py) * w + static_cast<size_t>(px), w, n, si, sii, spi);
      for (uint32_t j = 0; j < n; ++j) {
        if (64 * int64_t{sii[j]} - int64_t{si[j]} * si[j] < int64_t{minVariance}) continue;
        const float s = coefficient(sp, spp, si[j], sii[j], spi[j], 64);
        ++best.count;
        if (s > best.score) best.score = s, best.x = px + j, best.y = py;
        if (flag) scores[uint64_t(dy + int64_t(r)) * side + uint64_t(dx0 + j + int64_t(r))] = s;
      }
    }
  }
  *bestX = static_cast<uint32_t>(best.x), *bestY = static_cast<uint32_t>(best.y), *bestScore = best.score;
  if (flag) *count = best.count;
  return static_cast<int32_t>(best.count);
}

void vectorSums(const uint8_t* patch, const uint8_t* img, size_t stride, uint32_t n, int32_t* si, int32_t* sii,
                int32_t* spi) {
  HWY_DYNAMIC_DISPATCH(hbx::WindowSums)(patch, img, stride, n, si, sii, spi);
}

}  // namespace

extern "C" {

#define HBX_NCC_IMPL(name, circle, sums)                                                                          \
  int32_t name(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y,          \
               uint32_t radius, uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore,         \
               uint32_t flag, float* scores, uint32_t* count) {                                                   \
    return search(patch, src, w, h, x, y, radius, minVariance, bestX, bestY, bestScore, flag, scores, count,      \
                  circle, sums);                                                                                  \
  }
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8C, true, windowSumsC)
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8V, true, vectorSums)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8C, false, windowSumsC)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8V, false, vectorSums)
#undef HBX_NCC_IMPL

hbxStatus hbxNCCPatchesOnRectu8C(const uint8_t* patches, const int32_t* rects, uint32_t count, const uint8_t* image,
                                 uint32_t w, uint32_t h, uint32_t stride, uint32_t patchWidth, uint32_t patchHeight,
                                 uint32_t stepX, uint32_t stepY, uint32_t patchStride, uint32_t minVariance,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, hbxNCCMatch* out) {
  const size_t ps = std::max(patchStride, patchWidth);
  const int64_t n = int64_t{patchWidth} * patchHeight;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = patches + i * ps * patchHeight;
    int64_t sp = 0, spp = 0;
    for (uint32_t r = 0; r < patchHeight; ++r)
      for (uint32_t c = 0; c < patchWidth; ++c) sp += p[r * ps + c], spp += p[r * ps + c] * p[r * ps + c];
    const int32_t* rc = rects + 4 * size_t{i};
    // Window top-left positions inside both the rectangle and the image.
    const int64_t x0 = std::max<int64_t>(rc[0], 0), y0 = std::max<int64_t>(rc[1], 0);
    const int64_t x1 = std::min<int64_t>(int64_t{rc[0]} + std::max(rc[2], 0), int64_t{w} - patchWidth + 1);
    const int64_t y1 = std::min<int64_t>(int64_t{rc[1]} + std::max(rc[3], 0), int64_t{h} - patchHeight + 1);
    hbxNCCMatch m = {rc[0], rc[1], -2.0f, 0};
    for (int64_t yy = y0; yy < y1; yy += stepY)
      for (int64_t xx = x0; xx < x1; xx += stepX) {
        int64_t si = 0, sii = 0, spi = 0;
        for (uint32_t r = 0; r < patchHeight; ++r) {
          const uint8_t* row = image + static_cast<size_t>(yy + r) * stride + static_cast<size_t>(xx);
          for (uint32_t c = 0; c < patchWidth; ++c) si += row[c], sii += row[c] * row[c], spi += row[c] * p[r * ps + c];
        }
        if (n * sii - si * si < int64_t{minVariance}) continue;
        const float s = coefficient(sp, spp, si, sii, spi, n);
        ++m.positions;
        if (s > m.score) m.score = s, m.x = static_cast<int32_t>(xx), m.y = static_cast<int32_t>(yy);
      }
    out[i] = m;
  }
  return HBX_OK;
}

}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

namespace {
template <class F>
int32_t nccEntry(const char* op, hbx::SlotRef slot, uint32_t gpuRadius, const uint8_t* patch, const uint8_t* src,
                 uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                 uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  using hbx::aligned;
  hbx::Call call(op, slot,
                 {.gpu = !aligned(src, 16) || w % 8 != 0 || radius > gpuRadius,
                  .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(patch, 8)});
  if (!patch || !src || !w || !h || !radius || !bestX || !bestY || !bestScore || (flag && (!scores || !count)))
    return -1;
  return call.run<F>(patch, src, w, h, x, y, radius, minVariance, bestX, bestY, bestScore, flag, scores, count);
}
}  // namespace

HBX_API int32_t hbxNCCPatchOnCircle8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnCircle8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnCircle8x8u8, 5, patch, src,
                                                       w, h, x, y, radius, 0, bestX, bestY, bestScore, flag, scores,
                                                       count);
}
HBX_API int32_t hbxNCCPatchOnSquare8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnSquare8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnSquare8x8u8, 11, patch, src,
                                                       w, h, x, y, radius, 0, bestX, bestY, bestScore, flag, scores,
                                                       count);
}
HBX_API int32_t hbxNCCPatchOnCircle8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnCircle8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnCircle8x8u8, 5, patch, src,
                                                       w, h, x, y, radius, minVariance, bestX, bestY, bestScore,
                                                       flag, scores, count);
}
HBX_API int32_t hbxNCCPatchOnSquare8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnSquare8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnSquare8x8u8, 11, patch, src,
                                                       w, h, x, y, radius, minVariance, bestX, bestY, bestScore,
                                                       flag, scores, count);
}

HBX_API hbxStatus hbxNCCPatchesOnRectu8(const uint8_t* patches, const int32_t* rects, uint32_t count,
                                        const uint8_t* image, uint32_t w, uint32_t h, uint32_t stride,
                                        uint32_t patchWidth, uint32_t patchHeight, uint32_t stepX, uint32_t stepY,
                                        uint32_t patchStride, uint32_t minVariance, uint32_t a14, uint32_t a15,
                                        uint32_t a16, uint32_t a17, uint32_t a18, hbxNCCMatch* out) {
  if (stride == 0) stride = w;
  hbx::Call op(__func__, hbx::slot::hbxNCCPatchesOnRectu8);
  if (!patches || !rects || !count || !image || !w || !h || !patchWidth || !patchHeight || !stepX || !stepY || !out ||
      stride < w)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxNCCPatchesOnRectu8C)>(patches, rects, count, image, w, h, stride, patchWidth,
                                                     patchHeight, stepX, stepY, patchStride, minVariance, a14, a15,
                                                     a16, a17, a18, out);
}

#endif  // HWY_ONCE
