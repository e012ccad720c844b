// Multiple maxima: the pixels that equal the largest value of the window around them and reach
// the thresholds, in raster order. The vector level takes the window maximum in two passes
// (along the row, then down the column) instead of over the whole window.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/maxima.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/corners_impl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[x] = max of in[x - before .. x + after] clipped to [0, n).
void RowMax(const uint8_t* in, uint32_t n, uint32_t before, uint32_t after, uint8_t* out) {
  const hn::ScalableTag<uint8_t> d;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  uint32_t x = 0;
  auto scalar = [&](uint32_t i) {
    const uint32_t lo = i >= before ? i - before : 0, hi = std::min<uint64_t>(n - 1, uint64_t{i} + after);
    uint8_t m = 0;
    for (uint32_t j = lo; j <= hi; ++j) m = std::max(m, in[j]);
    out[i] = m;
  };
  // Lanes whose window lies inside the row take whole vectors.
  for (; x < n && x < before; ++x) scalar(x);
  for (; uint64_t{x} + N - 1 + after < n; x += N) {
    auto m = hn::LoadU(d, in + x - before);
    for (uint32_t j = 1; j <= before + after; ++j) m = hn::Max(m, hn::LoadU(d, in + x - before + j));
    hn::StoreU(m, d, out + x);
  }
  for (; x < n; ++x) scalar(x);
}

// out = max of the rows (n bytes each).
void ColumnMax(const uint8_t* const* rows, uint32_t count, uint32_t n, uint8_t* out) {
  const hn::ScalableTag<uint8_t> d;
  const hn::CappedTag<uint8_t, 1> d1;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  auto one = [&](auto dd, uint32_t x) {
    auto m = hn::LoadU(dd, rows[0] + x);
    for (uint32_t r = 1; r < count; ++r) m = hn::Max(m, hn::LoadU(dd, rows[r] + x));
    hn::StoreU(m, dd, out + x);
  };
  uint32_t x = 0;
  for (; x + N <= n; x += N) one(d, x);
  for (; x < n; ++x) one(d1, x);
}

// hits[x] = 0xFF where v[x] >= low and v[x] == wmax[x], else 0 (low 0 .. 255).
void Hits(const uint8_t* v, const uint8_t* wmax, uint32_t n, uint8_t low, uint8_t* hits) {
  const hn::ScalableTag<uint8_t> d;
  const hn::CappedTag<uint8_t, 1> d1;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  auto one = [&](auto dd, uint32_t x) {
    const auto a = hn::LoadU(dd, v + x);
    const auto ok = hn::And(hn::Eq(a, hn::LoadU(dd, wmax + x)), hn::Eq(hn::SaturatedSub(hn::Set(dd, low), a), hn::Zero(dd)));
    hn::StoreU(hn::VecFromMask(dd, ok), dd, hits + x);
  };
  uint32_t x = 0;
  for (; x + N <= n; x += N) one(d, x);
  for (; x < n; ++x) one(d1, x);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(RowMax);
HWY_EXPORT(ColumnMax);
HWY_EXPORT(Hits);
}  // namespace hbx

namespace {
using hbx::corners::Transient;

struct Maxima {
  const uint8_t* src;
  uint32_t w, h, stride, winW, winH, capacity, step, threshold;
  float relative;
  uint32_t* points;
  uint32_t* count;
  // The window around x: [x - winW / 2, x + winW - 1 - winW / 2], clipped (likewise for y).
  uint32_t before(uint32_t win, uint32_t n) const { return std::min(win / 2, n); }
  uint32_t after(uint32_t win, uint32_t n) const { return std::min(win - 1 - win / 2, n); }
};

uint8_t at(const Maxima& m, uint32_t x, uint32_t y) { return m.src[static_cast<size_t>(y) * m.stride + x]; }

// The smallest value a maximum may take: the absolute threshold and the relative one of the
// largest pixel; 256 when none may.
int32_t floorOf(const Maxima& m) {
  uint8_t top = 0;
  for (uint32_t y = 0; y < m.h; ++y)
    for (uint32_t x = 0; x < m.w; ++x) top = std::max(top, at(m, x, y));
  const float rel = m.relative * static_cast<float>(top);
  int32_t f = m.threshold > 255 ? 256 : static_cast<int32_t>(m.threshold);
  if (!(rel <= 255.0f)) return 256;  // NaN or beyond every value
  if (rel > 0.0f) f = std::max(f, static_cast<int32_t>(std::ceil(rel)));
  return f;
}

// Lists the pixels of row y whose value reaches `low` and equals its window maximum wmax.
bool listRow(const Maxima& m, uint32_t y, const uint8_t* wmax, int32_t low, uint32_t& n) {
  if (y % m.step) return true;
  for (uint32_t x = 0; x < m.w; x += m.step) {
    const uint8_t v = at(m, x, y);
    if (v < low || v != wmax[x]) continue;
    m.points[2 * size_t{n}] = x, m.points[2 * size_t{n} + 1] = y;
    if (++n == m.capacity) return false;
  }
  return true;
}

// listRow for step 1 from a row of hits, skipping empty words.
bool listHits(const Maxima& m, uint32_t y, const uint8_t* hits, uint32_t& n) {
  uint32_t x = 0;
  while (x < m.w) {
    uint64_t word = 0;
    if (x + 8 <= m.w) std::memcpy(&word, hits + x, 8);
    if (x + 8 <= m.w && word == 0) {
      x += 8;
      continue;
    }
    const uint32_t end = std::min(m.w, x + 8);
    for (; x < end; ++x) {
      if (!hits[x]) continue;
      m.points[2 * size_t{n}] = x, m.points[2 * size_t{n} + 1] = y;
      if (++n == m.capacity) return false;
    }
  }
  return true;
}

hbxStatus maximaRef(const Maxima& m) {
  *m.count = 0;
  const int32_t low = floorOf(m);
  if (low > 255) return HBX_OK;
  Transient row(m.w);
  if (!row) return HBX_BAD_ARGUMENT;
  uint8_t* wmax = row.as<uint8_t>();
  const uint32_t bx = m.before(m.winW, m.w), ax = m.after(m.winW, m.w);
  const uint32_t by = m.before(m.winH, m.h), ay = m.after(m.winH, m.h);
  uint32_t n = 0;
  for (uint32_t y = 0; y < m.h; ++y) {
    const uint32_t y0 = y >= by ? y - by : 0, y1 = static_cast<uint32_t>(std::min<uint64_t>(m.h - 1, uint64_t{y} + ay));
    for (uint32_t x = 0; x < m.w; ++x) {
      const uint32_t x0 = x >= bx ? x - bx : 0, x1 = static_cast<uint32_t>(std::min<uint64_t>(m.w - 1, uint64_t{x} + ax));
      uint8_t v = 0;
      for (uint32_t yy = y0; yy <= y1; ++yy)
        for (uint32_t xx = x0; xx <= x1; ++xx) v = std::max(v, at(m, xx, yy));
      wmax[x] = v;
    }
    if (!listRow(m, y, wmax, low, n)) break;
  }
  *m.count = n;
  return HBX_OK;
}

hbxStatus maximaVec(const Maxima& m) {
  *m.count = 0;
  const int32_t low = floorOf(m);
  if (low > 255) return HBX_OK;
  const uint32_t bx = m.before(m.winW, m.w), ax = m.after(m.winW, m.w);
  const uint32_t by = m.before(m.winH, m.h), ay = m.after(m.winH, m.h);
  // Row maxima of every row the window of the current row reaches, in a ring.
  const uint32_t ring = static_cast<uint32_t>(std::min<uint64_t>(m.h, uint64_t{by} + ay + 1));
  Transient buf(size_t{ring} * sizeof(const uint8_t*) + size_t{ring + 2} * m.w);
  if (!buf) return HBX_BAD_ARGUMENT;
  const uint8_t** rows = buf.as<const uint8_t*>();
  uint8_t* rowMax = reinterpret_cast<uint8_t*>(rows + ring);
  uint8_t* wmax = rowMax + size_t{ring} * m.w;
  uint8_t* hits = wmax + m.w;
  auto rowOf = [&](uint32_t y) { return rowMax + static_cast<size_t>(y % ring) * m.w; };
  auto fill = [&](uint32_t y) {
    HWY_DYNAMIC_DISPATCH(hbx::RowMax)(m.src + static_cast<size_t>(y) * m.stride, m.w, bx, ax, rowOf(y));
  };
  uint32_t next = 0;  // rows below next are in the ring
  uint32_t n = 0;
  for (uint32_t y = 0; y < m.h; ++y) {
    const uint32_t y0 = y >= by ? y - by : 0, y1 = static_cast<uint32_t>(std::min<uint64_t>(m.h - 1, uint64_t{y} + ay));
    for (; next <= y1; ++next) fill(next);
    for (uint32_t r = y0; r <= y1; ++r) rows[r - y0] = rowOf(r);
    HWY_DYNAMIC_DISPATCH(hbx::ColumnMax)(rows, y1 - y0 + 1, m.w, wmax);
    if (m.step == 1) {
      HWY_DYNAMIC_DISPATCH(hbx::Hits)(m.src + static_cast<size_t>(y) * m.stride, wmax, m.w, static_cast<uint8_t>(low), hits);
      if (!listHits(m, y, hits, n)) break;
    } else if (!listRow(m, y, wmax, low, n)) {
      break;
    }
  }
  *m.count = n;
  return HBX_OK;
}

}  // namespace

extern "C" {
hbxStatus hbxFindMultipleMaximau8C HBX_MAXIMA_PARAMS {
  return maximaRef({src, w, h, srcStride, winW, winH, capacity, step, threshold, relative, points, count});
}
hbxStatus hbxFindMultipleMaximau8V HBX_MAXIMA_PARAMS {
  return maximaVec({src, w, h, srcStride, winW, winH, capacity, step, threshold, relative, points, count});
}
}

HBX_API hbxStatus hbxFindMultipleMaximau8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint32_t winW, uint32_t winH, uint32_t capacity, uint32_t step,
                                          uint32_t threshold, float relative, uint32_t* points, uint32_t* count) {
  srcStride = srcStride ? srcStride : w;
  hbx::Call op(__func__, hbx::slot::hbxFindMultipleMaximau8);
  if (!src || w == 0 || h == 0 || !winW || !winH || !capacity || !step || !points || !count) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFindMultipleMaximau8C)>(src, w, h, srcStride, winW, winH, capacity, step, threshold,
                                                       relative, points, count);
}

#endif  // HWY_ONCE
