// What the colour tests share: an operation called through its arguments in a uniform form, and
// the checks every colour entry point answers the same way (rejections, the alignment rule).
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/support/hbxtest.h"

namespace colortest {

// Channel values c0, c1, c2 of a packed source pixel, read independently of the library: bytes
// 0, 1, 2, or the fields of the little-endian 565 word scaled by 8, 4 and 8.
struct Rgb {
  int c0, c1, c2;
};
inline Rgb decode(int bytes, const uint8_t* p) {
  if (bytes == 2) {
    const unsigned v = p[0] + 256u * p[1];
    return {int(v % 32) * 8, int(v / 32 % 64) * 4, int(v / 2048) * 8};
  }
  return {p[0], p[1], p[2]};
}

// The arguments of one call: the image pointers (sources first) and the stride arguments, each
// in the operation's own order, with the width and height.
struct Args {
  std::vector<uint8_t*> planes;
  uint32_t w, h;
  std::vector<uint32_t> strides;
};
using Op = std::function<void(const Args&)>;

// Every way to break `good` that the colour entry points check: each pointer null, a zero width,
// a zero height, and each stride one below its minimum `minStrides[i]`; plus `extra` cases.
// Each must write exactly one log line, an error naming `name`, and leave `outputs` untouched.
// Then `good` with every stride at its minimum must be accepted.
void expectRejections(const char* name, const Op& op, const Args& good, const std::vector<uint32_t>& minStrides,
                      const std::vector<const hbxtest::Plane*>& outputs, const std::vector<Args>& extra = {});

// The colour alignment rule of a slot, on scratch planes of 16 x 2 pixels with strides of 64:
// at levels 2 and 3 the call keeps its level only when every plane is 16-byte aligned and the
// width and every stride are multiples of 8 (0 passes); otherwise it runs at level 1. Levels 0
// and 1 never change.
void expectAlignmentRule(hbx::SlotRef slot, const Op& op, size_t planes, size_t strides);

}  // namespace colortest
