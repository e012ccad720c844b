// Models shared by the resampling tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/hbxtest.h"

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

// The scalers to any size: fn(src, w, h, srcStride, dst, dw, dh, dstStride).
using ScaleFn = std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t)>;
struct ScaleCase {
  uint32_t w, h, dw, dh, pad;  // pad 0: packed rows, passed as zero strides
};
// Runs fn at every level of slot on a random w x h image of `px`-byte pixels and compares the
// destination with model(image, case).
inline void expectEachLevelMatches(hbx::SlotRef slot, const std::vector<ScaleCase>& cases, uint32_t px, const ScaleFn& fn,
                                   const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, const ScaleCase&)>& model) {
  for (const auto& c : cases) {
    const uint32_t row = c.w * px, drow = c.dw * px;
    const auto img = randomImage(row, c.h, row * 5 + c.dh);
    hbxtest::Plane src(row, c.h, c.pad ? row + c.pad : 0);
    for (uint32_t y = 0; y < c.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * row], row);
    const auto want = model(img, c);
    hbxtest::atEachLevel(slot, [&](int level) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << " level " << level);
      hbxtest::Plane dst(drow, c.dh, c.pad ? drow + c.pad : 0);
      fn(src.data(), c.w, c.h, c.pad ? src.stride() : 0, dst.data(), c.dw, c.dh, c.pad ? dst.stride() : 0);
      EXPECT_TRUE(hbxtest::samePayload(dst, want));
      EXPECT_TRUE(dst.guardsIntact());
    });
  }
}
// Calls fn with each argument the scalers reject (null planes, zero sizes, strides below the
// rows of `px`-byte pixels) on a 64 x 8 source and a 32 x 4 destination, then checks dst.
inline void forEachRejectedScale(uint32_t px, const ScaleFn& fn) {
  hbxtest::Plane src(64 * px, 8), dst(64 * px, 8);
  src.fillRandom(3);
  const struct {
    bool nullSrc, nullDst;
    uint32_t w, h, ss, dw, dh, ds;
  } cases[] = {{true, false, 64, 8, 0, 32, 4, 0},
               {false, true, 64, 8, 0, 32, 4, 0},
               {false, false, 0, 8, 0, 32, 4, 0},
               {false, false, 64, 0, 0, 32, 4, 0},
               {false, false, 64, 8, 64 * px - 1, 32, 4, 0},
               {false, false, 64, 8, 0, 0, 4, 0},
               {false, false, 64, 8, 0, 32, 0, 0},
               {false, false, 64, 8, 0, 32, 4, 32 * px - 1}};
  for (const auto& c : cases)
    fn(c.nullSrc ? nullptr : src.data(), c.w, c.h, c.ss, c.nullDst ? nullptr : dst.data(), c.dw, c.dh, c.ds);
  EXPECT_TRUE(dst.untouched());
}

}  // namespace resampletest
