// Good features to track: local maxima of the smaller eigenvalue of the gradient matrix above a
// quality level of the largest, strongest first, each at least a minimum distance from those
// taken before it. The eigenvalue map is the Harris family's (vector at level 1); the rest is
// shared, so both levels list the same corners.
#include <algorithm>
#include <cmath>

#include "features/corners_impl.h"
#include "runtime/entry.h"

namespace {
using hbx::corners::Transient;

struct Candidate {
  float v;
  uint32_t at;  // y * w + x
};

hbxStatus goodFeatures(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, float quality, uint32_t maxCorners,
                       float minDistance, float* corners, float* scores, uint32_t* count, bool vector) {
  *count = 0;
  const size_t n = size_t{w} * h;
  Transient mapMem(n * sizeof(float));
  if (!mapMem) return HBX_BAD_ARGUMENT;
  float* eig = mapMem.as<float>();
  if (!hbx::corners::harrisMap(src, w, h, ss, 3, 0.0f, eig, w, vector, true)) return HBX_BAD_ARGUMENT;
  const float threshold = hbx::corners::largest(eig, w, h, w) * quality;
  // Candidates: above the threshold and 0, and not below any of the 8 neighbours. The vector
  // level marks them in lanes first.
  auto isCandidate = [&](uint32_t x, uint32_t y) {
    const float v = eig[size_t{y} * w + x];
    if (!(v > threshold) || !(v > 0.0f)) return false;
    for (uint32_t yy = y - 1; yy <= y + 1; ++yy)
      for (uint32_t xx = x - 1; xx <= x + 1; ++xx)
        if (eig[size_t{yy} * w + xx] > v) return false;
    return true;
  };
  Transient hitMem(vector ? n : 0);
  if (vector && !hitMem) return HBX_BAD_ARGUMENT;
  uint8_t* hits = hitMem.as<uint8_t>();
  if (vector)
    for (uint32_t y = 1; y + 1 < h; ++y)
      hbx::corners::peakRow(eig + size_t{y - 1} * w, eig + size_t{y} * w, eig + size_t{y + 1} * w, w,
                            std::max(threshold, 0.0f), false, hits + size_t{y} * w);
  auto candidate = [&](uint32_t x, uint32_t y) { return vector ? hits[size_t{y} * w + x] != 0 : isCandidate(x, y); };
  size_t found = 0;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) found += candidate(x, y);
  if (found == 0 || maxCorners == 0) return HBX_OK;
  Transient candMem(found * sizeof(Candidate));
  if (!candMem) return HBX_BAD_ARGUMENT;
  Candidate* cand = candMem.as<Candidate>();
  size_t k = 0;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x)
      if (candidate(x, y)) cand[k++] = {eig[size_t{y} * w + x], y * w + x};
  std::sort(cand, cand + found, [](const Candidate& a, const Candidate& b) { return a.v > b.v || (a.v == b.v && a.at < b.at); });

  // Taken corners in a grid of cells of the minimum distance, each cell a list.
  const bool spaced = minDistance >= 1.0f;
  const float cell = spaced ? std::min(minDistance, static_cast<float>(std::max(w, h))) : 1.0f;
  const uint32_t gw = spaced ? static_cast<uint32_t>(w / cell) + 1 : 1, gh = spaced ? static_cast<uint32_t>(h / cell) + 1 : 1;
  Transient gridMem((size_t{gw} * gh + std::min<size_t>(found, maxCorners)) * sizeof(int32_t));
  if (!gridMem) return HBX_BAD_ARGUMENT;
  int32_t* head = gridMem.as<int32_t>();
  int32_t* next = head + size_t{gw} * gh;
  std::fill(head, head + size_t{gw} * gh, -1);
  const float d2 = minDistance * minDistance;
  uint32_t taken = 0;
  for (size_t i = 0; i < found && taken < maxCorners; ++i) {
    const uint32_t x = cand[i].at % w, y = cand[i].at / w;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (spaced) {
      const int32_t cx = static_cast<int32_t>(fx / cell), cy = static_cast<int32_t>(fy / cell);
      bool far = true;
      for (int32_t yy = std::max(cy - 1, 0); yy <= std::min<int32_t>(cy + 1, gh - 1) && far; ++yy)
        for (int32_t xx = std::max(cx - 1, 0); xx <= std::min<int32_t>(cx + 1, gw - 1) && far; ++xx)
          for (int32_t j = head[yy * gw + xx]; j >= 0 && far; j = next[j]) {
            const float dx = corners[2 * j] - fx, dy = corners[2 * j + 1] - fy;
            far = dx * dx + dy * dy >= d2;
          }
      if (!far) continue;
      next[taken] = head[cy * gw + cx];
      head[cy * gw + cx] = static_cast<int32_t>(taken);
    }
    corners[2 * size_t{taken}] = fx, corners[2 * size_t{taken} + 1] = fy;
    scores[taken] = cand[i].v;
    ++taken;
  }
  *count = taken;
  return HBX_OK;
}

}  // namespace

extern "C" {
hbxStatus hbxGoodFeatureToTracku8C HBX_GFTT_PARAMS {
  return goodFeatures(src, w, h, srcStride, quality, maxCorners, minDistance, corners, scores, count, false);
}
hbxStatus hbxGoodFeatureToTracku8V HBX_GFTT_PARAMS {
  return goodFeatures(src, w, h, srcStride, quality, maxCorners, minDistance, corners, scores, count, true);
}
}

HBX_API hbxStatus hbxGoodFeatureToTracku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          float quality, uint32_t maxCorners, float minDistance, float* corners,
                                          float* scores, uint32_t* count) {
  srcStride = srcStride ? srcStride : w;
  // The level of slot 401 selects this slot's implementation.
  hbx::Call op(__func__, hbx::slot::hbxCrossProduct3x1f32, hbx::slot::hbxGoodFeatureToTracku8, {});
  if (!src || !corners || !scores || !count) return HBX_BAD_ARGUMENT;
  if (w == 0 || h == 0 || srcStride < w || w < 5 || h < 5) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxGoodFeatureToTracku8C)>(src, w, h, srcStride, quality, maxCorners, minDistance, corners,
                                                       scores, count);
}
