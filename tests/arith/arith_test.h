// Test helpers of the element-wise operations: element access at any address, bit-level
// comparison, the level a call ran on, and a sweep that runs an entry point over the shared
// layouts at every level (and every vector target at level 1) against a per-element model.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace arithtest {

using hbxtest::Layout;
using hbxtest::Plane;

template <class T>
T get(const uint8_t* row, size_t i) {
  T v;
  std::memcpy(&v, row + i * sizeof(T), sizeof v);
  return v;
}
template <class T>
void put(uint8_t* row, size_t i, T v) {
  std::memcpy(row + i * sizeof(T), &v, sizeof v);
}

// Equal bits; any two NaNs count as equal (which NaN comes out is not part of the contract).
template <class T>
bool same(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a) && std::isnan(b)) return true;
  }
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The level a call ran on, read from its debug line.
inline int calledLevel(const std::function<void()>& call) {
  hbxtest::LogCapture log;
  libLogPrint = 1;
  call();
  libLogPrint = 0;
  for (const auto& line : log.lines)
    if (line.prio == ANDROID_LOG_DEBUG && !line.text.empty())
      for (int l = 0; l < HBX_NUM_LEVELS; ++l)
        if (line.text.back() == hbxImplChar[l]) return l;
  return -1;
}

// Error lines written by a call.
inline size_t errorLines(const std::function<void()>& call) {
  hbxtest::LogCapture log;
  call();
  return log.count(ANDROID_LOG_ERROR);
}

// Runs body at levels 0..3 of `slot`; level 1 once per vector target this machine runs.
inline void eachLevelAndTarget(hbx::SlotRef slot, const std::function<void(const std::string&)>& body) {
  hbxtest::atEachLevel(slot, [&](int level) {
    if (level != HBX_LEVEL_VECTOR) return body("level " + std::to_string(level));
    for (int64_t rest = hbxtest::vectorTargetsHere(); rest; rest &= rest - 1) {
      const int64_t t = rest & -rest;
      hwy::SetSupportedTargetsForTest(t);
      body(std::string("level 1 ") + hwy::TargetName(t));
    }
    hwy::SetSupportedTargetsForTest(0);
  });
}

// A plane laid out as the layout says, with `rowBytes` of payload per row. The stride
// argument keeps the layout's padding; the rows lie where the library puts them, the stride
// rounded down to whole elements of `elemBytes`.
struct Image {
  Plane plane;
  uint32_t stride;  // the stride argument to pass
  Image(const Layout& l, uint32_t rowBytes, uint32_t h, uint32_t elemBytes = 1)
      : plane(rowBytes, h, l.zeroStride ? 0 : (rowBytes + l.pad) / elemBytes * elemBytes, l.offset),
        stride(l.zeroStride ? 0 : rowBytes + l.pad) {}
  uint8_t* row(uint32_t y) { return plane.row(y); }
  template <class T>
  T* ptr() {
    return plane.as<T>();
  }
};

// One run of a sweep: the planes and the source bytes as they were before the call.
struct Pass {
  uint32_t w, h;
  std::vector<Image>* src;
  Image* dst;
  std::vector<std::vector<uint8_t>> before;  // packed copies of the sources
  template <class T>
  T in(size_t k, uint32_t y, size_t i) const {
    return get<T>(before[k].data() + size_t{y} * (*src)[k].plane.rowBytes(), i);
  }
};

struct PlaneSpec {
  uint32_t pixelBytes, elemBytes;
};
struct SweepSpec {
  hbx::SlotRef slot;           // the slot whose level picks the implementation
  std::vector<PlaneSpec> src;  // each source
  PlaneSpec dst;
  bool inPlace = false;  // dst is the first source (same layout and pixel size)
};

// Runs `call` at every standard layout, level and vector target with random sources and
// checks every destination element against model(run, y, i), the guard bytes of every plane
// and that the sources are untouched.
template <class D>
void sweep(const SweepSpec& spec, const std::function<void(Pass&)>& call,
           const std::function<D(const Pass&, uint32_t, size_t)>& model) {
  uint32_t seed = 1;
  for (const Layout& l : hbxtest::standardLayouts()) {
    eachLevelAndTarget(spec.slot, [&](const std::string& where) {
      std::vector<Image> src;
      for (const PlaneSpec& p : spec.src) {
        src.emplace_back(l, l.width * p.pixelBytes, l.height, p.elemBytes);
        src.back().plane.fillRandom(seed++);
      }
      Image ownDst(l, l.width * spec.dst.pixelBytes, l.height, spec.dst.elemBytes);
      ownDst.plane.fill(0x5A);
      Image* dst = spec.inPlace ? &src[0] : &ownDst;
      Pass run{l.width, l.height, &src, dst, {}};
      for (Image& s : src) run.before.push_back(s.plane.payload());
      call(run);
      const std::string at = hbxtest::describe(l) + ", " + where;
      int failures = 0;
      for (uint32_t y = 0; y < l.height && failures < 5; ++y)
        for (size_t i = 0; i < size_t{l.width} * (spec.dst.pixelBytes / spec.dst.elemBytes) && failures < 5; ++i) {
          const D got = get<D>(dst->row(y), i), want = model(run, y, i);
          if (!same(got, want)) {
            ADD_FAILURE() << at << ": element " << i << " of row " << y << " is " << +got << ", expected " << +want;
            ++failures;
          }
        }
      EXPECT_TRUE(dst->plane.guardsIntact()) << at;
      for (size_t k = spec.inPlace ? 1 : 0; k < src.size(); ++k) {
        EXPECT_TRUE(src[k].plane.guardsIntact()) << at;
        EXPECT_EQ(src[k].plane.payload(), run.before[k]) << at << ": source " << k << " changed";
      }
    });
  }
}

}  // namespace arithtest
