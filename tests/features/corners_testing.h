// Support of the corner and descriptor tests: spies for the table cells, test images with
// corners, and a failing allocator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "features/corners_impl.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"
#include "tests/support/hbxtest.h"

namespace cornertest {

// What the last spy saw: the column it sits in and the arguments as 64-bit words.
struct Seen {
  int level = -1;
  int calls = 0;
  std::vector<uint64_t> args;
};
inline Seen gSeen;
inline int32_t gAnswer[HBX_NUM_LEVELS] = {0, 0, 0, 0};

template <class T>
uint64_t word(T v) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(v);
  else if constexpr (std::is_floating_point_v<T>) {
    float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  } else return static_cast<uint64_t>(v);
}

template <int L, class F>
struct Spy;
template <int L, class R, class... A>
struct Spy<L, R(A...)> {
  static R fn(A... a) {
    gSeen.level = L;
    ++gSeen.calls;
    gSeen.args = {word(a)...};
    if constexpr (!std::is_void_v<R>) return static_cast<R>(gAnswer[L]);
  }
};

// The cells that spies replaced, to put back.
struct SavedRow {
  hbxFunc* row;
  hbxFunc cells[HBX_NUM_LEVELS];
};
inline std::vector<SavedRow> gSaved;
inline void restoreSpies() {
  for (auto it = gSaved.rbegin(); it != gSaved.rend(); ++it)
    for (int l = 0; l < HBX_NUM_LEVELS; ++l) it->row[l] = it->cells[l];
  gSaved.clear();
}

// Puts spies of signature F into the four cells of `slot`; restoreSpies() puts the
// implementations back.
template <class F>
void installSpies(hbx::SlotRef slot) {
  hbxFunc* row = hbx::tableRow(slot);
  gSaved.push_back({row, {row[0], row[1], row[2], row[3]}});
  row[0] = reinterpret_cast<hbxFunc>(&Spy<0, F>::fn);
  row[1] = reinterpret_cast<hbxFunc>(&Spy<1, F>::fn);
  row[2] = reinterpret_cast<hbxFunc>(&Spy<2, F>::fn);
  row[3] = reinterpret_cast<hbxFunc>(&Spy<3, F>::fn);
  gSeen = {};
  for (int32_t& a : gAnswer) a = 0;
}

// Grey blocks of random levels on a noisy background: corners at many block corners, with
// ties and plateaus for the suppression to decide.
inline void fillCorners(uint8_t* p, uint32_t w, uint32_t h, uint32_t stride, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(100 + rng() % 9);
  const uint32_t blocks = 1 + w * h / 60;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t bw = 3 + rng() % 9, bh = 3 + rng() % 9, x0 = rng() % w, y0 = rng() % h;
    const uint8_t v = static_cast<uint8_t>(rng() % 256);
    for (uint32_t y = y0; y < std::min(h, y0 + bh); ++y)
      for (uint32_t x = x0; x < std::min(w, x0 + bw); ++x) p[static_cast<size_t>(y) * stride + x] = v;
  }
}

// While it lives, every transient allocation of the library fails.
extern bool gFailAllocations;
struct FailingAllocator {
  FailingAllocator() { gFailAllocations = true; }
  ~FailingAllocator() { gFailAllocations = false; }
};

}  // namespace cornertest
