// What the colour entry points and row drivers share: the colour alignment rule, the stride
// checks and the packed-stride defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/entry.h"

namespace hbx::color {

// The DSP and the GPU take only 16-byte aligned planes, and a width and strides (as passed, so
// 0 passes) in multiples of 8; anything else runs at level 1. The rule has no size limit and
// does not read the constraint switch.
inline Route alignmentRule(std::initializer_list<const void*> planes, uint32_t w, std::initializer_list<uint32_t> strides) {
  bool broken = !multipleOf(w, 8);
  for (const void* p : planes) broken |= !aligned(p, 16);
  for (uint32_t s : strides) broken |= !multipleOf(s, 8);
  return {.gpu = broken, .dspAlways = broken};
}

inline bool anyNull(std::initializer_list<const void*> planes) {
  for (const void* p : planes)
    if (!p) return true;
  return false;
}

// A stride given (non-zero) and smaller than its minimum, which is computed in 64 bits so that
// no width can wrap it.
inline bool below(uint32_t stride, uint64_t minimum) { return stride != 0 && stride < minimum; }

// The stride a driver steps by: the one given, or the packed one for 0. Row offsets are
// computed in size_t from it.
inline size_t strideOr(uint32_t stride, uint64_t packed) { return stride ? stride : static_cast<size_t>(packed); }

// Chroma sampling of a YCbCr layout.
enum class Sampling : int { S444, S422, S420 };

constexpr bool halfWidth(Sampling s) { return s != Sampling::S444; }
// Chroma samples (planar) or Cb, Cr pairs (pseudo-planar) per row: at 4:2:2 and 4:2:0, pair k
// serves pixels 2k and 2k + 1 and an odd width's last pixel has one of its own. These are also
// the packed chroma strides, and a non-zero stride below them is rejected.
constexpr uint64_t chromaWidth(Sampling s, uint32_t w) { return halfWidth(s) ? (uint64_t{w} + 1) >> 1 : w; }
constexpr uint64_t planarChromaStride(Sampling s, uint32_t w) { return chromaWidth(s, w); }
constexpr uint64_t pseudoChromaStride(Sampling s, uint32_t w) { return 2 * chromaWidth(s, w); }
// The chroma row that image row r uses or fills.
constexpr size_t chromaRowOf(Sampling s, uint32_t r) { return s == Sampling::S420 ? r >> 1 : r; }

}  // namespace hbx::color
