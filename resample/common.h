// Helpers shared by the resampling family.
#pragma once

#include <cstdint>

// The pass across of one output row of the area scaler, for its row kernel
// (ScaleDownMNu8Core_): rowBytes source bytes to outBytes output bytes of ch interleaved
// channels. Output pixel x, channel c, weighs source pixels first[x], first[x] + 1, ... by
// weight[offset[x]] .. weight[offset[x + 1] - 1]; sums is scratch for rowBytes column sums.
// The same taps by groups of perGroup (4 or 1) output bytes, for vector kernels (groups 0 for
// rows of fewer than 16 source or 4 output bytes): group g gives the output bytes from
// min(perGroup g, outBytes - perGroup), each from 4 / perGroup 32-bit lanes summed. In pass p
// (at = p groups + g), lane l adds the bytes pick[16 at + 4 l] and pick[16 at + 4 l + 2] (0x80
// for none; bytes 4 l + 1 and 4 l + 3 are 0x80) of the 16 source bytes at window[at], times
// tap[8 at + 2 l] and tap[8 at + 2 l + 1].
struct hbxAreaAcross {
  uint32_t rowBytes, outBytes, ch;
  const uint32_t* first;
  const uint32_t* offset;
  const uint16_t* weight;
  uint32_t* sums;
  uint32_t groups, passes, perGroup;
  const uint32_t* window;
  const uint8_t* pick;
  const int16_t* tap;
};

namespace hbx::resample {

// Index i of an axis of n pixels mirrored without repeating the edge (.. c b | a b c ..);
// a 1-pixel axis repeats its pixel.
inline uint32_t mirror101(int64_t i, uint32_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (int64_t{n} - 1) - i;
  return static_cast<uint32_t>(i);
}

// Source positions of output centres along an axis of n pixels scaled to m,
// (x + 1/2) n / m - 1/2 in 16.16 fixed point with the exact quotient truncated, for
// x = 0, 1, 2, ... (nothing wraps: the numerator (2x + 1) n 2^16 grows by 2 n 2^16 per output).
class CentreSteps {
 public:
  CentreSteps(uint32_t n, uint32_t m) : den_(2 * uint64_t{m}) {
    const uint64_t s = uint64_t{n} << 16;
    q_ = s / den_, r_ = s % den_;
    qs_ = 2 * s / den_, rs_ = 2 * s % den_;
  }
  int64_t next() {
    const int64_t pos = static_cast<int64_t>(q_) - 32768;
    q_ += qs_, r_ += rs_;
    if (r_ >= den_) r_ -= den_, ++q_;
    return pos;
  }

 private:
  uint64_t den_, q_, r_, qs_, rs_;
};

// Area scaling of `ch`-byte pixels (strides given); false when its working memory cannot be had
// (nothing written then).
bool areaScale(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
               uint32_t ds, uint32_t ch);

// The [1 4 6 4 1] x [1 4 6 4 1] reduction by 2 of an sw x sh image into dw x dh pixels:
// output (x, y) is (S + 128) >> 8 of the weighted 5x5 window centred on (2x, 2y), mirrored.
void gaussReduceU8(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                   uint32_t ds);

// The float reduction by 2 of the same window: for each of the five rows the weighted sum of
// its five taps (in kernel order, from 0) times 1/16, then their weighted sum (in kernel order,
// from 0) times 1/16. Rows step by the stride rounded down to whole floats.
void gaussReduceF32(const float* src, uint32_t sw, uint32_t sh, uint32_t ss, float* dst, uint32_t dw, uint32_t dh,
                    uint32_t ds);

// The same reductions of a w x h image into (w / 2) x (h / 2) through the vector kernels
// (identical results); the pyramid creators reduce with these.
void gaussReduceU8Vector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds);
void gaussReduceF32Vector(const float* src, uint32_t w, uint32_t h, uint32_t ss, float* dst, uint32_t ds);

}  // namespace hbx::resample
