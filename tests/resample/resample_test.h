// Models shared by the resampling tests.
#pragma once

#include <cstdint>
#include <vector>

namespace resampletest {

// The reduction model: 2-D weights w(j) w(k) over the 5x5 window centred on (2x, 2y), indices
// mirrored without repeating the edge.
inline int64_t mirrorModel(int64_t i, int64_t n) {
  if (n == 1) return 0;
  for (;;) {
    if (i < 0)
      i = -i;
    else if (i >= n)
      i = 2 * (n - 1) - i;
    else
      return i;
  }
}
inline std::vector<uint8_t> reduceModel(const std::vector<uint8_t>& s, int64_t w, int64_t h) {
  static const int k[5] = {1, 4, 6, 4, 1};
  const int64_t dw = w / 2, dh = h / 2;
  std::vector<uint8_t> d(static_cast<size_t>(dw * dh));
  for (int64_t y = 0; y < dh; ++y)
    for (int64_t x = 0; x < dw; ++x) {
      int64_t sum = 0;
      for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
          sum += k[a] * k[b] * s[static_cast<size_t>(mirrorModel(2 * y + a - 2, h) * w + mirrorModel(2 * x + b - 2, w))];
      d[static_cast<size_t>(y * dw + x)] = static_cast<uint8_t>((sum + 128) >> 8);
    }
  return d;
}

// The float reduction: per row of the window the weighted tap sum from 0 in kernel order times
// 1/16, then the weighted sum of those from 0 times 1/16.
inline std::vector<float> reduceF32Model(const std::vector<float>& s, int64_t sw, int64_t sh) {
  static const float k[5] = {1, 4, 6, 4, 1};
  std::vector<float> d(static_cast<size_t>(sw / 2 * (sh / 2)));
  for (int64_t y = 0; y < sh / 2; ++y)
    for (int64_t x = 0; x < sw / 2; ++x) {
      float v = 0.0f;
      for (int a = 0; a < 5; ++a) {
        float r = 0.0f;
        for (int b = 0; b < 5; ++b)
          r += k[b] * s[static_cast<size_t>(mirrorModel(2 * y + a - 2, sh) * sw + mirrorModel(2 * x + b - 2, sw))];
        v += k[a] * (r * 0.0625f);
      }
      d[static_cast<size_t>(y * (sw / 2) + x)] = v * 0.0625f;
    }
  return d;
}

inline std::vector<uint8_t> randomImage(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> v(size_t{w} * h);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return v;
}

}  // namespace resampletest
