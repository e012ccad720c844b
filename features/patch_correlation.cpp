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

// Scores of n <= 64 consecutive 8x8 windows whose top-left pixels start at `img` (rows
// `stride` apart, `room` bytes of each readable): vi[j] = 64 sum I^2 - (sum I)^2 and score[j],
// the coefficient with the patch (sums sp, spp). A block that would read past the room works on
// a zero-padded copy. Equal to the scalar evaluation of every window.
void WindowScores(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t room,
                  uint32_t n, int32_t* vi, float* score) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  // Column sums of I and I^2 over the eight rows, zero past the last column.
  constexpr size_t kCols = 64 + 7 + HWY_MAX_BYTES / 4;
  HWY_ALIGN int32_t cs[kCols], cq[kCols];
  const uint32_t span = n + 7;
  uint32_t c = 0;
  for (; c + N <= room && c < span; c += static_cast<uint32_t>(N)) {
    auto s = hn::Zero(d), q = s;
    for (int r = 0; r < 8; ++r) {
      const auto v = hn::PromoteTo(d, hn::LoadU(d8, img + r * stride + c));
      s = hn::Add(s, v), q = hn::Add(q, hn::Mul(v, v));
    }
    hn::StoreU(s, d, cs + c), hn::StoreU(q, d, cq + c);
  }
  for (; c < span && c < kCols; ++c) {
    int32_t s = 0, q = 0;
    for (int r = 0; r < 8; ++r) s += img[r * stride + c], q += img[r * stride + c] * img[r * stride + c];
    cs[c] = s, cq[c] = q;
  }
  // Read by the last block's lanes past the windows (their results are dropped).
  for (c = span; c < span + N && c < kCols; ++c) cs[c] = cq[c] = 0;
  HWY_ALIGN int32_t spi[64 + HWY_MAX_BYTES / 4], si[64 + HWY_MAX_BYTES / 4];
  HWY_ALIGN uint8_t pad[8 * (HWY_MAX_BYTES / 4 + 8)];
  for (uint32_t x0 = 0; x0 < n; x0 += static_cast<uint32_t>(N)) {
    const uint8_t* base = img + x0;
    size_t step = stride;
    if (x0 + N + 7 > room) {  // the block would read past the room
      const size_t have = n - x0 + 7, width = N + 7;
      for (int r = 0; r < 8; ++r)
        for (size_t i = 0; i < width; ++i) pad[r * width + i] = i < have ? base[r * stride + i] : 0;
      base = pad, step = width;
    }
    auto a = hn::Zero(d), s = a, q = a;
    for (int k = 0; k < 8; ++k) s = hn::Add(s, hn::LoadU(d, cs + x0 + k)), q = hn::Add(q, hn::LoadU(d, cq + x0 + k));
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        a = hn::Add(a, hn::Mul(hn::PromoteTo(d, hn::LoadU(d8, base + r * step + k)), hn::Set(d, patch[8 * r + k])));
    hn::Store(a, d, spi + x0), hn::Store(s, d, si + x0);
    hn::StoreU(hn::Sub(hn::Mul(hn::Set(d, 64), q), hn::Mul(s, s)), d, vi + x0);
  }
#if !HWY_ARCH_ARM_V7  // 32-bit ARM's vector division and square root are estimates
  const hn::Rebind<float, decltype(d)> df;
  const auto vpf = hn::Set(df, static_cast<float>(64 * spp - sp * sp));
  for (uint32_t j = 0; j < n; j += static_cast<uint32_t>(N)) {
    const auto cov = hn::Sub(hn::Mul(hn::Set(d, 64), hn::Load(d, spi + j)), hn::Mul(hn::Set(d, sp), hn::Load(d, si + j)));
    const auto v = hn::ConvertTo(df, hn::LoadU(d, vi + j));
    const auto q = hn::Div(hn::ConvertTo(df, cov), hn::Sqrt(hn::Mul(vpf, v)));
    const auto flat = hn::Or(hn::Eq(v, hn::Zero(df)), hn::Eq(vpf, hn::Zero(df)));
    HWY_ALIGN float out[HWY_MAX_BYTES / 4];
    hn::Store(hn::IfThenZeroElse(flat, q), df, out);
    for (size_t i = 0; i < N && j + i < n; ++i) score[j + i] = out[i];
  }
#else
  for (uint32_t j = 0; j < n; ++j) {  // 64 sum I^2 = vi + (sum I)^2
    const int64_t s = si[j];
    score[j] = matching::coefficient(sp, spp, s, (int64_t{vi[j]} + s * s) / 64, spi[j], 64);
  }
#endif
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
HWY_EXPORT(WindowScores);
}

namespace {

void windowScoresC(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t,
                   uint32_t n, int32_t* vi, float* score) {
  for (uint32_t j = 0; j < n; ++j) {
    int32_t a = 0, b = 0, c = 0;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        const int32_t v = img[r * stride + j + k];
        a += v, b += v * v, c += v * patch[8 * r + k];
      }
    vi[j] = 64 * b - a * a;
    score[j] = hbx::matching::coefficient(sp, spp, a, b, c, 64);
  }
}

using ScoresFn = void (*)(const uint8_t*, int32_t, int32_t, const uint8_t*, size_t, size_t, uint32_t, int32_t*,
                          float*);

struct Best {
  int64_t x = 0, y = 0;
  float score = -2.0f;
  uint32_t count = 0;
};

// The search of the 8x8 forms; returns the number of positions compared.
int32_t search(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
               uint32_t radius, uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore,
               uint32_t flag, float* scores, uint32_t* count, bool circle, ScoresFn windows) {
  int32_t sp = 0, spp = 0;
  for (int i = 0; i < 64; ++i) sp += patch[i], spp += patch[i] * patch[i];
  const uint64_t r = radius, side = 2 * r + 1;
  if (flag)
    for (uint64_t i = 0; i < side * side; ++i) scores[i] = -2.0f;
  // Beyond w + h every position of a row inside the image lies within the radius.
  const int64_t rr = std::min<int64_t>(radius, std::min<int64_t>(int64_t{w} + h, INT32_MAX));
  Best best;
  best.x = x, best.y = y;
  int32_t vi[64];
  float sc[64];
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
      windows(patch, sp, spp, src + static_cast<size_t>(py) * w + static_cast<size_t>(px), w,
              static_cast<size_t>(int64_t{w} - px), n, vi, sc);
      for (uint32_t j = 0; j < n; ++j) {
        if (int64_t{vi[j]} < int64_t{minVariance}) continue;
        const float s = sc[j];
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

void windowScoresV(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t room,
                   uint32_t n, int32_t* vi, float* score) {
  HWY_DYNAMIC_DISPATCH(hbx::WindowScores)(patch, sp, spp, img, stride, room, n, vi, score);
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
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8C, true, windowScoresC)
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8V, true, windowScoresV)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8C, false, windowScoresC)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8V, false, windowScoresV)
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
        const float s = hbx::matching::coefficient(sp, spp, si, sii, spi, n);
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
