// Dot products: byte and float vectors of any length, fixed-length byte vectors against one or
// four others, and the normalised four-way forms.
#undef HWY_TARGET_INCLUDE
// Computes dot products of byte and float vectors, singly or one against four, and scales the
// four-way results by inverse lengths. A public function goes through one of the entry templates,
// which opens a Call, turns away null pointers and runs the level; the C and V functions
// themselves do not test for null. C functions use the scalar formulas of dotprod.h, and V
// functions dispatch to the kernels built here for each target. Byte totals are kept modulo 2^32,
// so the kernels may add in any order, while the float kernel has to keep the order of dotF32.
#define HWY_TARGET_INCLUDE "arith/dotprod.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/dotprod.h"
#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// The lanes' total modulo 2^32. Added here as unsigned: some targets' lane reductions add
// signed ints, which must not overflow.
template <class D32>
HWY_INLINE uint32_t WrappingSum(D32 d32, hn::Vec<D32> v) {
  const hn::RebindToUnsigned<D32> du32;
  // Sized for the largest vector a target can have. Only the first Lanes(du32) entries are
  // written, so the loop must stop there and not at the end of the array.
  HWY_ALIGN uint32_t lanes[HWY_MAX_BYTES / 4];
  hn::Store(hn::BitCast(du32, v), du32, lanes);
  uint32_t s = 0;
  for (size_t k = 0; k < hn::Lanes(du32); ++k) s += lanes[k];
  return s;
}

// Four lane totals modulo 2^32 at once: 32-bit and then 64-bit pairs interleaved and added
// leave every lane 4j + k with a share of v[k]'s total.
template <class D32>
HWY_INLINE void WrappingSums4(D32 d32, const hn::Vec<D32>* v, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
  // With a single lane there is nothing to interleave, so each vector is reduced alone.
  for (size_t k = 0; k < 4; ++k) out[k] = WrappingSum(d32, v[k]);
#else
  const hn::RebindToUnsigned<D32> du;
  const hn::Repartition<uint64_t, decltype(du)> d64;
  hn::Vec<decltype(d64)> t[2];
  for (size_t k = 0; k < 2; ++k) {
    // With four lanes, a = (a0, a1, a2, a3) and b likewise, the lower and upper interleaves are
    // (a0, b0, a1, b1) and (a2, b2, a3, b3). Their sum is (a0 + a2, b0 + b2, a1 + a3, b1 + b3), so
    // each 64-bit half of t[k] holds one partial sum of both inputs.
    const auto a = hn::BitCast(du, v[2 * k]), b = hn::BitCast(du, v[2 * k + 1]);
    t[k] = hn::BitCast(d64, hn::Add(hn::InterleaveLower(du, a, b), hn::InterleaveUpper(du, a, b)));
  }
  // Pairing the 64-bit halves of t[0] and t[1] lines up the partial sums of all four inputs, and
  // the addition completes them: lane k now holds the total of v[k] within each 128-bit block.
  const auto q = hn::Add(hn::BitCast(du, hn::InterleaveLower(d64, t[0], t[1])), hn::BitCast(du, hn::InterleaveUpper(d64, t[0], t[1])));
  HWY_ALIGN uint32_t lanes[HWY_MAX_BYTES / 4];
  hn::Store(q, du, lanes);
  for (size_t k = 0; k < 4; ++k) {
    uint32_t s = 0;
    // Interleaving stays inside 128-bit blocks, so a wider vector has one share per block, four
    // lanes apart. With eight lanes, out[1] is lanes[1] + lanes[5].
    for (size_t j = k; j < hn::Lanes(du); j += 4) s += lanes[j];
    out[k] = s;
  }
#endif
}

// Byte products in 16-bit lanes, summed pairwise into 32-bit lanes that wrap; the wrapped total
// does not depend on the order.
template <class T>
uint32_t DotBytes(const T* a, const T* b, size_t n) {
  // Bytes of either sign fit a signed 16-bit lane once widened, so the cast from unsigned lanes
  // changes no value. A pair of products is at most 2 * 255 * 255 = 130050, well inside 32 bits;
  // only the running sums can wrap.
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<T, decltype(d16)> d8;
  const hn::Rebind<hwy::MakeWide<T>, decltype(d8)> dw;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const size_t N = hn::Lanes(d16);
  // ReorderWidenMulAccumulate may leave part of the sum in its second accumulator, so s1 and t1
  // must start at zero and be added at the end. The separate s and t chains let two vectors per
  // pass accumulate without waiting for each other.
  auto s0 = hn::Zero(d32), s1 = hn::Zero(d32), t0 = hn::Zero(d32), t1 = hn::Zero(d32);
  size_t i = 0;
  for (; i + 2 * N <= n; i += 2 * N) {
    const auto a0 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + i)));
    const auto b0 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b + i)));
    const auto a1 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + i + N)));
    const auto b1 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b + i + N)));
    s0 = hn::ReorderWidenMulAccumulate(d32, a0, b0, s0, s1);
    t0 = hn::ReorderWidenMulAccumulate(d32, a1, b1, t0, t1);
  }
  for (; i + N <= n; i += N) {
    const auto a0 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + i)));
    const auto b0 = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b + i)));
    s0 = hn::ReorderWidenMulAccumulate(d32, a0, b0, s0, s1);
  }
  // Fewer than N elements remain here, possibly none, in which case dotTail adds 0. Both terms are
  // unsigned, so their sum wraps in the same way as the lanes.
  return WrappingSum(d32, hn::Add(hn::Add(s0, s1), hn::Add(t0, t1))) + arith::dotTail(a + i, b + i, n - i);
}

// Float products in the partial sums of arith::dotF32 (element i into sum i % 64), so every
// target adds in the reference's order; 64 / N independent vector sums.
float DotF32(const float* a, const float* b, size_t n) {
  constexpr size_t P = arith::kDotF32Sums;
  // The cap at 16 lanes keeps K at 4 or more, and N has to divide the 64 partial sums evenly. With
  // 8 lanes, K is 8 and lane j of acc[k] is partial sum 8 * k + j.
  const hn::CappedTag<float, 16> d;
  const size_t N = hn::Lanes(d), K = P / N;
  hn::Vec<decltype(d)> acc[P];
  for (size_t k = 0; k < K; ++k) acc[k] = hn::Zero(d);
  size_t i = 0;
  // Only whole groups of 64 are taken, so each partial sum gains exactly one product per pass. Mul
  // and Add stay separate because a fused step would drop the rounding of the product that dotF32
  // performs.
  for (; i + P <= n; i += P)
    for (size_t k = 0; k < K; ++k)
      acc[k] = hn::Add(acc[k], hn::Mul(hn::LoadU(d, a + i + k * N), hn::LoadU(d, b + i + k * N)));
  HWY_ALIGN float s[P];
  // Unloads the accumulators in order, so that s[j] is the same partial sum j as in dotF32.
  for (size_t k = 0; k < K; ++k) hn::Store(acc[k], d, s + k * N);
  // i is a multiple of 64 on entry, so the leftovers carry on from s[0]. For n = 70, elements 64
  // to 69 join s[0] to s[5], after the products already there.
  for (; i < n; ++i) s[i % P] = s[i % P] + a[i] * b[i];
  return arith::combineHalves<P>(s);
}

// Fixed lengths: 16-bit lanes capped at 16 (the lengths are short), a's widening shared by
// the four dots of a four-way call, one reduction per dot. A length that is not a multiple of
// the lanes ends with one overlapping vector instead of a scalar tail.
template <size_t L, class T, size_t K>
HWY_INLINE void DotFixed(const T* a, const T* const* b, uint32_t* out) {
  const hn::CappedTag<int16_t, 16> d16;
  const hn::Rebind<T, decltype(d16)> d8;
  const hn::Rebind<hwy::MakeWide<T>, decltype(d8)> dw;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const size_t N = hn::Lanes(d16);
  // Each of the K dots has its own pair of accumulators, since the multiply-accumulate step may
  // spread a sum over both.
  hn::Vec<decltype(d32)> s0[K], s1[K];
  for (size_t k = 0; k < K; ++k) s0[k] = hn::Zero(d32), s1[k] = hn::Zero(d32);
  size_t i = 0;
  for (; i + N <= L; i += N) {
    const auto va = hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + i)));
    for (size_t k = 0; k < K; ++k)
      s0[k] = hn::ReorderWidenMulAccumulate(d32, va, hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b[k] + i))), s0[k], s1[k]);
  }
  // For L = 36 and N = 16 the loop stops at i = 32. The last vector then starts at from = 20, its
  // first i - from = 12 lanes are cleared, and just elements 32 to 35 are counted. L >= N keeps
  // that vector from starting ahead of the arrays.
  if (i < L && L >= N) {  // the last N elements once more, a's lanes already counted set to 0
    const size_t from = L - N;
    // Clearing the lanes of a is enough, because a zero factor cancels whatever b holds there.
    const auto va = hn::IfThenZeroElse(hn::FirstN(d16, i - from), hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, a + from))));
    for (size_t k = 0; k < K; ++k)
      s0[k] = hn::ReorderWidenMulAccumulate(d32, va, hn::BitCast(d16, hn::PromoteTo(dw, hn::LoadU(d8, b[k] + from))), s0[k], s1[k]);
    // Marks everything as counted; otherwise dotTail below would add the last elements a second
    // time.
    i = L;
  }
  for (size_t k = 0; k < K; ++k) s0[k] = hn::Add(s0[k], s1[k]);
  if constexpr (K == 4) {
    WrappingSums4(d32, s0, out);
  } else {
    for (size_t k = 0; k < K; ++k) out[k] = WrappingSum(d32, s0[k]);
  }
  // For the lengths built below, i has reached L by now and this adds 0, as N never exceeds 16 and
  // so the overlapping vector is available whenever the loop falls short.
  for (size_t k = 0; k < K; ++k) out[k] += arith::dotTail(a + i, b[k] + i, L - i);
}
#define HBX_DOT_FIXED_KERNELS(L, S, T)                                                         \
  uint32_t Dot##L##x1##S(const T* a, const T* b) {                                              \
    uint32_t r;                                                                                 \
    DotFixed<L, T, 1>(a, &b, &r);                                                               \
    return r;                                                                                   \
  }                                                                                             \
  void Dot##L##x4##S(const T* a, const T* const* b, uint32_t* out) { DotFixed<L, T, 4>(a, b, out); }
// Each line makes two plain functions for one length and type: the x1 form passes &b as a list of
// one pointer and returns the single total, and the x4 form fills out[0..3]. Their names must
// match the HWY_EXPORT lines and the dispatch calls in HBX_DOT_FIXED.
HBX_DOT_FIXED_KERNELS(36, s8, int8_t)
HBX_DOT_FIXED_KERNELS(36, u8, uint8_t)
HBX_DOT_FIXED_KERNELS(64, s8, int8_t)
HBX_DOT_FIXED_KERNELS(64, u8, uint8_t)
HBX_DOT_FIXED_KERNELS(128, s8, int8_t)
HBX_DOT_FIXED_KERNELS(128, u8, uint8_t)
#undef HBX_DOT_FIXED_KERNELS

uint32_t DotS8(const int8_t* a, const int8_t* b, size_t n) { return DotBytes(a, b, n); }
// A non-template name per element type, which HWY_EXPORT can refer to.
uint32_t DotU8(const uint8_t* a, const uint8_t* b, size_t n) { return DotBytes(a, b, n); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
// Each export builds a table of the per-target versions of one kernel, from which
// HWY_DYNAMIC_DISPATCH picks at run time. A kernel added above needs its own line here before it
// can be dispatched.
HWY_EXPORT(DotS8);
HWY_EXPORT(DotU8);
HWY_EXPORT(DotF32);
HWY_EXPORT(Dot36x1s8);
HWY_EXPORT(Dot36x1u8);
HWY_EXPORT(Dot64x1s8);
HWY_EXPORT(Dot64x1u8);
HWY_EXPORT(Dot128x1s8);
HWY_EXPORT(Dot128x1u8);
HWY_EXPORT(Dot36x4s8);
HWY_EXPORT(Dot36x4u8);
HWY_EXPORT(Dot64x4s8);
HWY_EXPORT(Dot64x4u8);
HWY_EXPORT(Dot128x4s8);
HWY_EXPORT(Dot128x4u8);

namespace arith {
// Gives callers who include only dotprod.h the dispatched kernels, with the overload chosen by
// element type.
uint32_t dotV(const int8_t* a, const int8_t* b, size_t n) { return HWY_DYNAMIC_DISPATCH(DotS8)(a, b, n); }
uint32_t dotV(const uint8_t* a, const uint8_t* b, size_t n) { return HWY_DYNAMIC_DISPATCH(DotU8)(a, b, n); }
}  // namespace arith

namespace {
using namespace arith;

// The value forms answer a null pointer with their failure value and no line.
template <class F, class R, class T>
R dotEntry(const char* name, SlotRef slot, Route r, R failure, const T* a, const T* b, uint32_t len) {
  // The Call is opened ahead of the null test, so it also spans a call that returns the failure
  // value.
  Call op(name, slot, r);
  if (!a || !b) return failure;
  return op.run<F>(a, b, len);
}
template <class F, class R, class T>
R fixedEntry(const char* name, SlotRef slot, Route r, R failure, const T* a, const T* b) {
  Call op(name, slot, r);
  if (!a || !b) return failure;
  return op.run<F>(a, b);
}
template <class F, class T, class R>
void fourEntry(const char* name, SlotRef slot, const T* a, const T* b0, const T* b1, const T* b2, const T* b3, R* out) {
  // These forms return void, so a null pointer is reported through reject and not through a value.
  // The alignment of out feeds the gpu flag, whereas dsp is set for every call.
  Call op(name, slot, {.gpu = !aligned(out, 16), .dsp = true});
  if (anyNull({a, b0, b1, b2, b3, out})) return op.reject("null pointer");
  op.run<F>(a, b0, b1, b2, b3, out);
}
template <class F, class T>
void normEntry(const char* name, SlotRef slot, const T* a, float invLenA, const T* b0, const T* b1, const T* b2,
               const T* b3, const float* invLenB, float* out) {
  // Here invLenB counts for the gpu flag as well as out; the byte vectors do not.
  Call op(name, slot, {.gpu = !allAligned({invLenB, out}, 16), .dsp = true});
  if (anyNull({a, b0, b1, b2, b3, invLenB, out})) return op.reject("null pointer");
  op.run<F>(a, invLenA, b0, b1, b2, b3, invLenB, out);
}
}  // namespace
}  // namespace hbx

using namespace hbx::arith;

// ---- Any length ------------------------------------------------------------------------------
extern "C" int32_t dotProductNC(const int8_t* a, const int8_t* b, uint32_t n) {
  // The wrapped total turns back into a signed one: -2 * 3 is added as 4294967290, which the cast
  // returns as -6.
  return static_cast<int32_t>(dotTail(a, b, n));
}
extern "C" int32_t dotProductNV(const int8_t* a, const int8_t* b, uint32_t n) {
  return static_cast<int32_t>(dotV(a, b, n));
}
// The reference code reads the kernel pointer on every call.
extern "C" int32_t hbxDotProducts8C(const int8_t* a, const int8_t* b, uint32_t len) { return dotProductN_(a, b, len); }
extern "C" int32_t hbxDotProducts8V(const int8_t* a, const int8_t* b, uint32_t len) {
  return static_cast<int32_t>(dotV(a, b, len));
}
// The result is the sum modulo 2^32. It can first wrap at 66052 elements: that many products of
// 255 * 255 total 4295031300, returned as 64004.
extern "C" uint32_t hbxDotProductu8C(const uint8_t* a, const uint8_t* b, uint32_t len) { return dotTail(a, b, len); }
extern "C" uint32_t hbxDotProductu8V(const uint8_t* a, const uint8_t* b, uint32_t len) { return dotV(a, b, len); }
extern "C" float hbxDotProductf32C(const float* a, const float* b, uint32_t len) { return dotF32(a, b, len); }
extern "C" float hbxDotProductf32V(const float* a, const float* b, uint32_t len) {
  // Rounds in the same order as hbxDotProductf32C, because the kernel keeps the same 64 partial
  // sums and combines them in the same halves.
  return HWY_DYNAMIC_DISPATCH(hbx::DotF32)(a, b, len);
}

HBX_API int32_t hbxDotProducts8(const int8_t* a, const int8_t* b, uint32_t len) {
  // Doubling in 64 bits matters: in 32 bits a len of 2^31 would become 0 and pass for a tiny
  // input. The third argument after the name is the route, and -1 is what a null pointer returns.
  return hbx::dotEntry<decltype(hbxDotProducts8C)>(__func__, hbx::slot::hbxDotProducts8,
                                                   {.dsp = atMostMin(uint64_t{2} * len) || !allAligned({a, b}, 4)},
                                                   int32_t{-1}, a, b, len);
}
HBX_API uint32_t hbxDotProductu8(const uint8_t* a, const uint8_t* b, uint32_t len) {
  // Same size test as the signed form, but the pointers are held to 8-byte alignment and a null
  // pointer returns 0.
  return hbx::dotEntry<decltype(hbxDotProductu8C)>(__func__, hbx::slot::hbxDotProductu8,
                                                   {.dsp = atMostMin(uint64_t{2} * len) || !allAligned({a, b}, 8)},
                                                   uint32_t{0}, a, b, len);
}
// A null pointer also moves a level-3 call to level 1 before the rejection.
HBX_API float hbxDotProductf32(const float* a, const float* b, uint32_t len) {
  // The length plays no part in this route, just the pointers: 16-byte alignment for gpu and
  // 8-byte for dsp.
  return hbx::dotEntry<decltype(hbxDotProductf32C)>(
      __func__, hbx::slot::hbxDotProductf32, {.gpu = !a || !b || !allAligned({a, b}, 16), .dsp = !allAligned({a, b}, 8)},
      -1.0f, a, b, len);
}

// ---- Fixed lengths -----------------------------------------------------------------------------
// x1: one pair; x4: a against b0..b3; Norm: the x4 dots as floats times invLenA times invLenB[k].
#define HBX_DOT_FIXED(L, S, T, R)                                                                                  \
  extern "C" R hbxDotProduct##L##x1##S##C(const T* a, const T* b) { return static_cast<R>(dotTail(a, b, L)); }    \
  extern "C" R hbxDotProduct##L##x1##S##V(const T* a, const T* b) {                                               \
    return static_cast<R>(HWY_DYNAMIC_DISPATCH(hbx::Dot##L##x1##S)(a, b));                                       \
  }                                                                                                               \
  extern "C" void hbxDotProduct##L##x4##S##C(const T* a, const T* b0, const T* b1, const T* b2, const T* b3,      \
                                             R* out) {                                                           \
    dot4(a, b0, b1, b2, b3, out, L, [](const T* x, const T* y, size_t n) { return dotTail(x, y, n); });          \
  }                                                                                                               \
  extern "C" void hbxDotProduct##L##x4##S##V(const T* a, const T* b0, const T* b1, const T* b2, const T* b3,      \
                                             R* out) {                                                           \
    const T* b[4] = {b0, b1, b2, b3};                                                                             \
    uint32_t r[4];                                                                                                \
    HWY_DYNAMIC_DISPATCH(hbx::Dot##L##x4##S)(a, b, r);                                                            \
    for (int k = 0; k < 4; ++k) out[k] = static_cast<R>(r[k]);                                                    \
  }                                                                                                               \
  extern "C" void hbxDotProductNorm##L##x4##S##C(const T* a, float invLenA, const T* b0, const T* b1,             \
                                                 const T* b2, const T* b3, const float* invLenB, float* out) {   \
    R d[4];                                                                                                       \
    hbxDotProduct##L##x4##S##C(a, b0, b1, b2, b3, d);                                                            \
    normalised(d, invLenA, invLenB, out);                                                                         \
  }                                                                                                               \
  extern "C" void hbxDotProductNorm##L##x4##S##V(const T* a, float invLenA, const T* b0, const T* b1,             \
                                                 const T* b2, const T* b3, const float* invLenB, float* out) {   \
    R d[4];                                                                                                       \
    hbxDotProduct##L##x4##S##V(a, b0, b1, b2, b3, d);                                                            \
    normalised(d, invLenA, invLenB, out);                                                                         \
  }                                                                                                               \
  HBX_API void hbxDotProduct##L##x4##S(const T* a, const T* b0, const T* b1, const T* b2, const T* b3, R* out) {  \
    hbx::fourEntry<decltype(hbxDotProduct##L##x4##S##C)>(__func__, hbx::slot::hbxDotProduct##L##x4##S, a, b0, b1, \
                                                         b2, b3, out);                                            \
  }                                                                                                               \
  HBX_API void hbxDotProductNorm##L##x4##S(const T* a, float invLenA, const T* b0, const T* b1, const T* b2,      \
                                           const T* b3, const float* invLenB, float* out) {                      \
    hbx::normEntry<decltype(hbxDotProductNorm##L##x4##S##C)>(__func__, hbx::slot::hbxDotProductNorm##L##x4##S, a, \
                                                             invLenA, b0, b1, b2, b3, invLenB, out);             \
  }

// Each line defines the C and V functions of one length and type, plus the public four-way and
// normalised forms. The public pair forms come later, since their routes and failure values
// differ. Normalised forms take their dots from the four-way function of the same level and then
// share one scaling step. The largest dot, 128 * 255 * 255 = 8323200, is below 2^24, so converting
// it to float loses nothing. The x4 V form collects all totals in r before it writes out.
HBX_DOT_FIXED(36, s8, int8_t, int32_t)
HBX_DOT_FIXED(36, u8, uint8_t, uint32_t)
HBX_DOT_FIXED(64, s8, int8_t, int32_t)
HBX_DOT_FIXED(64, u8, uint8_t, uint32_t)
HBX_DOT_FIXED(128, s8, int8_t, int32_t)
HBX_DOT_FIXED(128, u8, uint8_t, uint32_t)

// Slot 171 always runs at level 1; the other pair forms leave level 2 while the checks are on.
HBX_API int32_t hbxDotProduct36x1s8(const int8_t* a, const int8_t* b) {
  // Kept out of HBX_DOT_PAIR because that macro sets a dsp route and this one needs a pin.
  return hbx::fixedEntry<decltype(hbxDotProduct36x1s8C)>(__func__, hbx::slot::hbxDotProduct36x1s8, {.pin = 1}, int32_t{-1}, a, b);
}
// R{failure} does not compile if the value does not fit R, so -1 cannot be given to an unsigned
// form by mistake.
#define HBX_DOT_PAIR(L, S, T, R, failure)                                                                      \
  HBX_API R hbxDotProduct##L##x1##S(const T* a, const T* b) {                                                   \
    return hbx::fixedEntry<decltype(hbxDotProduct##L##x1##S##C)>(__func__, hbx::slot::hbxDotProduct##L##x1##S, \
                                                                 {.dsp = true}, R{failure}, a, b);            \
  }
// Signed forms fail with -1 and unsigned ones with 0, matching the any-length byte functions. The
// C function named in decltype must already be defined by the HBX_DOT_FIXED lines.
HBX_DOT_PAIR(36, u8, uint8_t, uint32_t, 0)
HBX_DOT_PAIR(64, s8, int8_t, int32_t, -1)
HBX_DOT_PAIR(64, u8, uint8_t, uint32_t, 0)
HBX_DOT_PAIR(128, s8, int8_t, int32_t, -1)
HBX_DOT_PAIR(128, u8, uint8_t, uint32_t, 0)
#endif  // HWY_ONCE
