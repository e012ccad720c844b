// The vector level of the warps and remaps: source coordinates with the same float operations
// in the same order as pointOf and toFixed, and bilinear / nearest samples of one and four
// channels a vector of destination pixels at a time, with the integer arithmetic of warp.h.
// A row is done in one pass: vectors whose taps all lie inside the source take their samples
// without clamps, from windows of source rows through byte permutes where the target has them
// (gathers are the slow part elsewhere), or by plain gathers; vectors at the source's edges
// take clamped gathers and keep the destination pixels outside.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/warp_vector.cpp"
#include <climits>
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "resample/warp.h"
#include "runtime/float_lanes-inl.h"
#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Source points of destination pixels, a vector at a time, with the float operations of
// pointOf in the same order.
template <int kKind, class D>
struct Points {
  D d;
  hn::Vec<D> m0, m3, m6, bx, by, bw, post;
  hn::Vec<hn::RebindToSigned<D>> step, lanes;
  const warp::Mapping& mp;
  uint32_t y;
  // Map elements fetched ahead of their loads (into the next row at a row's end), never past
  // the map's last byte.
  static constexpr uint32_t kMapAhead = 256;
  Points(const warp::Mapping& mapping, uint32_t row) : mp(mapping), y(row) {
    const hn::RebindToSigned<D> di;
    step = hn::Set(di, static_cast<int32_t>(mp.step));
    // Iota builds its lanes through memory here: once per row, not per vector.
    lanes = hn::Iota(di, 0);
    if constexpr (kKind != warp::Mapping::kMaps) {
      const float* m = mp.m;
      const float fy = static_cast<float>(y * mp.step);
      m0 = hn::Set(d, m[0]), m3 = hn::Set(d, m[3]);
      bx = hn::Set(d, m[1] * fy + m[2]), by = hn::Set(d, m[4] * fy + m[5]);
      if constexpr (kKind == warp::Mapping::kPerspective)
        m6 = hn::Set(d, m[6]), bw = hn::Set(d, m[7] * fy + m[8]), post = hn::Set(d, mp.post);
    }
  }
  // The points of pixels x .. x + N - 1.
  HWY_INLINE void At(uint32_t x, hn::Vec<D>& X, hn::Vec<D>& Y) const {
    const hn::RebindToSigned<D> di;
    if constexpr (kKind == warp::Mapping::kMaps) {
      const size_t at = size_t{y} * mp.mapStride + size_t{x} * 4;
      const size_t ahead = std::min(at + 4 * kMapAhead, mp.mapBytes - 1);
      hwy::Prefetch(mp.mapX + ahead), hwy::Prefetch(mp.mapY + ahead);
      X = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapX + at));
      Y = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapY + at));
    } else {
      const auto fx = hn::ConvertTo(d, hn::Mul(hn::Add(lanes, hn::Set(di, static_cast<int32_t>(x))), step));
      X = hn::Add(hn::Mul(m0, fx), bx);
      Y = hn::Add(hn::Mul(m3, fx), by);
      if constexpr (kKind == warp::Mapping::kPerspective) {
        const auto W = hn::Add(hn::Mul(m6, fx), bw);
        X = hn::Mul(DivExact(X, W), post);
        Y = hn::Mul(DivExact(Y, W), post);
      }
    }
  }
};

// The fixed points of X, Y as toFixed makes them: qx, qy, or kOutside in both. Outside lanes
// are zeroed before the conversion, so no NaN or huge value is converted.
template <class D, class VI = hn::Vec<hn::RebindToSigned<D>>>
HWY_INLINE hn::Mask<D> ToFixed(D d, const warp::Limits& l, hn::Vec<D> X, hn::Vec<D> Y, VI& qx, VI& qy) {
  const hn::RebindToSigned<D> di;
  const auto zero = hn::Zero(d), k32 = hn::Set(d, 32.0f);
  const auto inside = hn::And(hn::And(hn::Ge(X, zero), hn::Le(X, hn::Set(d, l.xMax))),
                              hn::And(hn::Ge(Y, zero), hn::Le(Y, hn::Set(d, l.yMax))));
  const auto in = hn::RebindMask(di, inside), outside = hn::Set(di, warp::kOutside);
  qx = hn::IfThenElse(in, ConvertInRange(di, hn::IfThenElseZero(inside, hn::Mul(X, k32))), outside);
  qy = hn::IfThenElse(in, ConvertInRange(di, hn::IfThenElseZero(inside, hn::Mul(Y, k32))), outside);
  return inside;
}

// Whether the coordinate kernels may run: they compute pixel numbers exactly in float lanes.
HWY_INLINE bool CoordsFit(uint32_t y, uint32_t x0, uint32_t n) {
#if HWY_ARCH_ARM_V7
  // NEON flushes subnormal lanes and compares them as zero: the scalar loop keeps the
  // inside test exact there.
  (void)y, (void)x0, (void)n;
  return false;
#else
  return size_t{x0} + n < warp::kMaxCoord && y < warp::kMaxCoord;
#endif
}

template <int kKind>
uint32_t CoordsOf(const warp::Mapping& mp, const warp::Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                  int32_t* qy) {
  if (!CoordsFit(y, x0, n)) return 0;
  const hn::ScalableTag<float> d;
  const hn::RebindToSigned<decltype(d)> di;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  const uint32_t end = n / N * N;
  const Points<kKind, decltype(d)> points(mp, y);
  for (uint32_t i = 0; i < end; i += N) {
    hn::Vec<decltype(d)> X, Y;
    points.At(x0 + i, X, Y);
    hn::Vec<decltype(di)> ix, iy;
    ToFixed(d, l, X, Y, ix, iy);
    hn::StoreU(ix, di, qx + i);
    hn::StoreU(iy, di, qy + i);
  }
  return end;
}

uint32_t WarpCoords(const warp::Mapping& mp, const warp::Limits& l, uint32_t y, uint32_t x0, uint32_t n,
                    int32_t* qx, int32_t* qy) {
  switch (mp.kind) {
    case warp::Mapping::kAffine: return CoordsOf<warp::Mapping::kAffine>(mp, l, y, x0, n, qx, qy);
    case warp::Mapping::kPerspective: return CoordsOf<warp::Mapping::kPerspective>(mp, l, y, x0, n, qx, qy);
    default: return CoordsOf<warp::Mapping::kMaps>(mp, l, y, x0, n, qx, qy);
  }
}

// A source in lanes. Offsets are int32 lanes: the whole source must fit (Fits), and the
// clamped gathers need 4 bytes.
template <int C>
struct Taps {
  using DI = hn::ScalableTag<int32_t>;
  using VI = hn::Vec<DI>;
  const uint8_t* p;
  uint64_t total;
  size_t stride1;  // the stride as a scalar
  VI stride, lastOffset, gatherEnd, lastX, lastY, interiorX, interiorY;
  explicit Taps(const warp::Source& s)
      : p(s.p), total(uint64_t{s.h - 1} * s.stride + uint64_t{s.w} * C), stride1(s.stride) {
    const DI di;
    const auto clamp = [](uint32_t n) { return static_cast<int32_t>(std::min(n - 1, warp::kMaxCoord)); };
    stride = hn::Set(di, static_cast<int32_t>(s.stride));
    lastOffset = hn::Set(di, static_cast<int32_t>(total - 4));
    gatherEnd = hn::Set(di, static_cast<int32_t>(total - 3));  // 4-byte gathers start below it
    lastX = hn::Set(di, static_cast<int32_t>(s.w - 1)), lastY = hn::Set(di, static_cast<int32_t>(s.h - 1));
    // Fixed points below these have both bilinear taps of each axis inside.
    interiorX = hn::Set(di, 32 * clamp(s.w)), interiorY = hn::Set(di, 32 * clamp(s.h));
  }
  bool Fits() const { return total < (uint64_t{1} << 31) && total >= 4; }
  // Rows are read left to right: the lowest row a vector reads is fetched a few vectors
  // ahead (the hardware's stream prefetch loses track as the rows change along a row), never
  // past the source's last byte.
  HWY_INLINE void PrefetchAhead(uint64_t offset) const { hwy::Prefetch(p + std::min(offset + kAhead, total - 1)); }
  static constexpr uint64_t kAhead = 256;
  const int32_t* Base() const { return reinterpret_cast<const int32_t*>(p); }
};

// Samples one vector of pixels whose fixed points are vx, vy (kOutside: keep the destination)
// into out. Gathers read 4 bytes at byte offsets, clamped so that no read passes the last byte
// of the source; a tap whose weight is zero may then read a neighbour inside the source, which
// changes nothing.
template <int C>
HWY_INLINE void SampleMasked(const Taps<C>& t, bool nearest, hn::Vec<typename Taps<C>::DI> vx,
                             hn::Vec<typename Taps<C>::DI> vy, uint8_t* out) {
  const typename Taps<C>::DI di;
  const hn::RebindToUnsigned<decltype(di)> du;
  const auto k31 = hn::Set(di, 31), k32 = hn::Set(di, 32), k16 = hn::Set(di, 16), half = hn::Set(di, 512);
  const auto byte = hn::Set(du, 0xFF);
  const auto* base = t.Base();
  const auto inside = hn::Gt(vx, hn::Set(di, warp::kOutside));
  const auto px = hn::IfThenElseZero(inside, vx), py = hn::IfThenElseZero(inside, vy);
  auto gather = [&](hn::Vec<decltype(di)> o) {
    const auto oc = hn::Min(o, t.lastOffset);
    return hn::BitCast(du, hn::GatherOffset(di, base, oc)) >> hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(o, oc)));
  };
  hn::Vec<decltype(du)> result;
  if (nearest) {
    const auto x = hn::ShiftRight<5>(hn::Add(px, k16)), y = hn::ShiftRight<5>(hn::Add(py, k16));
    result = gather(hn::Add(hn::Mul(y, t.stride), hn::ShiftLeft<C == 4 ? 2 : 0>(x)));
  } else {
    const auto x0 = hn::ShiftRight<5>(px), y0 = hn::ShiftRight<5>(py);
    const auto fx = hn::And(px, k31), fy = hn::And(py, k31), gx = hn::Sub(k32, fx), gy = hn::Sub(k32, fy);
    const auto o00 = hn::Add(hn::Mul(y0, t.stride), hn::ShiftLeft<C == 4 ? 2 : 0>(x0));
    const auto o10 = hn::Add(o00, hn::IfThenElseZero(hn::Lt(y0, t.lastY), t.stride));
    hn::Vec<decltype(du)> p00, p01, p10, p11;
    if constexpr (C == 1) {
      // One gather per row: its second byte is the right-hand tap (or, at the last
      // column, a byte whose weight is zero).
      p00 = gather(o00), p10 = gather(o10);
      p01 = p00 >> hn::Set(du, 8), p11 = p10 >> hn::Set(du, 8);
    } else {
      const auto dx = hn::IfThenElseZero(hn::Lt(x0, t.lastX), hn::Set(di, C));
      p00 = gather(o00), p01 = gather(hn::Add(o00, dx)), p10 = gather(o10), p11 = gather(hn::Add(o10, dx));
    }
    result = hn::Zero(du);
    for (int c = 0; c < C; ++c) {
      auto channel = [&](hn::Vec<decltype(du)> p) { return hn::BitCast(di, hn::And(p >> hn::Set(du, 8 * c), byte)); };
      const auto top = hn::Add(hn::Mul(gx, channel(p00)), hn::Mul(fx, channel(p01)));
      const auto bottom = hn::Add(hn::Mul(gx, channel(p10)), hn::Mul(fx, channel(p11)));
      const auto v = hn::ShiftRight<10>(hn::Add(hn::Add(hn::Mul(top, gy), hn::Mul(bottom, fy)), half));
      result = hn::Or(result, hn::BitCast(du, v) << hn::Set(du, 8 * c));
    }
  }
  if constexpr (C == 4) {
    const hn::Repartition<uint8_t, decltype(du)> d8;
    const auto old = hn::BitCast(du, hn::LoadU(d8, out));
    hn::StoreU(hn::BitCast(d8, hn::IfThenElse(hn::RebindMask(du, inside), result, old)), d8, out);
  } else {
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const auto fresh = hn::BitCast(di, hn::And(result, byte));
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(inside, fresh, hn::PromoteTo(di, hn::LoadU(d8, out)))), d8, out);
  }
}

// The second bilinear pass in 16-bit lanes, exactly (top (32 - fy) + bottom fy + 512) >> 10:
// that is (top + 16 + floor(fy (bottom - top) / 32)) >> 5, and the floored quotient is the high
// half of (2 (bottom - top)) (fy << 10). fy10 holds fy << 10 in the lanes of its pixel.
template <class V16>
HWY_INLINE V16 BlendRows(V16 top, V16 bottom, V16 fy10) {
  const hn::DFromV<V16> d16;
  const auto d = hn::MulHigh(hn::ShiftLeft<1>(hn::Sub(bottom, top)), fy10);
  return hn::ShiftRight<5>(hn::Add(hn::Add(top, hn::Set(d16, 16)), d));
}

// The one-channel bilinear pass of a row's sums: the pairs of taps of each row are the first
// two bytes of each 32-bit lane; the weight word's upper half is 0, so each 32-bit lane ends
// up holding its pixel.
template <class V8, class VI>
HWY_INLINE void StoreBilinear1(V8 top, V8 bottom, VI fx, VI fy, uint8_t* out) {
  const hn::DFromV<VI> di;
  const hn::Repartition<int8_t, decltype(di)> ds8;
  const hn::Repartition<int16_t, decltype(di)> d16;
  // Byte pair weights (32 - fx, fx) as 16-bit words 32 + 255 fx.
  const auto w = hn::BitCast(ds8, hn::Add(hn::Sub(hn::ShiftLeft<8>(fx), fx), hn::Set(di, 32)));
  const auto v = BlendRows(MulAddBytePairs(top, w), MulAddBytePairs(bottom, w), hn::BitCast(d16, hn::ShiftLeft<10>(fy)));
  const hn::Rebind<uint8_t, decltype(di)> dq;
  hn::StoreU(hn::DemoteTo(dq, hn::BitCast(di, v)), dq, out);
}

// Windows of four source rows of 64 bytes, looked up by byte permutes in place of gathers
// where the target has them; dx and dy are each lane's column and row in the window.
template <class VI>
struct Window {
  VI dx, dy;
  const uint8_t* at;
};

// The least column and row of the lanes in `lanes`.
template <class VI, class M>
HWY_INLINE void Least(VI x, VI y, M lanes, int32_t& left, int32_t& first) {
  const hn::DFromV<VI> di;
  const auto none = hn::Set(di, INT32_MAX);
  left = hn::GetLane(hn::MinOfLanes(di, hn::IfThenElse(lanes, x, none)));
  first = hn::GetLane(hn::MinOfLanes(di, hn::IfThenElse(lanes, y, none)));
}

// Places a window at column `left` and row `first` for the lanes in `lanes` (columns x and
// rows y); pixels of C bytes, of which each lane needs `span` from its column and `below` more
// rows under its row. False when they do not fit the window or the window (with the rows
// below) would leave the source.
template <int C, class VI, class M>
HWY_INLINE bool PlaceWindow(const Taps<C>& t, VI x, VI y, M lanes, int32_t left, int32_t first, int span, int below,
                            Window<VI>& w) {
  const hn::DFromV<VI> di;
  const hn::RebindToUnsigned<decltype(di)> du;
  w.dx = hn::Sub(x, hn::Set(di, left)), w.dy = hn::Sub(y, hn::Set(di, first));
  // Unsigned: lanes left of or above the window do not fit either.
  const auto fits = hn::And(hn::Lt(hn::BitCast(du, w.dx), hn::Set(du, (64 - span) / C + 1)),
                            hn::Lt(hn::BitCast(du, w.dy), hn::Set(du, 4)));
  if (!hn::AllTrue(di, hn::Or(hn::Not(lanes), hn::RebindMask(di, fits)))) return false;
  const uint64_t at = uint64_t(first) * t.stride1 + uint64_t(left) * C;
  if (at + (3 + below) * uint64_t{t.stride1} + 64 > t.total) return false;
  w.at = t.p + at;
  t.PrefetchAhead(at + (3 + below) * uint64_t{t.stride1});
  return true;
}

// The taps of the lanes in `lanes` (one channel, bilinear, interior) looked up by byte
// permutes in place of gathers, from two windows of four source rows of 64 bytes, the second
// one row below the first, at the lanes' least row and column: bytes 0 and 1 of each 32-bit
// lane of top and bottom are the left and right taps of the upper and lower rows, bytes 2 and
// 3 a byte that gets a zero weight. False when the lanes' taps do not fit the windows or the
// windows would leave the source.
template <class VI, class M, class V8>
HWY_INLINE bool WindowTaps(const Taps<1>& t, VI x0, VI y0, M lanes, V8& top, V8& bottom) {
  const hn::DFromV<VI> di;
  const hn::DFromV<V8> d8;
  int32_t left, first;
  Least(x0, y0, lanes, left, first);
  Window<VI> w;
  if (!PlaceWindow(t, x0, y0, lanes, left, first, 2, 1, w)) return false;
  const ByteTable256<decltype(d8)> upper(d8, w.at, t.stride1), lower(d8, w.at + t.stride1, t.stride1);
  const auto i = hn::Add(hn::ShiftLeft<6>(w.dy), w.dx);
  const auto pair = hn::BitCast(d8, hn::Add(hn::Or(i, hn::ShiftLeft<8>(i)), hn::Set(di, 0x100)));
  top = upper.Lookup(d8, pair);
  bottom = lower.Lookup(d8, pair);
  return true;
}

// One-channel bilinear samples of interior pixels through WindowTaps: the whole vector from one
// window, or each half from its own (a steep rotation spans more rows); false (nothing
// written) when neither fits.
template <class VI>
HWY_INLINE bool SampleWindow1(const Taps<1>& t, VI px, VI py, uint8_t* out) {
  const hn::DFromV<VI> di;
  const hn::Repartition<uint8_t, decltype(di)> d8;
  const auto x0 = hn::ShiftRight<5>(px), y0 = hn::ShiftRight<5>(py);
  hn::Vec<decltype(d8)> top, bottom;
  if (!WindowTaps(t, x0, y0, hn::Eq(x0, x0), top, bottom)) {
    const size_t N = hn::Lanes(di);
    if (N < 8) return false;
    const auto lower = hn::FirstN(di, N / 2);
    hn::Vec<decltype(d8)> top2, bottom2;
    if (!WindowTaps(t, x0, y0, lower, top, bottom) || !WindowTaps(t, x0, y0, hn::Not(lower), top2, bottom2))
      return false;
    auto pick = [&](hn::Vec<decltype(d8)> a, hn::Vec<decltype(d8)> b) {
      return hn::BitCast(d8, hn::IfThenElse(lower, hn::BitCast(di, a), hn::BitCast(di, b)));
    };
    top = pick(top, top2), bottom = pick(bottom, bottom2);
  }
  StoreBilinear1(top, bottom, hn::And(px, hn::Set(di, 31)), hn::And(py, hn::Set(di, 31)), out);
  return true;
}

// Nearest four-channel pixels of the lanes in `lanes` (interior) from a window of 16 pixels a
// row at column `left` and row `first`, or else at their least column and row; false when
// they fit neither.
template <class VI, class M, class V8>
HWY_INLINE bool WindowPixels(const Taps<4>& t, VI x, VI y, M lanes, int32_t left, int32_t first, V8& pixels) {
  const hn::DFromV<VI> di;
  const hn::RebindToUnsigned<decltype(di)> du;
  const hn::DFromV<V8> d8;
  Window<VI> w;
  if (!PlaceWindow(t, x, y, lanes, left, first, 4, 0, w)) {
    Least(x, y, lanes, left, first);
    if (!PlaceWindow(t, x, y, lanes, left, first, 4, 0, w)) return false;
  }
  const ByteTable256<decltype(d8)> window(d8, w.at, t.stride1);
  const auto i = hn::BitCast(du, hn::Add(hn::ShiftLeft<6>(w.dy), hn::ShiftLeft<2>(w.dx)));
  pixels = window.Lookup(d8, hn::BitCast(d8, hn::Add(hn::Mul(i, hn::Set(du, 0x01010101u)), hn::Set(du, 0x03020100u))));
  return true;
}

// Nearest samples of four-channel interior pixels through WindowPixels, the whole vector or
// each half; false (nothing written) when neither fits. The whole vector first tries a window
// at its first lane's column and the row above its row: maps and transforms that keep to the
// source's rows place it there, and finding the least lanes takes longer.
template <class VI>
HWY_INLINE bool SampleWindow4(const Taps<4>& t, VI px, VI py, uint8_t* out) {
  const hn::DFromV<VI> di;
  const hn::Repartition<uint8_t, decltype(di)> d8;
  const auto x = hn::ShiftRight<5>(hn::Add(px, hn::Set(di, 16))), y = hn::ShiftRight<5>(hn::Add(py, hn::Set(di, 16)));
  hn::Vec<decltype(d8)> pixels;
  if (!WindowPixels(t, x, y, hn::Eq(x, x), hn::GetLane(x), std::max(hn::GetLane(y) - 1, 0), pixels)) {
    const auto lower = hn::FirstN(di, hn::Lanes(di) / 2);
    hn::Vec<decltype(d8)> upper;
    if (hn::Lanes(di) < 8 || !WindowPixels(t, x, y, lower, 0, 0, pixels) ||
        !WindowPixels(t, x, y, hn::Not(lower), 0, 0, upper))
      return false;
    pixels = hn::BitCast(d8, hn::IfThenElse(lower, hn::BitCast(di, pixels), hn::BitCast(di, upper)));
  }
  hn::StoreU(pixels, d8, out);
  return true;
}

// Samples one vector of pixels whose taps are all inside the source (both bilinear taps of
// each axis, or the nearest pixel): no clamps, and the destination is simply stored.
template <int C>
HWY_INLINE void SampleInterior(const Taps<C>& t, bool nearest, hn::Vec<typename Taps<C>::DI> px,
                               hn::Vec<typename Taps<C>::DI> py, uint8_t* out) {
  const typename Taps<C>::DI di;
  const hn::Repartition<uint8_t, decltype(di)> d8;
  const hn::Repartition<int8_t, decltype(di)> ds8;
  const hn::Repartition<int16_t, decltype(di)> d16;
  const auto k31 = hn::Set(di, 31);
  if (nearest) {  // four channels only
    const auto x = hn::ShiftRight<5>(hn::Add(px, hn::Set(di, 16))), y = hn::ShiftRight<5>(hn::Add(py, hn::Set(di, 16)));
    const auto o = hn::Add(hn::Mul(y, t.stride), hn::ShiftLeft<2>(x));
    hn::StoreU(hn::BitCast(d8, hn::GatherOffset(di, t.Base(), o)), d8, out);
    return;
  }
  const auto fx = hn::And(px, k31), fy = hn::And(py, k31);
  const auto o00 = hn::Add(hn::Mul(hn::ShiftRight<5>(py), t.stride), hn::ShiftLeft<C == 4 ? 2 : 0>(hn::ShiftRight<5>(px)));
  if constexpr (C == 1) {
    StoreBilinear1(hn::BitCast(d8, hn::GatherOffset(di, t.Base(), o00)),
                   hn::BitCast(d8, hn::GatherOffset(di, t.Base(), hn::Add(o00, t.stride))), fx, fy, out);
  } else {
    // Both taps of a row are 8 adjacent bytes: one 64-bit gather per pixel and row, its bytes
    // reordered into channel pairs.
    const hn::Half<decltype(di)> dh;
    const hn::RepartitionToWide<decltype(di)> d64;
    const hn::RebindToUnsigned<decltype(d64)> du64;
    const auto* base = reinterpret_cast<const int64_t*>(t.p);
    const hn::Repartition<uint8_t, decltype(d64)> d8w;
    alignas(16) static constexpr uint8_t kPairs[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
    const auto pairs = hn::LoadDup128(d8w, kPairs);
    const auto stride = hn::PromoteTo(d64, hn::LowerHalf(dh, t.stride));
    const hn::Rebind<uint8_t, decltype(d16)> dq;
    auto half = [&](auto o32, auto wx32, auto fy32, uint8_t* to) {
      const auto o = hn::PromoteTo(d64, o32);
      // One field per channel, each the pixel's weight.
      const auto w = hn::BitCast(ds8, SumFours(du64, hn::BitCast(du64, hn::PromoteTo(d64, wx32))));
      const auto fy10 = hn::BitCast(d16, SumFours(du64, hn::BitCast(du64, hn::ShiftLeft<10>(hn::PromoteTo(d64, fy32)))));
      auto row = [&](hn::Vec<decltype(d64)> at) {
        return MulAddBytePairs(hn::TableLookupBytes(hn::BitCast(d8w, hn::GatherOffset(d64, base, at)), pairs), w);
      };
      const auto v = BlendRows(row(o), row(hn::Add(o, stride)), fy10);
      hn::StoreU(hn::DemoteTo(dq, v), dq, to);
    };
    // Byte pair weights (32 - fx, fx) as 16-bit words 32 + 255 fx.
    const auto wx = hn::Add(hn::Sub(hn::ShiftLeft<8>(fx), fx), hn::Set(di, 32));
    t.PrefetchAhead(uint64_t(hn::GetLane(o00)) + t.stride1);
    half(hn::LowerHalf(dh, o00), hn::LowerHalf(dh, wx), hn::LowerHalf(dh, fy), out);
    half(hn::UpperHalf(dh, o00), hn::UpperHalf(dh, wx), hn::UpperHalf(dh, fy), out + hn::Lanes(dh) * C);
  }
}

// Samples the leading whole vectors of n pixels whose fixed points are qx, qy (kOutside:
// keep the destination) into out; returns how many it did.
template <int C>
uint32_t SampleC(const warp::Source& s, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n, uint8_t* out) {
  const Taps<C> t(s);
  if (!t.Fits()) return 0;
  const hn::ScalableTag<int32_t> di;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(di));
  const uint32_t end = n / N * N;
  for (uint32_t i = 0; i < end; i += N)
    SampleMasked<C>(t, nearest, hn::LoadU(di, qx + i), hn::LoadU(di, qy + i), out + size_t{i} * C);
  return end;
}

// Resamples the leading whole vectors of row y (n pixels) straight into out: points and
// samples in lanes, vectors with every tap inside the source through SampleInterior. Returns
// how many pixels it did.
template <int kKind, int C>
uint32_t RowOf(const warp::Source& s, bool nearest, const warp::Mapping& mp, const warp::Limits& l, uint32_t y,
               uint32_t n, uint8_t* out) {
  const Taps<C> t(s);
  if (!CoordsFit(y, 0, n) || !t.Fits() || (C == 1 && nearest)) return 0;
  const hn::ScalableTag<float> d;
  const hn::RebindToSigned<decltype(d)> di;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  const uint32_t end = n / N * N;
  const Points<kKind, decltype(d)> points(mp, y);
  for (uint32_t x = 0; x < end; x += N) {
    hn::Vec<decltype(d)> X, Y;
    points.At(x, X, Y);
    hn::Vec<decltype(di)> qx, qy;
    const auto inside = hn::RebindMask(di, ToFixed(d, l, X, Y, qx, qy));
    if (hn::AllFalse(di, inside)) continue;  // the destination stays as it is
    auto interior = inside;
    if (!nearest) {
      interior = hn::And(interior, hn::And(hn::Lt(qx, t.interiorX), hn::Lt(qy, t.interiorY)));
      // The lower row's 4-byte gather must end inside the source.
      if constexpr (C == 1)
        interior = hn::And(interior, hn::Lt(hn::Add(hn::Mul(hn::ShiftRight<5>(hn::Add(qy, hn::Set(di, 32))), t.stride),
                                                         hn::ShiftRight<5>(qx)),
                                                t.gatherEnd));
    }
    uint8_t* o = out + size_t{x} * C;
    if (!hn::AllTrue(di, interior))
      SampleMasked<C>(t, nearest, qx, qy, o);
    else if constexpr (C == 1 && kNativeByteTable256) {
      if (!SampleWindow1(t, qx, qy, o)) SampleInterior<C>(t, nearest, qx, qy, o);
    } else if constexpr (C == 4 && kNativeByteTable256) {
      if (!nearest || !SampleWindow4(t, qx, qy, o)) SampleInterior<C>(t, nearest, qx, qy, o);
    } else
      SampleInterior<C>(t, nearest, qx, qy, o);
  }
  return end;
}

template <int kKind>
uint32_t RowKind(const warp::Source& s, int C, bool nearest, const warp::Mapping& mp, const warp::Limits& l,
                 uint32_t y, uint32_t n, uint8_t* out) {
  if (C == 1) return RowOf<kKind, 1>(s, nearest, mp, l, y, n, out);
  if (C == 4) return RowOf<kKind, 4>(s, nearest, mp, l, y, n, out);
  return 0;
}

uint32_t WarpRow(const warp::Source& s, int C, bool nearest, const warp::Mapping& mp, const warp::Limits& l,
                 uint32_t y, uint32_t n, uint8_t* out) {
  switch (mp.kind) {
    case warp::Mapping::kAffine: return RowKind<warp::Mapping::kAffine>(s, C, nearest, mp, l, y, n, out);
    case warp::Mapping::kPerspective: return RowKind<warp::Mapping::kPerspective>(s, C, nearest, mp, l, y, n, out);
    default: return RowKind<warp::Mapping::kMaps>(s, C, nearest, mp, l, y, n, out);
  }
}

uint32_t WarpSample(const warp::Source& s, int C, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n,
                    uint8_t* out) {
  if (C == 1) return SampleC<1>(s, nearest, qx, qy, n, out);
  if (C == 4) return SampleC<4>(s, nearest, qx, qy, n, out);
  return 0;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace hbx {
HWY_EXPORT(WarpCoords);
HWY_EXPORT(WarpSample);
HWY_EXPORT(WarpRow);
namespace warp {
namespace {
uint32_t sampleVector(const Source& s, int C, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n,
                      uint8_t* out) {
  return HWY_DYNAMIC_DISPATCH(WarpSample)(s, C, nearest, qx, qy, n, out);
}
uint32_t rowVector(const Source& s, int C, bool nearest, const Mapping& mp, const Limits& l, uint32_t y, uint32_t n,
                   uint8_t* out) {
  return HWY_DYNAMIC_DISPATCH(WarpRow)(s, C, nearest, mp, l, y, n, out);
}
const Kernels kVector{coordsVector, sampleVector, rowVector};
}  // namespace
const Kernels* levelKernels(bool vector) { return vector ? &kVector : nullptr; }
uint32_t coordsVector(const Mapping& mp, const Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                      int32_t* qy) {
  return HWY_DYNAMIC_DISPATCH(WarpCoords)(mp, l, y, x0, n, qx, qy);
}
}  // namespace warp
}  // namespace hbx
#endif  // HWY_ONCE
