// Per-target helpers of the colour kernels that compute in 32-bit lanes: a byte vector split
// into four int32 vectors and joined back, and byte loads widened straight to int32. Included
// by each such vector source inside its target loop.
#if defined(HBX_COLOR_WIDE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_COLOR_WIDE_INL_H_
#undef HBX_COLOR_WIDE_INL_H_
#else
#define HBX_COLOR_WIDE_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace wide {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using DI32 = hn::Repartition<int32_t, D8>;
using DU32 = hn::Repartition<uint32_t, D8>;
using DI16 = hn::Repartition<int16_t, D8>;
using DQ8 = hn::Rebind<uint8_t, DI32>;  // a quarter of a byte vector
using V8 = hn::Vec<D8>;
using VI32 = hn::Vec<DI32>;

struct Quarters {
  VI32 q[4];
};

// Lanes 0 .. N/4 - 1 of v in q[0], the next quarter in q[1], and so on.
HWY_INLINE Quarters split(V8 v) {
  const hn::Half<D8> dh;
  const hn::Half<decltype(dh)> dq;
  const DI32 d32;
  const auto lo = hn::LowerHalf(dh, v), hi = hn::UpperHalf(dh, v);
  return {{hn::PromoteTo(d32, hn::LowerHalf(dq, lo)), hn::PromoteTo(d32, hn::UpperHalf(dq, lo)),
           hn::PromoteTo(d32, hn::LowerHalf(dq, hi)), hn::PromoteTo(d32, hn::UpperHalf(dq, hi))}};
}

// The inverse of split for lanes in 0 .. 255 (others saturate).
HWY_INLINE V8 join(VI32 a, VI32 b, VI32 c, VI32 d) {
  const DI16 d16;
  const hn::Half<DI16> dh16;
  const hn::Half<D8> dh8;
  const auto ab = hn::Combine(d16, hn::DemoteTo(dh16, b), hn::DemoteTo(dh16, a));
  const auto cd = hn::Combine(d16, hn::DemoteTo(dh16, d), hn::DemoteTo(dh16, c));
  return hn::Combine(D8(), hn::DemoteTo(dh8, cd), hn::DemoteTo(dh8, ab));
}
HWY_INLINE V8 join(const Quarters& q) { return join(q.q[0], q.q[1], q.q[2], q.q[3]); }

// Lanes(DI32) bytes at p, each in an int32 lane.
HWY_INLINE VI32 loadBytes(const uint8_t* p) { return hn::PromoteTo(DI32(), hn::LoadU(DQ8(), p)); }

// 0 .. 255 for any lane value.
HWY_INLINE VI32 clamp255(VI32 v) { return hn::Min(hn::Max(v, hn::Zero(DI32())), hn::Set(DI32(), 255)); }

}  // namespace wide
}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
