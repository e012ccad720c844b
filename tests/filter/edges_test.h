// Shared pieces of the edge and gradient tests: per-level runs against a pixel model.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tests/filter/filter_test.h"

namespace edgetest {

using namespace filtertest;

inline constexpr uint8_t kKeep = 0x5A;

inline int64_t clampTo(int64_t i, uint32_t n) { return std::clamp<int64_t>(i, 0, int64_t{n} - 1); }
inline int px(const Image<uint8_t>& s, int64_t x, int64_t y) { return s.at(clampTo(x, s.w), clampTo(y, s.h)); }

// Runs call(src, dst, layout) at each level of `slot`, with both kernel sets, on the standard
// layouts of at least minW x minH, and compares every pixel of dst with model(src, x, y).
template <class Call, class Model>
void eachLevelU8(hbx::SlotRef slot, uint32_t minW, uint32_t minH, bool strides, const Call& call, const Model& model) {
  for (Layout l : layoutsFor(1, minW, minH)) {
    if (!strides) l.pad = 0, l.zeroStride = false;
    Image<uint8_t> src(l);
    randomize(src, l.width * 31 + l.height);
    hbxtest::atEachLevel(slot, [&](int level) {
      hbxtest::withEachKernelSet([&](bool vk) {
        Image<uint8_t> dst(l);
        dst.fill([](uint32_t, uint32_t) { return kKeep; });
        call(src, dst, l);
        expectImage(dst, [&](uint32_t x, uint32_t y) { return model(src, x, y); }, at(l, level) + (vk ? " vk" : ""));
      });
    });
  }
}

}  // namespace edgetest
