// The region growing of the line-segment detection, in a header so that tests can run it on
// fields of their own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

namespace hbx {

// Grows the segment from the seed pixel (index seedIndex = seedY x width + seedX) over the
// per-pixel arrays (unit directions dirX, dirY, values, status: 2 or more available, 1 used).
// The member lists need room for width + height entries: growing stops once the count exceeds
// width + height - 1, tested after each join. Members within 4 pixels of the border grow
// nothing. Neighbours are taken upper-left, upper, upper-right, left, right, lower-left, lower,
// lower-right. The sum adds modulo 2^32.
inline void followEdge(uint32_t width, uint32_t height, uint32_t seedIndex, uint16_t seedX, uint16_t seedY,
                       hbxLineSegment* seg, const int32_t* values, uint32_t* memberIndex, uint16_t* memberX,
                       uint16_t* memberY, const float* dirX, const float* dirY, uint16_t* status, float threshold) {
  seg->x0 = seg->y0 = seg->x1 = seg->y1 = 0;
  float sx = dirX[seedIndex], sy = dirY[seedIndex];
  seg->dirX = sx;
  seg->dirY = sy;
  seg->count = 1;
  uint32_t sum = static_cast<uint32_t>(values[seedIndex]);
  memberIndex[0] = seedIndex, memberX[0] = seedX, memberY[0] = seedY;
  status[seedIndex] = 1;
  const uint64_t cap = uint64_t{width} + height - 1;
  uint32_t count = 1;
  static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  for (uint32_t i = 0; i < count && count <= cap; ++i) {
    const uint32_t x = memberX[i], y = memberY[i];
    if (x < 4 || x + 4 >= width || y < 4 || y + 4 >= height) continue;
    for (int k = 0; k < 8 && count <= cap; ++k) {
      const uint32_t nx = x + kDx[k], ny = y + kDy[k];
      const size_t idx = size_t{ny} * width + nx;
      if (status[idx] < 2 || dirX[idx] * seg->dirX + dirY[idx] * seg->dirY < threshold) continue;
      sx += dirX[idx];
      sy += dirY[idx];
      const double dsx = sx, dsy = sy;
      const float r = static_cast<float>(1.0 / std::sqrt(dsx * dsx + dsy * dsy));
      seg->dirX = sx * r;
      seg->dirY = sy * r;
      status[idx] = 1;
      sum += static_cast<uint32_t>(values[idx]);
      memberIndex[count] = static_cast<uint32_t>(idx);
      memberX[count] = static_cast<uint16_t>(nx);
      memberY[count] = static_cast<uint16_t>(ny);
      ++count;
    }
  }
  seg->count = static_cast<int32_t>(count);
  seg->sum = static_cast<int32_t>(sum);
}
}  // namespace hbx
