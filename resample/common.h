// Helpers shared by the resampling family.
#pragma once

#include <cstdint>

namespace hbx::resample {

// Index i of an axis of n pixels mirrored without repeating the edge (.. c b | a b c ..);
// a 1-pixel axis repeats its pixel.
inline uint32_t mirror101(int64_t i, uint32_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (int64_t{n} - 1) - i;
  return static_cast<uint32_t>(i);
}

}  // namespace hbx::resample
