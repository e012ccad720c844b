// Shared test fixtures: tightly allocated planes with guard bytes, per-level runs, and a
// capture of the library's log lines.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hobixopt.h"
#include "platform/include/android_log.h"
#include "runtime/frame.h"

namespace hbxtest {

inline constexpr uint8_t kGuard = 0xA5;

// One image plane of `height` rows of `rowBytes` payload bytes, `stride` bytes apart
// (0: packed), starting `offset` bytes past a 64-byte boundary. The allocation ends with the
// last row's payload, so the address sanitizer catches any access past it; padding and the
// bytes before the first row hold kGuard so that stray writes show up in guardsIntact().
class Plane {
 public:
  Plane(uint32_t rowBytes, uint32_t height, uint32_t stride = 0, uint32_t offset = 0);
  ~Plane();
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  Plane(Plane&& o) noexcept;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint8_t* row(uint32_t y) { return data_ + static_cast<size_t>(y) * stride_; }
  const uint8_t* row(uint32_t y) const { return data_ + static_cast<size_t>(y) * stride_; }
  template <class T>
  T* as() { return reinterpret_cast<T*>(data_); }
  uint32_t stride() const { return stride_; }
  uint32_t rowBytes() const { return rowBytes_; }
  uint32_t height() const { return height_; }

  void fillRandom(uint32_t seed);
  void fill(uint8_t v);
  bool guardsIntact() const;
  // No byte changed since construction: payload, row padding and the bytes before row 0.
  bool untouched() const;
  // Payload bytes only, row after row.
  std::vector<uint8_t> payload() const;

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  uint32_t rowBytes_, height_, stride_, offset_;
};

// A size and layout to run a case at.
struct Layout {
  uint32_t width, height;
  uint32_t pad;     // extra bytes per row beyond the packed stride (0: packed)
  uint32_t offset;  // bytes past alignment of every plane
  bool zeroStride;  // pass 0 for the stride argument (only with pad 0)
};
// Odd and even sizes, packed, padded and zero strides, aligned and misaligned pointers.
std::vector<Layout> standardLayouts();
std::string describe(const Layout& l);

// One operand of a case laid out as `l` says: `rowBytes` payload bytes per row, `rows` rows.
// `stride` is the stride argument to pass: 0 for a zero-stride layout (the plane is then
// packed, rows rowBytes apart), else max(rowBytes, minStride) + l.pad, where minStride is the
// smallest stride the operation accepts when it exceeds the payload.
struct Operand {
  Plane plane;
  uint32_t stride;
};
Operand operand(const Layout& l, uint32_t rowBytes, uint32_t rows, uint32_t minStride = 0);

// Compares the payload of p, row after row, with `expected` and names the first difference.
testing::AssertionResult samePayload(const Plane& p, const std::vector<uint8_t>& expected);

// Sets the level table entry of one slot (main or internal).
void setLevel(hbx::SlotRef slot, int level);

// Builds the tables with every back end available (vector, DSP and GPU bits forced on), then
// runs body once per level 0..3 with `slot` selected at that level.
void buildAllLevels();
void atEachLevel(hbx::SlotRef slot, const std::function<void(int level)>& body);

// Runs body with the kernel pointers at the reference kernels (uCHelper), then at the vector
// kernels (uVHelper); leaves the vector kernels in place.
void withEachKernelSet(const std::function<void(bool vectorKernels)>& body);

// body(layout) for every standard layout at every level of `slot` (0 to 3), each with both
// kernel sets when `kernelSets` is set, under a trace naming the run.
void atEachLevelAndLayout(const std::string& name, hbx::SlotRef slot, const std::function<void(const Layout&)>& body,
                          bool kernelSets = true);

// The level character of the debug line that `call` writes with the debug switch on (0 when it
// writes none); the switch is restored afterwards.
char levelOf(const std::function<void()>& call);

// Collects every log line written while it lives.
class LogCapture {
 public:
  struct Line {
    int prio;
    std::string tag, text;
  };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines;
  size_t count(int prio) const;
  void clear() { lines.clear(); }
};

}  // namespace hbxtest
