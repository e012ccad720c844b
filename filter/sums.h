// Pieces of the histogram and statistics rows that their GPU implementations share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hbx::filter {

// counts[v] = number of pixels of value v in h rows of w pixels, `stride` bytes apart.
void countValues(const uint8_t* src, uint32_t w, uint32_t h, size_t stride, uint32_t counts[256]);
// False, after a plain line, when the rectangle's columns reach past the row.
bool rectColumnsInside(uint32_t srcWidth, uint32_t x, uint32_t rectW);
// Mean and sample variance of n >= 2 pixels from their exact sum and sum of squares.
void statsFromSums(uint64_t s, uint64_t q, uint64_t n, float* mean, float* variance);

}  // namespace hbx::filter
