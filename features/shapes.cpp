// Shapes on point sets: bounding rectangle (vector min / max over the interleaved pairs), convex
// hull, convex polygon fill (vector span writer) and the point-in-polygon test.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/shapes.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Minimum and maximum x and y of n interleaved pairs (n >= 1).
void PairBounds(const int32_t* p, uint32_t n, int32_t* out) {
  const hn::ScalableTag<int32_t> d;
  const size_t L = hn::Lanes(d);  // even: x in even lanes, y in odd ones
  int32_t lo[2] = {p[0], p[1]}, hi[2] = {p[0], p[1]};
  const size_t total = size_t{n} * 2;
  size_t i = 0;
  if (total >= L) {
    auto vlo = hn::LoadU(d, p), vhi = vlo;
    for (; i + 4 * L <= total; i += 4 * L) {
      const auto a = hn::LoadU(d, p + i), b = hn::LoadU(d, p + i + L);
      const auto c = hn::LoadU(d, p + i + 2 * L), e = hn::LoadU(d, p + i + 3 * L);
      vlo = hn::Min(vlo, hn::Min(hn::Min(a, b), hn::Min(c, e)));
      vhi = hn::Max(vhi, hn::Max(hn::Max(a, b), hn::Max(c, e)));
    }
    for (; i + L <= total; i += L) {
      const auto a = hn::LoadU(d, p + i);
      vlo = hn::Min(vlo, a);
      vhi = hn::Max(vhi, a);
    }
    HWY_ALIGN int32_t bl[HWY_MAX_BYTES / 4], bh[HWY_MAX_BYTES / 4];
    hn::Store(vlo, d, bl);
    hn::Store(vhi, d, bh);
    for (size_t k = 0; k < L; ++k) {
      lo[k & 1] = std::min(lo[k & 1], bl[k]);
      hi[k & 1] = std::max(hi[k & 1], bh[k]);
    }
  }
  for (; i < total; ++i) {
    lo[i & 1] = std::min(lo[i & 1], p[i]);
    hi[i & 1] = std::max(hi[i & 1], p[i]);
  }
  out[0] = lo[0], out[1] = lo[1], out[2] = hi[0], out[3] = hi[1];
}

// n pixels of ch bytes each, all equal to value[0 .. ch - 1].
void FillSpan(uint8_t* row, size_t n, const uint8_t* value, uint32_t ch) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t L = hn::Lanes(d8);
  size_t i = 0;
  if (ch == 1) {
    std::memset(row, value[0], n);
    return;
  }
  if (ch == 3) {
    const auto a = hn::Set(d8, value[0]), b = hn::Set(d8, value[1]), c = hn::Set(d8, value[2]);
    for (; i + L <= n; i += L) hn::StoreInterleaved3(a, b, c, d8, row + 3 * i);
  } else if (ch == 2 || ch == 4) {
    // Whole pixels as 16- or 32-bit lanes of the same bytes.
    HWY_ALIGN uint8_t pattern[HWY_MAX_BYTES];
    for (size_t k = 0; k < L; ++k) pattern[k] = value[k % ch];
    const auto v = hn::Load(d8, pattern);
    const size_t perVector = L / ch;
    for (; i + perVector <= n; i += perVector) hn::StoreU(v, d8, row + i * ch);
  }
  for (; i < n; ++i)
    for (uint32_t c = 0; c < ch; ++c) row[i * ch + c] = value[c];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(PairBounds);
HWY_EXPORT(FillSpan);
}  // namespace hbx

namespace {

// ---- Exact orientation on int32 coordinates ------------------------------------------------
// Differences of int32 take 33 bits, so their products need up to 66: compare them as signed
// 128-bit values made of 32-bit limbs (no 128-bit integer type on 32-bit ARM).
struct Wide {
  bool negative;
  uint64_t hi, lo;  // magnitude
};

Wide product(int64_t a, int64_t b) {
  const bool neg = (a < 0) != (b < 0) && a != 0 && b != 0;
  const uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t x0 = x & 0xFFFFFFFFu, x1 = x >> 32, y0 = y & 0xFFFFFFFFu, y1 = y >> 32;
  const uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {neg, p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

// -1, 0 or 1 as a * b is below, equal to or above c * d.
int compareProducts(int64_t a, int64_t b, int64_t c, int64_t d) {
  constexpr int64_t kSmall = int64_t{1} << 31;  // products then fit 63 bits
  if (a < kSmall && a > -kSmall && b < kSmall && b > -kSmall && c < kSmall && c > -kSmall && d < kSmall &&
      d > -kSmall) {
    const int64_t l = a * b, r = c * d;
    return l < r ? -1 : (l > r ? 1 : 0);
  }
  const Wide l = product(a, b), r = product(c, d);
  const bool lz = !l.hi && !l.lo, rz = !r.hi && !r.lo;
  const int ls = lz ? 0 : (l.negative ? -1 : 1), rs = rz ? 0 : (r.negative ? -1 : 1);
  if (ls != rs) return ls < rs ? -1 : 1;
  if (ls == 0) return 0;
  const int mag = l.hi != r.hi ? (l.hi < r.hi ? -1 : 1) : (l.lo != r.lo ? (l.lo < r.lo ? -1 : 1) : 0);
  return ls > 0 ? mag : -mag;
}

struct Pt {
  int64_t x, y;
};
Pt at(const int32_t* p, uint32_t i) { return {p[2 * size_t{i}], p[2 * size_t{i} + 1]}; }

// Sign of (b - a) x (c - a).
int orientation(Pt a, Pt b, Pt c) { return compareProducts(b.x - a.x, c.y - a.y, b.y - a.y, c.x - a.x); }

// ---- Sorting points ------------------------------------------------------------------------
struct Keyed {
  uint64_t key;  // x then y, each with its sign bit flipped so that unsigned order is signed order
  uint32_t index;
};

uint64_t sortKey(int32_t x, int32_t y) {
  return (uint64_t{static_cast<uint32_t>(x) ^ 0x80000000u} << 32) | (static_cast<uint32_t>(y) ^ 0x80000000u);
}

// Stable sort of n records by key: least significant byte first, skipping bytes that all
// keys share; a and b hold n records each. Returns the one that holds the result.
Keyed* sortByKey(Keyed* a, Keyed* b, uint32_t n) {
  if (n < 64) {
    std::stable_sort(a, a + n, [](const Keyed& l, const Keyed& r) { return l.key < r.key; });
    return a;
  }
  for (int shift = 0; shift < 64; shift += 8) {
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < n; ++i) ++counts[(a[i].key >> shift) & 0xFF];
    if (counts[(a[0].key >> shift) & 0xFF] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : counts) {
      const uint32_t t = c;
      c = sum;
      sum += t;
    }
    for (uint32_t i = 0; i < n; ++i) b[counts[(a[i].key >> shift) & 0xFF]++] = a[i];
    std::swap(a, b);
  }
  return a;
}

// ---- Bounding rectangle -------------------------------------------------------------------
void scalarBounds(const int32_t* p, uint32_t n, int32_t* out) {
  int32_t x0 = p[0], y0 = p[1], x1 = p[0], y1 = p[1];
  for (uint32_t i = 1; i < n; ++i) {
    const int32_t x = p[2 * size_t{i}], y = p[2 * size_t{i} + 1];
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
}

template <class Bounds>
void boundingRectangle(const int32_t* points, uint32_t count, int32_t* left, int32_t* top, uint32_t* width,
                       uint32_t* height, Bounds bounds) {
  int32_t b[4] = {0, 0, -1, -1};
  if (count) bounds(points, count, b);
  *left = count ? b[0] : 0;
  *top = count ? b[1] : 0;
  *width = static_cast<uint32_t>(b[2]) - static_cast<uint32_t>(b[0]) + 1;
  *height = static_cast<uint32_t>(b[3]) - static_cast<uint32_t>(b[1]) + 1;
}

// ---- Convex polygon fill --------------------------------------------------------------------
// x where the edge a -> b (a.y < b.y) crosses rows y0, y0 + 1, ..., rounded to the nearest pixel
// (halves up): floor((2 t dx + dy) / (2 dy)) with t = y - a.y, stepped without a division per
// row. Edges too long for exact 64-bit steps use double.
class EdgeWalk {
 public:
  EdgeWalk(Pt a, Pt b, int64_t y0) : a_(a), dy_(b.y - a.y), dx_(b.x - a.x), t_(y0 - a.y) {
    constexpr int64_t kExact = int64_t{1} << 30;
    exact_ = dy_ < kExact && dx_ < kExact && dx_ > -kExact;
    if (!exact_) return;
    const int64_t den = 2 * dy_;
    floorDiv(2 * t_ * dx_ + dy_, den, q_, r_);
    floorDiv(2 * dx_, den, stepQ_, stepR_);
  }
  int64_t x() const {
    if (exact_) return a_.x + q_;
    return a_.x + static_cast<int64_t>(
                      std::floor(static_cast<double>(t_) * static_cast<double>(dx_) / static_cast<double>(dy_) + 0.5));
  }
  void next() {
    ++t_;
    if (!exact_) return;
    q_ += stepQ_;
    r_ += stepR_;
    if (r_ >= 2 * dy_) r_ -= 2 * dy_, ++q_;
  }

 private:
  static void floorDiv(int64_t num, int64_t den, int64_t& q, int64_t& r) {
    q = num / den;
    r = num % den;
    if (r < 0) r += den, --q;
  }
  Pt a_;
  int64_t dy_, dx_, t_;
  bool exact_;
  int64_t q_ = 0, r_ = 0, stepQ_ = 0, stepR_ = 0;
};

using SpanFn = void (*)(uint8_t*, size_t, const uint8_t*, uint32_t);

void scalarSpan(uint8_t* row, size_t n, const uint8_t* value, uint32_t ch) {
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ch; ++c) row[i * ch + c] = value[c];
}

void fillConvexPoly(int32_t count, const int32_t* points, uint32_t ch, const uint8_t* value, uint8_t* dst,
                    uint32_t w, uint32_t h, uint32_t stride, SpanFn span) {
  if (count <= 0 || ch == 0 || !w || !h) return;
  const uint32_t n = static_cast<uint32_t>(count);
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (uint32_t i = 0; i < n; ++i) ymin = std::min(ymin, at(points, i).y), ymax = std::max(ymax, at(points, i).y);
  const int64_t y0 = std::max<int64_t>(ymin, 0), y1 = std::min<int64_t>(ymax, int64_t{h} - 1);
  if (y0 > y1) return;
  const uint64_t rows = static_cast<uint64_t>(y1 - y0 + 1);
  auto* range = static_cast<int64_t*>(hbx::allocateBytes(uint64_t{rows} * 2 * sizeof(int64_t)));
  if (!range) return hbx::outOfMemory();
  for (size_t r = 0; r < rows; ++r) range[2 * r] = INT64_MAX, range[2 * r + 1] = INT64_MIN;
  auto widen = [&](int64_t y, int64_t xa, int64_t xb) {
    int64_t* r = range + 2 * static_cast<size_t>(y - y0);
    r[0] = std::min(r[0], std::min(xa, xb));
    r[1] = std::max(r[1], std::max(xa, xb));
  };
  for (uint32_t i = 0; i < n; ++i) {
    Pt a = at(points, i), b = at(points, i + 1 == n ? 0 : i + 1);
    if (a.y == b.y) {
      if (a.y >= y0 && a.y <= y1) widen(a.y, a.x, b.x);
      continue;
    }
    if (a.y > b.y) std::swap(a, b);
    const int64_t first = std::max(a.y, y0);
    EdgeWalk walk(a, b, first);
    for (int64_t y = first, e = std::min(b.y, y1); y <= e; ++y, walk.next()) {
      const int64_t x = walk.x();
      widen(y, x, x);
    }
  }
  for (size_t r = 0; r < rows; ++r) {
    const int64_t xl = std::max<int64_t>(range[2 * r], 0), xr = std::min<int64_t>(range[2 * r + 1], int64_t{w} - 1);
    if (xl <= xr)
      span(dst + (static_cast<size_t>(y0) + r) * stride + static_cast<size_t>(xl) * ch, static_cast<size_t>(xr - xl + 1),
           value, ch);
  }
  hbx::trackedFree(range);
}

}  // namespace

// ---- Reference and vector implementations -------------------------------------------------

extern "C" void hbxBoundingRectangleC(const int32_t* points, uint32_t count, int32_t* left, int32_t* top,
                                      uint32_t* width, uint32_t* height) {
  boundingRectangle(points, count, left, top, width, height, scalarBounds);
}

extern "C" void hbxBoundingRectangleV(const int32_t* points, uint32_t count, int32_t* left, int32_t* top,
                                      uint32_t* width, uint32_t* height) {
  boundingRectangle(points, count, left, top, width, height, HWY_DYNAMIC_DISPATCH(hbx::PairBounds));
}

extern "C" void hbxFindConvexHullC(const int32_t* points, uint32_t count, int32_t* hull, uint32_t* hullCount,
                                   uint32_t* indices) {
  *hullCount = 0;
  if (!count) return;
  // The points sorted by x then y (stable: input order among equals), then one working chain
  // of at most count + 1 positions in that order.
  void* work = hbx::allocateBytes(uint64_t{count} * 2 * sizeof(Keyed) + (uint64_t{count} + 1) * sizeof(uint32_t));
  if (!work) return hbx::outOfMemory();
  auto* sorted = static_cast<Keyed*>(work);
  auto* chain = reinterpret_cast<uint32_t*>(sorted + 2 * size_t{count});
  for (uint32_t i = 0; i < count; ++i) sorted[i] = {sortKey(points[2 * size_t{i}], points[2 * size_t{i} + 1]), i};
  sorted = sortByKey(sorted, sorted + count, count);
  // Coincident points count once, as the first in input order.
  uint32_t m = 1;
  for (uint32_t i = 1; i < count; ++i)
    if (sorted[i].key != sorted[m - 1].key) sorted[m++] = sorted[i];
  auto vertex = [points, sorted](uint32_t i) { return at(points, sorted[i].index); };
  auto turn = [&](uint32_t a, uint32_t b, uint32_t c) { return orientation(vertex(a), vertex(b), vertex(c)); };
  uint32_t k = 0;
  if (m == 1) {
    chain[k++] = 0;
  } else {
    // Lower then upper chain; each keeps only strictly positive turns.
    for (uint32_t i = 0; i < m; ++i) {
      while (k >= 2 && turn(chain[k - 2], chain[k - 1], i) <= 0) --k;
      chain[k++] = i;
    }
    for (uint32_t i = m - 1, lower = k + 1; i-- > 0;) {
      while (k >= lower && turn(chain[k - 2], chain[k - 1], i) <= 0) --k;
      chain[k++] = i;
    }
    --k;  // the first vertex closes the chain
  }
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t v = sorted[chain[i]].index;
    indices[i] = v;
    hull[2 * size_t{i}] = points[2 * size_t{v}];
    hull[2 * size_t{i} + 1] = points[2 * size_t{v} + 1];
  }
  *hullCount = k;
  hbx::trackedFree(work);
}

extern "C" void hbxFillConvexPolyu8C(int32_t count, const int32_t* points, uint32_t channels, const uint8_t* value,
                                     uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride) {
  fillConvexPoly(count, points, channels, value, dst, width, height, dstStride, scalarSpan);
}

extern "C" void hbxFillConvexPolyu8V(int32_t count, const int32_t* points, uint32_t channels, const uint8_t* value,
                                     uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride) {
  fillConvexPoly(count, points, channels, value, dst, width, height, dstStride, HWY_DYNAMIC_DISPATCH(hbx::FillSpan));
}

namespace {
// Inside (+1), outside (-1) or on the boundary (0) of the polygon, with the squared distance to
// the nearest edge when measuring.
template <bool kMeasure>
int polygonSide(uint32_t count, const int32_t* points, Pt p, double* nearest) {
  bool inside = false;
  double best = INFINITY;
  // Edge i runs from vertex i - 1 (the last one for i = 0) to vertex i.
  int32_t ax = points[2 * size_t{count} - 2], ay = points[2 * size_t{count} - 1];
  const int32_t px32 = static_cast<int32_t>(p.x), py32 = static_cast<int32_t>(p.y);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t bx = points[2 * size_t{i}], by = points[2 * size_t{i} + 1];
    const Pt a{ax, ay}, b{bx, by};
    ax = bx, ay = by;
    if (kMeasure) {
      const double ex = static_cast<double>(b.x - a.x), ey = static_cast<double>(b.y - a.y);
      const double px = static_cast<double>(p.x - a.x), py = static_cast<double>(p.y - a.y);
      const double len2 = ex * ex + ey * ey;
      double t = len2 > 0 ? (px * ex + py * ey) / len2 : 0;
      t = std::min(1.0, std::max(0.0, t));
      const double dx = px - t * ex, dy = py - t * ey;
      best = std::min(best, dx * dx + dy * dy);
    }
    // Edges away from p's row, or wholly left of p, neither hold p nor cross the ray to its right.
    if ((a.y < py32 && by < py32) || (a.y > py32 && by > py32) || (a.x < px32 && bx < px32)) continue;
    const int o = a.y == b.y ? 0 : orientation(a, b, p);
    if (o == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x)) return 0;
    // A crossing right of p (half-open in y, so a vertex counts once): p is on the positive
    // side of a rising edge or on the negative side of a falling one.
    if ((a.y > p.y) != (b.y > p.y) && ((b.y > a.y) ? o > 0 : o < 0)) inside = !inside;
  }
  *nearest = best;
  return inside ? 1 : -1;
}
}  // namespace

extern "C" void hbxPointPolygonTestC(uint32_t count, const int32_t* points, int32_t x, int32_t y, int32_t measureDist,
                                     float* result) {
  if (!count) {
    *result = measureDist ? -FLT_MAX : -1.0f;
    return;
  }
  double best = 0;
  const int side = measureDist ? polygonSide<true>(count, points, {x, y}, &best)
                               : polygonSide<false>(count, points, {x, y}, &best);
  *result = measureDist ? static_cast<float>(side * std::sqrt(best)) : static_cast<float>(side);
}

// ---- Entry points ---------------------------------------------------------------------

HBX_API void hbxBoundingRectangle(const int32_t* points, uint32_t count, int32_t* left, int32_t* top,
                                  uint32_t* width, uint32_t* height) {
  hbx::Call op(__func__, hbx::slot::hbxBoundingRectangle, {.dsp = !hbx::aligned(points, 8) || count < 1000});
  if (!points || !left || !top || !width || !height) return op.reject("null pointer");
  op.run<decltype(hbxBoundingRectangleC)>(points, count, left, top, width, height);
}

HBX_API void hbxFindConvexHull(const int32_t* points, uint32_t count, int32_t* hull, uint32_t* hullCount,
                               uint32_t* indices) {
  const bool broken = !hbx::aligned(points, 16) || !hbx::aligned(hull, 16) || !hbx::aligned(indices, 16) || !count;
  hbx::Call op(__func__, hbx::slot::hbxFindConvexHull, {.gpu = broken, .dspAlways = broken});
  if (!points || !hull || !hullCount || !indices) return op.reject("null pointer");
  op.run<decltype(hbxFindConvexHullC)>(points, count, hull, hullCount, indices);
}

HBX_API void hbxFillConvexPolyu8(int32_t count, const int32_t* points, uint32_t channels, const uint8_t* value,
                                 uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride) {
  const uint64_t rowBytes = uint64_t{width} * channels;
  if (!dstStride && rowBytes <= UINT32_MAX) dstStride = static_cast<uint32_t>(rowBytes);
  const bool broken = !hbx::aligned(points, 16) || !hbx::aligned(dst, 16) || !hbx::multipleOf(width, 8) ||
                      !hbx::multipleOf(dstStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxFillConvexPolyu8, {.gpu = broken, .dspAlways = broken});
  if (!points || !value || !dst) return op.reject("null pointer");
  if (!width || !height) return op.reject("zero size");
  if (dstStride < rowBytes) return op.reject("destination stride below width x channels");
  op.run<decltype(hbxFillConvexPolyu8C)>(count, points, channels, value, dst, width, height, dstStride);
}

HBX_API void hbxPointPolygonTest(uint32_t count, const int32_t* points, int32_t x, int32_t y, int32_t measureDist,
                                 float* result) {
  const bool broken = !hbx::aligned(points, 16) || count < 2;
  hbx::Call op(__func__, hbx::slot::hbxPointPolygonTest, {.gpu = broken, .dspAlways = broken});
  if (!points || !result) return op.reject("null pointer");
  op.run<decltype(hbxPointPolygonTestC)>(count, points, x, y, measureDist, result);
}

#endif  // HWY_ONCE
