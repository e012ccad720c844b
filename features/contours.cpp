// Contour finding: raster scan and border following on 8-connected objects in four modes,
// the neighbour-offset handle, and the binarising kernel with its vector version.
#include <cstdlib>
#include <cstring>

#include "runtime/entry.h"
#include "runtime/kernels.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this file again for each target it builds, so the section between the before
// and after macros is compiled several times, and everything under HWY_ONCE just once.
#define HWY_TARGET_INCLUDE "features/contours.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Clears the outer frame and maps every other non-zero byte to 1.
void PreProcessImage(uint8_t* img, uint32_t w, uint32_t h, uint32_t stride) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  // Written as y + 1 < h so that a height of 1 gives no iterations; h - 1 rows are never computed
  // from an unsigned zero.
  for (uint32_t y = 1; y + 1 < h; ++y) {
    uint8_t* row = img + size_t{y} * stride;
    size_t x = 0;
    // The unsigned minimum with 1 leaves 0 alone and turns 200 into 1. Whole vectors are handled
    // only while they fit inside the width, so padding between rows is not written.
    for (; x + lanes <= w; x += lanes) hn::StoreU(hn::Min(hn::LoadU(d, row + x), one), d, row + x);
    for (; x < w; ++x) row[x] = row[x] != 0;
    // Done after the row is binarised, since the vector loop writes these two pixels as well.
    row[0] = row[w - 1] = 0;
  }
  std::memset(img, 0, w);
  std::memset(img + size_t{h - 1} * stride, 0, w);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
// Builds the table from which HWY_DYNAMIC_DISPATCH picks the version for the running processor.
HWY_EXPORT(PreProcessImage);
}

// Holds the eight direction offsets twice over, which the border search needs to run past
// direction 7 without masking.
static_assert(sizeof(hbxContourHandle) == 16 * sizeof(int32_t));

// Gives the same image as the vector version in a different order: the frame is cleared first, and
// binarising then leaves those zeros as they are.
extern "C" void hbxPreProcessu8C(uint8_t* img, uint32_t w, uint32_t h, uint32_t stride) {
  // A non-zero height is needed because the last row is addressed as h - 1.
  HBX_FATAL_CHECK(img && w && h && stride >= w);
  std::memset(img, 0, w);
  std::memset(img + size_t{h - 1} * stride, 0, w);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    uint8_t* row = img + size_t{y} * stride;
    row[0] = row[w - 1] = 0;
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = img + size_t{y} * stride;
    for (uint32_t x = 0; x < w; ++x) row[x] = row[x] != 0;
  }
}

extern "C" void hbxPreProcessu8V(uint8_t* img, uint32_t w, uint32_t h, uint32_t stride) {
  HBX_FATAL_CHECK(img && w && h && stride >= w);
  HWY_DYNAMIC_DISPATCH(hbx::PreProcessImage)(img, w, h, stride);
}

namespace {

// External reports outer borders not enclosed by another object, and List reports every border
// without relations. Ccomp places holes under outer borders in two levels, and Tree records the
// full nesting.
enum class Mode { External, List, Ccomp, Tree };

// Moves of directions 0..7 (counter-clockwise on screen, y down).
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Opposite directions differ by 4, so d ^ 4 turns back. The order must match the offsets built in
// hbxFindContoursAllocateC, or coordinates and pixel pointers would drift apart.
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Ccomp and Tree label contour c with c + 2 in a signed byte, so they stop below 127.
constexpr uint32_t kMaxLabelledContours = 126;

// Caller-owned arrays. External and List pass no hole flags, and List passes no hierarchy.
// Capacity counts single uint32_t values, two per point.
struct Outputs {
  uint32_t maxContours;
  uint32_t* holeFlags;
  uint32_t* pointCounts;
  uint32_t** starts;
  uint32_t* points;
  uint32_t capacity;
  int32_t* hierarchy;  // next, previous, first child, parent per contour
};

// Holds the state of one scan: completed contours, used point space and the ends of the sibling
// chains. These are not reset by run, so an object serves one image.
template <Mode M>
class Scan {
  // With labels, each border's pixels name their contour, which is how nesting is found. The other
  // modes mark every border with 2.
  static constexpr bool kLabels = M == Mode::Ccomp || M == Mode::Tree;

 public:
  Scan(const Outputs& o, const int32_t* offsets) : o_(o), off_(offsets) {}

  // Scans rows 1 .. h - 2 of the pre-processed image; returns the number of completed contours.
  uint32_t run(uint8_t* img, uint32_t w, uint32_t h, uint32_t stride) {
    for (uint32_t y = 1; y + 1 < h; ++y) {
      uint8_t* row = img + size_t{y} * stride;
      // prev is the value of the pixel to the left, and last the most recent border mark on this
      // row. Column 0 was cleared, so starting both at 0 is correct for x = 1.
      uint8_t prev = 0, last = 0;
      for (uint32_t x = 1; x < w; ++x) {
        // Borders can start only where the value changes, so runs equal to prev are skipped.
        x = skipRun(row, x, w, prev);
        if (x == w) break;
        const uint8_t p = row[x];
        // An untouched object pixel after background starts an outer border. Pixels of borders
        // already followed are no longer 1 and do not start another.
        if (p == 1 && prev == 0) {
          // A positive mark means the row is still inside the object; a negative one means its
          // right edge was passed. After 2 a new start is skipped, after 254, which is -2 as a
          // signed byte, it is followed.
          if (M == Mode::External && static_cast<int8_t>(last) > 0) {
            prev = last = p;  // inside an object already reported
            continue;
          }
          if (!follow(row + x, x, y, 4, false, last)) return count_;
          // Read again from the image, because follow has replaced the 1 with a mark.
          prev = row[x];
          if (M != Mode::External || row[x] != 0) last = row[x];
        } else if (M != Mode::External && p == 0 && static_cast<int8_t>(prev) >= 1) {
          // The pixel left of the hole may itself carry a border label; that border is then the
          // nearest one for choosing the parent. A negative prev does not get here, because its
          // right-hand background was already covered by an earlier border.
          if (kLabels && static_cast<int8_t>(prev) >= 2) last = prev;
          // A hole's border is followed on the object pixels around it, so it starts one pixel to
          // the left, with direction 0 pointing into the hole.
          if (!follow(row + x - 1, x - 1, y, 0, true, last)) return count_;
          prev = row[x];
          // Follow may have marked that pixel, so the mark is picked up for the next parent
          // decision on this row.
          last = row[x - 1];
        } else {
          prev = p;
          if (kLabels && p >= 2) last = p;
          if (M == Mode::External && p != 0) last = p;
        }
      }
    }
    return count_;
  }

 private:
  // The first x' >= x below w whose pixel differs from v, or w; eight pixels at a time
  // through the long runs of background and object interior.
  static uint32_t skipRun(const uint8_t* row, uint32_t x, uint32_t w, uint8_t v) {
    // Copies v into all eight bytes: v = 2 gives 0x0202020202020202, so one comparison tests eight
    // pixels. A mismatch is then located by the byte loop.
    const uint64_t run = 0x0101010101010101ull * v;
    for (uint64_t word; x + 8 <= w; x += 8) {
      std::memcpy(&word, row + x, 8);
      if (word != run) break;
    }
    while (x < w && row[x] == v) ++x;
    return x;
  }

  int32_t* record(uint32_t c) { return o_.hierarchy + size_t{c} * 4; }

  // Appends contour c to the top-level chain; returns the field of another record that now names c.
  int32_t* appendTop(uint32_t c) {
    int32_t* link = nullptr;
    // The tail is -1 while the chain is empty, which is also the right previous value for its
    // first contour.
    record(c)[1] = topTail_;
    if (topTail_ >= 0) {
      link = &record(topTail_)[0];
      *link = static_cast<int32_t>(c);
    }
    topTail_ = static_cast<int32_t>(c);
    return link;
  }

  // Appends c as the youngest child and returns the field that names it: the parent's first child
  // for an only child, otherwise the next field of the sibling before it.
  int32_t* appendChild(int32_t parent, uint32_t c) {
    int32_t* link;
    if (record(parent)[2] < 0) {
      record(c)[1] = -1;
      link = &record(parent)[2];
    } else {
      // lastChild_ is read only when the parent already has a first child, so its entries need no
      // initial value.
      record(c)[1] = lastChild_[parent];
      link = &record(lastChild_[parent])[0];
    }
    *link = static_cast<int32_t>(c);
    lastChild_[parent] = static_cast<int32_t>(c);
    return link;
  }

  // The contour whose border was met last on the row, or -1 when none was.
  int32_t lastBorder(uint8_t last) const {
    // 0 and 1 are background and plain object, not marks. Negative marks are large as unsigned
    // bytes and pass: 253 is -3, whose magnitude 3 less 2 gives contour 1.
    if (last < 2) return -1;
    const int32_t b = std::abs(int32_t{static_cast<int8_t>(last)}) - 2;
    return b < static_cast<int32_t>(count_) ? b : -1;
  }

  // Writes contour c's hierarchy record and links it in; returns the linking field.
  int32_t* link(uint32_t c, bool hole, uint8_t last) {
    // List has no hierarchy array, so nothing may be written.
    if (M == Mode::List) return nullptr;
    int32_t* r = record(c);
    r[0] = r[2] = -1;
    if (M == Mode::External) {
      r[3] = -1;
      return appendTop(c);
    }
    // Stays -1 for an outer border in Ccomp. In Tree, a hole met after outer border 0 gets parent
    // 0, and an outer border met after that hole gets the hole as parent. An outer border met
    // after outer border 0 takes over the parent of 0.
    int32_t parent = -1;
    const int32_t b = lastBorder(last);
    // Ccomp: a hole belongs to the outer border met last, or to that hole's outer border.
    // Tree: a border of the same kind as the one met last is its sibling, else its child.
    if (b >= 0 && (M == Mode::Tree || hole)) parent = ((o_.holeFlags[b] != 0) == hole) ? record(b)[3] : b;
    r[3] = parent;
    return parent < 0 ? appendTop(c) : appendChild(parent, c);
  }

  // Follows the border from S at (xs, y) with start direction d0; false ends the scan.
  bool follow(uint8_t* S, uint32_t xs, uint32_t y, int d0, bool hole, uint8_t last) {
    const uint32_t c = count_;
    // Tested before anything is written, so the arrays need no more than maxContours entries and
    // nothing has to be withdrawn.
    if (c >= o_.maxContours) return false;
    const uint8_t label = kLabels ? static_cast<uint8_t>(c + 2) : 2;
    o_.pointCounts[c] = 0;
    o_.starts[c] = o_.points + used_;
    if (kLabels) o_.holeFlags[c] = hole;
    // Linking happens before the points are known to fit, so the field is kept for withdraw to
    // clear.
    int32_t* linked = link(c, hole, last);

    uint8_t* n1 = nullptr;
    int d = d0;
    do {
      // Looks clockwise from the background side for the first object neighbour; that pixel will
      // be the last one before the border closes. Returning to d0 without a find means that S
      // stands alone.
      d = (d - 1) & 7;
      if (S[off_[d]]) n1 = S + off_[d];
    } while (!n1 && d != d0);

    if (!n1) {
      *S = static_cast<uint8_t>(-label);
      // An isolated pixel is a complete contour of one point, and its negative mark shows
      // background on its right.
      if (!store(xs, y, c)) return withdraw(linked);
    } else {
      uint8_t* P = S;
      uint32_t px = xs, py = y;
      int s = d;
      for (;;) {
        // Counter-clockwise from the direction after s; direction s itself (index s + 8)
        // is the pixel we came from, so the search always ends there at the latest.
        int i = s + 1;
        while (i < s + 8 && !P[off_[i]]) ++i;
        // i can reach 15 when s is 7, which is why the offsets are stored twice.
        uint8_t* Q = P + off_[i];
        // Index 8 is direction 0 again, so passing it proves the right neighbour was tested. With
        // s = 5 and a find at 10, directions 6, 7, 0 and 1 were background. A find at exactly 8
        // means the right neighbour is object.
        if (i > 8)  // the right neighbour was examined and is background
          *P = static_cast<uint8_t>(-label);
        else if (*P == 1)
          *P = label;
        if (!store(px, py, c)) return withdraw(linked);
        const int dq = i & 7;
        px += kDx[dq];
        py += kDy[dq];
        // Being back at S is not enough, because thin shapes pass through it more than once. The
        // border is closed only when S is reached from n1, the neighbour found at the start.
        if (Q == S && P == n1) break;
        P = Q;
        // The search at the next pixel begins just after the way back: a step down, direction 6,
        // gives s = 2.
        s = dq ^ 4;
      }
    }
    // Raised only for a finished contour, so a scan that stops early reports none that is cut
    // short.
    ++count_;
    return true;
  }

  bool store(uint32_t x, uint32_t y, uint32_t c) {
    // Space is claimed before the test, and the 64-bit sum cannot wrap at a 32-bit capacity. The
    // limit itself is refused: a capacity of 10 takes four points, and the fifth ends the scan.
    used_ += 2;
    if (used_ >= o_.capacity) return false;
    o_.points[used_ - 2] = x;
    o_.points[used_ - 1] = y;
    ++o_.pointCounts[c];
    return true;
  }

  // The unfinished contour is not named by any completed one.
  static bool withdraw(int32_t* linked) {
    // Resets the one field that named the contour, a next or first-child link. Its own record lies
    // beyond the returned count. The false result lets follow return it directly.
    if (linked) *linked = -1;
    return false;
  }

  Outputs o_;
  const int32_t* off_;
  uint32_t count_ = 0;
  uint64_t used_ = 0;
  int32_t topTail_ = -1;
  // The youngest child of each contour, indexed by parent. Its size relies on labelled finds being
  // limited to 126 contours before they get here.
  int32_t lastChild_[kLabels ? kMaxLabelledContours : 1];
};

template <Mode M>
void findContours(uint8_t* img, uint32_t w, uint32_t h, uint32_t stride, uint32_t* countOut, const Outputs& o,
                  const hbxContourHandle* handle) {
  // Both arrays are used without further tests while following borders in these modes.
  if (M == Mode::Ccomp || M == Mode::Tree) HBX_FATAL_CHECK(o.holeFlags && o.hierarchy);
  if (!stride) stride = w;
  // The caller's image is overwritten, first with 0 and 1 and then with border marks. The handle
  // must have been built for this same stride, after a 0 was replaced by the width. Images under
  // three rows have no interior and give no contours.
  hbxPreProcessu8_(img, w, h, stride);
  *countOut = h < 3 ? 0 : Scan<M>(o, handle->offsets).run(img, w, h, stride);
}

}  // namespace

// ---- Reference implementations --------------------------------------------------------

extern "C" hbxContourHandle* hbxFindContoursAllocateC(uint32_t stride) {
  if (stride > INT32_MAX - 1) return nullptr;  // s + 1 must fit an offset
  auto* handle = static_cast<hbxContourHandle*>(hbxMemAlign(sizeof(hbxContourHandle), 16));
  if (!handle) return nullptr;
  const int32_t s = static_cast<int32_t>(stride);
  // Listed in the order of kDx and kDy. For a stride of 100 they are 1, -99, -100, -101, -1, 99,
  // 100 and 101.
  const int32_t offsets[8] = {1, 1 - s, -s, -s - 1, -1, s - 1, s, s + 1};
  for (int d = 0; d < 8; ++d) handle->offsets[d] = handle->offsets[d + 8] = offsets[d];
  return handle;
}

extern "C" void hbxFindContoursDeleteC(hbxContourHandle* handle) { hbxMemAlignFree(handle); }

extern "C" void hbxFindContoursExternalu8C(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                           uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                           uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                           int32_t* hierarchy, const hbxContourHandle* handle) {
  findContours<Mode::External>(src, width, height, srcStride, contourCount,
                               {maxContours, nullptr, pointCounts, contourStarts, points, pointCapacity, hierarchy},
                               handle);
}

extern "C" void hbxFindContoursListu8C(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                       uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                       const hbxContourHandle* handle) {
  findContours<Mode::List>(src, width, height, srcStride, contourCount,
                           {maxContours, nullptr, pointCounts, contourStarts, points, pointCapacity, nullptr}, handle);
}

extern "C" void hbxFindContoursCcompu8C(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                        uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                        uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle) {
  findContours<Mode::Ccomp>(src, width, height, srcStride, contourCount,
                            {maxContours, holeFlags, pointCounts, contourStarts, points, pointCapacity, hierarchy},
                            handle);
}

extern "C" void hbxFindContoursTreeu8C(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                       uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                       uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle) {
  findContours<Mode::Tree>(src, width, height, srcStride, contourCount,
                           {maxContours, holeFlags, pointCounts, contourStarts, points, pointCapacity, hierarchy},
                           handle);
}

// ---- Entry points ---------------------------------------------------------------------

namespace {
// The checks every find shares after its own null-pointer checks; true when the call is rejected.
bool badImage(const hbx::Call& op, uint32_t width, uint32_t height, uint32_t srcStride) {
  // reject returns nothing, so the comma supplies the true that tells the caller to stop.
  if (!width || !height) return op.reject("zero size"), true;
  // A stride of 0 passes, as findContours replaces it with the width.
  if (srcStride && srcStride < width) return op.reject("source stride below width"), true;
  return false;
}
}  // namespace

HBX_API hbxContourHandle* hbxFindContoursAllocate(uint32_t stride) {
  hbx::Call op(__func__, hbx::slot::hbxFindContoursAllocate);
  return op.run<decltype(hbxFindContoursAllocateC)>(stride);
}

HBX_API void hbxFindContoursDelete(hbxContourHandle* handle) {
  hbx::Call op(__func__, hbx::slot::hbxFindContoursDelete);
  if (!handle) return op.reject("null handle");
  op.run<decltype(hbxFindContoursDeleteC)>(handle);
}

HBX_API void hbxFindContoursExternalu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                       uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                       int32_t* hierarchy, const hbxContourHandle* handle) {
  // The area is formed in 64 bits, since 65536 x 65536 would be 0 in 32. An area equal to the
  // minimum leaves the flag unset here, unlike in the other three finds.
  hbx::Call op(__func__, hbx::slot::hbxFindContoursExternalu8, {.dsp = uint64_t{width} * height < HBX_DSP_MIN_SIZE});
  if (!src || !contourCount || !pointCounts || !contourStarts || !points || !hierarchy || !handle)
    return op.reject("null pointer");
  if (badImage(op, width, height, srcStride)) return;
  op.run<decltype(hbxFindContoursExternalu8C)>(src, width, height, srcStride, maxContours, contourCount, pointCounts,
                                               contourStarts, points, pointCapacity, hierarchy, handle);
}

HBX_API void hbxFindContoursListu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                   uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                   const hbxContourHandle* handle) {
  hbx::Call op(__func__, hbx::slot::hbxFindContoursListu8, {.dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE});
  // This mode has neither hierarchy nor hole flags, so there are two pointers fewer to test than
  // in the labelled finds.
  if (!src || !contourCount || !pointCounts || !contourStarts || !points || !handle) return op.reject("null pointer");
  if (badImage(op, width, height, srcStride)) return;
  op.run<decltype(hbxFindContoursListu8C)>(src, width, height, srcStride, maxContours, contourCount, pointCounts,
                                           contourStarts, points, pointCapacity, handle);
}

namespace {
// Ccomp and Tree take the same arguments, checks and level rule.
template <class F>
void labelledFind(const char* name, hbx::SlotRef slot, uint8_t* src, uint32_t width, uint32_t height,
                  uint32_t srcStride, uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                  uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                  int32_t* hierarchy, const hbxContourHandle* handle) {
  // The name is passed in because __func__ here would name this helper instead of the public
  // function.
  hbx::Call op(name, slot, {.dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE});
  if (!src || !contourCount || !holeFlags || !pointCounts || !contourStarts || !points || !hierarchy || !handle)
    return op.reject("null pointer");
  if (badImage(op, width, height, srcStride)) return;
  // Contour 125 gets label 127, the largest signed byte; one more would turn negative and read as
  // a right edge. The limit also bounds the index into lastChild_.
  if (maxContours > kMaxLabelledContours) return op.reject("more than 126 contours");
  op.run<F>(src, width, height, srcStride, maxContours, contourCount, holeFlags, pointCounts, contourStarts, points,
            pointCapacity, hierarchy, handle);
}
}  // namespace

// The function type given to labelledFind fixes the argument list of the call, while the slot
// selects which implementation is meant; both must name the same operation.
HBX_API void hbxFindContoursCcompu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                    uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                    uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                    uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle) {
  labelledFind<decltype(hbxFindContoursCcompu8C)>(__func__, hbx::slot::hbxFindContoursCcompu8, src, width, height,
                                                  srcStride, maxContours, contourCount, holeFlags, pointCounts,
                                                  contourStarts, points, pointCapacity, hierarchy, handle);
}

HBX_API void hbxFindContoursTreeu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                   uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                   uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle) {
  labelledFind<decltype(hbxFindContoursTreeu8C)>(__func__, hbx::slot::hbxFindContoursTreeu8, src, width, height,
                                                 srcStride, maxContours, contourCount, holeFlags, pointCounts,
                                                 contourStarts, points, pointCapacity, hierarchy, handle);
}

#endif  // HWY_ONCE
