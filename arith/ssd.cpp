// Sums of squared differences: a vector against n others (byte and float), and 36-element
// descriptors scaled by their inverse lengths.
#undef HWY_TARGET_INCLUDE
// Computes sums of squared differences between one vector and a set of candidates. The byte and
// float entries run ssdMany, which fills out[] and then derives the nearest index from it; the V
// forms hand it a dispatched kernel, SsdBytes or SsdF32. The descriptor entries scale both sides
// by their inverse lengths first and report no nearest index. Byte sums are exact integers, so
// their grouping is free. Float sums depend on the order of additions, so Partials16 fixes that
// order for all vector widths.
#define HWY_TARGET_INCLUDE "arith/ssd.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/dotprod.h"
#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Differences in 16-bit lanes (|d| <= 255), squares summed pairwise into 32-bit lanes; the
// lanes are emptied into 64 bits before they can overflow.
template <class T>
uint64_t SsdBytes(const T* a, const T* b, size_t n) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<T, decltype(d16)> d8;
  // uint16_t for unsigned and int16_t for signed input. Both fit int16_t after widening, so the
  // BitCast below keeps the values and lets the difference go negative.
  const hn::Rebind<hwy::MakeWide<T>, decltype(d8)> dw;
  const hn::Repartition<uint32_t, decltype(d16)> du32;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const size_t N = hn::Lanes(d16);
  // 130050 is 2 * 255 * 255, one pair of largest squares. The bound comes to 2130739200, which is
  // below 2^31 as well, so the signed accumulators do not overflow either.
  constexpr size_t kBlock = 8192;  // vectors per emptying: 8192 * 2 * 130050 < 2^32
  uint64_t total = 0;
  size_t i = 0;
  while (i + N <= n) {
    auto s0 = hn::Zero(d32), s1 = hn::Zero(d32);
    for (size_t v = 0; v < kBlock && i + N <= n; ++v, i += N) {
      const auto x = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + i)));
      const auto y = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b + i)));
      const auto diff = hn::Sub(x, y);
      // Which lane of s0 or s1 receives a product differs between targets. That is harmless
      // because the lanes of both are added into total; leaving out s1 would lose products on some
      // targets.
      s0 = hn::ReorderWidenMulAccumulate(d32, diff, diff, s0, s1);
    }
    HWY_ALIGN uint32_t lanes[HWY_MAX_BYTES / 4];
    hn::Store(hn::BitCast(du32, s0), du32, lanes);
    for (size_t k = 0; k < hn::Lanes(du32); ++k) total += lanes[k];
    hn::Store(hn::BitCast(du32, s1), du32, lanes);
    for (size_t k = 0; k < hn::Lanes(du32); ++k) total += lanes[k];
  }
  // Fewer than N elements are left here, or the whole input when n is below N.
  return total + arith::ssdTail(a + i, b + i, n - i);
}
uint64_t SsdU8(const uint8_t* a, const uint8_t* b, size_t n) { return SsdBytes(a, b, n); }
uint64_t SsdS8(const int8_t* a, const int8_t* b, size_t n) { return SsdBytes(a, b, n); }

// The sixteen partial sums of the float forms, `d` giving one vector of differences.
template <class D, class Diff, class One>
HWY_INLINE float Partials16(D d, size_t n, const Diff& diff, const One& one) {
  // K vectors always hold 16 sums: four vectors of 4 lanes, two of 8 or one of 16. Element i thus
  // lands in sum i % 16 whatever the width. N must divide 16, which is why callers pass a tag
  // capped at 16 lanes.
  const size_t N = hn::Lanes(d), K = 16 / N;
  hn::Vec<D> acc[16];
  for (size_t k = 0; k < K; ++k) acc[k] = hn::Zero(d);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < K; ++k) {
      const auto v = diff(i + k * N);
      // Separate multiply and add, each rounded, as in the scalar tail; a fused multiply-add
      // rounds once and could change the last bits.
      acc[k] = hn::Add(acc[k], hn::Mul(v, v));
    }
  HWY_ALIGN float s[16];
  for (size_t k = 0; k < K; ++k) hn::Store(acc[k], d, s + k * N);
  // i is a multiple of 16 when this starts, so the tail continues the same assignment. For n = 36,
  // elements 32 to 35 go to sums 0 to 3.
  for (; i < n; ++i) {
    const float v = one(i);
    s[i % 16] = s[i % 16] + v * v;
  }
  return arith::combine16(s);
}
float SsdF32(const float* a, const float* b, size_t n) {
  const hn::CappedTag<float, 16> d;
  return Partials16(
      d, n, [&](size_t i) HWY_ATTR { return hn::Sub(hn::LoadU(d, a + i), hn::LoadU(d, b + i)); },
      [&](size_t i) { return a[i] - b[i]; });
}
float SsdScaled(const int8_t* a, float sa, const int8_t* b, float sb, size_t n) {
  const hn::CappedTag<float, 16> d;
  // Rebind keeps the lane count, so with 4 float lanes the int8 load reads just 4 bytes and does
  // not run past the block.
  const hn::Rebind<int32_t, decltype(d)> d32;
  const hn::Rebind<int8_t, decltype(d)> d8;
  const auto va = hn::Set(d, sa), vb = hn::Set(d, sb);
  return Partials16(
      d, n,
      [&](size_t i) HWY_ATTR {
        // int8 values convert to float exactly; rounding begins with the scaling. The scalar
        // lambda below scales both sides before subtracting too, and the two must keep that order.
        const auto x = hn::Mul(hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d8, a + i))), va);
        const auto y = hn::Mul(hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d8, b + i))), vb);
        return hn::Sub(x, y);
      },
      [&](size_t i) { return static_cast<float>(a[i]) * sa - static_cast<float>(b[i]) * sb; });
}

// count descriptors packed 36 bytes apart, one dispatch for all.
void SsdScaledMany(const int8_t* a, float sa, const int8_t* b, const float* sb, uint32_t count, float* out) {
  // size_t{k} keeps the offset from wrapping: in 32 bits, 36 * k would overflow from k = 119304648
  // on.
  for (uint32_t k = 0; k < count; ++k) out[k] = SsdScaled(a, sa, b + 36 * size_t{k}, sb[k], 36);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(SsdU8);
HWY_EXPORT(SsdS8);
HWY_EXPORT(SsdF32);
HWY_EXPORT(SsdScaled);
HWY_EXPORT(SsdScaledMany);

namespace {
using namespace arith;

// out[k] = ssd(a, candidate k), candidates `stride` elements apart (0: len); *nearest the
// first smallest.
template <class T, class R, class Ssd>
void ssdMany(const T* a, uint32_t len, uint32_t n, const T* cand, uint32_t* nearest, uint32_t stride, R* out, Ssd ssd) {
  // With len = 100 and stride = 0, candidate 2 starts at element 200; with stride = 128, at
  // element 256.
  const size_t step = stride ? stride : len;
  for (uint32_t k = 0; k < n; ++k) out[k] = ssd(a, cand + k * step, len);
  *nearest = nearestOf(out, n);
}

}  // namespace
}  // namespace hbx

using namespace hbx::arith;

// passA is the vector length, passB the number of candidates and passC their stride in elements;
// ptrC receives the nearest index. The dispatched kernel is looked up once per call, as an
// argument, not once per candidate.
#define HBX_SSD(name, T, R, ref, vec)                                                                           \
  extern "C" void name##C(const T* a, uint32_t passA, uint32_t passB, const T* ptrB, uint32_t* ptrC,            \
                          uint32_t passC, R* out) {                                                             \
    hbx::ssdMany(a, passA, passB, ptrB, ptrC, passC, out, ref);                                                 \
  }                                                                                                             \
  extern "C" void name##V(const T* a, uint32_t passA, uint32_t passB, const T* ptrB, uint32_t* ptrC,            \
                          uint32_t passC, R* out) {                                                             \
    hbx::ssdMany(a, passA, passB, ptrB, ptrC, passC, out, HWY_DYNAMIC_DISPATCH(vec));                           \
  }
// ssdTail is the whole computation in the C byte forms and also finishes the remainder in
// SsdBytes.
HBX_SSD(hbxSumOfSquaredDiffsu8, uint8_t, uint64_t, ssdTail<uint8_t>, hbx::SsdU8)
HBX_SSD(hbxSumOfSquaredDiffss8, int8_t, uint64_t, ssdTail<int8_t>, hbx::SsdS8)
HBX_SSD(hbxSumOfSquaredDiffsf32, float, float, ssdF32, hbx::SsdF32)

HBX_API void hbxSumOfSquaredDiffsu8(const uint8_t* a, uint32_t passA, uint32_t passB, const uint8_t* ptrB,
                                    uint32_t* ptrC, uint32_t passC, uint64_t* out) {
  // A true .dsp rules the DSP out, here when `a` is not 8-byte aligned. The signed form below asks
  // for 4 bytes.
  hbx::Call op(__func__, hbx::slot::hbxSumOfSquaredDiffsu8, {.dsp = !hbx::aligned(a, 8)});
  if (!a || !ptrB || !ptrC || !out) return op.reject("null pointer");
  op.run<decltype(hbxSumOfSquaredDiffsu8C)>(a, passA, passB, ptrB, ptrC, passC, out);
}
HBX_API void hbxSumOfSquaredDiffss8(const int8_t* a, uint32_t passA, uint32_t passB, const int8_t* ptrB,
                                    uint32_t* ptrC, uint32_t passC, uint64_t* out) {
  hbx::Call op(__func__, hbx::slot::hbxSumOfSquaredDiffss8, {.dsp = !hbx::aligned(a, 4)});
  if (!a || !ptrB || !ptrC || !out) return op.reject("null pointer");
  op.run<decltype(hbxSumOfSquaredDiffss8C)>(a, passA, passB, ptrB, ptrC, passC, out);
}
// The debug line names the selected level, written before the DSP rule moves the call.
HBX_API void hbxSumOfSquaredDiffsf32(const float* a, uint32_t passA, uint32_t passB, const float* ptrB,
                                     uint32_t* ptrC, uint32_t passC, float* out) {
  hbx::Call op(__func__, hbx::slot::hbxSumOfSquaredDiffsf32);
  // Has to come before op.run, which uses the level left by this step. The alignment matters just
  // when the DSP is selected and the constraint checks are enabled.
  op.fallBackIf(op.level() == HBX_LEVEL_DSP && HW_constraint_checks_enable != 0 && !hbx::aligned(a, 8));
  if (!a || !ptrB || !ptrC || !out) return op.reject("null pointer");
  op.run<decltype(hbxSumOfSquaredDiffsf32C)>(a, passA, passB, ptrB, ptrC, passC, out);
}

// ---- 36-element descriptors ------------------------------------------------------------------
extern "C" void hbxSumOfSquaredDiffs36x4s8C(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                            const int8_t* b2, const int8_t* b3, const float* invLenB, float* out) {
  const int8_t* b[4] = {b0, b1, b2, b3};
  float r[4];
  // All four results are held in r until the inputs have been read, so an `out` that overlaps
  // invLenB or a descriptor does not disturb later results.
  for (int k = 0; k < 4; ++k) r[k] = ssdScaled(a, invLenA, b[k], invLenB[k], 36);
  for (int k = 0; k < 4; ++k) out[k] = r[k];
}
extern "C" void hbxSumOfSquaredDiffs36x4s8V(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                            const int8_t* b2, const int8_t* b3, const float* invLenB, float* out) {
  const int8_t* b[4] = {b0, b1, b2, b3};
  float r[4];
  // The four descriptors lie at separate addresses, so SsdScaled is dispatched for each one;
  // SsdScaledMany needs them packed.
  for (int k = 0; k < 4; ++k) r[k] = HWY_DYNAMIC_DISPATCH(hbx::SsdScaled)(a, invLenA, b[k], invLenB[k], 36);
  for (int k = 0; k < 4; ++k) out[k] = r[k];
}
// Slot 369 always runs at level 1.
HBX_API void hbxSumOfSquaredDiffs36x4s8(const int8_t* a, float invLenA, const int8_t* b0, const int8_t* b1,
                                        const int8_t* b2, const int8_t* b3, const float* invLenB, float* out) {
  hbx::Call op(__func__, hbx::slot::hbxSumOfSquaredDiffs36x4s8, {.pin = HBX_LEVEL_VECTOR});
  if (anyNull({a, b0, b1, b2, b3, invLenB, out})) return op.reject("null pointer");
  op.run<decltype(hbxSumOfSquaredDiffs36x4s8C)>(a, invLenA, b0, b1, b2, b3, invLenB, out);
}

extern "C" void hbxSumOfSquaredDiffs36xNs8C(const int8_t* a, float passA, const int8_t* ptrB, const float* ptrC,
                                            uint32_t count, float* out) {
  // Unlike the four-descriptor form, this writes each result at once, so `out` must not overlap
  // inputs that are still to be read.
  for (uint32_t k = 0; k < count; ++k) out[k] = ssdScaled(a, passA, ptrB + 36 * size_t{k}, ptrC[k], 36);
}
extern "C" void hbxSumOfSquaredDiffs36xNs8V(const int8_t* a, float passA, const int8_t* ptrB, const float* ptrC,
                                            uint32_t count, float* out) {
  HWY_DYNAMIC_DISPATCH(hbx::SsdScaledMany)(a, passA, ptrB, ptrC, count, out);
}
HBX_API void hbxSumOfSquaredDiffs36xNs8(const int8_t* a, float passA, const int8_t* ptrB, const float* ptrC,
                                        uint32_t count, float* out) {
  // Any one of these conditions rules the DSP out: a small count, `a` off a 4-byte boundary, or
  // one of the other pointers off an 8-byte boundary.
  hbx::Call op(__func__, hbx::slot::hbxSumOfSquaredDiffs36xNs8,
               {.dsp = atMostMin(count) || !hbx::aligned(a, 4) || !allAligned({ptrB, ptrC, out}, 8)});
  if (anyNull({a, ptrB, ptrC, out})) return op.reject("null pointer");
  op.run<decltype(hbxSumOfSquaredDiffs36xNs8C)>(a, passA, ptrB, ptrC, count, out);
}
#endif  // HWY_ONCE
