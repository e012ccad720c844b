// Derivative kernels of the Sobel, Canny and gradient operations, and their reference taps.
// Every kernel is separable: gx = smooth (down the rows) x deriv (along the row), gy the
// transpose; all are unscaled.
#pragma once

#include <cstdint>

#include "filter/common.h"

namespace hbx::filter {

struct DerivTaps {
  int K;
  int32_t smooth[7], deriv[7];
  int32_t smoothSum;
};
inline constexpr DerivTaps kSobel3{3, {1, 2, 1}, {-1, 0, 1}, 4};
inline constexpr DerivTaps kSobel5{5, {1, 4, 6, 4, 1}, {-1, -2, 0, 2, 1}, 16};
inline constexpr DerivTaps kSobel7{7, {1, 6, 15, 20, 15, 6, 1}, {-1, -4, -5, 0, 5, 4, 1}, 64};
inline constexpr DerivTaps kCentral{3, {0, 1, 0}, {-1, 0, 1}, 1};
inline constexpr DerivTaps kScharr{3, {3, 10, 3}, {-1, 0, 1}, 16};

// Taps outside the image repeat the nearest edge pixel, or take `value` when `constant`.
struct DerivBorder {
  bool constant = false;
  uint8_t value = 0;
};

inline void derivAt(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y, const DerivTaps& k,
                    DerivBorder b, int32_t& gx, int32_t& gy) {
  const int r = k.K / 2;
  gx = gy = 0;
  for (int i = 0; i < k.K; ++i)
    for (int j = 0; j < k.K; ++j) {
      const int64_t xx = x + j - r, yy = y + i - r;
      int32_t p;
      if (b.constant && (xx < 0 || yy < 0 || xx >= w || yy >= h))
        p = b.value;
      else
        p = src[static_cast<size_t>(clampIndex(yy, h)) * ss + static_cast<size_t>(clampIndex(xx, w))];
      gx += k.smooth[i] * k.deriv[j] * p;
      gy += k.deriv[i] * k.smooth[j] * p;
    }
}

inline int16_t sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// The gradient operations: kernel, layout and element type. Interleaved forms write the
// h - 2 interior rows of w - 2 (dx, dy) pairs; planar forms every pixel, border replicated.
// s8 results are the derivative shifted right by 3 (rounding toward minus infinity).
enum class GradOut { S16, S8, F32 };
struct GradForm {
  const DerivTaps* taps;
  bool interleaved;
  GradOut out;
};
inline constexpr GradForm kCentralPairsS16{&kCentral, true, GradOut::S16};
inline constexpr GradForm kCentralPairsF32{&kCentral, true, GradOut::F32};
inline constexpr GradForm kCentralPlanesS16{&kCentral, false, GradOut::S16};
inline constexpr GradForm kCentralPlanesF32{&kCentral, false, GradOut::F32};
inline constexpr GradForm kSobelPairsS16{&kSobel3, true, GradOut::S16};
inline constexpr GradForm kSobelPairsF32{&kSobel3, true, GradOut::F32};
inline constexpr GradForm kSobelPlanesS16{&kSobel3, false, GradOut::S16};
inline constexpr GradForm kSobelPlanesS8{&kSobel3, false, GradOut::S8};
inline constexpr GradForm kSobelPlanesF32{&kSobel3, false, GradOut::F32};
inline constexpr GradForm kScharrPairsS16{&kScharr, true, GradOut::S16};

}  // namespace hbx::filter
