// Helpers shared by the smoothing and threshold filters: row addressing with byte strides,
// index clamping, border taps and the declarations of every implementation of the family.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

namespace hbx::filter {

// Row y of an image whose rows are `stride` bytes apart; for wider elements the row distance
// is the stride rounded down to whole elements.
template <class T>
inline T* rowOf(T* base, uint32_t stride, int64_t y) {
  return base + static_cast<size_t>(y) * (stride / sizeof(T));
}

inline int64_t clampIndex(int64_t i, uint32_t n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// A zero stride stands for the packed one; 64-bit so that the packed size cannot wrap (a
// packed row too long for 32 bits then fails the caller's "below the row" test).
inline uint32_t orPacked(uint32_t stride, uint64_t packed) {
  return stride ? stride : static_cast<uint32_t>(packed);
}

// The part of the window [i - N/2, i + N - 1 - N/2] inside [0, n) and how many taps fall
// below and above it.
struct Span {
  int64_t lo, hi, below, above;
};
inline Span windowSpan(int64_t i, uint32_t n, uint32_t N) {
  const int64_t a = N / 2, b = int64_t{N} - 1 - a;
  Span s{i - a, i + b, 0, 0};
  if (s.lo < 0) s.below = -s.lo, s.lo = 0;
  if (s.hi > int64_t{n} - 1) s.above = s.hi - (n - 1), s.hi = n - 1;
  return s;
}
// One tap of an 8-bit image under a border type; false when the tap is left out.
inline bool tapU8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, int64_t x, int64_t y,
                  uint32_t borderType, uint8_t borderValue, uint32_t& v) {
  if (x >= 0 && y >= 0 && x < w && y < h) {
    v = src[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
    return true;
  }
  if (borderType == HBX_BORDER_IN_IMAGE) return false;
  if (borderType == HBX_BORDER_CONSTANT) {
    v = borderValue;
    return true;
  }
  v = src[static_cast<size_t>(clampIndex(y, h)) * stride + static_cast<size_t>(clampIndex(x, w))];
  return true;
}

// Calls px(x, y) for every pixel within r of an edge, rows first, each once.
template <class F>
inline void forEachBorderPixel(uint32_t w, uint32_t h, uint32_t r, F&& px) {
  for (uint32_t y = 0; y < h; ++y) {
    const bool edgeRow = y < r || y + r >= h;
    for (uint32_t x = 0; x < w; ++x) {
      if (!edgeRow && x == r && w > 2 * r) x = w - r;
      px(x, y);
    }
  }
}

// Weights of the windowed filter: space[(dy + r) * (2r + 1) + dx + r] and color[|q - p|],
// each 0 to 256, so that a window of 81 taps sums in 32 bits.
struct BilateralWeights {
  int r;
  int32_t space[81];
  int32_t color[256];
};
BilateralWeights bilateralWeights(int r, float sigmaColor, float sigmaSpace);
// The sigmas of the first revisions: colour 50, space the window radius.
inline constexpr float kBilateralSigmaColor = 50.0f;
// One output pixel, border replicated.
uint8_t bilateralPixel(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y,
                       const BilateralWeights& wt);

}  // namespace hbx::filter

// Every implementation of the family, with the signature of its slot.
extern "C" {
#define HBX_FILTER_IMPL(name, ret, params) ret name##C params; ret name##V params; ret name##G params;
#include "filter/impls.def"
#include "filter/sums_impls.def"
#include "filter/edges.def"
#undef HBX_FILTER_IMPL
}
