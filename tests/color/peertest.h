// What the colour peer tests share: random bytes, and a body run at levels 0 and 1 of the
// slots named with the vector kernels selected.
#pragma once

#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

#include "runtime/kernels.h"
#include "tests/support/hbxtest.h"

namespace peertest {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

inline void atCpuLevels(std::initializer_list<hbx::SlotRef> slots, const std::function<void()>& body) {
  hbxtest::buildAllLevels();
  uVHelper();
  for (int level : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    for (hbx::SlotRef s : slots) hbxtest::setLevel(s, level);
    body();
  }
}

}  // namespace peertest
