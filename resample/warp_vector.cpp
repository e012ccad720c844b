// The vector level of the warps and remaps: source coordinates with the same float operations
// in the same order as pointOf and toFixed, and bilinear / nearest samples of one and four
// channels gathered a vector of destination pixels at a time, with the integer arithmetic of
// warp.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/warp_vector.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "resample/warp.h"
#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <int kKind>
uint32_t CoordsOf(const warp::Mapping& mp, const warp::Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                  int32_t* qy) {
#if HWY_ARCH_ARM_V7
  // NEON flushes subnormal lanes and compares them as zero: the scalar loop keeps the
  // inside test exact there.
  (void)mp, (void)l, (void)y, (void)x0, (void)n, (void)qx, (void)qy;
  return 0;
#else
  const hn::ScalableTag<float> d;
  const hn::RebindToSigned<decltype(d)> di;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  if (size_t{x0} + n >= warp::kMaxCoord || y >= warp::kMaxCoord) return 0;
  const uint32_t end = n / N * N;
  const auto zero = hn::Zero(d), xMax = hn::Set(d, l.xMax), yMax = hn::Set(d, l.yMax), k32 = hn::Set(d, 32.0f);
  const auto outside = hn::Set(di, warp::kOutside);
  const float* m = mp.m;
  hn::Vec<decltype(d)> m0, m3, m6, bx, by, bw, post;
  if constexpr (kKind != warp::Mapping::kMaps) {
    const float fy = static_cast<float>(y * mp.step);
    m0 = hn::Set(d, m[0]), m3 = hn::Set(d, m[3]);
    bx = hn::Set(d, m[1] * fy + m[2]), by = hn::Set(d, m[4] * fy + m[5]);
    if constexpr (kKind == warp::Mapping::kPerspective)
      m6 = hn::Set(d, m[6]), bw = hn::Set(d, m[7] * fy + m[8]), post = hn::Set(d, mp.post);
  }
  const auto step = hn::Set(di, static_cast<int32_t>(mp.step));
  for (uint32_t i = 0; i < end; i += N) {
    hn::Vec<decltype(d)> X, Y;
    if constexpr (kKind == warp::Mapping::kMaps) {
      const size_t at = size_t{y} * mp.mapStride + size_t{x0 + i} * 4;
      X = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapX + at));
      Y = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapY + at));
    } else {
      const auto fx = hn::ConvertTo(d, hn::Mul(hn::Iota(di, static_cast<int32_t>(x0 + i)), step));
      X = hn::Add(hn::Mul(m0, fx), bx);
      Y = hn::Add(hn::Mul(m3, fx), by);
      if constexpr (kKind == warp::Mapping::kPerspective) {
        const auto W = hn::Add(hn::Mul(m6, fx), bw);
        X = hn::Mul(DivExact(X, W), post);
        Y = hn::Mul(DivExact(Y, W), post);
      }
    }
    const auto inside = hn::And(hn::And(hn::Ge(X, zero), hn::Le(X, xMax)), hn::And(hn::Ge(Y, zero), hn::Le(Y, yMax)));
    const auto in = hn::RebindMask(di, inside);
    // Outside lanes are zeroed before the conversion, so no NaN or huge value is converted.
    const auto ix = hn::ConvertTo(di, hn::IfThenElseZero(inside, hn::Mul(X, k32)));
    const auto iy = hn::ConvertTo(di, hn::IfThenElseZero(inside, hn::Mul(Y, k32)));
    hn::StoreU(hn::IfThenElse(in, ix, outside), di, qx + i);
    hn::StoreU(hn::IfThenElse(in, iy, outside), di, qy + i);
  }
  return end;
#endif
}

uint32_t WarpCoords(const warp::Mapping& mp, const warp::Limits& l, uint32_t y, uint32_t x0, uint32_t n,
                    int32_t* qx, int32_t* qy) {
  switch (mp.kind) {
    case warp::Mapping::kAffine: return CoordsOf<warp::Mapping::kAffine>(mp, l, y, x0, n, qx, qy);
    case warp::Mapping::kPerspective: return CoordsOf<warp::Mapping::kPerspective>(mp, l, y, x0, n, qx, qy);
    default: return CoordsOf<warp::Mapping::kMaps>(mp, l, y, x0, n, qx, qy);
  }
}

// Samples the leading whole vectors of n pixels whose fixed points are qx, qy (kOutside:
// keep the destination) into out; returns how many it did. Gathers read 4 bytes at byte
// offsets, clamped so that no read passes the last byte of the source; a tap whose weight is
// zero may then read a neighbour inside the source, which changes nothing.
template <int C>
uint32_t SampleC(const warp::Source& s, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n, uint8_t* out) {
  const hn::ScalableTag<int32_t> di;
  const hn::RebindToUnsigned<decltype(di)> du;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(di));
  // Offsets are int32 lanes: the whole source must fit, and a gather needs 4 bytes.
  const uint64_t total = uint64_t{s.h - 1} * s.stride + uint64_t{s.w} * C;
  if (total >= (uint64_t{1} << 31) || total < 4) return 0;
  const uint32_t end = n / N * N;
  const auto* base = reinterpret_cast<const int32_t*>(s.p);
  const auto stride = hn::Set(di, static_cast<int32_t>(s.stride)), lastOffset = hn::Set(di, static_cast<int32_t>(total - 4));
  const auto lastX = hn::Set(di, static_cast<int32_t>(s.w - 1)), lastY = hn::Set(di, static_cast<int32_t>(s.h - 1));
  const auto k31 = hn::Set(di, 31), k32 = hn::Set(di, 32), k16 = hn::Set(di, 16), half = hn::Set(di, 512);
  const auto byte = hn::Set(du, 0xFF);
  for (uint32_t i = 0; i < end; i += N) {
    const auto vx = hn::LoadU(di, qx + i), vy = hn::LoadU(di, qy + i);
    const auto inside = hn::Gt(vx, hn::Set(di, warp::kOutside));
    const auto px = hn::IfThenElseZero(inside, vx), py = hn::IfThenElseZero(inside, vy);
    hn::Vec<decltype(du)> result;
    if (nearest) {
      const auto x = hn::ShiftRight<5>(hn::Add(px, k16)), y = hn::ShiftRight<5>(hn::Add(py, k16));
      const auto o = hn::Add(hn::Mul(y, stride), hn::ShiftLeft<C == 4 ? 2 : 0>(x));
      const auto oc = hn::Min(o, lastOffset);
      result = hn::BitCast(du, hn::GatherOffset(di, base, oc)) >> hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(o, oc)));
    } else {
      const auto x0 = hn::ShiftRight<5>(px), y0 = hn::ShiftRight<5>(py);
      const auto fx = hn::And(px, k31), fy = hn::And(py, k31), gx = hn::Sub(k32, fx), gy = hn::Sub(k32, fy);
      const auto o00 = hn::Add(hn::Mul(y0, stride), hn::ShiftLeft<C == 4 ? 2 : 0>(x0));
      const auto o10 = hn::Add(o00, hn::IfThenElseZero(hn::Lt(y0, lastY), stride));
      const auto dx = hn::IfThenElseZero(hn::Lt(x0, lastX), hn::Set(di, C));
      (void)dx;
      auto gather = [&](hn::Vec<decltype(di)> o) {
        const auto oc = hn::Min(o, lastOffset);
        return hn::BitCast(du, hn::GatherOffset(di, base, oc)) >> hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(o, oc)));
      };
      hn::Vec<decltype(du)> p00, p01, p10, p11;
      if constexpr (C == 1) {
        // One gather per row: its second byte is the right-hand tap (or, at the last
        // column, a byte whose weight is zero).
        p00 = gather(o00), p10 = gather(o10);
        p01 = p00 >> hn::Set(du, 8), p11 = p10 >> hn::Set(du, 8);
      } else {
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
    uint8_t* o = out + size_t{i} * C;
    if constexpr (C == 4) {
      const hn::Repartition<uint8_t, decltype(du)> d8;
      const auto old = hn::BitCast(du, hn::LoadU(d8, o));
      hn::StoreU(hn::BitCast(d8, hn::IfThenElse(hn::RebindMask(du, inside), result, old)), d8, o);
    } else {
      const hn::Rebind<uint8_t, decltype(du)> d8;
      const auto fresh = hn::BitCast(di, hn::And(result, byte));
      hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(inside, fresh, hn::PromoteTo(di, hn::LoadU(d8, o)))), d8, o);
    }
  }
  return end;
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
namespace warp {
namespace {
uint32_t sampleVector(const Source& s, int C, bool nearest, const int32_t* qx, const int32_t* qy, uint32_t n,
                      uint8_t* out) {
  return HWY_DYNAMIC_DISPATCH(WarpSample)(s, C, nearest, qx, qy, n, out);
}
const Kernels kVector{coordsVector, sampleVector};
}  // namespace
const Kernels* levelKernels(bool vector) { return vector ? &kVector : nullptr; }
uint32_t coordsVector(const Mapping& mp, const Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                      int32_t* qy) {
  return HWY_DYNAMIC_DISPATCH(WarpCoords)(mp, l, y, x0, n, qx, qy);
}
}  // namespace warp
}  // namespace hbx
#endif  // HWY_ONCE
