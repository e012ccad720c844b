/*
 * Lays out guarded image planes, drives test bodies through levels, kernel sets and layouts, and
 * captures log lines. A typical run builds the tables, writes a level straight into the library's
 * global table, switches the kernel pointers and calls the body with one layout; the body makes
 * its planes with operand and checks them with samePayload. Levels and kernel pointers are global
 * state and stay as the last step left them. Log capture works through a sink that is registered
 * for the lifetime of a LogCapture.
 */
#include "tests/support/hbxtest.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace hbxtest {

Plane::Plane(uint32_t rowBytes, uint32_t height, uint32_t stride, uint32_t offset)
    : rowBytes_(rowBytes), height_(height), stride_(stride ? stride : rowBytes), offset_(offset) {
  // The last row gets no padding. With 33 payload bytes, 9 rows, stride 40 and offset 3 this is 3
  // + 8 * 40 + 33 = 356 bytes; with no rows only the offset remains.
  size_t bytes = offset_ + (height_ ? static_cast<size_t>(height_ - 1) * stride_ + rowBytes_ : 0);
  // posix_memalign may return null for size 0, so an empty plane still gets one byte.
  size_t alloc = bytes ? bytes : 1;
  // Exactly `alloc` bytes: the sanitizer poisons what follows.
  void* p = nullptr;
  if (posix_memalign(&p, 64, alloc) != 0) std::abort();
  base_ = static_cast<uint8_t*>(p);
  std::memset(base_, kGuard, alloc);
  data_ = base_ + offset_;
}

Plane::~Plane() { std::free(base_); }

Plane::Plane(Plane&& o) noexcept
    : base_(o.base_), data_(o.data_), rowBytes_(o.rowBytes_), height_(o.height_), stride_(o.stride_), offset_(o.offset_) {
  // Leaves the source with nothing to free, so the block is released once.
  o.base_ = o.data_ = nullptr;
}

// Writes payload only, leaving the guards intact; the same seed gives the same bytes on every run.
void Plane::fillRandom(uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < rowBytes_; ++x) row(y)[x] = static_cast<uint8_t>(rng());
}

void Plane::fill(uint8_t v) {
  for (uint32_t y = 0; y < height_; ++y) std::memset(row(y), v, rowBytes_);
}

bool Plane::guardsIntact() const {
  for (uint32_t i = 0; i < offset_; ++i)
    if (base_[i] != kGuard) return false;
  // The last row is left out because its padding was never allocated. Writing y + 1 < height_ also
  // avoids the wrap that height_ - 1 would have for an empty plane.
  for (uint32_t y = 0; y + 1 < height_; ++y)
    for (uint32_t x = rowBytes_; x < stride_; ++x)
      if (row(y)[x] != kGuard) return false;
  return true;
}

bool Plane::untouched() const {
  if (!guardsIntact()) return false;
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < rowBytes_; ++x)
      if (row(y)[x] != kGuard) return false;
  return true;
}

std::vector<uint8_t> Plane::payload() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(rowBytes_) * height_);
  for (uint32_t y = 0; y < height_; ++y) out.insert(out.end(), row(y), row(y) + rowBytes_);
  return out;
}

std::vector<Layout> standardLayouts() {
  return {
      {64, 16, 0, 0, false}, {64, 16, 0, 0, true}, {65, 17, 0, 0, false}, {33, 9, 7, 3, false},
      {1, 1, 0, 0, false},   {2, 2, 0, 1, true},   {127, 5, 16, 0, false}, {16, 31, 1, 5, false},
  };
}

std::string describe(const Layout& l) {
  std::ostringstream s;
  s << l.width << "x" << l.height << " pad " << l.pad << " offset " << l.offset << (l.zeroStride ? " stride 0" : "");
  return s.str();
}

Operand operand(const Layout& l, uint32_t rowBytes, uint32_t rows, uint32_t minStride) {
  // For a zero stride the Plane constructor packs the rows, and minStride plays no part. Otherwise
  // 33 payload bytes with pad 7 give 40.
  const uint32_t stride = l.zeroStride ? 0 : std::max(rowBytes, minStride) + l.pad;
  return {Plane(rowBytes, rows, stride, l.offset), stride};
}

testing::AssertionResult samePayload(const Plane& p, const std::vector<uint8_t>& expected) {
  // The sizes must agree first, as the loop indexes expected by the plane's dimensions.
  if (expected.size() != static_cast<size_t>(p.rowBytes()) * p.height())
    return testing::AssertionFailure() << "expected " << expected.size() << " bytes, the plane holds "
                                       << static_cast<size_t>(p.rowBytes()) * p.height();
  for (uint32_t y = 0; y < p.height(); ++y)
    for (uint32_t x = 0; x < p.rowBytes(); ++x) {
      const uint8_t want = expected[static_cast<size_t>(y) * p.rowBytes() + x], got = p.row(y)[x];
      if (got != want)
        return testing::AssertionFailure() << "row " << y << " byte " << x << ": got " << int{got} << ", expected "
                                           << int{want};
    }
  if (!p.guardsIntact()) return testing::AssertionFailure() << "a byte outside the payload was written";
  return testing::AssertionSuccess();
}

void setLevel(hbx::SlotRef slot, int level) {
  (slot.internal ? hbxInternalImplTable : hbxImplTable)[slot.index] = level;
}

void buildAllLevels() {
  // The variable has to be set before the mode call that builds the tables, and is removed so that
  // later builds are not forced.
  setenv("HBX_CAPS", "0x82c", 1);
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  unsetenv("HBX_CAPS");
}

void atEachLevel(hbx::SlotRef slot, const std::function<void(int)>& body) {
  buildAllLevels();
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    setLevel(slot, level);
    body(level);
  }
}

void withEachKernelSet(const std::function<void(bool)>& body) {
  uCHelper();
  body(false);
  uVHelper();
  body(true);
}

void atEachLevelAndLayout(const std::string& name, hbx::SlotRef slot, const std::function<void(const Layout&)>& body,
                          bool kernelSets) {
  // The level is the outer loop, then the kernel set, then the layout: 4 * 2 * 8 = 64 runs of the
  // body, or 32 without kernel sets.
  atEachLevel(slot, [&](int level) {
    auto layouts = [&](const char* kernels) {
      for (const Layout& l : standardLayouts()) {
        SCOPED_TRACE(testing::Message() << name << " at level " << level << kernels << ", " << describe(l));
        body(l);
      }
    };
    if (kernelSets)
      withEachKernelSet([&](bool vector) { layouts(vector ? " with vector kernels" : " with reference kernels"); });
    else
      layouts("");
  });
}

namespace {
void sink(int prio, const char* tag, const char* text, void* user) {
  // The line stores tag and text as strings, so it does not depend on the caller's buffers
  // afterwards.
  static_cast<LogCapture*>(user)->lines.push_back({prio, tag, text});
}
}  // namespace

// The sink keeps this object's address, so the capture must stay where it was built until its
// destructor unregisters it.
LogCapture::LogCapture() { hbxHostLogSetSink(&sink, this); }
LogCapture::~LogCapture() { hbxHostLogSetSink(nullptr, nullptr); }

// The level is the last character of a debug line; if the call writes several, the last line
// decides.
char levelOf(const std::function<void()>& call) {
  const uint8_t saved = libLogPrint;
  libLogPrint = 1;
  char level = 0;
  {
    LogCapture log;
    call();
    for (const LogCapture::Line& l : log.lines)
      if (l.prio == ANDROID_LOG_DEBUG && !l.text.empty()) level = l.text.back();
  }
  libLogPrint = saved;
  return level;
}

size_t LogCapture::count(int prio) const {
  size_t n = 0;
  for (const Line& l : lines) n += l.prio == prio;
  return n;
}

}  // namespace hbxtest
