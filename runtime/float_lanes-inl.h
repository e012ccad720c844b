// Float lanes that round like the scalar code on every target, compiled once per Highway
// target (include after <hwy/highway.h>). 32-bit ARM's NEON is not IEEE: it flushes subnormal
// inputs and results to zero and answers NaNs with the default NaN, and Highway's division
// there is a refined reciprocal estimate. Elsewhere these are the plain operations.
#if defined(HBX_RUNTIME_FLOAT_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_RUNTIME_FLOAT_LANES_INL_H_
#undef HBX_RUNTIME_FLOAT_LANES_INL_H_
#else
#define HBX_RUNTIME_FLOAT_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a / b for float lanes, correctly rounded.
template <class V>
HWY_INLINE V DivExact(V a, V b) {
#if HWY_ARCH_ARM_V7
  const hn::DFromV<V> d;
  HWY_ALIGN float x[HWY_MAX_BYTES / sizeof(float)], y[HWY_MAX_BYTES / sizeof(float)];
  hn::Store(a, d, x);
  hn::Store(b, d, y);
  for (size_t i = 0; i < hn::Lanes(d); ++i) x[i] /= y[i];  // VFP divides exactly
  return hn::Load(d, x);
#else
  return hn::Div(a, b);
#endif
}

// sqrt of float lanes, correctly rounded (32-bit ARM's vector square root is a refined
// estimate).
template <class D>
HWY_INLINE hn::Vec<D> SqrtExact(D d, hn::Vec<D> v) {
#if HWY_ARCH_ARM_V7
  HWY_ALIGN float x[HWY_MAX_BYTES / sizeof(float)];
  hn::Store(v, d, x);
  for (size_t i = 0; i < hn::Lanes(d); ++i) x[i] = std::sqrt(x[i]);  // VFP's root is exact
  return hn::Load(d, x);
#else
  (void)d;
  return hn::Sqrt(v);
#endif
}

#if HWY_ARCH_ARM_V7
namespace detail {
// The magnitude bits of float lanes, as signed integers (compared as integers: NEON's float
// compares flush subnormals too).
template <class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> MagnitudeBits(D d, hn::Vec<D> v) {
  const hn::RebindToSigned<D> di;
  (void)d;
  return hn::And(hn::BitCast(di, v), hn::Set(di, 0x7FFFFFFF));
}
// one(lanes of the inputs...) for each lane.
template <class D, class One, size_t... I, class... V>
HWY_INLINE hn::Vec<D> ByLane(D d, const One& one, std::index_sequence<I...>, V... inputs) {
  constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
  HWY_ALIGN float lanes[sizeof...(V)][kMax], res[kMax];
  (hn::Store(inputs, d, lanes[I]), ...);
  for (size_t i = 0; i < hn::Lanes(d); ++i) res[i] = one(lanes[I][i]...);
  return hn::Load(d, res);
}
}  // namespace detail
#endif

// True when a float lane of v is subnormal and the lanes flush it (ARMv7 only).
template <class V>
HWY_INLINE bool FlushedSubnormal(V v) {
#if HWY_ARCH_ARM_V7
  const hn::DFromV<V> d;
  const hn::RebindToSigned<decltype(d)> di;
  const auto m = detail::MagnitudeBits(d, v);
  return !hn::AllFalse(di, hn::And(hn::Lt(hn::Zero(di), m), hn::Lt(m, hn::Set(di, 0x00800000))));
#else
  (void)v;
  return false;
#endif
}
// True when lanes compare x as something else than it is: zero or subnormal on ARMv7, where
// subnormal lanes compare as zero.
inline bool FlushesToZero(float x) {
#if HWY_ARCH_ARM_V7
  return std::fabs(x) < 1.17549435e-38f;
#else
  (void)x;
  return false;
#endif
}

// True when every lane of every input is zero or finite with a magnitude in [2^-60, 2^60]:
// a short chain of adds, subtracts and products by small constants over such lanes never
// meets a subnormal, a NaN or an overflow, so 32-bit ARM's lanes round it like the scalar
// code. Always true elsewhere.
template <class D, class... V>
HWY_INLINE bool TameLanes(D d, V... inputs) {
#if HWY_ARCH_ARM_V7
  const hn::RebindToSigned<D> di;
  const auto lo = hn::Set(di, 0x21800000), hi = hn::Set(di, 0x5D800000);  // 2^-60, 2^60
  auto ok = hn::Eq(hn::Zero(di), hn::Zero(di));
  auto tame = [&](hn::Vec<D> v) HWY_ATTR {
    const auto m = detail::MagnitudeBits(d, v);
    return hn::Or(hn::Eq(m, hn::Zero(di)), hn::And(hn::Not(hn::Lt(m, lo)), hn::Not(hn::Lt(hi, m))));
  };
  ((ok = hn::And(ok, tame(inputs))), ...);
  return hn::AllTrue(di, ok);
#else
  (void)d;
  ((void)inputs, ...);
  return true;
#endif
}

// Stores r = op(inputs...) lane by lane at out (unaligned). Where a lane may have met a
// subnormal or a NaN on the way (an input or the result is neither zero nor normal, or the
// result is zero), the block is one(input lanes...) for each lane instead.
template <class D, class One, class... V>
HWY_INLINE void StoreExactU(D d, hn::Vec<D> r, float* HWY_RESTRICT out, const One& one, V... inputs) {
#if HWY_ARCH_ARM_V7
  const hn::RebindToSigned<D> di;
  const auto minNormal = hn::Set(di, 0x00800000), inf = hn::Set(di, 0x7F800000);
  auto normal = [&](hn::Vec<D> v) HWY_ATTR {
    const auto m = detail::MagnitudeBits(d, v);
    return hn::And(hn::Not(hn::Lt(m, minNormal)), hn::Not(hn::Lt(inf, m)));
  };
  auto ok = normal(r);
  ((ok = hn::And(ok, hn::Or(normal(inputs), hn::Eq(detail::MagnitudeBits(d, inputs), hn::Zero(di))))), ...);
  if (!hn::AllTrue(di, ok)) {
    r = detail::ByLane(d, one, std::index_sequence_for<V...>(), inputs...);
  }
#else
  (void)one;
  ((void)inputs, ...);
#endif
  hn::StoreU(r, d, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
