// Vector source coordinates of the warps and remaps: the same float operations in the same
// order as pointOf and toFixed, a vector of destination pixels at a time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/warp_coords.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "resample/warp.h"
#include "runtime/float_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

uint32_t WarpCoords(const warp::Mapping& mp, const warp::Limits& l, uint32_t y, uint32_t x0, uint32_t n,
                    int32_t* qx, int32_t* qy) {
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
  if (mp.kind != warp::Mapping::kMaps) {
    const float fy = static_cast<float>(y * mp.step);
    m0 = hn::Set(d, m[0]), m3 = hn::Set(d, m[3]);
    bx = hn::Set(d, m[1] * fy + m[2]), by = hn::Set(d, m[4] * fy + m[5]);
    if (mp.kind == warp::Mapping::kPerspective)
      m6 = hn::Set(d, m[6]), bw = hn::Set(d, m[7] * fy + m[8]), post = hn::Set(d, mp.post);
  }
  const auto step = hn::Set(di, static_cast<int32_t>(mp.step));
  for (uint32_t i = 0; i < end; i += N) {
    hn::Vec<decltype(d)> X, Y;
    if (mp.kind == warp::Mapping::kMaps) {
      const size_t at = size_t{y} * mp.mapStride + size_t{x0 + i} * 4;
      X = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapX + at));
      Y = hn::LoadU(d, reinterpret_cast<const float*>(mp.mapY + at));
    } else {
      const auto fx = hn::ConvertTo(d, hn::Mul(hn::Iota(di, static_cast<int32_t>(x0 + i)), step));
      X = hn::Add(hn::Mul(m0, fx), bx);
      Y = hn::Add(hn::Mul(m3, fx), by);
      if (mp.kind == warp::Mapping::kPerspective) {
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

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace hbx {
HWY_EXPORT(WarpCoords);
namespace warp {
uint32_t coordsVector(const Mapping& mp, const Limits& l, uint32_t y, uint32_t x0, uint32_t n, int32_t* qx,
                      int32_t* qy) {
  return HWY_DYNAMIC_DISPATCH(WarpCoords)(mp, l, y, x0, n, qx, qy);
}
}  // namespace warp
}  // namespace hbx
#endif  // HWY_ONCE
