// Line segments: per-pixel gradients (vector version: the unit directions and magnitudes of a
// row at once, with the same IEEE operations), seeds in falling magnitude, regions grown by
// followEdge, and each region's segment across its members.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/line_segments.h"
#include "features/region_memory.h"
#include "runtime/entry.h"

#ifndef HBX_FEATURES_LINE_SEGMENTS_GRADIENT_
#define HBX_FEATURES_LINE_SEGMENTS_GRADIENT_
namespace {
// The gradient of pixel x of row `row` (rows `stride` apart): mode 0 the 2 x 2 difference with
// the next row and column, mode 1 the 3 x 3 Sobel operator around it.
inline void gradientAt(const uint8_t* row, size_t stride, uint32_t x, uint32_t mode, int32_t& gx, int32_t& gy) {
  // Mode 0 reads one row down and one column right, mode 1 one pixel on every side, so callers
  // must keep x and the row that far from the border. In mode 0, |gx| + |gy| is twice the larger
  // of |d - a| and |b - c|, hence at most 510.
  if (mode == 0) {
    const int32_t a = row[x], b = row[x + 1], c = row[stride + x], d = row[stride + x + 1];
    gx = b + d - a - c;
    gy = c + d - a - b;
    return;
  }
  const uint8_t* up = row - stride;
  const uint8_t* dn = row + stride;
  gx = (up[x + 1] + 2 * row[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * row[x - 1] + dn[x - 1]);
  gy = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
}

// Unit direction, magnitude |gx| + |gy| and status (2: available, 0: not) of one pixel.
inline void pixelAt(int32_t gx, int32_t gy, uint32_t minMagnitude, float* ux, float* uy, int32_t* value,
                    uint16_t* status) {
  // Both modes keep |gx| and |gy| at or below 1020, so the squares and their sum stay under 2^24
  // and are exact in float; only the root and the divisions round.
  const float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
  const float len = std::sqrt(fx * fx + fy * fy);
  // The comparison with minMagnitude is strict: a magnitude equal to it is unavailable, and a
  // minimum of 0 still excludes flat pixels.
  const int32_t mag = std::abs(gx) + std::abs(gy);
  *value = mag;
  *status = static_cast<uint32_t>(mag) > minMagnitude ? 2 : 0;
  *ux = len > 0 ? fx / len : 0.0f;
  *uy = len > 0 ? fy / len : 0.0f;
}
}  // namespace
#endif

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again for each extra target, so the helpers above need their
// guard and the code after HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "features/line_segments.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Pixels x0 <= x < x1 of one row, as pixelAt computes them.
void GradientRow(const uint8_t* row, size_t stride, uint32_t x0, uint32_t x1, uint32_t mode, uint32_t minMagnitude,
                 float* ux, float* uy, int32_t* value, uint16_t* status) {
  // The 8-bit and 16-bit tags are rebound from the 32-bit one, so they all have L lanes and one
  // step covers L pixels in every array.
  const hn::ScalableTag<int32_t> di;
  const hn::ScalableTag<float> df;
  const hn::Rebind<uint8_t, decltype(di)> d8;
  const hn::Rebind<uint16_t, decltype(di)> d16;
  const size_t L = hn::Lanes(di);
  auto at = [&](const uint8_t* p) { return hn::PromoteTo(di, hn::LoadU(d8, p)); };
  const auto two = hn::Set(di, 2);
  // Lanes compare as signed, so a minimum above INT32_MAX would turn negative and admit every
  // pixel. Clamped, it admits none, as the unsigned comparison in pixelAt does.
  const auto minMag = hn::Set(di, static_cast<int32_t>(std::min<uint32_t>(minMagnitude, INT32_MAX)));
  uint32_t x = x0;
  for (; x + L <= x1; x += static_cast<uint32_t>(L)) {
    hn::Vec<decltype(di)> gx, gy;
    if (mode == 0) {
      const auto a = at(row + x), b = at(row + x + 1), c = at(row + stride + x), d = at(row + stride + x + 1);
      gx = hn::Sub(hn::Sub(hn::Add(b, d), a), c);
      gy = hn::Sub(hn::Sub(hn::Add(c, d), a), b);
    } else {
      const uint8_t* up = row - stride;
      const uint8_t* dn = row + stride;
      gx = hn::Sub(hn::Add(hn::Add(at(up + x + 1), hn::Mul(two, at(row + x + 1))), at(dn + x + 1)),
                   hn::Add(hn::Add(at(up + x - 1), hn::Mul(two, at(row + x - 1))), at(dn + x - 1)));
      gy = hn::Sub(hn::Add(hn::Add(at(dn + x - 1), hn::Mul(two, at(dn + x))), at(dn + x + 1)),
                   hn::Add(hn::Add(at(up + x - 1), hn::Mul(two, at(up + x))), at(up + x + 1)));
    }
    const auto fx = hn::ConvertTo(df, gx), fy = hn::ConvertTo(df, gy);
    const auto len = SqrtExact(df, hn::Add(hn::Mul(fx, fx), hn::Mul(fy, fy)));
    // Flat pixels have length 0. Their lanes divide by 1 instead and are then zeroed, which gives
    // the 0 direction of pixelAt and never computes 0 / 0.
    const auto has = hn::Gt(len, hn::Zero(df));
    const auto safe = hn::IfThenElse(has, len, hn::Set(df, 1.0f));
    hn::StoreU(hn::IfThenElseZero(has, DivExact(fx, safe)), df, ux + x);
    hn::StoreU(hn::IfThenElseZero(has, DivExact(fy, safe)), df, uy + x);
    const auto mag = hn::Add(hn::Abs(gx), hn::Abs(gy));
    hn::StoreU(mag, di, value + x);
    const auto st = hn::IfThenElseZero(hn::Gt(mag, minMag), two);
    hn::StoreU(hn::DemoteTo(d16, st), d16, status + x);
  }
  // The last pixels, fewer than L, go through the scalar helpers, so no store passes x1 and the
  // result does not depend on the vector width.
  for (; x < x1; ++x) {
    int32_t gx, gy;
    gradientAt(row, stride, x, mode, gx, gy);
    pixelAt(gx, gy, minMagnitude, ux + x, uy + x, value + x, status + x);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
// Builds the table of per-target GradientRow versions that HWY_DYNAMIC_DISPATCH chooses from
// below.
HWY_EXPORT(GradientRow);
}  // namespace hbx

static_assert(offsetof(hbxLineSegment, dirX) == 16 && offsetof(hbxLineSegment, count) == 24 &&
              offsetof(hbxLineSegment, sum) == 32);

namespace {

using RowFn = void (*)(const uint8_t*, size_t, uint32_t, uint32_t, uint32_t, uint32_t, float*, float*, int32_t*,
                       uint16_t*);

// Has the signature of GradientRow, so detect can take either one as its RowFn.
void scalarRow(const uint8_t* row, size_t stride, uint32_t x0, uint32_t x1, uint32_t mode, uint32_t minMagnitude,
               float* ux, float* uy, int32_t* value, uint16_t* status) {
  for (uint32_t x = x0; x < x1; ++x) {
    int32_t gx, gy;
    gradientAt(row, stride, x, mode, gx, gy);
    pixelAt(gx, gy, minMagnitude, ux + x, uy + x, value + x, status + x);
  }
}

// The segment across the members: through their centroid, along the level line (perpendicular
// to the grown direction), from the smallest to the largest projection of a member.
void fitSegment(hbxLineSegment& s, const uint16_t* mx, const uint16_t* my, uint32_t n) {
  // n must not be zero, because the centroid divides by it; detect passes regions of two or more
  // members.
  double cx = 0, cy = 0;
  for (uint32_t i = 0; i < n; ++i) cx += mx[i], cy += my[i];
  cx /= n, cy /= n;
  // A quarter turn of the grown direction: a gradient of (1, 0) gives (0, 1), a vertical segment.
  const double tx = -s.dirY, ty = s.dirX;
  // Starting lo and hi at 0 is sound because projections are taken from the centroid: they sum to
  // zero, so they lie on both sides of it or all at it.
  double lo = 0, hi = 0, wide = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double px = mx[i] - cx, py = my[i] - cy;
    const double t = px * tx + py * ty, d = std::fabs(px * s.dirX + py * s.dirY);
    lo = std::min(lo, t), hi = std::max(hi, t), wide = std::max(wide, d);
  }
  s.x0 = static_cast<float>(cx + lo * tx), s.y0 = static_cast<float>(cy + lo * ty);
  s.x1 = static_cast<float>(cx + hi * tx), s.y1 = static_cast<float>(cy + hi * ty);
  // Twice the largest offset from the line, plus the pixel itself: members in columns 4, 5 and 6
  // with direction (1, 0) have centroid 5 and offset 1, so the width is 3.
  s.width = static_cast<float>(2 * wide + 1);
}

// On entry *count is the capacity of `out`, on return the number of segments written. It is
// cleared before the first check, so every failure here leaves 0.
hbxStatus detect(const uint8_t* src, uint32_t stride, uint32_t mode, float threshold, uint32_t w, uint32_t h,
                 uint32_t minMagnitude, uint32_t minPixels, hbxLineSegment* out, uint32_t* count, RowFn rowFn) {
  const uint32_t capacity = *count;
  *count = 0;
  // Member coordinates are stored as uint16_t, which limits both sides of the image.
  if (w > 65535 || h > 65535 || stride < w) return HBX_BAD_ARGUMENT;
  const uint64_t n64 = uint64_t{w} * h;
  // Per pixel: directions, magnitude, status, and the seed order; per region: its members.
  const uint64_t bytes = n64 * (2 * sizeof(float) + sizeof(int32_t) + sizeof(uint16_t) + sizeof(uint32_t)) +
                         (uint64_t{w} + h) * (sizeof(uint32_t) + 2 * sizeof(uint16_t)) + 512 * sizeof(uint32_t);
  void* work = hbx::allocateBytes(bytes);
  if (!work) {
    hbx::outOfMemory();
    return HBX_BAD_ARGUMENT;
  }
  const size_t n = static_cast<size_t>(n64), members = size_t{w} + h;  // the allocation fits: so do these
  // The 4-byte arrays come first and the 2-byte ones last, so each is aligned without padding. A
  // change to this order or to a length must be matched in `bytes`.
  auto* ux = static_cast<float*>(work);
  float* uy = ux + n;
  auto* value = reinterpret_cast<int32_t*>(uy + n);
  auto* order = reinterpret_cast<uint32_t*>(value + n);
  auto* memberIndex = order + n;
  auto* bins = memberIndex + members;  // 512 counters: 2 x 2 gradients reach 510, Sobel ones 2040 / 4
  auto* status = reinterpret_cast<uint16_t*>(bins + 512);
  uint16_t* memberX = status + n;
  uint16_t* memberY = memberX + members;

  // Gradients where the operator fits; the rest is unavailable.
  std::fill(status, status + n, uint16_t{0});
  // Border pixels never reach rowFn, so these fills are their final values. The ux fill covers 2 x
  // n floats because uy follows directly.
  std::fill(value, value + n, 0);
  std::fill(ux, ux + 2 * n, 0.0f);
  // Mode 0 leaves out the last row and column, mode 1 the whole outer ring. With w = 2 in mode 1
  // the range is 1 to 1, so nothing is computed.
  const uint32_t xa = mode ? 1 : 0, ya = mode ? 1 : 0, xb = w - 1, yb = h - 1;
  for (uint32_t y = ya; y < yb; ++y)
    rowFn(src + size_t{y} * stride, stride, xa, xb, mode, minMagnitude, ux + size_t{y} * w, uy + size_t{y} * w,
          value + size_t{y} * w, status + size_t{y} * w);

  // Seeds by falling magnitude, in raster order among equals (a counting sort on magnitude / 4
  // for Sobel, so 512 bins serve both).
  const int shift = mode ? 2 : 0;
  // Bins run from strong to weak: magnitude 510 in mode 0 falls in bin 1, and magnitude 1000 in
  // mode 1 becomes 250 and falls in bin 261.
  std::fill(bins, bins + 512, 0u);
  uint32_t seeds = 0;
  for (size_t i = 0; i < n; ++i)
    if (status[i] == 2) ++bins[511 - std::min(511, value[i] >> shift)], ++seeds;
  // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
  for (uint32_t b = 0, sum = 0; b < 512; ++b) {
    const uint32_t t = bins[b];
    bins[b] = sum;
    sum += t;
  }
  // Must compute the bin exactly as the counting pass did, or seeds would land in another bin's
  // places. Rising i keeps raster order within a bin.
  for (size_t i = 0; i < n; ++i)
    if (status[i] == 2) order[bins[511 - std::min(511, value[i] >> shift)]++] = static_cast<uint32_t>(i);

  uint32_t found = 0;
  // Stops once `out` is full, so a small capacity keeps the regions grown from the strongest
  // seeds.
  for (uint32_t k = 0; k < seeds && found < capacity; ++k) {
    const uint32_t i = order[k];
    // The status is read again because followEdge receives the array, and a pixel available at
    // sorting time may have been taken by an earlier region.
    if (status[i] != 2) continue;
    hbxLineSegment seg{};
    hbx::followEdge(w, h, i, static_cast<uint16_t>(i % w), static_cast<uint16_t>(i / w), &seg, value, memberIndex,
                    memberX, memberY, ux, uy, status, threshold);
    // At least two members are required even when minPixels is 0 or 1, since a single pixel has no
    // extent along the line.
    if (static_cast<uint32_t>(seg.count) < std::max(minPixels, 2u)) continue;
    // The member arrays are reused by the next region, so the segment has to be fitted before the
    // loop goes on.
    fitSegment(seg, memberX, memberY, static_cast<uint32_t>(seg.count));
    out[found++] = seg;
  }
  *count = found;
  hbx::trackedFree(work);
  return HBX_OK;
}

}  // namespace

extern "C" hbxStatus hbxImageDetectLineSegmentsu8C(const uint8_t* src, uint32_t srcStride, uint32_t mode,
                                                   float threshold, uint32_t width, uint32_t height,
                                                   uint32_t minMagnitude, uint32_t minPixels, hbxLineSegment* segments,
                                                   uint32_t* count) {
  return detect(src, srcStride, mode, threshold, width, height, minMagnitude, minPixels, segments, count, scalarRow);
}

// Differs from the C version only in the row function, picked at run time for the CPU; sorting,
// growing and fitting are the same code.
extern "C" hbxStatus hbxImageDetectLineSegmentsu8V(const uint8_t* src, uint32_t srcStride, uint32_t mode,
                                                   float threshold, uint32_t width, uint32_t height,
                                                   uint32_t minMagnitude, uint32_t minPixels, hbxLineSegment* segments,
                                                   uint32_t* count) {
  return detect(src, srcStride, mode, threshold, width, height, minMagnitude, minPixels, segments, count,
                HWY_DYNAMIC_DISPATCH(hbx::GradientRow));
}

HBX_API hbxStatus hbxImageDetectLineSegmentsu8(const uint8_t* src, uint32_t srcStride, uint32_t mode, float threshold,
                                               uint32_t width, uint32_t height, uint32_t minMagnitude,
                                               uint32_t minPixels, hbxLineSegment* segments, uint32_t* count) {
  hbx::Call op(__func__, hbx::slot::hbxImageDetectLineSegmentsu8);
  // The threshold test is written as a negated range so that NaN is rejected too. Width and height
  // of at least 2 keep w - 1 and h - 1 positive in detect. A rejection here leaves *count as it
  // was.
  if (!src || !segments || !count || !srcStride || mode > 1 || !(threshold >= 0.5f && threshold < 1.0f) ||
      width < 2 || height < 2)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxImageDetectLineSegmentsu8C)>(src, srcStride, mode, threshold, width, height,
                                                            minMagnitude, minPixels, segments, count);
}

#endif  // HWY_ONCE
