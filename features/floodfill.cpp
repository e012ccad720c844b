// Scan-line flood fill into a mask: the simple form (fixed range around the seed's value, the
// caller's work buffer, a component record) and the merged form (each pixel compared with the
// filled neighbour it is reached from, heap stack). The run scans are the hot loops; their
// vector versions test a whole vector of pixels per step.
#include <algorithm>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"

#ifndef HBX_FEATURES_FLOODFILL_JOINS_
#define HBX_FEATURES_FLOODFILL_JOINS_
namespace {
// One pixel of the scans below.
inline bool Joins1(uint8_t s, uint8_t m, const uint8_t* ref, uint8_t lo, uint8_t up) {
  if (m) return false;
  if (!ref) return s >= lo && s <= up;
  return s + lo >= *ref && s <= *ref + up;
}
}  // namespace
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/floodfill.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The scans take pixels s, their mask bytes m and, in the merged form, the reference pixels
// ref they are compared with: a pixel joins when its mask byte is 0 and it lies in
// [ref - lo, ref + up] (saturated), or in [lo, up] when ref is null.
template <class D>
HWY_INLINE auto Joins(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, hn::Vec<D> lo, hn::Vec<D> up) {
  const auto v = hn::LoadU(d, s);
  auto a = lo, b = up;
  if (ref) {
    const auto r = hn::LoadU(d, ref);
    a = hn::SaturatedSub(r, lo);
    b = hn::SaturatedAdd(r, up);
  }
  return hn::And(hn::Eq(hn::Min(hn::Max(v, a), b), v), hn::Eq(hn::LoadU(d, m), hn::Zero(d)));
}

// From k on, whole vectors of d: the index of the first pixel whose joining is kJoins, or the
// first index that no whole vector covers (with `found` false).
template <bool kJoins, class D>
HWY_INLINE size_t FirstWhereIn(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t k, size_t n,
                               uint8_t lo, uint8_t up, bool& found) {
  const size_t L = hn::Lanes(d);
  const auto vlo = hn::Set(d, lo), vup = hn::Set(d, up);
  for (; k + L <= n; k += L) {
    const auto j = Joins(d, s + k, m + k, ref ? ref + k : nullptr, vlo, vup);
    const auto hit = kJoins ? j : hn::Not(j);
    if (!hn::AllFalse(d, hit)) {
      found = true;
      return k + static_cast<size_t>(hn::FindFirstTrue(d, hit));
    }
  }
  return k;
}

// The index of the first of n pixels whose joining is kJoins, or n. Full vectors, then
// 16-byte ones for the tail (runs are often shorter than a wide vector), then single pixels.
template <bool kJoins>
size_t FirstWhere(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  bool found = false;
  size_t k = FirstWhereIn<kJoins>(hn::ScalableTag<uint8_t>(), s, m, ref, 0, n, lo, up, found);
  if (!found) k = FirstWhereIn<kJoins>(hn::CappedTag<uint8_t, 16>(), s, m, ref, k, n, lo, up, found);
  if (found) return k;
  while (k < n && Joins1(s[k], m[k], ref ? ref + k : nullptr, lo, up) != kJoins) ++k;
  return k;
}

// The number of leading pixels of n that join.
size_t RunRight(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  return FirstWhere<false>(s, m, ref, n, lo, up);
}

// The index of the first of n pixels that joins, or n.
size_t FirstJoining(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  return FirstWhere<true>(s, m, ref, n, lo, up);
}

// From k on, whole vectors of d ending at s[-k]: pixels that all join; returns the first k
// whose vector does not, or that no whole vector covers.
template <class D>
HWY_INLINE size_t JoiningLeftIn(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t k, size_t n,
                                uint8_t lo, uint8_t up) {
  const size_t L = hn::Lanes(d);
  const auto vlo = hn::Set(d, lo), vup = hn::Set(d, up);
  for (; k + L <= n; k += L) {
    const size_t back = k + L - 1;
    if (!hn::AllTrue(d, Joins(d, s - back, m - back, ref ? ref - back : nullptr, vlo, vup))) break;
  }
  return k;
}

// The number of pixels s[0], s[-1], ... s[1 - n] that join before the first that does not.
size_t RunLeft(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = JoiningLeftIn(hn::ScalableTag<uint8_t>(), s, m, ref, 0, n, lo, up);
  k = JoiningLeftIn(hn::CappedTag<uint8_t, 16>(), s, m, ref, k, n, lo, up);
  while (k < n && Joins1(s[-static_cast<ptrdiff_t>(k)], m[-static_cast<ptrdiff_t>(k)],
                         ref ? ref - k : nullptr, lo, up))
    ++k;
  return k;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(RunRight);
HWY_EXPORT(RunLeft);
HWY_EXPORT(FirstJoining);
}  // namespace hbx

namespace {

using Scan = size_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, size_t, uint8_t, uint8_t);
struct Scans {
  Scan right, left, first;
};

size_t scalarRight(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && Joins1(s[k], m[k], ref ? ref + k : nullptr, lo, up)) ++k;
  return k;
}
size_t scalarLeft(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && Joins1(*(s - k), *(m - k), ref ? ref - k : nullptr, lo, up)) ++k;
  return k;
}
size_t scalarFirst(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && !Joins1(s[k], m[k], ref ? ref + k : nullptr, lo, up)) ++k;
  return k;
}

constexpr Scans kScalarScans{scalarRight, scalarLeft, scalarFirst};
Scans vectorScans() {
  return {HWY_DYNAMIC_DISPATCH(hbx::RunRight), HWY_DYNAMIC_DISPATCH(hbx::RunLeft),
          HWY_DYNAMIC_DISPATCH(hbx::FirstJoining)};
}

// A filled run of one row waiting for its neighbours to be scanned, stored as three uint32
// (the work buffer need not be aligned).
constexpr size_t kRecord = 3 * sizeof(uint32_t);

// The run stack: in the caller's work buffer (bytes, a fixed capacity that the fixed range can
// never exceed), or on the heap, doubled when full.
class RunStack {
 public:
  RunStack(uint8_t* fixed, size_t capacity) : data_(fixed), capacity_(capacity) {}
  explicit RunStack() = default;
  ~RunStack() {
    if (owned_) hbx::trackedFree(data_);
  }
  bool push(uint32_t y, uint32_t xl, uint32_t xr) {
    if (size_ == capacity_ && !grow()) return false;
    const uint32_t r[3] = {y, xl, xr};
    std::memcpy(data_ + size_ * kRecord, r, kRecord);
    ++size_;
    return true;
  }
  bool pop(uint32_t& y, uint32_t& xl, uint32_t& xr) {
    if (!size_) return false;
    uint32_t r[3];
    std::memcpy(r, data_ + --size_ * kRecord, kRecord);
    y = r[0], xl = r[1], xr = r[2];
    return true;
  }

 private:
  bool grow() {
    if (data_ && !owned_) return false;
    const size_t capacity = capacity_ ? capacity_ * 2 : 1024;
    auto* p = static_cast<uint8_t*>(hbx::allocateBytes(uint64_t{capacity} * kRecord));
    if (!p) return false;
    if (data_) std::memcpy(p, data_, size_ * kRecord), hbx::trackedFree(data_);
    data_ = p, capacity_ = capacity, owned_ = true;
    return true;
  }
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0, size_ = 0;
  bool owned_ = false;
};

struct Image {
  const uint8_t* src;
  uint32_t w, h, srcStride;
  uint8_t* mask;
  uint32_t maskStride;
  const uint8_t* row(uint32_t y) const { return src + size_t{y} * srcStride; }
  uint8_t* maskRow(uint32_t y) const { return mask + size_t{y} * maskStride; }
};

struct Filled {
  uint64_t area = 0;
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
};

// Fills from (sx, sy), which must be inside the image. floating: pixels are compared with the
// filled neighbour they are reached from ([v - lo, v + up]); else with [lo, up] directly.
// False when the stack runs out of memory (what was filled stays filled).
bool floodFill(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, bool floating, uint8_t lo, uint8_t up,
               RunStack& stack, Filled& out, const Scans& scan) {
  auto mark = [&](uint32_t y, uint32_t xl, uint32_t xr) {
    std::memset(im.maskRow(y) + xl, fillValue, size_t{xr} - xl + 1);
    out.area += size_t{xr} - xl + 1;
    out.x0 = std::min(out.x0, xl), out.x1 = std::max(out.x1, xr);
    out.y0 = std::min(out.y0, y), out.y1 = std::max(out.y1, y);
    return stack.push(y, xl, xr);
  };
  // The run through (x, y), a pixel that joins: extended left and right along the row.
  auto runAt = [&](uint32_t x, uint32_t y, uint32_t& xr) {
    const uint8_t* s = im.row(y);
    const uint8_t* m = im.maskRow(y);
    const size_t left = x ? scan.left(s + x - 1, m + x - 1, floating ? s + x : nullptr, x, lo, up) : 0;
    const size_t right = scan.right(s + x + 1, m + x + 1, floating ? s + x : nullptr, im.w - 1 - x, lo, up);
    xr = x + static_cast<uint32_t>(right);
    return mark(y, x - static_cast<uint32_t>(left), xr);
  };
  uint32_t xr;
  if (!runAt(sx, sy, xr)) return false;
  uint32_t y, xl;
  while (stack.pop(y, xl, xr)) {
    for (int dir = -1; dir <= 1; dir += 2) {
      if ((dir < 0 && y == 0) || (dir > 0 && y + 1 >= im.h)) continue;
      const uint32_t y2 = y + dir;
      const uint8_t* s = im.row(y2);
      const uint8_t* m = im.maskRow(y2);
      const uint8_t* ref = floating ? im.row(y) : nullptr;
      for (uint32_t x = xl; x <= xr;) {
        x += static_cast<uint32_t>(scan.first(s + x, m + x, ref ? ref + x : nullptr, size_t{xr} - x + 1, lo, up));
        if (x > xr) break;
        uint32_t end;
        if (!runAt(x, y2, end)) return false;
        x = end + 1;
      }
    }
  }
  return true;
}

void writeComponent(hbxConnectedComponent* comp, const Filled& f, uint8_t value) {
  if (!comp) return;
  *comp = {};
  if (!f.area) return;
  comp->area = f.area > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(f.area);
  comp->value = value;
  comp->left = f.x0, comp->top = f.y0;
  comp->width = f.x1 - f.x0 + 1, comp->height = f.y1 - f.y0 + 1;
}

// The seed and the mask layout allow a fill.
bool fillable(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue) {
  return fillValue && im.maskStride >= im.w && sx < im.w && sy < im.h && !im.maskRow(sy)[sx];
}

void floodfillSimple(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                     uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                     hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work, const Scans& scan) {
  const Image im{src, w, h, srcStride ? srcStride : w, mask, maskStride ? maskStride : w};
  Filled f;
  uint8_t seedValue = 0;
  if (fillable(im, seedX, seedY, fillValue)) {
    seedValue = im.row(seedY)[seedX];
    const uint8_t lo = static_cast<uint8_t>(std::max(0, seedValue - tolerance));
    const uint8_t up = static_cast<uint8_t>(std::min(255, seedValue + tolerance));
    // Runs of one row are at least one pixel apart, so (w + 1) / 2 per row at most.
    RunStack stack(work, size_t{h} * ((size_t{w} + 1) / 2));
    HBX_FATAL_CHECK(floodFill(im, seedX, seedY, fillValue, false, lo, up, stack, f, scan));
  }
  writeComponent(comp, f, seedValue);
}

hbxStatus floodfillMerged(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                          uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint32_t loDiff, uint32_t upDiff,
                          uint32_t fillValue, const Scans& scan) {
  const Image im{src, w, h, srcStride ? srcStride : w, mask, maskStride ? maskStride : w};
  const uint8_t value = static_cast<uint8_t>(fillValue);
  if (!fillable(im, seedX, seedY, value)) return HBX_OK;
  RunStack stack;
  Filled f;
  const uint8_t lo = static_cast<uint8_t>(std::min<uint32_t>(loDiff, 255));
  const uint8_t up = static_cast<uint8_t>(std::min<uint32_t>(upDiff, 255));
  if (floodFill(im, seedX, seedY, value, true, lo, up, stack, f, scan)) return HBX_OK;
  hbx::outOfMemory();
  return HBX_BAD_ARGUMENT;
}

}  // namespace

// ---- Reference and vector implementations -------------------------------------------------

extern "C" void hbxFloodfillCommonu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                     uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                     hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  floodfillSimple(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work,
                  kScalarScans);
}

extern "C" void hbxFloodfillSimpleu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                      uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                      hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  hbxFloodfillCommonu8(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work);
}

extern "C" void hbxFloodfillSimpleu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                      uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                      hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  floodfillSimple(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work,
                  vectorScans());
}

extern "C" hbxStatus hbxFloodfillMergedu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                           uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  return floodfillMerged(src, w, h, srcStride, mask, maskStride, seedX, seedY, loDiff, upDiff, fillValue,
                         kScalarScans);
}

extern "C" hbxStatus hbxFloodfillMergedu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                           uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  return floodfillMerged(src, w, h, srcStride, mask, maskStride, seedX, seedY, loDiff, upDiff, fillValue,
                         vectorScans());
}

// ---- Entry points ---------------------------------------------------------------------

HBX_API void hbxFloodfillSimpleu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                  uint8_t fillValue, hbxConnectedComponent* component, uint8_t tolerance,
                                  uint8_t* work) {
  if (!srcStride) srcStride = width;
  if (!maskStride) maskStride = width;
  hbx::Call op(__func__, hbx::slot::hbxFloodfillSimpleu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::aligned(mask, 16) || !hbx::aligned(work, 16) ||
                       !hbx::multipleOf(srcStride, 8) || !hbx::multipleOf(maskStride, 16) || srcStride < width ||
                       maskStride < width,
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(srcStride, 8) ||
                       !hbx::multipleOf(maskStride, 8) || !hbx::aligned(src, 8) || !hbx::aligned(mask, 8)});
  if (!src || !mask || !work) return op.reject("null pointer");
  if (!width || !height) return op.reject("zero size");
  if (srcStride < width) return op.reject("source stride below width");
  op.run<decltype(hbxFloodfillSimpleu8C)>(src, width, height, srcStride, mask, maskStride, seedX, seedY, fillValue,
                                          component, tolerance, work);
}

HBX_API hbxStatus hbxFloodfillMergedu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                       uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  if (!srcStride) srcStride = width;
  if (!maskStride) maskStride = width;
  hbx::Call op(__func__, hbx::slot::hbxFloodfillMergedu8);
  if (!src || !mask || !width || !height || srcStride < width || maskStride < width) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFloodfillMergedu8C)>(src, width, height, srcStride, mask, maskStride, seedX, seedY,
                                                    loDiff, upDiff, fillValue);
}

#endif  // HWY_ONCE
