// Harris corners. The response of a pixel is R = a c - b^2 - k (a + c)^2 in single precision,
// with a, b, c the sums of gx^2, gx gy and gy^2 (3x3 Sobel gradients, exact integers) over a
// block around it; the integer sums make every level compute the same floats. Corners are
// local maxima of R above a threshold, listed in raster order.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file named here once more for each vector target, so the
// code up to HWY_AFTER_NAMESPACE is compiled per target, while the part under HWY_ONCE is compiled
// a single time. The name must stay the path of this very file.
#define HWY_TARGET_INCLUDE "features/harris.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cmath>

#include "features/corners_impl.h"
#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// f(d, i) over [0, n): full vectors, then single lanes.
template <class D, class F>
HWY_INLINE void Lanes32(D d, int32_t n, const F& f) {
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  int32_t i = 0;
  for (; i + N <= n; i += N) f(d, i);
  // One-lane vectors finish the row, so f never touches an element at or past n. Being generic
  // over the tag, f does the same arithmetic in the tail as in the full vectors.
  const hn::CappedTag<hn::TFromD<D>, 1> d1;
  for (; i < n; ++i) f(d1, i);
}

// Gradient products of n pixels; a, m, b point at the first pixel in the rows above, at and
// below it.
void SobelProducts(const uint8_t* a, const uint8_t* m, const uint8_t* b, int32_t n, int32_t* xx, int32_t* yy,
                   int32_t* xy) {
  Lanes32(hn::ScalableTag<int32_t>(), n, [&](auto d, int32_t i) {
    // d8 has as many byte lanes as d has 32-bit lanes, so each load reads just the pixels it
    // widens. The offsets of -1 and +1 still reach one pixel before and one after the n pixels,
    // which must be readable in all three rows.
    const hn::Rebind<uint8_t, decltype(d)> d8;
    auto at = [&](const uint8_t* r, int dx) { return hn::PromoteTo(d, hn::LoadU(d8, r + i + dx)); };
    const auto two = hn::Set(d, 2);
    const auto gx = hn::Sub(hn::Add(hn::Add(at(a, 1), at(b, 1)), hn::Mul(two, at(m, 1))),
                            hn::Add(hn::Add(at(a, -1), at(b, -1)), hn::Mul(two, at(m, -1))));
    const auto gy = hn::Sub(hn::Add(hn::Add(at(b, -1), at(b, 1)), hn::Mul(two, at(b, 0))),
                            hn::Add(hn::Add(at(a, -1), at(a, 1)), hn::Mul(two, at(a, 0))));
    // A gradient is at most 4 x 255 = 1020 in size, so a product is at most 1,040,400. Even a 7 x
    // 7 block sums to at most 50,979,600, which fits int32_t.
    hn::StoreU(hn::Mul(gx, gx), d, xx + i);
    hn::StoreU(hn::Mul(gy, gy), d, yy + i);
    hn::StoreU(hn::Mul(gx, gy), d, xy + i);
  });
}

// The response of n pixels from `block` rows of products; the row pointers point at the left
// edge of the first pixel's block.
void HarrisRow(const int32_t* const* xx, const int32_t* const* yy, const int32_t* const* xy, int32_t block, int32_t n,
               float k, bool minEig, float* out) {
  Lanes32(hn::ScalableTag<int32_t>(), n, [&](auto d, int32_t i) {
    const hn::Rebind<float, decltype(d)> df;
    // Sums block x block products per lane. The last lane reads up to column n + block - 2, so
    // each row needs n + block - 1 products. The sum stays an integer until the end: a 5 x 5 or 7
    // x 7 sum can pass 2^24 and then rounds once, in the conversion, not once per addition.
    auto sum = [&](const int32_t* const* rows) {
      auto s = hn::Zero(d);
      for (int32_t r = 0; r < block; ++r)
        for (int32_t c = 0; c < block; ++c) s = hn::Add(s, hn::LoadU(d, rows[r] + i + c));
      return hn::ConvertTo(df, s);
    };
    const auto a = sum(xx), b = sum(xy), c = sum(yy);
    const auto t = hn::Add(a, c);
    // The smaller eigenvalue of [[a, b], [b, c]], where k plays no part. For a = 5, b = 2, c = 2:
    // t = 7, e = 3, q = sqrt(9 + 16) = 5, giving (7 - 5) / 2 = 1.
    if (minEig) {
      const auto e = hn::Sub(a, c);
      const auto q = SqrtExact(df, hn::Add(hn::Mul(e, e), hn::Mul(hn::Set(df, 4.0f), hn::Mul(b, b))));
      hn::StoreU(hn::Mul(hn::Sub(t, q), hn::Set(df, 0.5f)), df, out + i);
    } else {
      // Multiplications and subtractions are separate and in the order of harrisRowRef. A fused
      // multiply-add would round once instead of twice and could change the last bits, and with
      // them the corners that are picked.
      hn::StoreU(hn::Sub(hn::Sub(hn::Mul(a, c), hn::Mul(b, b)), hn::Mul(hn::Set(df, k), hn::Mul(t, t))), df, out + i);
    }
  });
}

// hits[x] = 1 where mid[x] is above thr and above its 8 neighbours (strict) or below none of
// them, else 0, for x in [1, n - 1).
void PeakRow(const float* up, const float* mid, const float* down, uint32_t n, float thr, bool strict, uint8_t* hits) {
  auto one = [&](auto d, uint32_t x) {
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const auto v = hn::LoadU(d, mid + x);
    // The non-strict form is "no neighbour is greater", so equal neighbours pass and a flat top
    // keeps all its pixels. In the strict form a tie removes both pixels.
    auto beats = [&](const float* p) { return strict ? hn::Gt(v, hn::LoadU(d, p)) : hn::Not(hn::Gt(hn::LoadU(d, p), v)); };
    auto ok = hn::And(hn::Gt(v, hn::Set(d, thr)), hn::And(beats(mid + x - 1), beats(mid + x + 1)));
    for (const float* r : {up, down}) ok = hn::And(ok, hn::And(beats(r + x - 1), hn::And(beats(r + x), beats(r + x + 1))));
    // The float mask is turned into an integer mask of the same width, then into 1 or 0, and
    // narrowed to one byte per lane.
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElseZero(hn::RebindMask(di, ok), hn::Set(di, 1))), d8, hits + x);
  };
  const hn::ScalableTag<float> d;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  uint32_t x = 1;
  // The extra 1 keeps the right neighbour of the last lane inside the row. With 4 lanes and n =
  // 10, vectors start at 1 and 5 and cover pixels 1 to 8. hits[0] and hits[n - 1] are never
  // written, so callers must not read them.
  for (; x + N + 1 <= n; x += N) one(d, x);
  for (; x + 1 < n; ++x) one(hn::CappedTag<float, 1>(), x);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/entry.h"

namespace hbx {
// Builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks one that the
// running CPU supports.
HWY_EXPORT(SobelProducts);
HWY_EXPORT(HarrisRow);
HWY_EXPORT(PeakRow);
}  // namespace hbx

namespace {
using hbx::corners::Transient;

// Scalar counterpart of SobelProducts; the two must stay equal in value. At a vertical edge from 0
// to 255, gx = 255 + 255 + 2 x 255 = 1020 and gy = 0, so xx = 1,040,400 and the other two are 0.
void sobelProductsRef(const uint8_t* a, const uint8_t* m, const uint8_t* b, int32_t n, int32_t* xx, int32_t* yy,
                      int32_t* xy) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t gx = (a[i + 1] + b[i + 1] + 2 * m[i + 1]) - (a[i - 1] + b[i - 1] + 2 * m[i - 1]);
    const int32_t gy = (b[i - 1] + b[i + 1] + 2 * b[i]) - (a[i - 1] + a[i + 1] + 2 * a[i]);
    xx[i] = gx * gx, yy[i] = gy * gy, xy[i] = gx * gy;
  }
}

// Scalar counterpart of HarrisRow. Integer sums do not depend on the order of addition, so only
// the float expressions after the conversion have to match the vector version operation by
// operation.
void harrisRowRef(const int32_t* const* xx, const int32_t* const* yy, const int32_t* const* xy, int32_t block,
                  int32_t n, float k, bool minEig, float* out) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t sa = 0, sb = 0, sc = 0;
    for (int32_t r = 0; r < block; ++r)
      for (int32_t c = 0; c < block; ++c) sa += xx[r][i + c], sb += xy[r][i + c], sc += yy[r][i + c];
    const float a = static_cast<float>(sa), b = static_cast<float>(sb), c = static_cast<float>(sc);
    const float t = a + c;
    if (minEig) {
      const float e = a - c;
      out[i] = (t - std::sqrt(e * e + 4.0f * (b * b))) * 0.5f;
    } else {
      out[i] = (a * c - b * b) - k * (t * t);
    }
  }
}

// The vector rows, named outside namespace hbx so that single-target builds find them.
void sobelProductsVec(const uint8_t* a, const uint8_t* m, const uint8_t* b, int32_t n, int32_t* xx, int32_t* yy,
                      int32_t* xy) {
  HWY_DYNAMIC_DISPATCH(hbx::SobelProducts)(a, m, b, n, xx, yy, xy);
}
void harrisRowVec(const int32_t* const* xx, const int32_t* const* yy, const int32_t* const* xy, int32_t block,
                  int32_t n, float k, bool minEig, float* out) {
  HWY_DYNAMIC_DISPATCH(hbx::HarrisRow)(xx, yy, xy, block, n, k, minEig, out);
}

void peakRowVec(const float* up, const float* mid, const float* down, uint32_t n, float thr, bool strict,
                uint8_t* hits) {
  HWY_DYNAMIC_DISPATCH(hbx::PeakRow)(up, mid, down, n, thr, strict, hits);
}

}  // namespace

namespace hbx::corners {

// Gives code outside this file, such as the search in gftt.cpp, the vector peak test. That search
// passes strict = false, while vectorPeaks below passes true.
void peakRow(const float* up, const float* mid, const float* down, uint32_t n, float thr, bool strict,
             uint8_t* hits) {
  peakRowVec(up, mid, down, n, thr, strict, hits);
}

// Sets up the rolling computation of responses. A row has w - 2 product columns, since the edge
// pixels have no full Sobel window, and fits_ asks for at least one response: 5 x 5 pixels for
// block 3, 9 x 9 for block 7. The ring keeps block rows for each of three products. Initialisers
// run in declaration order, so the class must declare hb_ before fits_, and fits_ and np_ before
// ring_.
ResponseRows::ResponseRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k,
                           bool vector, bool minEig)
    : src_(src), w_(w), h_(h), ss_(ss), block_(block), hb_(block / 2), k_(k), vector_(vector), minEig_(minEig),
      np_(w >= 3 ? w - 2 : 0),
      fits_(w >= 3 + 2 * hb_ && h >= 3 + 2 * hb_),
      ring_(fits_ ? size_t{3} * block * np_ * sizeof(int32_t) : 0) {}

// The stored products of image row y in plane p (0 is xx, 1 is yy, 2 is xy). Rows share slots
// modulo block_: with block 3, row 7 goes to slot 1 and replaces row 4. A pointer is therefore
// good only while y is among the last block_ rows computed.
int32_t* ResponseRows::plane(int p, uint32_t y) const {
  return ring_.as<int32_t>() + (static_cast<size_t>(p) * block_ + y % block_) * np_;
}

// Writes the w responses of row y. Rows must be asked for in ascending order, because next_ only
// moves forward and older products get overwritten; going back would sum products of other rows.
void ResponseRows::row(uint32_t y, float* out) {
  // Pixels without a full block keep this 0, and so does the whole row when the image is too
  // small. vectorPeaks relies on these zeros at the edges.
  std::fill_n(out, w_, 0.0f);
  // Products exist for x, y in [1, n - 2]; responses for [1 + hb, n - 2 - hb].
  if (!fits_ || y < 1 + hb_ || y + hb_ > h_ - 2) return;
  // Catches up on products to the lowest row of the block. The first response row computes several
  // rows, each later one usually just one more.
  for (; next_ <= y + hb_; ++next_) {
    // Row 0 has no row above it, so it has no products.
    if (next_ == 0) continue;
    // The + 1 makes product i belong to pixel i + 1, which leaves pixel 0 as the left neighbour.
    const uint8_t* m = src_ + static_cast<size_t>(next_) * ss_ + 1;
    (vector_ ? sobelProductsVec : sobelProductsRef)(
        m - ss_, m, m + ss_, static_cast<int32_t>(np_), plane(0, next_), plane(1, next_), plane(2, next_));
  }
  // Room for the largest block, 7, which hbxCornerHarrisScoreu8 enforces; the other callers here
  // use 3. A larger block would write past these arrays.
  const int32_t* xx[7];
  const int32_t* yy[7];
  const int32_t* xy[7];
  for (uint32_t r = 0; r < block_; ++r) {
    // The block is centred on y. Likewise in x: products i to i + block - 1 are pixels i + 1 to i
    // + block, whose centre is i + 1 + hb_, hence the offset of out in the call. With w = 10 and
    // block 3, 6 responses land at x = 2 to 7.
    const uint32_t py = y - hb_ + r;
    xx[r] = plane(0, py), yy[r] = plane(1, py), xy[r] = plane(2, py);
  }
  (vector_ ? harrisRowVec : harrisRowRef)(xx, yy, xy, static_cast<int32_t>(block_),
                                                                  static_cast<int32_t>(np_ - 2 * hb_), k_, minEig_,
                                                                  out + 1 + hb_);
}

// Fills the whole map by asking for rows from the top, the order ResponseRows::row needs. On false
// nothing has been written to R.
bool harrisMap(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R,
               size_t rStride, bool vector, bool minEig) {
  ResponseRows rows(src, w, h, ss, block, k, vector, minEig);
  if (!rows.ok()) return false;
  for (uint32_t y = 0; y < h; ++y) rows.row(y, R + y * rStride);
  return true;
}

// Lists the peaks of row y and adds them to found. False means the list is full and the caller
// should stop; a row skipped for the border returns true. rowOf must be able to give every row
// within the radius of y, which is why the three-row ring of harrisStream allows radius 1 only.
bool pickRow(const Pick& p, const std::function<const float*(uint32_t)>& rowOf, uint32_t y, uint32_t& found) {
  if (found >= p.maxCorners) return false;
  if (y < p.border || y + p.border >= p.h) return true;
  const uint32_t r = p.radius ? p.radius : 1;
  const float* row = rowOf(y);
  // The mask may have its own size and is sampled by scaling down the coordinate: with h = 480 and
  // maskHeight = 60, row 100 reads mask row 12. The product is taken in 64 bits so that it can't
  // wrap.
  const uint8_t* m = p.mask ? p.mask + static_cast<size_t>(uint64_t{y} * p.maskHeight / p.h) * p.maskWidth : nullptr;
  // The window is cut off at the image edges. The 64-bit sum keeps a huge radius from wrapping
  // round to a small row number.
  const uint32_t y0 = y >= r ? y - r : 0, y1 = static_cast<uint32_t>(std::min<uint64_t>(p.h - 1, uint64_t{y} + r));
  for (uint32_t x = p.border; x + p.border < p.w; ++x) {
    const float v = row[x];
    // Written as a negation so that a NaN response is dropped as well.
    if (!(v > p.threshold)) continue;
    if (m && !m[uint64_t{x} * p.maskWidth / p.w]) continue;
    const uint32_t x0 = x >= r ? x - r : 0, x1 = static_cast<uint32_t>(std::min<uint64_t>(p.w - 1, uint64_t{x} + r));
    bool peak = true;
    for (uint32_t yy = y0; yy <= y1 && peak; ++yy) {
      const float* other = rowOf(yy);
      // A peak must be greater than every other pixel of its window, so two equal maxima within
      // the radius cancel each other out.
      for (uint32_t xx = x0; xx <= x1; ++xx)
        if ((xx != x || yy != y) && !(v > other[xx])) {
          peak = false;
          break;
        }
    }
    if (!peak) continue;
    // found is still the index of this corner here, so emit has to come before the increment.
    p.emit(found, x, y, v);
    if (++found == p.maxCorners) return false;
  }
  return true;
}

// Works on a complete map, so any radius can be served. The loop body is empty because pickRow
// does the work and its result ends the loop.
uint32_t pickCorners(const Pick& p) {
  uint32_t found = 0;
  auto rowOf = [&](uint32_t y) { return p.R + y * p.rStride; };
  for (uint32_t y = 0; y < p.h && pickRow(p, rowOf, y, found); ++y) {
  }
  return found;
}

// Starts at minus infinity so that a map of negative responses gives its true maximum. std::max(m,
// v) keeps m when v is NaN, so NaN entries are passed over.
float largest(const float* R, uint32_t w, uint32_t h, size_t rStride) {
  float m = -std::numeric_limits<float>::infinity();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) m = std::max(m, R[y * rStride + x]);
  return m;
}

}  // namespace hbx::corners

// ---- Implementations ------------------------------------------------------------------------

namespace {
using hbx::corners::Pick;

// The sensitivity argument: k in units of 2^-16.
float sensitivity(uint32_t k) { return static_cast<float>(k) * (1.0f / 65536.0f); }
// The threshold argument: the response in units of 2^16.
float absolute(uint32_t t) { return static_cast<float>(t) * 65536.0f; }
// Quality q of the largest response m (q in units of 1 / scale), never below 0.
float relative(float m, uint32_t q, float scale) { return std::max(0.0f, m * (static_cast<float>(q) / scale)); }

// Maps the response, sets the threshold from it and lists the corners; false without memory.
using hbx::corners::MapFn;
// Besides computing the map, mapRef and mapVec serve as markers: harrisCorners, listXY and
// harrisList compare makeMap with them to choose between streaming and a full map, and between
// scalar and vector picking.
bool mapRef(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R, size_t rs) {
  return hbx::corners::harrisMap(src, w, h, ss, block, k, R, rs, false, false);
}
bool mapVec(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R, size_t rs) {
  return hbx::corners::harrisMap(src, w, h, ss, block, k, R, rs, true, false);
}
MapFn mapOf(bool vector) { return vector ? mapVec : mapRef; }

// pickRow in vector lanes for a threshold of 0 or more, radius 1 and no border, on a row
// 1 <= y <= h - 2: the edge rows and columns of a response map hold 0, never a peak then.
template <class R, class E>
bool vectorPeaks(const Pick& p, const R& rowOf, uint32_t y, const E& emit, uint8_t* hits, uint32_t& n) {
  if (n >= p.maxCorners) return false;
  const uint32_t w = p.w;
  peakRowVec(rowOf(y - 1), rowOf(y), rowOf(y + 1), w, p.threshold, true, hits);
  const uint8_t* m = p.mask ? p.mask + static_cast<size_t>(uint64_t{y} * p.maskHeight / p.h) * p.maskWidth : nullptr;
  for (uint32_t x = 1; x + 1 < w; ++x) {
    // Skips 8 pixels at once when none of them is a hit: 7 here and 1 from the loop. The bound
    // keeps the word within 1 to w - 2, the only bytes peakRowVec wrote. If the word has a hit,
    // only pixel x is examined before the next word is tried at x + 1.
    if (x + 8 < w) {
      uint64_t word;
      std::memcpy(&word, hits + x, 8);
      if (!word) {
        x += 7;
        continue;
      }
    }
    if (!hits[x] || (m && !m[uint64_t{x} * p.maskWidth / w])) continue;
    emit(n, x, y, rowOf(y)[x]);
    if (++n == p.maxCorners) return false;
  }
  return true;
}
// Radius 0 counts as 1, as in pickRow. A negative threshold is excluded because the zeros at the
// edges could then be peaks, and vectorPeaks never looks there.
bool vectorPeaksFit(const Pick& p) { return p.radius <= 1 && p.border == 0 && p.threshold >= 0.0f; }

// The corners above a fixed threshold (0 or more) within radius 1, from three rolling rows of
// responses.
template <class E>
bool harrisStream(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, float k, bool vector, float threshold,
                  Pick p, const E& emit, uint32_t& n) {
  hbx::corners::ResponseRows rows(src, w, h, ss, 3, k, vector, false);
  Transient ringMem(size_t{3} * w * sizeof(float));
  if (!rows.ok() || !ringMem) return false;
  float* ring = ringMem.as<float>();
  // Row y lives in slot y % 3, so after row y + 1 is computed the ring holds rows y - 1, y and y +
  // 1. For y = 4, slots 0, 1 and 2 hold rows 3, 4 and 5.
  auto rowOf = [&](uint32_t y) -> const float* { return ring + static_cast<size_t>(y % 3) * w; };
  p.w = w, p.h = h, p.threshold = threshold, p.radius = 1, p.emit = emit;
  n = 0;
  rows.row(0, ring);
  if (!vector) {
    for (uint32_t y = 0; y < h; ++y) {
      // The row below must be ready before row y is judged. The last row has none, and pickRow
      // cuts its window there.
      if (y + 1 < h) rows.row(y + 1, ring + static_cast<size_t>((y + 1) % 3) * w);
      if (!hbx::corners::pickRow(p, rowOf, y, n)) break;
    }
    return true;
  }
  Transient hitMem(w);
  if (!hitMem) return false;
  // For y = 0 this only computes row 1. The last row is never searched, as its responses are 0. A
  // full list ends the loop early and still counts as success.
  for (uint32_t y = 0; y + 1 < h; ++y) {
    rows.row(y + 1, ring + static_cast<size_t>((y + 1) % 3) * w);
    if (y > 0 && !vectorPeaks(p, rowOf, y, emit, hitMem.as<uint8_t>(), n)) break;
  }
  return true;
}

// Computes the full map, derives the threshold from it, then picks; the order matters because a
// quality threshold needs the largest response first. With a null map a packed temporary one is
// used, otherwise the responses stay in the caller's buffer. mapStride counts floats, not bytes.
template <class T, class E>
bool harrisList(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, MapFn makeMap,
                float* map, size_t mapStride, const T& threshold, Pick p, const E& emit, uint32_t& n) {
  Transient own(map ? 0 : size_t{w} * h * sizeof(float));
  if (!map) map = own.as<float>(), mapStride = w;
  if (!map || !makeMap(src, w, h, ss, block, k, map, mapStride)) return false;
  p.R = map, p.rStride = mapStride, p.w = w, p.h = h;
  p.threshold = threshold(map, mapStride);
  p.emit = emit;
  // Scalar maps take the scalar search, and so do requests that the vector search can't serve,
  // such as a larger radius or a border.
  if (makeMap == mapRef || !vectorPeaksFit(p)) {
    n = hbx::corners::pickCorners(p);
    return true;
  }
  Transient hitMem(w);
  if (!hitMem) return false;
  n = 0;
  auto rowOf = [&](uint32_t y) -> const float* { return map + y * mapStride; };
  for (uint32_t y = 1; y + 1 < h && vectorPeaks(p, rowOf, y, emit, hitMem.as<uint8_t>(), n); ++y) {
  }
  return true;
}

// With `streamed` (a fixed threshold and a CPU map) the responses roll through three rows.
void listXY(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t k, MapFn makeMap, uint32_t* corners,
            uint32_t maxCorners, uint32_t* count, const uint8_t* mask, uint32_t mw, uint32_t mh,
            const std::function<float(const float*, size_t)>& threshold, bool streamed) {
  *count = 0;
  // The result is counted here and stored in *count only on success, so a failure leaves the
  // caller with 0 corners.
  uint32_t n = 0;
  Pick p{};
  p.mask = mask, p.maskWidth = mw, p.maskHeight = mh, p.maxCorners = maxCorners;
  auto emit = [&](uint32_t i, uint32_t x, uint32_t y, float) { corners[2 * size_t{i}] = x, corners[2 * size_t{i} + 1] = y; };
  // The streamed path asks for the threshold before any response exists, with a null map, so
  // streamed may be true only for a threshold function that ignores its arguments.
  const bool ok = streamed ? harrisStream(src, w, h, ss, sensitivity(k), makeMap == mapVec, threshold(nullptr, 0), p,
                                          emit, n)
                           : harrisList(src, w, h, ss, 3, sensitivity(k), makeMap, nullptr, 0, threshold, p, emit, n);
  if (!ok) return hbx::outOfMemory();
  *count = n;
}

auto fixedThreshold(uint32_t t) {
  return [t](const float*, size_t) { return absolute(t); };
}
// Quality is in thousandths of the largest response: a maximum of 2,000,000 with q = 10 gives
// about 20,000. If no response is positive the threshold is 0 and nothing passes.
auto qualityThreshold(uint32_t w, uint32_t h, uint32_t q) {
  return [=](const float* R, size_t rs) { return relative(hbx::corners::largest(R, w, h, rs), q, 1000.0f); };
}

}  // namespace

// Streams only for the two CPU maps, as harrisStream computes its own rows and never calls
// makeMap. Any other map function gets a full map through harrisList.
void hbx::corners::harrisCorners(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t threshold,
                                 uint32_t* corners, uint32_t maxCorners, uint32_t* count, uint32_t k, MapFn makeMap) {
  listXY(src, w, h, ss, k, makeMap, corners, maxCorners, count, nullptr, 0, 0, fixedThreshold(threshold),
         makeMap == mapRef || makeMap == mapVec);
}
namespace {
// Cannot stream: no corner can be judged until the largest response of the whole image is known,
// so this needs memory for w x h floats.
void harrisAdaptive(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t quality, uint32_t* corners,
                    uint32_t maxCorners, uint32_t* count, uint32_t k, bool vector) {
  listXY(src, w, h, ss, k, mapOf(vector), corners, maxCorners, count, nullptr, 0, 0, qualityThreshold(w, h, quality),
         false);
}
void harrisInMask(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t threshold, uint32_t* corners,
                  uint32_t maxCorners, uint32_t* count, uint32_t k, const uint8_t* mask, uint32_t mw, uint32_t mh,
                  bool vector) {
  listXY(src, w, h, ss, k, mapOf(vector), corners, maxCorners, count, mask, mw, mh, fixedThreshold(threshold), true);
}

// Returns the number of maxima found, and also 0 when the working memory could not be had, so a
// caller can't tell the two apart.
int32_t localMax(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t threshold, uint32_t maxCorners,
                 uint32_t* xs, uint32_t* ys, float* responses, bool vector) {
  uint32_t n = 0;
  Pick p{};
  p.maxCorners = maxCorners;
  auto emit = [&](uint32_t i, uint32_t x, uint32_t y, float v) { xs[i] = x, ys[i] = y, responses[i] = v; };
  if (!harrisStream(src, w, h, ss, hbx::corners::kHarrisK, vector, absolute(threshold), p, emit, n)) return 0;
  return static_cast<int32_t>(n);
}

hbxStatus score(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, float* response, uint32_t responseStride,
                uint32_t* corners, float* scores, uint32_t maxCorners, uint32_t quality, float k, uint32_t block,
                uint32_t* count, uint32_t radius, uint32_t border, bool vector) {
  *count = 0;
  uint32_t n = 0;
  Pick p{};
  p.radius = radius, p.border = border, p.maxCorners = maxCorners;
  auto emit = [&](uint32_t i, uint32_t x, uint32_t y, float v) {
    corners[2 * size_t{i}] = x, corners[2 * size_t{i} + 1] = y, scores[i] = v;
  };
  auto threshold = [&](const float* R, size_t rs) { return relative(hbx::corners::largest(R, w, h, rs), quality, 255.0f); };
  // The byte stride becomes a stride in floats. Quality is in 255ths: a maximum of 1000 with
  // quality 51 gives a threshold of about 200. The response buffer is filled in full, even if no
  // corner is wanted.
  if (!harrisList(src, w, h, ss, block, k, mapOf(vector), response, responseStride / sizeof(float), threshold, p, emit, n))
    return HBX_BAD_ARGUMENT;
  *count = n;
  return HBX_OK;
}

}  // namespace

extern "C" {
void hbxCornerHarrisu8C HBX_HARRIS_PARAMS {
  hbx::corners::harrisCorners(src, w, h, srcStride, threshold, corners, maxCorners, count, k, mapRef);
}
void hbxCornerHarrisu8V HBX_HARRIS_PARAMS {
  hbx::corners::harrisCorners(src, w, h, srcStride, threshold, corners, maxCorners, count, k, mapVec);
}
// The shared parameter list calls this argument threshold, but here it carries the quality in
// thousandths.
void hbxCornerHarrisAdaptiveu8C HBX_HARRIS_PARAMS {
  harrisAdaptive(src, w, h, srcStride, threshold, corners, maxCorners, count, k, false);
}
void hbxCornerHarrisAdaptiveu8V HBX_HARRIS_PARAMS {
  harrisAdaptive(src, w, h, srcStride, threshold, corners, maxCorners, count, k, true);
}
void hbxCornerHarrisInMasku8C HBX_HARRIS_MASK_PARAMS {
  harrisInMask(src, w, h, srcStride, threshold, corners, maxCorners, count, k, mask, maskWidth, maskHeight, false);
}
void hbxCornerHarrisInMasku8V HBX_HARRIS_MASK_PARAMS {
  harrisInMask(src, w, h, srcStride, threshold, corners, maxCorners, count, k, mask, maskWidth, maskHeight, true);
}
int32_t hbxLocalHarrisMaxu8C HBX_LOCAL_MAX_PARAMS {
  return localMax(src, w, h, srcStride, threshold, maxCorners, xs, ys, responses, false);
}
int32_t hbxLocalHarrisMaxu8V HBX_LOCAL_MAX_PARAMS {
  return localMax(src, w, h, srcStride, threshold, maxCorners, xs, ys, responses, true);
}
hbxStatus hbxCornerHarrisScoreu8C HBX_HARRIS_SCORE_PARAMS {
  return score(src, w, h, srcStride, response, responseStride, corners, scores, maxCorners, quality, k, blockSize, count,
               radius, border, false);
}
hbxStatus hbxCornerHarrisScoreu8V HBX_HARRIS_SCORE_PARAMS {
  return score(src, w, h, srcStride, response, responseStride, corners, scores, maxCorners, quality, k, blockSize, count,
               radius, border, true);
}
}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

bool small(uint32_t w, uint32_t h) { return uint64_t{w} * h <= HBX_DSP_MIN_SIZE; }
bool harrisDspUnfit(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss) {
  return !aligned(src, 4) || !multipleOf(w, 8) || !multipleOf(ss, 4) || small(w, h);
}
// Returns the text for op.reject, or null when the arguments are usable. It expects ss after a 0
// has been replaced by the width. 5 x 5 is the smallest image with a response for block 3.
const char* harrisProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint32_t* corners,
                          const uint32_t* count) {
  if (!src || !corners || !count) return "null pointer";
  if (w == 0 || h == 0) return "zero size";
  if (ss < w) return "source stride below width";
  if (w < 5 || h < 5) return "image smaller than 5 x 5";
  return nullptr;
}
}  // namespace

HBX_API void hbxCornerHarrisu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                               uint32_t* corners, uint32_t maxCorners, uint32_t* count, uint32_t k) {
  // A stride of 0 means packed rows. It is resolved first because the alignment flags and the
  // checks below use the effective stride.
  srcStride = srcStride ? srcStride : w;
  hbx::Call op(__func__, hbx::slot::hbxCornerHarrisu8,
               {.gpu = !aligned(src, 16) || !aligned(corners, 16) || !multipleOf(srcStride, 8),
                .dsp = harrisDspUnfit(src, w, h, srcStride)});
  if (const char* p = harrisProblem(src, w, h, srcStride, corners, count)) return op.reject(p);
  op.run<decltype(hbxCornerHarrisu8C)>(src, w, h, srcStride, threshold, corners, maxCorners, count, k);
}

HBX_API void hbxCornerHarrisAdaptiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t quality, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                                       uint32_t k) {
  srcStride = srcStride ? srcStride : w;
  hbx::Call op(__func__, hbx::slot::hbxCornerHarrisAdaptiveu8,
               {.gpu = !aligned(src, 16) || !aligned(corners, 16) || !multipleOf(srcStride, 8), .dsp = small(w, h)});
  if (const char* p = harrisProblem(src, w, h, srcStride, corners, count)) return op.reject(p);
  op.run<decltype(hbxCornerHarrisAdaptiveu8C)>(src, w, h, srcStride, quality, corners, maxCorners, count, k);
}

HBX_API void hbxCornerHarrisInMasku8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                     uint32_t threshold, uint32_t* corners, uint32_t maxCorners, uint32_t* count,
                                     uint32_t k, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight) {
  srcStride = srcStride ? srcStride : w;
  hbx::Call op(__func__, hbx::slot::hbxCornerHarrisInMasku8,
               {.gpu = !aligned(src, 16) || !aligned(corners, 16) || !multipleOf(w, 8),
                .dsp = harrisDspUnfit(src, w, h, srcStride)});
  if (!src || !corners || !count || !mask) return op.reject("null pointer");
  // The mask lookup scales coordinates by these sizes; with a size of 0 it would still read the
  // first entry of an empty mask.
  if (maskWidth == 0 || maskHeight == 0) return op.reject("empty mask");
  if (w == 0 || h == 0) return op.reject("zero size");
  if (srcStride < w) return op.reject("source stride below width");
  op.run<decltype(hbxCornerHarrisInMasku8C)>(src, w, h, srcStride, threshold, corners, maxCorners, count, k, mask,
                                             maskWidth, maskHeight);
}

HBX_API int32_t hbxLocalHarrisMaxu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold,
                                    uint32_t maxCorners, uint32_t* xs, uint32_t* ys, float* responses) {
  srcStride = srcStride ? srcStride : w;
  hbx::Call op(__func__, hbx::slot::hbxLocalHarrisMaxu8, {.gpu = !aligned(src, 16) || !multipleOf(w, 8), .dsp = true});
  // Bad arguments give 0, the same as no maxima. There is no 5 x 5 minimum here; smaller images
  // just produce rows of 0.
  if (!src || w == 0 || h == 0 || srcStride < w || !xs || !ys || !responses) return 0;
  return op.run<decltype(hbxLocalHarrisMaxu8C)>(src, w, h, srcStride, threshold, maxCorners, xs, ys, responses);
}

HBX_API hbxStatus hbxCornerHarrisScoreu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         float* response, uint32_t responseStride, uint32_t* corners, float* scores,
                                         uint32_t maxCorners, uint32_t quality, float k, uint32_t blockSize,
                                         uint32_t* count, uint32_t radius, uint32_t border) {
  srcStride = srcStride ? srcStride : w;
  const uint64_t packed = 4 * uint64_t{w};
  // With w = 2^30 the packed stride is 2^32 and does not fit, so responseStride stays 0 and the
  // comparison with packed below rejects the call.
  if (responseStride == 0 && packed <= UINT32_MAX) responseStride = static_cast<uint32_t>(packed);
  hbx::Call op(__func__, hbx::slot::hbxCornerHarrisScoreu8);
  if (!src || !response || !corners || !scores || !count) return HBX_BAD_ARGUMENT;
  if (w == 0 || h == 0 || srcStride < w || responseStride < packed) return HBX_BAD_ARGUMENT;
  // The block must be odd to have a centre pixel, and no more than 7 to fit the row pointer arrays
  // in ResponseRows::row.
  if (quality > 255 || (blockSize != 3 && blockSize != 5 && blockSize != 7)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxCornerHarrisScoreu8C)>(src, w, h, srcStride, response, responseStride, corners, scores,
                                                      maxCorners, quality, k, blockSize, count, radius, border);
}

#endif  // HWY_ONCE
