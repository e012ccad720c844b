// Edge pixels: 3 x 3 Sobel gradients, non-maximum suppression along the gradient's sector and
// hysteresis from the strong pixels, listing the edge pixels as they are confirmed.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/entry.h"

namespace {

enum : uint8_t { kNone = 0, kWeak = 1, kStrong = 2, kEdge = 3 };

struct Sobel {
  int32_t gx, gy;
};

Sobel sobelAt(const uint8_t* row, size_t stride, uint32_t x) {
  const uint8_t* up = row - stride;
  const uint8_t* dn = row + stride;
  return {(up[x + 1] + 2 * row[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * row[x - 1] + dn[x - 1]),
          (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1])};
}

// 0: horizontal gradient, 1: along the main diagonal (y down), 2: vertical, 3: the other diagonal.
int sector(int32_t gx, int32_t gy) {
  const int64_t ax = std::abs(gx), ay = std::abs(gy);
  // tan 22.5 ~ 0.4142 = 13573 / 32768
  if (ay * 32768 <= ax * 13573) return 0;
  if (ax * 32768 <= ay * 13573) return 2;
  return (gx > 0) == (gy > 0) ? 1 : 3;
}

}  // namespace

extern "C" void hbxImageDetectEdgePixelsu8C(const uint8_t* src, uint8_t* work, uint32_t srcStride, uint32_t low,
                                            uint32_t high, uint32_t width, uint32_t height, uint32_t l2, float scale,
                                            uint32_t capacity, uint32_t* count, uint32_t* pixels) {
  *count = 0;
  if (width < 3 || height < 3 || srcStride < width || !(scale > 0)) return;
  const size_t n = size_t{width} * height;
  // Magnitudes as floats at work (any alignment: copied through memcpy), then one state byte
  // per pixel.
  uint8_t* state = work + n * sizeof(float);
  auto magAt = [work](size_t i) {
    float m;
    std::memcpy(&m, work + i * sizeof(float), sizeof m);
    return m;
  };
  // Magnitudes (0 on the outer frame) with each pixel's gradient sector in its state byte,
  // then the local maxima above `low` replace the sectors.
  const float lo = static_cast<float>(low), hi = static_cast<float>(high);
  std::memset(state, kNone, n);
  const float zero = 0;
  for (uint32_t x = 0; x < width; ++x) {
    std::memcpy(work + size_t{x} * sizeof(float), &zero, sizeof zero);
    std::memcpy(work + (size_t{height - 1} * width + x) * sizeof(float), &zero, sizeof zero);
  }
  // Row by row without per-pixel frame tests, the two norms in loops of their own so that the
  // compiler can vectorise them; the per-pixel arithmetic is unchanged.
  for (uint32_t y = 1; y + 1 < height; ++y) {
    const uint8_t* row = src + size_t{y} * srcStride;
    const uint8_t* up = row - srcStride;
    const uint8_t* dn = row + srcStride;
    uint8_t* out = work + size_t{y} * width * sizeof(float);
    std::memcpy(out, &zero, sizeof zero);
    std::memcpy(out + size_t{width - 1} * sizeof(float), &zero, sizeof zero);
    if (l2) {
      for (uint32_t x = 1; x + 1 < width; ++x) {
        const float fx = static_cast<float>((up[x + 1] + 2 * row[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * row[x - 1] + dn[x - 1]));
        const float fy = static_cast<float>((dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]));
        const float m = scale * std::sqrt(fx * fx + fy * fy);
        std::memcpy(out + size_t{x} * sizeof(float), &m, sizeof m);
      }
    } else {
      for (uint32_t x = 1; x + 1 < width; ++x) {
        const float fx = static_cast<float>((up[x + 1] + 2 * row[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * row[x - 1] + dn[x - 1]));
        const float fy = static_cast<float>((dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]));
        const float m = scale * (std::fabs(fx) + std::fabs(fy));
        std::memcpy(out + size_t{x} * sizeof(float), &m, sizeof m);
      }
    }
    uint8_t* st = state + size_t{y} * width;
    for (uint32_t x = 1; x + 1 < width; ++x) {
      if (!(magAt(size_t{y} * width + x) > lo)) continue;
      const Sobel g = sobelAt(row, srcStride, x);
      st[x] = static_cast<uint8_t>(sector(g.gx, g.gy));
    }
  }
  const ptrdiff_t w = width;
  const ptrdiff_t step[4][2] = {{-1, 1}, {-w - 1, w + 1}, {-w, w}, {-w + 1, w - 1}};
  for (uint32_t y = 1; y + 1 < height; ++y)
    for (uint32_t x = 1; x + 1 < width; ++x) {
      const size_t i = size_t{y} * width + x;
      const float m = magAt(i);
      uint8_t result = kNone;
      if (m > lo) {
        const ptrdiff_t* s = step[state[i]];
        // Strictly above the neighbour before, at least the one after: a plateau keeps one pixel.
        if (m > magAt(i + s[0]) && m >= magAt(i + s[1])) result = m > hi ? kStrong : kWeak;
      }
      state[i] = result;
    }
  // Hysteresis: the list is also the queue of pixels whose neighbours are still to be seen.
  uint32_t listed = 0, seen = 0;
  auto confirm = [&](size_t i) {
    if (listed >= capacity) return false;
    state[i] = kEdge;
    pixels[2 * size_t{listed}] = static_cast<uint32_t>(i % width);
    pixels[2 * size_t{listed} + 1] = static_cast<uint32_t>(i / width);
    ++listed;
    return true;
  };
  for (size_t start = 0; start < n; ++start) {
    if (state[start] != kStrong) continue;
    if (!confirm(start)) break;
    for (; seen < listed; ++seen) {
      const size_t p = size_t{pixels[2 * size_t{seen} + 1]} * width + pixels[2 * size_t{seen}];
      const ptrdiff_t around[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
      for (ptrdiff_t d : around) {
        const size_t q = static_cast<size_t>(static_cast<ptrdiff_t>(p) + d);  // the frame is never listed
        if ((state[q] == kWeak || state[q] == kStrong) && !confirm(q)) break;
      }
    }
    if (listed >= capacity) break;
  }
  *count = listed;
}

HBX_API void hbxImageDetectEdgePixelsu8(const uint8_t* src, uint8_t* work, uint32_t srcStride, uint32_t low,
                                        uint32_t high, uint32_t width, uint32_t height, uint32_t l2, float scale,
                                        uint32_t capacity, uint32_t* count, uint32_t* pixels) {
  if (!srcStride) srcStride = width;
  hbx::Call op(__func__, hbx::slot::hbxImageDetectEdgePixelsu8,
               {.gpu = !hbx::multipleOf(srcStride, 8),
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(srcStride, 8) ||
                       !hbx::aligned(src, 4) || !hbx::aligned(work, 4) || !hbx::aligned(pixels, 8)});
  if (!src || !work || !count || !pixels) return op.reject("null pointer");
  op.run<decltype(hbxImageDetectEdgePixelsu8C)>(src, work, srcStride, low, high, width, height, l2, scale, capacity,
                                                count, pixels);
}
