// FAST corners: the segment test and score of one image row through the kernel pointers
// fast9_corner_score_ and fast10_corner_score_, then a 3x3 non-maximum suppression over
// three rolling score rows.
//
// A row of scores holds, per pixel, 0 when it is not a corner at the threshold, else its
// score + 1 (1 .. 255): the largest t at which it is a corner is m - 1, with m the largest
// over the 16 arcs of the smallest saturated difference along the arc.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once per SIMD target, so this path must match the
// file's own. Everything down to HWY_AFTER_NAMESPACE is compiled for each target; the part under
// HWY_ONCE is compiled a single time and holds the detector and entry points.
#define HWY_TARGET_INCLUDE "features/fast.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/corners_impl.h"


// Applies the current target's compile options to the functions that follow. It must stay paired
// with HWY_AFTER_NAMESPACE, and the includes stay outside the pair.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Largest over the 16 arcs of kArc pixels of the smallest lane value along the arc.
template <int kArc, class D, class V>
HWY_INLINE V ArcMax(D, const V* a) {
  // m2[k] and m4[k] hold the smallest value over the 2 and 4 pixels starting at k. Doubling the
  // spans shares the work between arcs instead of taking 9 or 10 values afresh for each of the 16
  // starts. The & 15 wraps around the circle.
  V m2[16], m4[16];
  for (int k = 0; k < 16; ++k) m2[k] = hn::Min(a[k], a[(k + 1) & 15]);
  for (int k = 0; k < 16; ++k) m4[k] = hn::Min(m2[k], m2[(k + 2) & 15]);
  // Arc 0 seeds the maximum, so the loop starts at 1. Two spans of 4 give pixels 0..7; an arc of 9
  // then adds pixel 8 alone, while an arc of 10 adds m2[8], which is pixels 8 and 9.
  V best = hn::Min(hn::Min(m4[0], m4[4]), kArc == 9 ? a[8] : m2[8]);
  for (int k = 1; k < 16; ++k) {
    const V m8 = hn::Min(m4[k], m4[(k + 4) & 15]);
    // For k = 12 and arc 9 the parts are m4[12] (pixels 12..15), m4[0] (0..3) and a[4], which make
    // the nine pixels 12..15, 0..4. Only 9 and 10 are handled: any other kArc would be treated as
    // 10.
    best = hn::Max(best, hn::Min(m8, kArc == 9 ? a[(k + 8) & 15] : m2[(k + 8) & 15]));
  }
  return best;
}

// Scores n pixels starting at src, one byte each, with the vector width of the target. It reads
// the circle around every pixel, so the caller must keep src far enough inside the image.
// scoreRowRef is the scalar counterpart and must give the same bytes.
template <int kArc>
void FastScoreRow(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  ptrdiff_t off[16];
  hbx::corners::circleOffsets(stride, off);
  // detect returns early for thresholds of 255 and up, so the narrowing loses nothing for calls
  // that come from there.
  const uint8_t t = static_cast<uint8_t>(threshold);
  // Handles one vector of pixels at x, or a single pixel when d has one lane, so the main loop and
  // short rows share the same arithmetic.
  auto one = [&](auto d, int32_t x) {
    using V = hn::Vec<decltype(d)>;
    const uint8_t* p = src + x;
    const V c = hn::LoadU(d, p), tv = hn::Set(d, t), zero = hn::Zero(d);
    // Any arc of 9 or more covers two neighbouring compass pixels (0, 4, 8, 12).
    V bright[4], dark[4];
    for (int k = 0; k < 4; ++k) {
      const V q = hn::LoadU(d, p + off[4 * k]);
      // The lane is non-zero only when q - c is above t. With c = 100 and t = 20, q = 121 leaves 1
      // and q = 120 leaves 0. Saturation also turns a darker pixel into 0 rather than a wrapped
      // large value.
      bright[k] = hn::SaturatedSub(hn::SaturatedSub(q, c), tv);
      dark[k] = hn::SaturatedSub(hn::SaturatedSub(c, q), tv);
    }
    // Becomes non-zero in a lane when two neighbouring compass pixels are both brighter, or both
    // darker, than the centre by more than t. This is necessary for a corner but not sufficient,
    // so it may only be used to skip work.
    V pair = zero;
    for (int k = 0; k < 4; ++k)
      pair = hn::Or(pair, hn::Or(hn::Min(bright[k], bright[(k + 1) & 3]), hn::Min(dark[k], dark[(k + 1) & 3])));
    // The shortcut needs every lane to fail. If one lane passes, the whole vector takes the full
    // test, which gives 0 for the lanes that are not corners.
    if (hn::AllTrue(d, hn::Eq(pair, zero))) {
      hn::StoreU(zero, d, scores + x);
      return;
    }
    // Differences without the threshold taken off, because the score is the size of the difference
    // itself and not just whether it passes.
    V b[16], e[16];
    for (int k = 0; k < 16; ++k) {
      const V q = hn::LoadU(d, p + off[k]);
      b[k] = hn::SaturatedSub(q, c);
      e[k] = hn::SaturatedSub(c, q);
    }
    // Brighter and darker arcs are evaluated apart, since an arc counts only when all its pixels
    // differ from the centre in the same direction.
    const V m = hn::Max(ArcMax<kArc>(d, b), ArcMax<kArc>(d, e));
    // Keeps m only where m > t, written as a saturated difference that is not zero. With t = 20, m
    // = 21 is stored as 21 and m = 20 becomes 0.
    hn::StoreU(hn::IfThenElseZero(hn::Ne(hn::SaturatedSub(m, tv), zero), m), d, scores + x);
  };
  const hn::ScalableTag<uint8_t> d;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  int32_t x = 0;
  if (n >= N) {
    for (; x + N <= n; x += N) one(d, x);
    // With n = 70 and 32 lanes, vectors start at 0, 32 and 38. Bytes 38..63 are written twice with
    // equal values, and nothing is written past scores + n. This relies on scores not overlapping
    // the source pixels.
    if (x < n) one(d, n - N);  // overlapping last vector: every lane depends on the source only
  } else {
    // A row shorter than one vector has no room for the overlapping step, so it goes pixel by
    // pixel and touches no score byte beyond n.
    for (; x < n; ++x) one(hn::CappedTag<uint8_t, 1>(), x);
  }
}

void Fast9ScoreRow(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  FastScoreRow<9>(src, stride, n, threshold, scores);
}
void Fast10ScoreRow(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  FastScoreRow<10>(src, stride, n, threshold, scores);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cstring>

#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH below chooses from, according
// to the CPU at run time.
HWY_EXPORT(Fast9ScoreRow);
HWY_EXPORT(Fast10ScoreRow);
}  // namespace hbx

namespace {
using hbx::corners::Transient;

// Scalar form that tries all 16 arc starts directly. With a centre of 100, nine adjacent circle
// pixels at 130 and the rest at 100, kArc = 9 gives m = 30, while kArc = 10 must include a pixel
// with difference 0 and gives 0.
template <int kArc>
void scoreRowRef(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  ptrdiff_t off[16];
  hbx::corners::circleOffsets(stride, off);
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* p = src + x;
    const int c = p[0];
    int bright = 0, dark = 0;
    for (int k = 0; k < 16; ++k) {
      // 255 is the largest possible difference, so the first pixel of the arc always replaces it
      // or equals it.
      int b = 255, e = 255;
      for (int i = 0; i < kArc; ++i) {
        const int q = p[off[(k + i) & 15]];
        // Clamping at 0 matches the saturated subtraction of the vector code, so one pixel on the
        // wrong side brings the whole arc to 0.
        b = std::min(b, std::max(q - c, 0));
        e = std::min(e, std::max(c - q, 0));
      }
      bright = std::max(bright, b);
      dark = std::max(dark, e);
    }
    const int m = std::max(bright, dark);
    scores[x] = static_cast<uint8_t>(m > threshold ? m : 0);
  }
}
}  // namespace

extern "C" {
void fast9_corner_scoreC(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  scoreRowRef<9>(src, stride, n, threshold, scores);
}
void fast10_corner_scoreC(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  scoreRowRef<10>(src, stride, n, threshold, scores);
}
void fast9_corner_scoreV(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  HWY_DYNAMIC_DISPATCH(hbx::Fast9ScoreRow)(src, stride, n, threshold, scores);
}
void fast10_corner_scoreV(const uint8_t* src, int32_t stride, int32_t n, int32_t threshold, uint8_t* scores) {
  HWY_DYNAMIC_DISPATCH(hbx::Fast10ScoreRow)(src, stride, n, threshold, scores);
}
}

namespace {

// Arguments of one detection. The implementations below fill it by position, so a new field
// belongs at the end, or every initialiser list has to change with it.
struct Detect {
  const uint8_t* src;
  uint32_t w, h, stride, threshold, border;
  // Receives x, y pairs, so it needs room for 2 * maxCorners values.
  uint32_t* corners;
  uint32_t* scores;  // null: no scores
  uint32_t maxCorners;
  uint32_t* count;
  const uint8_t* mask = nullptr;  // null: every pixel
  uint32_t maskWidth = 0, maskHeight = 0;
  uint8_t* scratch = nullptr;  // 3 x w bytes when given
};

using ScoreRow = fast9_corner_score_fn;

// The score kernel of this call: the kernel pointer read for every row (reference level), or
// the vector kernel itself.
struct Kernel {
  // When set, it is dereferenced on each get(), so a changed kernel pointer takes effect from the
  // next row. When null, direct is used.
  fast9_corner_score_fn* pointer;
  ScoreRow direct;
  ScoreRow get() const { return pointer ? *pointer : direct; }
};

// Tells whether any score in columns [x0, x1) is non-zero, so that rows without corners skip the
// suppression. The memcpy allows r + x to have any alignment.
bool rowHasScores(const uint8_t* r, uint32_t x0, uint32_t x1) {
  uint32_t x = x0;
  for (; x + 8 <= x1; x += 8) {
    uint64_t v;
    std::memcpy(&v, r + x, 8);
    if (v) return true;
  }
  for (; x < x1; ++x)
    if (r[x]) return true;
  return false;
}

// Scores rows one ahead and suppresses the row in the middle, writing corners top to bottom and
// left to right. It requires border >= 3 and 2 * border below both w and h, which the entry points
// establish through raised and fastProblem; otherwise the unsigned widths below would wrap or the
// neighbour reads would leave the rows.
void detect(const Detect& a, Kernel kernel) {
  *a.count = 0;
  const uint32_t w = a.w, h = a.h, b = a.border;
  // A difference of bytes is at most 255, so none can exceed a threshold of 255 and the answer is
  // no corners. A threshold of 254 can still succeed.
  if (a.threshold >= 255 || a.maxCorners == 0) return;
  if (a.mask && (a.maskWidth == 0 || a.maskHeight == 0)) return;
  const size_t rowBytes = w;
  Transient own(a.scratch ? 0 : 3 * rowBytes);
  uint8_t* rows = a.scratch ? a.scratch : own.as<uint8_t>();
  // The count is already 0 here, so the caller sees an empty result on failure.
  if (!rows) return hbx::outOfMemory();
  // The caller's bytes may hold anything. The row above the first tested row must read as 0, and
  // so must columns x0 - 1 and x1, which suppression reads but fill never writes.
  if (a.scratch) std::memset(rows, 0, 3 * rowBytes);
  uint8_t* prev = rows;
  uint8_t* cur = rows + rowBytes;
  uint8_t* next = rows + 2 * rowBytes;
  // Tested columns are [x0, x1) and rows are [b, y1). For w = 10 and border 3 that is columns
  // 3..6, so n = 4.
  const uint32_t x0 = b, x1 = w - b, y1 = h - b;
  const int32_t n = static_cast<int32_t>(x1 - x0);
  // Scores image row y into r, indexed by image column, then clears the pixels the mask excludes.
  // Clearing happens before suppression, so an excluded pixel can neither be reported nor suppress
  // an allowed neighbour.
  auto fill = [&](uint8_t* r, uint32_t y) {
    const uint8_t* s = a.src + static_cast<size_t>(y) * a.stride + x0;
    kernel.get()(s, static_cast<int32_t>(a.stride), n, static_cast<int32_t>(a.threshold), r + x0);
    if (!a.mask) return;
    // The mask may differ in size from the image and is sampled by scaling down: with h = 480 and
    // maskHeight = 60, row 17 uses mask row 17 * 60 / 480 = 2. As y < h, the result stays below
    // maskHeight. Mask rows are maskWidth bytes apart, and the 64-bit product avoids overflow.
    const uint8_t* m = a.mask + static_cast<size_t>(uint64_t{y} * a.maskHeight / h) * a.maskWidth;
    for (uint32_t x = x0; x < x1; ++x)
      if (!m[uint64_t{x} * a.maskWidth / w]) r[x] = 0;
  };
  fill(cur, b);
  uint32_t found = 0;
  for (uint32_t y = b; y < y1; ++y) {
    // Row y can be judged only once row y + 1 is scored. After the last tested row there is none,
    // and next still holds an older row from the rotation, so it has to be cleared.
    if (y + 1 < y1)
      fill(next, y + 1);
    else
      std::memset(next, 0, rowBytes);
    if (rowHasScores(cur, x0, x1)) {
      for (uint32_t x = x0; x < x1; ++x) {
        const uint8_t s = cur[x];
        // All eight comparisons are strict, so two touching pixels with equal scores eliminate
        // each other and a plateau yields no corner. Zero neighbours at the border never suppress
        // anything.
        if (!s || s <= cur[x - 1] || s <= cur[x + 1]) continue;
        if (s <= prev[x - 1] || s <= prev[x] || s <= prev[x + 1]) continue;
        if (s <= next[x - 1] || s <= next[x] || s <= next[x + 1]) continue;
        a.corners[2 * size_t{found}] = x;
        a.corners[2 * size_t{found} + 1] = y;
        // Turns the stored value back into the score: 30 is reported as 29, the largest threshold
        // at which the pixel is still a corner. s is at least 1 here, so this cannot wrap.
        if (a.scores) a.scores[found] = s - 1u;
        // Stops as soon as the output is full, so the corners kept are the first in scan order and
        // not the strongest.
        if (++found == a.maxCorners) {
          *a.count = found;
          return;
        }
      }
    }
    // Rotates the three buffers without copying. The oldest row becomes next and is refilled or
    // cleared at the top of the following pass.
    uint8_t* t = prev;
    prev = cur;
    cur = next;
    next = t;
  }
  *a.count = found;
}

// These hold the address of the kernel pointer, not its present value, so later changes to the
// pointer are seen. The vector pair below ignores the pointers.
const Kernel kRef9{&fast9_corner_score_, nullptr}, kRef10{&fast10_corner_score_, nullptr};
const Kernel kVec9{nullptr, &fast9_corner_scoreV}, kVec10{nullptr, &fast10_corner_scoreV};

// A zero flag disregards the caller's scratch even when it is not null. In either case a null
// result makes detect obtain its own three rows.
uint8_t* scratchOf(uint32_t flag, uint8_t* scratch) { return flag ? scratch : nullptr; }

}  // namespace

// ---- Implementations ------------------------------------------------------------------------

#define HBX_FAST_IMPL(name, kernel)                                                                          \
  extern "C" void name HBX_FAST_PARAMS {                                                                    \
    detect({src, w, h, srcStride, threshold, border, corners, nullptr, maxCorners, count}, kernel);         \
  }
// These forms pass null for scores, and the mask and scratch fields keep their defaults, so every
// pixel inside the border is tested.
HBX_FAST_IMPL(hbxCornerFast9u8C, kRef9)
HBX_FAST_IMPL(hbxCornerFast9u8V, kVec9)
HBX_FAST_IMPL(hbxCornerFast10u8C, kRef10)
HBX_FAST_IMPL(hbxCornerFast10u8V, kVec10)
#undef HBX_FAST_IMPL

#define HBX_FAST_MASK_IMPL(name, kernel)                                                                     \
  extern "C" void name HBX_FAST_MASK_PARAMS {                                                               \
    detect({src, w, h, srcStride, threshold, border, corners, nullptr, maxCorners, count, mask, maskWidth,  \
            maskHeight},                                                                                    \
           kernel);                                                                                         \
  }
HBX_FAST_MASK_IMPL(hbxCornerFast9InMasku8C, kRef9)
HBX_FAST_MASK_IMPL(hbxCornerFast9InMasku8V, kVec9)
HBX_FAST_MASK_IMPL(hbxCornerFast10InMasku8C, kRef10)
HBX_FAST_MASK_IMPL(hbxCornerFast10InMasku8V, kVec10)
#undef HBX_FAST_MASK_IMPL

extern "C" void hbxCornerFast9Scoreu8C HBX_FAST_SCORE_PARAMS {
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count}, kRef9);
}
extern "C" void hbxCornerFast9InMaskScoreu8C HBX_FAST_MASK_SCORE_PARAMS {
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count, mask, maskWidth, maskHeight},
         kRef9);
}
extern "C" void hbxCornerFast9Scoreu8_v2C HBX_FAST_SCRATCH_PARAMS {
  // The null mask and zero sizes are only there to reach the scratch field by position; detect
  // looks at the mask sizes only when a mask is given.
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count, nullptr, 0, 0,
          scratchOf(flag, scratch)},
         kRef9);
}
extern "C" void hbxCornerFast10Scoreu8C HBX_FAST_SCRATCH_PARAMS {
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count, nullptr, 0, 0,
          scratchOf(flag, scratch)},
         kRef10);
}
extern "C" void hbxCornerFast9InMaskScoreu8_v2C HBX_FAST_MASK_SCRATCH_PARAMS {
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count, mask, maskWidth, maskHeight,
          scratchOf(flag, scratch)},
         kRef9);
}
extern "C" void hbxCornerFast10InMaskScoreu8C HBX_FAST_MASK_SCRATCH_PARAMS {
  detect({src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count, mask, maskWidth, maskHeight,
          scratchOf(flag, scratch)},
         kRef10);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

// The level rules every FAST form shares, and the checks before the form's own.
struct FastRoute {
  // Collects what the level choice depends on. It looks at addresses and sizes without reading
  // through the pointers, because route() runs before the null checks.
  const uint8_t* src;
  uint32_t w, h, stride;
  const uint32_t* corners;
  const uint32_t* scores = nullptr;  // score forms
  bool scratchForm = false;
  uint32_t flag = 0;
  const uint8_t* scratch = nullptr;
  bool maskScratchForm = false;
  const uint8_t* mask = nullptr;

  // Each flag turns true when one of its size, stride or alignment conditions is not met. The
  // scratch buffer matters only when flag is non-zero, and null scores are skipped because the
  // plain forms have none.
  hbx::Route route() const {
    bool gpu = !aligned(src, 16) || !aligned(corners, 16) || (scores && !aligned(scores, 16));
    if (scratchForm)
      gpu = gpu || !multipleOf(stride, 8) || stride < w || (flag && (!scratch || !aligned(scratch, 16)));
    if (maskScratchForm) gpu = gpu || !mask || !aligned(mask, 16);
    return {.gpu = gpu,
            .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !multipleOf(stride, 8)};
  }
};

// The circle reaches 3 pixels from its centre, so a smaller border would read outside the image.
// The value is raised silently rather than rejected.
uint32_t raised(uint32_t border) { return border < 3 ? 3 : border; }

// The shared rejections, in order; null when the call is accepted.
const char* fastProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t border,
                        const uint32_t* corners, const uint32_t* count) {
  if (!src || !corners || !count) return "null pointer";
  if (stride < w) return "source stride below width";
  // Leaves at least one column and one row to test: with border 3, w = 7 passes with one column
  // and w = 6 is rejected. The product is 64-bit because a border of 2^31 doubled in 32 bits would
  // wrap to 0 and pass. Call it after raised, so the effective border is checked.
  if (2 * uint64_t{border} >= w || 2 * uint64_t{border} >= h) return "border leaves no pixel to test";
  return nullptr;
}
}  // namespace

// The order matters: a zero stride becomes w and the border is raised first, so that the route,
// the checks and the implementation all see the same final values. The call object is made before
// the checks because rejections are reported through it.
#define HBX_FAST_ENTRY(name)                                                                                  \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,      \
                    uint32_t border, uint32_t* corners, uint32_t maxCorners, uint32_t* count) {              \
    srcStride = srcStride ? srcStride : w;                                                                   \
    border = raised(border);                                                                                 \
    hbx::Call op(__func__, hbx::slot::name, FastRoute{src, w, h, srcStride, corners}.route());               \
    if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);      \
    op.run<decltype(name##C)>(src, w, h, srcStride, threshold, border, corners, maxCorners, count);          \
  }
HBX_FAST_ENTRY(hbxCornerFast9u8)
HBX_FAST_ENTRY(hbxCornerFast10u8)
#undef HBX_FAST_ENTRY

namespace {
// Shared body of the two mask entry points. F is the implementation's function type, and op_ is
// the caller's __func__, since __func__ in here would name this helper instead.
template <class F>
void fastInMask(const char* op_, hbx::SlotRef slot, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight) {
  srcStride = srcStride ? srcStride : w;
  border = raised(border);
  hbx::Call op(op_, slot, FastRoute{src, w, h, srcStride, corners}.route());
  if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);
  if (!mask) return op.reject("null mask");
  op.run<F>(src, w, h, srcStride, threshold, border, corners, maxCorners, count, mask, maskWidth, maskHeight);
}
}  // namespace

HBX_API void hbxCornerFast9InMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                    uint32_t border, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                                    const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight) {
  fastInMask<decltype(hbxCornerFast9InMasku8C)>(__func__, hbx::slot::hbxCornerFast9InMasku8, src, w, h, srcStride,
                                                threshold, border, corners, maxCorners, count, mask, maskWidth,
                                                maskHeight);
}

// Unlike the fast9 form, this one turns away widths above 2048 before any other check, so a call
// with w = 2049 and null pointers ends at the width rule.
HBX_API void hbxCornerFast10InMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                     uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t maxCorners,
                                     uint32_t* count, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight) {
  // The width rule comes before the level is read, so it writes no debug line.
  if (w > 2048) return hbx::valueLine(__func__);
  fastInMask<decltype(hbxCornerFast10InMasku8C)>(__func__, hbx::slot::hbxCornerFast10InMasku8, src, w, h, srcStride,
                                                 threshold, border, corners, maxCorners, count, mask, maskWidth,
                                                 maskHeight);
}

HBX_API void hbxCornerFast9Scoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                   uint32_t border, uint32_t* corners, uint32_t* scores, uint32_t maxCorners,
                                   uint32_t* count) {
  srcStride = srcStride ? srcStride : w;
  border = raised(border);
  // Passing scores to the route adds its 16-byte alignment to the conditions; the null test
  // follows after the shared checks.
  hbx::Call op(__func__, hbx::slot::hbxCornerFast9Scoreu8, FastRoute{src, w, h, srcStride, corners, scores}.route());
  if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);
  if (!scores) return op.reject("null scores");
  op.run<decltype(hbxCornerFast9Scoreu8C)>(src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count);
}

HBX_API void hbxCornerFast9InMaskScoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         uint32_t threshold, uint32_t border, uint32_t* corners, uint32_t* scores,
                                         uint32_t maxCorners, uint32_t* count, const uint8_t* mask,
                                         uint32_t maskWidth, uint32_t maskHeight) {
  srcStride = srcStride ? srcStride : w;
  border = raised(border);
  hbx::Call op(__func__, hbx::slot::hbxCornerFast9InMaskScoreu8,
               FastRoute{src, w, h, srcStride, corners, scores}.route());
  if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);
  // Only null is tested for the mask. Zero mask sizes pass this point, and detect answers them
  // with a count of 0.
  if (!scores || !mask) return op.reject("null scores or mask");
  op.run<decltype(hbxCornerFast9InMaskScoreu8C)>(src, w, h, srcStride, threshold, border, corners, scores, maxCorners,
                                                 count, mask, maskWidth, maskHeight);
}

// A null scratch with a non-zero flag is not rejected here: it affects the route, and detect then
// falls back to rows of its own. When used, scratch must hold 3 * w bytes.
#define HBX_FAST_SCRATCH_ENTRY(name)                                                                          \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,      \
                    uint32_t border, uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count, \
                    uint32_t flag, uint8_t* scratch) {                                                       \
    srcStride = srcStride ? srcStride : w;                                                                   \
    border = raised(border);                                                                                 \
    FastRoute r{src, w, h, srcStride, corners, scores, true, flag, scratch};                                 \
    hbx::Call op(__func__, hbx::slot::name, r.route());                                                      \
    if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);      \
    if (!scores) return op.reject("null scores");                                                            \
    op.run<decltype(name##C)>(src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count,   \
                              flag, scratch);                                                                \
  }
HBX_FAST_SCRATCH_ENTRY(hbxCornerFast9Scoreu8_v2)
HBX_FAST_SCRATCH_ENTRY(hbxCornerFast10Scoreu8)
#undef HBX_FAST_SCRATCH_ENTRY

#define HBX_FAST_MASK_SCRATCH_ENTRY(name)                                                                     \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,      \
                    uint32_t border, uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count, \
                    const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight, uint32_t flag,             \
                    uint8_t* scratch) {                                                                      \
    srcStride = srcStride ? srcStride : w;                                                                   \
    border = raised(border);                                                                                 \
    FastRoute r{src, w, h, srcStride, corners, scores, true, flag, scratch, true, mask};                     \
    hbx::Call op(__func__, hbx::slot::name, r.route());                                                      \
    if (const char* p = fastProblem(src, w, h, srcStride, border, corners, count)) return op.reject(p);      \
    if (!scores || !mask) return op.reject("null scores or mask");                                           \
    op.run<decltype(name##C)>(src, w, h, srcStride, threshold, border, corners, scores, maxCorners, count,   \
                              mask, maskWidth, maskHeight, flag, scratch);                                   \
  }
HBX_FAST_MASK_SCRATCH_ENTRY(hbxCornerFast9InMaskScoreu8_v2)
HBX_FAST_MASK_SCRATCH_ENTRY(hbxCornerFast10InMaskScoreu8)
#undef HBX_FAST_MASK_SCRATCH_ENTRY

#endif  // HWY_ONCE
