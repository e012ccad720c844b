// Correlation and convolution with caller kernels. The reference implementations sum each
// output pixel's taps directly; the vector ones run a row engine: every source row needed is
// widened once into a bordered 32-bit row (a ring of N rows), then each output row is the
// taps' weighted sum of those rows, vectorised along the row, and narrowed.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for the targets it compiles for, so the code
// between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is built once per target while the part
// under HWY_ONCE is built a single time. The path has to resolve from the include directories, and
// the define has to come before that include.
#define HWY_TARGET_INCLUDE "filter/correlation.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

#include "filter/common.h"

// From here to HWY_AFTER_NAMESPACE functions are compiled with the current target's instruction
// set. filter/vector.h is included inside HWY_NAMESPACE so that its helpers are compiled for the
// same target as the kernels that call them.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// acc[x] = sum over rows j and taps i of taps[j * M + i] * rows[j][x + i] (32-bit wrapping, or
// single precision in the reference's order: rows, then taps, each product rounded).
template <class T>
void CorrRowT(const T* const* rows, size_t nRows, const T* taps, size_t M, size_t w, T* acc) {
  // rows[j] must have w + M - 1 readable entries, because output x reads x .. x + M - 1. With one
  // row {10, 10, 20, 30, 30}, taps {1, 2, 1} and w = 3, acc becomes 10 + 20 + 20 = 50, 10 + 40 +
  // 30 = 80 and 20 + 60 + 30 = 110.
  const hn::ScalableTag<T> d;
  const size_t N = hn::Lanes(d);
  // Computes one vector of neighbouring outputs from scratch. It reads no earlier acc value, so
  // positions may be visited in whatever order. The tag is a parameter so that the same arithmetic
  // also serves the one-lane case below.
  auto one = [&](auto dd, size_t x) {
    auto a = hn::Zero(dd);
    // For float the loop order and the separate Mul and Add are part of the result: a fused MulAdd
    // would skip the rounding of the product, and the sums could then differ from the scalar loop
    // in nxnFloat. For int32_t the order has no effect, since sums wrap modulo 2^32.
    for (size_t j = 0; j < nRows; ++j)
      for (size_t i = 0; i < M; ++i) a = hn::Add(a, hn::Mul(hn::Set(dd, taps[j * M + i]), hn::LoadU(dd, rows[j] + x + i)));
    hn::StoreU(a, dd, acc + x);
  };
  if (w >= N) {
    ForVectors(w, N, [&](size_t x) { one(d, x); });
  } else {
    // A row narrower than one vector goes one lane at a time, as a full-width load or store would
    // run past the ends of rows and acc.
    const hn::CappedTag<T, 1> d1;
    for (size_t x = 0; x < w; ++x) one(d1, x);
  }
}
// Plain-named wrappers around the template instantiations: HWY_EXPORT below builds its per-target
// table from a function name, and the wrapper also fixes the element type.
void CorrRowI32(const int32_t* const* rows, size_t nRows, const int32_t* taps, size_t M, size_t w, int32_t* acc) {
  CorrRowT(rows, nRows, taps, M, w, acc);
}
void CorrRowF32(const float* const* rows, size_t nRows, const float* taps, size_t M, size_t w, float* acc) {
  CorrRowT(rows, nRows, taps, M, w, acc);
}

// out[i] = in[i] widened to T.
template <class S, class T>
void WidenT(const S* in, size_t n, T* out) {
  const hn::ScalableTag<T> d;
  // Rebind keeps the lane count of d and changes only the element type, so a load through ds takes
  // N narrow elements, exactly enough to fill one vector of T.
  const hn::Rebind<S, decltype(d)> ds;
  const size_t N = hn::Lanes(d);
  size_t i = 0;
  for (; i + N <= n; i += N) {
    // The float path goes through int32_t, since the bytes are first promoted to integers of the
    // float's width and only then converted. Values 0 to 255 are exact in float, so nothing is
    // rounded.
    if constexpr (std::is_floating_point_v<T>)
      hn::StoreU(hn::ConvertTo(d, hn::PromoteTo(hn::Rebind<int32_t, decltype(d)>(), hn::LoadU(ds, in + i))), d, out + i);
    else
      hn::StoreU(hn::PromoteTo(d, hn::LoadU(ds, in + i)), d, out + i);
  }
  // The remaining n % N elements are converted singly, so the function touches exactly n entries
  // on both sides. widenRow relies on this, because border columns it has already written lie
  // right before out.
  for (; i < n; ++i) out[i] = static_cast<T>(in[i]);
}
void WidenU8(const uint8_t* in, size_t n, int32_t* out) { WidenT(in, n, out); }
void WidenU8F(const uint8_t* in, size_t n, float* out) { WidenT(in, n, out); }

// out[x] = the rounding shift of acc[x], saturated to T (int32_t: to the 16-bit range).
template <class T>
void EmitT(const int32_t* acc, size_t w, int shift, T* out) {
  // The vector counterpart of shiftSat: both add the bias with wrapping, shift arithmetically and
  // then clamp. The two have to stay in step or the reference and vector forms give different
  // pixels.
  const hn::ScalableTag<int32_t> d;
  const size_t N = hn::Lanes(d);
  const int32_t lo = std::is_same_v<T, uint8_t> ? 0 : -32768, hi = std::is_same_v<T, uint8_t> ? 255 : 32767;
  // Half of the divisor 2^shift, so that the shift rounds to nearest. Shift 14 gives 8192. Shift 0
  // is handled apart because 1u << -1 is undefined; shifts must be 0 to 31.
  const int32_t bias = shift ? int32_t(1u << (shift - 1)) : 0;
  auto one = [&](auto dd, size_t x) {
    // Halves round towards positive infinity. With shift 14, 24576 (1.5) gives (24576 + 8192) >>
    // 14 = 2, while -24576 (-1.5) gives -16384 >> 14 = -1.
    auto v = hn::ShiftRightSame(hn::Add(hn::LoadU(dd, acc + x), hn::Set(dd, bias)), shift);
    // The explicit clamp is what limits the int32_t form, which is stored without narrowing. It
    // leaves values that DemoteTo can represent exactly in the narrower types.
    v = hn::Min(hn::Max(v, hn::Set(dd, lo)), hn::Set(dd, hi));
    if constexpr (std::is_same_v<T, int32_t>) {
      hn::StoreU(v, dd, out + x);
    } else {
      const hn::Rebind<T, decltype(dd)> dt;
      hn::StoreU(hn::DemoteTo(dt, v), dt, out + x);
    }
  };
  if (w >= N) {
    ForVectors(w, N, [&](size_t x) { one(d, x); });
  } else {
    const hn::CappedTag<int32_t, 1> d1;
    for (size_t x = 0; x < w; ++x) one(d1, x);
  }
}
void EmitU8(const int32_t* acc, size_t w, int shift, uint8_t* out) { EmitT(acc, w, shift, out); }
void EmitS16(const int32_t* acc, size_t w, int shift, int16_t* out) { EmitT(acc, w, shift, out); }
void EmitS16Wide(const int32_t* acc, size_t w, int shift, int32_t* out) { EmitT(acc, w, shift, out); }

// 16-bit separable passes with pairwise widening multiply-adds: taps go in pairs
// (k[i], k[i+1]) (an odd count padded with a zero tap), each 32-bit lane adding two products.
// Lanes come out grouped by 128-bit block (four outputs from the even or lower lanes, four
// from the odd or upper ones), so each vector's results are stored block by block.
template <class D32>
HWY_INLINE void StoreByBlocks(D32 d, hn::Vec<D32> lo, hn::Vec<D32> hi, int32_t* out) {
  // Writes 2 * N values. With N = 8, out[0..3] comes from lo's first block, out[4..7] from hi's
  // first, out[8..11] from lo's second and out[12..15] from hi's second. The memcpy size of 16
  // bytes is one block of four int32_t.
  const size_t N = hn::Lanes(d);
  // Sized for the largest vector of the target, since N is known only at run time for some
  // targets, and aligned because hn::Store requires it.
  HWY_ALIGN int32_t a[HWY_MAX_BYTES / 4], b[HWY_MAX_BYTES / 4];
  hn::Store(lo, d, a);
  hn::Store(hi, d, b);
  for (size_t k = 0; k < N; k += 4) {
    std::memcpy(out + 2 * k, a + k, 16);
    std::memcpy(out + 2 * k + 4, b + k, 16);
  }
}
template <class D16>
HWY_INLINE hn::Vec<D16> TapPair(D16 d16, const int16_t* taps, size_t K, size_t i) {
  const hn::RepartitionToWide<D16> d32;
  // The casts to uint16_t stop a negative tap from sign-extending into its neighbour's half. Taps
  // {3, -2} pack to 0xFFFE0003, which read as 16-bit lanes is 3 in the even lane and -2 in the odd
  // one. The i + 1 < K test also avoids reading past the last tap when K is odd.
  const uint32_t a = static_cast<uint16_t>(taps[i]), b = i + 1 < K ? static_cast<uint16_t>(taps[i + 1]) : 0;
  return hn::BitCast(d16, hn::Set(d32, static_cast<int32_t>(a | (b << 16))));
}

// acc[x] = sum k[i] * ext[x + i] for x < w; ext holds w + K entries (one beyond the taps' reach).
void RowPassS16(const int16_t* ext, size_t w, const int16_t* taps, size_t K, int32_t* acc) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  const size_t N = hn::Lanes(d16);
  // One call yields N outputs, x .. x + N - 1, although a 32-bit vector has only N / 2 lanes: e
  // collects the outputs at even offsets and o, loaded one element later, those at odd offsets.
  auto vec = [&](size_t x) {
    auto e = hn::Zero(d32), e1 = e, o = e, o1 = e;
    // For pair i, 32-bit lane t of e gains k[i] * ext[x + i + 2t] + k[i + 1] * ext[x + i + 2t +
    // 1], two terms of output x + 2t. The load for o starts at ext + x + i + 1, so with an odd K
    // the last pair reaches one entry beyond the taps. That entry meets the zero tap, so its value
    // is irrelevant, but it must be readable.
    for (size_t i = 0; i < K; i += 2) {
      const auto k = TapPair(d16, taps, K, i);
      e = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, ext + x + i), k, e, e1);
      o = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, ext + x + i + 1), k, o, o1);
    }
    // ReorderWidenMulAccumulate may split its products between the two accumulators in a
    // target-dependent order. This step adds them so that lane t holds the products of 16-bit
    // lanes 2t and 2t + 1, and it has to come before the lanes are interleaved.
    e = hn::RearrangeToOddPlusEven(e, e1);
    o = hn::RearrangeToOddPlusEven(o, o1);
    // Interleaving e and o restores output order within a 128-bit block: the lower halves give
    // offsets 0 to 3 and the upper halves 4 to 7. StoreByBlocks then puts the blocks in sequence.
    StoreByBlocks(d32, hn::InterleaveLower(d32, e, o), hn::InterleaveUpper(d32, e, o), acc + x);
  };
  if (w >= N) return ForVectors(w, N, vec);
  for (size_t x = 0; x < w; ++x) {
    // The sum is kept unsigned so that overflow wraps, as it does in the vector lanes; signed
    // overflow would be undefined. A single product of two 16-bit values fits in int32_t.
    uint32_t t = 0;
    for (size_t i = 0; i < K; ++i) t += static_cast<uint32_t>(int32_t{taps[i]} * ext[x + i]);
    acc[x] = static_cast<int32_t>(t);
  }
}

// acc[x] = sum k[j] * rows[j][x] for x < w.
void ColPassS16(const int16_t* const* rows, size_t K, const int16_t* taps, size_t w, int32_t* acc) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  const size_t N = hn::Lanes(d16);
  // Here the two products of a 32-bit lane come from two rows at the same column. Interleaving
  // rows j and j + 1 puts their values side by side under the tap pair, l covering the lower four
  // columns of a block and u the upper four.
  auto vec = [&](size_t x) {
    auto l = hn::Zero(d32), l1 = l, u = l, u1 = l;
    for (size_t j = 0; j < K; j += 2) {
      const auto k = TapPair(d16, taps, K, j);
      const auto r0 = hn::LoadU(d16, rows[j] + x);
      // With an odd K there is no rows[K] to read, so a zero vector takes its place and is
      // multiplied by the padding tap.
      const auto r1 = j + 1 < K ? hn::LoadU(d16, rows[j + 1] + x) : hn::Zero(d16);
      l = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, r0, r1), k, l, l1);
      u = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, r0, r1), k, u, u1);
    }
    // l and u already hold consecutive columns within their blocks, so unlike in RowPassS16 no
    // interleaving of the sums is needed before the store.
    StoreByBlocks(d32, hn::RearrangeToOddPlusEven(l, l1), hn::RearrangeToOddPlusEven(u, u1), acc + x);
  };
  if (w >= N) return ForVectors(w, N, vec);
  for (size_t x = 0; x < w; ++x) {
    // Wraps like the vector sum, so narrow and wide images agree even when a column sum exceeds 32
    // bits.
    uint32_t t = 0;
    for (size_t j = 0; j < K; ++j) t += static_cast<uint32_t>(int32_t{taps[j]} * rows[j][x]);
    acc[x] = static_cast<int32_t>(t);
  }
}

// One output row of the valid-region convolution: 64-bit sums of the even and of the odd lanes
// (products of 32-bit lanes), saturated to 32 bits and interleaved back.
void ConvValidRow(const int16_t* const* rows, size_t nRows, const int32_t* taps, size_t M, size_t w, int32_t* out) {
  // rows[j] must have w + M - 1 readable entries. The taps come from 16-bit values in convValid,
  // so a product is at most 2^30 in magnitude: a handful can overflow 32 bits, whereas a 64-bit
  // sum has room for billions of them.
  const hn::ScalableTag<int32_t> d;
  const hn::RepartitionToWide<decltype(d)> d64;
  const hn::Rebind<int16_t, decltype(d)> d16;
  const size_t N = hn::Lanes(d);
  // MulEven multiplies only even 32-bit lanes. Shifting a 64-bit lane right by 32 moves its odd
  // lane into the even position; what is left in the upper half is ignored by MulEven.
  auto odd = [&](hn::Vec<decltype(d)> v) { return hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(d64, v))); };
  const auto lo = hn::Set(d64, INT32_MIN), hi = hn::Set(d64, INT32_MAX);
  auto vec = [&](size_t x) {
    auto e = hn::Zero(d64), o = e;
    for (size_t j = 0; j < nRows; ++j)
      for (size_t i = 0; i < M; ++i) {
        // The samples are sign-extended to 32 bits so that both factors of MulEven are signed
        // 32-bit lanes. The tap is the same in all lanes, so k needs no shifting for the odd
        // products.
        const auto v = hn::PromoteTo(d, hn::LoadU(d16, rows[j] + x + i));
        const auto k = hn::Set(d, taps[j * M + i]);
        e = hn::Add(e, hn::MulEven(v, k));
        o = hn::Add(o, hn::MulEven(odd(v), k));
      }
    // Clamping comes after the whole sum, never during it. Partial sums may pass the 32-bit range
    // and come back, and clamping them early would change the result.
    e = hn::Min(hn::Max(e, lo), hi);
    o = hn::Min(hn::Max(o, lo), hi);
    // After the clamp the low 32 bits of a 64-bit lane hold the full value. The odd sums are moved
    // up to the odd lanes and OddEven takes those together with the even lanes of e, which gives
    // the outputs in order.
    hn::StoreU(hn::OddEven(hn::BitCast(d, hn::ShiftLeft<32>(o)), hn::BitCast(d, e)), d, out + x);
  };
  // Either the vectors cover the whole row and x0 = w leaves the scalar loop nothing to do, or the
  // row is shorter than a vector and the scalar loop computes it all.
  size_t x0 = 0;
  if (w >= N) {
    ForVectors(w, N, vec);
    x0 = w;
  }
  for (size_t x = x0; x < w; ++x) {
    int64_t s = 0;
    for (size_t j = 0; j < nRows; ++j)
      for (size_t i = 0; i < M; ++i) s += int64_t{taps[j * M + i]} * rows[j][x + i];
    out[x] = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, s)));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <new>
#include <vector>

#include "runtime/entry.h"

namespace hbx {
// HWY_EXPORT makes a table with one function pointer per compiled target, and HWY_DYNAMIC_DISPATCH
// picks the entry that suits the running CPU. The exports have to sit in hbx, the namespace that
// encloses HWY_NAMESPACE. A new kernel needs its own line here before it can be dispatched.
HWY_EXPORT(CorrRowI32);
HWY_EXPORT(CorrRowF32);
HWY_EXPORT(EmitU8);
HWY_EXPORT(EmitS16);
HWY_EXPORT(EmitS16Wide);
HWY_EXPORT(ConvValidRow);
HWY_EXPORT(WidenU8);
HWY_EXPORT(WidenU8F);
HWY_EXPORT(RowPassS16);
HWY_EXPORT(ColPassS16);
}  // namespace hbx

namespace {

using hbx::filter::clampIndex;
using hbx::filter::rowOf;

// Both passes of the 16-bit separable correlations use this shift, so taps that sum to 16384 have
// unit gain: a constant 100 gives 1638400, plus 8192, shifted right by 14 is 100 again.
constexpr int kSepShift = 14;

// A working buffer of n elements of `size` bytes; a count that size_t cannot hold (32-bit
// targets, absurd kernel sizes) fails like an allocation.
template <class T>
void sized(std::vector<T>& v, uint64_t n) {
  // The test is made on the 64-bit count, before the cast to size_t. With a 32-bit size_t a count
  // of 2^32 + 5 would otherwise become 5 and the buffer would be far too small. Throwing bad_alloc
  // lets one catch clause serve this case and a real allocation failure.
  if (n > PTRDIFF_MAX / sizeof(T)) throw std::bad_alloc();
  v.resize(static_cast<size_t>(n));
}

// ---- Reference: every output pixel summed directly ------------------------------------------

// One tap of a source under a border type; false when IN_IMAGE leaves it out.
template <class S>
bool tap(const S* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y, uint32_t border, uint8_t value,
         int32_t& v) {
  // x and y are signed 64-bit, so w and h convert to int64_t and a negative coordinate stays
  // negative in the comparison.
  if (x >= 0 && y >= 0 && x < w && y < h) {
    v = rowOf(src, ss, y)[x];
    return true;
  }
  // v is left unset here, so a caller that may pass IN_IMAGE has to test the result before using
  // v.
  if (border == HBX_BORDER_IN_IMAGE) return false;
  if (border == HBX_BORDER_CONSTANT) {
    v = value;
    return true;
  }
  // The remaining border type replicates: both coordinates are clamped separately, so a position
  // beyond a corner takes the corner pixel.
  v = rowOf(src, ss, clampIndex(y, h))[clampIndex(x, w)];
  return true;
}

// s is a sum modulo 2^32 that is read as signed only after the rounding bias is added. With s =
// 0xFFFFFFFF (-1) and shift 1 the bias gives 0 and the result is 0, so -0.5 rounds up. shift must
// be 0 to 31.
int32_t shiftSat(uint32_t s, int shift, int32_t lo, int32_t hi) {
  const int32_t v = static_cast<int32_t>(s + (shift ? 1u << (shift - 1) : 0u)) >> shift;
  return std::min(hi, std::max(lo, v));
}

// The M x N window anchored at (M/2, N/2), taps row-major, flipped for convolution.
template <class S, class K>
uint32_t sumAt(const S* src, uint32_t w, uint32_t h, uint32_t ss, const K* k, uint32_t M, uint32_t N, bool flip,
               int64_t x, int64_t y, uint32_t border, uint8_t value) {
  // Unsigned arithmetic makes the sum exact modulo 2^32 whatever the order of the taps, which is
  // why it can be compared bit for bit with CorrRowI32.
  uint32_t s = 0;
  for (uint32_t j = 0; j < N; ++j)
    for (uint32_t i = 0; i < M; ++i) {
      int32_t v;
      // x is 64-bit, so x + i - M / 2 goes below zero rather than wrapping. With M = 4 the window
      // spans x - 2 .. x + 1, one column more on the left than on the right. Taps left out by
      // IN_IMAGE simply drop from the sum; the rest are not rescaled.
      if (!tap(src, w, h, ss, x + i - M / 2, y + j - N / 2, border, value, v)) continue;
      // The flip reverses both axes. (N - 1 - j) * M + (M - 1 - i) equals N * M - 1 - (j * M + i),
      // the same reversal of the flat array that widenTaps makes for the vector form.
      const int32_t t = flip ? k[(N - 1 - j) * M + (M - 1 - i)] : k[j * M + i];
      s += static_cast<uint32_t>(t) * static_cast<uint32_t>(v);
    }
  return s;
}

template <class S, class K, class D>
void refFilter(const S* src, uint32_t w, uint32_t h, uint32_t ss, const K* k, uint32_t M, uint32_t N, bool flip,
               int shift, uint32_t border, uint8_t value, D* dst, uint32_t ds) {
  // The destination type alone picks the saturation range: 0..255 for uint8_t, otherwise the
  // int16_t range.
  const int32_t lo = std::is_same_v<D, uint8_t> ? 0 : -32768, hi = std::is_same_v<D, uint8_t> ? 255 : 32767;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      rowOf(dst, ds, y)[x] =
          static_cast<D>(shiftSat(sumAt(src, w, h, ss, k, M, N, flip, x, y, border, value), shift, lo, hi));
}

// Separable: the row pass of every row into a 16-bit image, then the column pass.
template <class S>
void refSeparable(const S* src, uint32_t w, uint32_t h, uint32_t ss, const int16_t* kx, uint32_t M, int shiftX,
                  const int16_t* ky, uint32_t N, int shiftY, bool flip, uint32_t border, uint8_t value, int16_t* tmp,
                  int16_t* dst, uint32_t ds) {
  // A one-row kernel makes refFilter the row pass. tmp is written packed, its stride being 2 * w
  // bytes, so it must hold w * h values. It is complete before the column pass starts, because
  // output row y also needs rows below y.
  refFilter(src, w, h, ss, kx, M, 1, flip, shiftX, border, value, tmp, 2 * w);
  // Rows outside the image are the row pass of a row of borderValue.
  uint32_t c = 0;
  // The flip can be ignored here, as the sum over a constant row takes in all the taps in either
  // order. The result is rounded and saturated by shiftX like a real row: taps {1, 2, 1},
  // borderValue 100 and shiftX 2 give (400 + 2) >> 2 = 100.
  for (uint32_t i = 0; i < M; ++i) c += static_cast<uint32_t>(int32_t{kx[i]}) * value;
  const int16_t outside = static_cast<int16_t>(shiftSat(c, shiftX, -32768, 32767));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t s = 0;
      for (uint32_t j = 0; j < N; ++j) {
        // Computed in 64-bit signed arithmetic so that rows above the image come out negative and
        // fail the range test below.
        const int64_t r = int64_t{y} + j - N / 2;
        int32_t v;
        if (r >= 0 && r < h) v = tmp[static_cast<size_t>(r) * w + x];
        else if (border == HBX_BORDER_IN_IMAGE) continue;
        else if (border == HBX_BORDER_CONSTANT) v = outside;
        else v = tmp[static_cast<size_t>(clampIndex(r, h)) * w + x];
        // The intermediate values in tmp are already rounded to 16 bits, so the result can differ
        // from a single pass with the outer-product kernel. sepMxN, in contrast, keeps full 32-bit
        // row sums.
        s += static_cast<uint32_t>(int32_t{flip ? ky[N - 1 - j] : ky[j]}) * static_cast<uint32_t>(v);
      }
      rowOf(dst, ds, y)[x] = static_cast<int16_t>(shiftSat(s, shiftY, -32768, 32767));
    }
}

// ---- Vector engine --------------------------------------------------------------------------

// Rows of the source widened to T with M - 1 bordered columns (ax before the row), kept in a
// ring of N slots by row number; rows outside the image under CONSTANT share one row of
// borderValue, under IN_IMAGE one row of zeros, under REPLICATE the nearest row.
template <class T>
class Ring {
 public:
  // build(r, out) fills out[0 .. len) for source row r (r in [0, h)), or for the outside row
  // when r is -1.
  template <class Build>
  bool init(uint32_t h, uint32_t N, size_t len, uint32_t border, Build b) {
    h_ = h, N_ = N, len_ = len, border_ = border;
    try {
      // One slot more than the ring has: the row at index N stands for the rows outside the image
      // and is not subject to replacement.
      sized(data_, (uint64_t{N} + 1) * len);
      std::fill(data_.begin(), data_.end(), T{0});
      // -1 marks an empty slot. It cannot match a real request, as row() compares tags only with
      // row numbers inside the image, so the first use of a slot builds it.
      tag_.assign(N, -1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // The outside row is built once, up front. REPLICATE has no use for it, since row() maps
    // outside numbers to a real row.
    if (border != HBX_BORDER_REPLICATE) b(-1, data_.data() + size_t{N} * len);
    return true;
  }
  template <class Build>
  const T* row(int64_t r, Build b) {
    // Returns a pointer that stays valid until another row with the same remainder modulo N is
    // requested. A caller may therefore hold the N neighbouring rows of one output row together,
    // but not rows further apart.
    if (r < 0 || r >= h_) {
      if (border_ != HBX_BORDER_REPLICATE) return data_.data() + size_t{N_} * len_;
      r = clampIndex(r, h_);
    }
    // N consecutive rows have distinct remainders and so distinct slots. With N = 3, output row 4
    // uses rows 3, 4, 5 in slots 0, 1, 2; output row 5 needs rows 4, 5, 6 and only row 6 is built,
    // over row 3 in slot 0.
    const size_t slot = static_cast<size_t>(r % N_);
    T* p = data_.data() + slot * len_;
    // The tag test means that a row is widened, or filtered, once while the window moves down over
    // it, and that clamped repeats of the first or last row cost nothing.
    if (tag_[slot] != r) b(r, p), tag_[slot] = r;
    return p;
  }

 private:
  uint32_t h_ = 0, N_ = 0, border_ = 0;
  size_t len_ = 0;
  // N_ + 1 rows of len_ entries: the ring slots, then the outside row.
  std::vector<T> data_;
  // The source row number held by a ring slot, or -1 while it is empty.
  std::vector<int64_t> tag_;
};

// An 8-bit source row r widened into out with the columns [-ax, w + M - 1 - ax) under the border.
template <class T>
void widenRow(const uint8_t* src, uint32_t w, uint32_t ss, uint32_t M, int64_t r, uint32_t border, uint8_t value, T* out) {
  // M / 2 columns precede the row and M - 1 - M / 2 follow it. With w = 4 and M = 3, out has 6
  // entries: column -1, the four pixels, then column 4.
  const int64_t ax = M / 2, len = int64_t{w} + M - 1;
  // Stands for the row outside the image. Zeros serve IN_IMAGE, because a tap multiplied by zero
  // adds nothing, which equals the reference leaving the tap out.
  if (r < 0) {
    const T v = border == HBX_BORDER_CONSTANT ? static_cast<T>(value) : T{0};
    for (int64_t i = 0; i < len; ++i) out[i] = v;
    return;
  }
  // The row offset is computed in size_t, since r * ss may exceed 32 bits on large images.
  const uint8_t* row = src + static_cast<size_t>(r) * ss;
  // x is a column number relative to the image, negative on the left and w or more on the right.
  // REPLICATE reads the nearest edge pixel of this same row.
  auto outside = [&](int64_t x) {
    if (border == HBX_BORDER_REPLICATE) return static_cast<T>(row[clampIndex(x, w)]);
    return border == HBX_BORDER_CONSTANT ? static_cast<T>(value) : T{0};
  };
  const int64_t before = std::min<int64_t>(ax, len);
  // out[i] stands for column i - ax, so out[0] is column -ax. The same mapping is used for the
  // right border below.
  for (int64_t i = 0; i < before; ++i) out[i] = outside(i - ax);
  if constexpr (std::is_same_v<T, float>)
    HWY_DYNAMIC_DISPATCH(hbx::WidenU8F)(row, w, out + ax);
  else
    HWY_DYNAMIC_DISPATCH(hbx::WidenU8)(row, w, out + ax);
  for (int64_t i = ax + w; i < len; ++i) out[i] = outside(i - ax);
}

// Output rows through a ring of N rows of len entries that build(r, out) fills (r = -1: the
// row standing for those outside the image): row y is the M-tap weighted sum of ring rows
// y - N/2 .. y + N - 1 - N/2, handed to emit(y, acc). False when memory cannot be had.
template <class T, class Build, class Emit>
bool throughRing(uint32_t w, uint32_t h, uint32_t N, size_t len, uint32_t border, const T* taps, uint32_t M,
                 const Build& build, const Emit& emit) {
  // len must be at least w + M - 1, the number of entries CorrRowT reads from a row. engine passes
  // exactly that with the M taps of its kernel; the separable callers pass w with M = 1, as their
  // rows have been filtered horizontally already.
  Ring<T> ring;
  std::vector<const T*> rows;
  std::vector<T> acc;
  try {
    rows.resize(N);
    acc.resize(w);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Together with the allocations above, this comes before the first emit, so a false return means
  // that no output row has been handed out.
  if (!ring.init(h, N, len, border, build)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    // All N pointers are collected before the sum. Building a missing row replaces only a row that
    // has left the window, so pointers gathered earlier in this loop stay good.
    for (uint32_t j = 0; j < N; ++j) rows[j] = ring.row(int64_t{y} + j - N / 2, build);
    if constexpr (std::is_same_v<T, float>)
      HWY_DYNAMIC_DISPATCH(hbx::CorrRowF32)(rows.data(), N, taps, M, w, acc.data());
    else
      HWY_DYNAMIC_DISPATCH(hbx::CorrRowI32)(rows.data(), N, taps, M, w, acc.data());
    // acc is reused for the next row, so emit has to store or copy what it needs before it
    // returns.
    emit(y, acc.data());
  }
  return true;
}

// The M x N filter of a source: its rows widened and bordered in the ring.
template <class T, class Emit>
bool engine(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const T* taps, uint32_t M, uint32_t N, uint32_t border,
            uint8_t value, const Emit& emit) {
  // Captures the source description and hands the ring a way to widen one row. build runs only
  // inside throughRing, so the references it captures outlive it.
  auto build = [&](int64_t r, T* out) { widenRow(src, w, ss, M, r, border, value, out); };
  const uint64_t len = uint64_t{w} + M - 1;
  // The length is checked in 64 bits before the cast, which could otherwise cut it short on a
  // 32-bit target.
  if (len > PTRDIFF_MAX / sizeof(T)) return false;
  return throughRing(w, h, N, static_cast<size_t>(len), border, taps, M, build, emit);
}

// Taps widened to 32 bits, flipped for convolution; false when they cannot be had.
template <class K>
bool widenTaps(const K* k, uint32_t M, uint32_t N, bool flip, std::vector<int32_t>& out) {
  try {
    sized(out, uint64_t{M} * N);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Reading the flat array backwards turns the kernel by 180 degrees, both axes at once: for M =
  // 3, N = 2 the first output tap is k[5] and the last is k[0]. With the flip done here, the row
  // engine only has to correlate.
  for (size_t i = 0, n = size_t{M} * N; i < n; ++i) out[i] = k[flip ? n - 1 - i : i];
  return true;
}

// D other than uint8_t goes to EmitS16, so the only other destination type that fits is int16_t.
template <class D>
void emitRow(const int32_t* acc, uint32_t w, int shift, D* out) {
  if constexpr (std::is_same_v<D, uint8_t>) HWY_DYNAMIC_DISPATCH(hbx::EmitU8)(acc, w, shift, out);
  else HWY_DYNAMIC_DISPATCH(hbx::EmitS16)(acc, w, shift, out);
}

template <class K, class D>
bool vecFilter(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const K* k, uint32_t M, uint32_t N, bool flip,
               int shift, uint32_t border, uint8_t value, D* dst, uint32_t ds) {
  // False comes only from a failed allocation, and in that case dst has not been written. The taps
  // must exist before engine runs, which the && ensures.
  std::vector<int32_t> taps;
  return widenTaps(k, M, N, flip, taps) &&
         engine(src, w, h, ss, taps.data(), M, N, border, value,
                [&](uint32_t y, const int32_t* acc) { emitRow(acc, w, shift, rowOf(dst, ds, y)); });
}

// Separable: the row pass of each source row fills the ring of the column pass (16-bit values
// in 32-bit lanes).
bool vecSeparable(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const int16_t* kx, uint32_t M, int shiftX,
                  const int16_t* ky, uint32_t N, int shiftY, bool flip, uint32_t border, uint8_t value, int16_t* dst,
                  uint32_t ds) {
  // line holds one bordered source row and acc its 32-bit sums. Both are scratch space reused by
  // rowPass; only the ring keeps row results.
  std::vector<int32_t> tx, ty, line, acc;
  try {
    sized(line, uint64_t{w} + M - 1);
    acc.resize(w);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The column taps are laid out as N rows of one tap, the shape in which throughRing reads them
  // when its M is 1.
  if (!widenTaps(kx, M, 1, flip, tx) || !widenTaps(ky, 1, N, flip, ty)) return false;
  // The row pass of source row r (-1: a row of borderValue) as 16-bit values.
  auto rowPass = [&](int64_t r, int32_t* out) {
    widenRow(src, w, ss, M, r, border, value, line.data());
    const int32_t* p = line.data();
    HWY_DYNAMIC_DISPATCH(hbx::CorrRowI32)(&p, 1, tx.data(), M, w, acc.data());
    // Rounds and saturates to 16 bits but stores 32-bit lanes, so the ring holds the same values
    // that refSeparable keeps in its 16-bit image while CorrRowI32 can still read them directly.
    HWY_DYNAMIC_DISPATCH(hbx::EmitS16Wide)(acc.data(), w, shiftX, out);
  };
  // IN_IMAGE leaves outside rows out: a row of zeros contributes nothing.
  auto build = [&](int64_t r, int32_t* out) {
    if (r < 0 && border == HBX_BORDER_IN_IMAGE)
      std::fill(out, out + w, 0);
    else
      rowPass(r, out);
  };
  // The ring rows are w wide and need no side border, since the horizontal border was used up in
  // the row pass. Only N + 1 filtered rows are kept at a time, not the whole image.
  return throughRing(w, h, N, w, border, ty.data(), 1, build, [&](uint32_t y, const int32_t* sums) {
    HWY_DYNAMIC_DISPATCH(hbx::EmitS16)(sums, w, shiftY, rowOf(dst, ds, y));
  });
}

void noMemory(const char* what) { hbx::plainLine(what); }

// The fixed-size and N-tap separable correlations of 16-bit images: replicated border, Q14.
// The vector form: the row pass of every row into tmp through a bordered copy of the row,
// then the column pass over tmp's rows (clamped).
void sepS16(bool vector, const int16_t* k, uint32_t K, const int16_t* src, uint32_t w, uint32_t h, uint32_t ss,
            int16_t* tmp, int16_t* dst, uint32_t ds) {
  // The reference form takes the same tap array for both passes and needs nothing but the caller's
  // tmp, so it cannot fail for lack of memory.
  if (!vector) {
    refSeparable(src, w, h, ss, k, K, kSepShift, k, K, kSepShift, false, HBX_BORDER_REPLICATE, 0, tmp, dst, ds);
    return;
  }
  std::vector<int16_t> ext;
  std::vector<int32_t> acc;
  std::vector<const int16_t*> rows;
  try {
    // RowPassS16 reads up to w + K entries, and the loops below fill exactly that many.
    sized(ext, uint64_t{w} + K + 1);
    acc.resize(w);
    rows.resize(K);
  } catch (const std::bad_alloc&) {
    return noMemory("separable correlation: no memory for the working rows");
  }
  const int64_t a = K / 2;
  for (uint32_t y = 0; y < h; ++y) {
    const int16_t* row = rowOf(src, ss, y);
    // Bordered copy: a taps of the first pixel, the row, then the last pixel.
    for (int64_t i = 0; i < std::min<int64_t>(a, int64_t{w} + K); ++i) ext[static_cast<size_t>(i)] = row[0];
    if (a < int64_t{w} + K) std::memcpy(ext.data() + a, row, 2 * size_t{w});
    // Fills K - K / 2 entries after the row. The last tap reaches only K - 1 - K / 2 of them; the
    // extra one is there for the shifted load in RowPassS16.
    for (int64_t i = a + w; i < int64_t{w} + K; ++i) ext[static_cast<size_t>(i)] = row[w - 1];
    HWY_DYNAMIC_DISPATCH(hbx::RowPassS16)(ext.data(), w, k, K, acc.data());
    HWY_DYNAMIC_DISPATCH(hbx::EmitS16)(acc.data(), w, kSepShift, tmp + size_t{y} * w);
  }
  // Starts only after the row pass has filled tmp, since output row y reads rows up to y + K - 1 -
  // K / 2. tmp is the caller's, packed, and must hold w * h values.
  for (uint32_t y = 0; y < h; ++y) {
    // Rows past the top or bottom repeat the pointer to the first or last filtered row. With K = 9
    // and y = 0, a is 4, so rows[0] to rows[4] are all row 0.
    for (uint32_t j = 0; j < K; ++j) rows[j] = tmp + static_cast<size_t>(clampIndex(int64_t{y} + j - a, h)) * w;
    HWY_DYNAMIC_DISPATCH(hbx::ColPassS16)(rows.data(), K, k, w, acc.data());
    HWY_DYNAMIC_DISPATCH(hbx::EmitS16)(acc.data(), w, kSepShift, rowOf(dst, ds, y));
  }
}

}  // namespace

// ---- Implementations ------------------------------------------------------------------------

#define HBX_SEP_IMPL(K, L, V)                                                                                          \
  extern "C" void hbxFilterCorrSep##K##x##K##s16##L(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h, \
                                                    uint32_t srcStride, int16_t* tmp, int16_t* dst,                    \
                                                    uint32_t dstStride) {                                              \
    sepS16(V, kernel, K, src, w, h, srcStride, tmp, dst, dstStride);                                                   \
  }
// Makes the 16-bit separable forms and the 3x3 form for one suffix L, with V choosing reference or
// vector code. The N-tap form takes a signed count and turns away values below 1 before the cast,
// as a negative count would become a huge unsigned one. The 3x3 form uses shift 0: its sums are
// saturated to 0..255 without scaling.
#define HBX_CORR_IMPLS(L, V)                                                                                           \
  HBX_SEP_IMPL(9, L, V)                                                                                                \
  HBX_SEP_IMPL(11, L, V)                                                                                               \
  HBX_SEP_IMPL(13, L, V)                                                                                               \
  HBX_SEP_IMPL(15, L, V)                                                                                               \
  HBX_SEP_IMPL(17, L, V)                                                                                               \
  extern "C" void hbxFilterCorrSepNxNs16##L(const int16_t* kernel, int32_t N, const int16_t* src, uint32_t w,         \
                                            uint32_t h, uint32_t srcStride, int16_t* tmp, int16_t* dst,               \
                                            uint32_t dstStride) {                                                      \
    if (N < 1) return hbx::plainLine("separable correlation: tap count below 1");                                     \
    sepS16(V, kernel, static_cast<uint32_t>(N), src, w, h, srcStride, tmp, dst, dstStride);                            \
  }                                                                                                                    \
  extern "C" void hbxFilterCorr3x3s8##L(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h,             \
                                        uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {                        \
    if (!V) return refFilter(src, w, h, srcStride, kernel, 3, 3, false, 0, HBX_BORDER_REPLICATE, 0, dst, dstStride);  \
    if (!vecFilter(src, w, h, srcStride, kernel, 3, 3, false, 0, HBX_BORDER_REPLICATE, 0, dst, dstStride))            \
      noMemory("3x3 correlation: no memory for the working rows");                                                     \
  }
// The suffix C gives the reference functions and V the vector ones, with identical signatures. The
// entry points take decltype of the C function as the signature to call through, so a change of
// parameters has to be made in the macro and in those calls together.
HBX_CORR_IMPLS(C, false)
HBX_CORR_IMPLS(V, true)
#undef HBX_CORR_IMPLS
#undef HBX_SEP_IMPL

namespace {

// Status forms: param and borderType checked, then one of the two filters.
template <class D>
hbxStatus nxn(bool vector, const int16_t* k, uint32_t M, uint32_t N, bool flip, uint32_t param, const uint8_t* src,
              uint32_t w, uint32_t h, uint32_t ss, D* dst, uint32_t ds, uint32_t border, uint8_t value) {
  // param is a right shift, and 32 or more would be undefined for a 32-bit value. The entry points
  // pass param and the border type on unchecked, so this is where they are validated.
  if (param > 31 || border > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  const int shift = static_cast<int>(param);
  if (!vector) {
    refFilter(src, w, h, ss, k, M, N, flip, shift, border, value, dst, ds);
    return HBX_OK;
  }
  if (vecFilter(src, w, h, ss, k, M, N, flip, shift, border, value, dst, ds)) return HBX_OK;
  // Failure to get working rows is reported as a message plus HBX_BAD_ARGUMENT; the reference form
  // above allocates nothing and cannot end this way.
  noMemory("correlation: no memory for the working rows");
  return HBX_BAD_ARGUMENT;
}

hbxStatus nxnFloat(bool vector, const float* k, uint32_t N, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                   float* dst, uint32_t ds) {
  if (!vector) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Rows are summed before columns of the next row, and the product is formed before it is
        // added, the same order as CorrRowT. Float addition is not associative, so reordering
        // either loop would change low bits and break the match between the two forms.
        float s = 0.0f;
        for (uint32_t j = 0; j < N; ++j)
          for (uint32_t i = 0; i < N; ++i) {
            int32_t v;
            // The result of tap can be ignored because REPLICATE gives a value for any position.
            tap(src, w, h, ss, int64_t{x} + i - N / 2, int64_t{y} + j - N / 2, HBX_BORDER_REPLICATE, 0, v);
            s += k[j * N + i] * static_cast<float>(v);
          }
        rowOf(dst, ds, y)[x] = s;
      }
    return HBX_OK;
  }
  // Float output needs no shift or saturation, so emit only copies the row out of the reused acc.
  const bool ok = engine(src, w, h, ss, k, N, N, HBX_BORDER_REPLICATE, 0, [&](uint32_t y, const float* acc) {
    std::copy(acc, acc + w, rowOf(dst, ds, y));
  });
  if (ok) return HBX_OK;
  noMemory("correlation: no memory for the working rows");
  return HBX_BAD_ARGUMENT;
}

hbxStatus sepMxN(bool vector, const int16_t* kx, uint32_t M, const int16_t* ky, uint32_t N, uint32_t param,
                 const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  // Here one shift applies to the finished two-dimensional sum, unlike convSep, which shifts after
  // each pass.
  if (param > 31) return HBX_BAD_ARGUMENT;
  const int shift = static_cast<int>(param);
  if (!vector) {
    // Modulo 2^32 the row sums, then the column sums of them, equal the outer-product kernel's sums.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // With kx = {1, 1}, ky = {1, 1} and a constant 10, r is 20 for both rows and s is 40;
        // shift 2 then gives (40 + 2) >> 2 = 10. No rounding happens between the passes, so this
        // is the same as a 2 x 2 kernel of ones.
        uint32_t s = 0;
        for (uint32_t j = 0; j < N; ++j) {
          uint32_t r = 0;
          const int64_t yy = clampIndex(int64_t{y} + j - N / 2, h);
          for (uint32_t i = 0; i < M; ++i)
            r += static_cast<uint32_t>(int32_t{kx[i]}) * src[static_cast<size_t>(yy) * ss + clampIndex(int64_t{x} + i - M / 2, w)];
          s += static_cast<uint32_t>(int32_t{ky[j]}) * r;
        }
        dst[static_cast<size_t>(y) * ds + x] = static_cast<uint8_t>(shiftSat(s, shift, 0, 255));
      }
    return HBX_OK;
  }
  // line is the scratch row for the bordered source. The row sums go straight into the ring, so no
  // separate accumulator is needed as in vecSeparable.
  std::vector<int32_t> tx, ty, line;
  try {
    sized(line, uint64_t{w} + M - 1);
  } catch (const std::bad_alloc&) {
    noMemory("separable correlation: no memory for the working rows");
    return HBX_BAD_ARGUMENT;
  }
  if (!widenTaps(kx, M, 1, false, tx) || !widenTaps(ky, 1, N, false, ty)) return HBX_BAD_ARGUMENT;
  // The column pass runs over a ring of the rows' sums.
  auto build = [&](int64_t r, int32_t* out) {
    widenRow(src, w, ss, M, r, HBX_BORDER_REPLICATE, 0, line.data());
    const int32_t* p = line.data();
    // Writes the raw 32-bit sums, wrapped but neither shifted nor clamped, into the ring row.
    // Narrowing them here would lose the equality with the outer-product kernel.
    HWY_DYNAMIC_DISPATCH(hbx::CorrRowI32)(&p, 1, tx.data(), M, w, out);
  };
  if (!throughRing(w, h, N, w, HBX_BORDER_REPLICATE, ty.data(), 1, build, [&](uint32_t y, const int32_t* sums) {
        HWY_DYNAMIC_DISPATCH(hbx::EmitU8)(sums, w, shift, dst + static_cast<size_t>(y) * ds);
      })) {
    noMemory("separable correlation: no memory for the working rows");
    return HBX_BAD_ARGUMENT;
  }
  return HBX_OK;
}

hbxStatus convSep(bool vector, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const int16_t* kx, uint32_t M,
                  uint32_t shiftX, const int16_t* ky, uint32_t N, uint32_t shiftY, int16_t* dst, uint32_t ds,
                  uint32_t border, uint8_t value) {
  // The entry point leaves the kernels, shifts and border type unchecked, so they are validated
  // here for both forms.
  if (!kx || !ky || shiftX > 31 || shiftY > 31 || border > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  if (!vector) {
    // The reference form needs the whole filtered image, w * h values, because its column pass
    // runs afterwards; the vector form keeps only a ring of rows.
    std::vector<int16_t> tmp;
    try {
      sized(tmp, uint64_t{w} * h);
    } catch (const std::bad_alloc&) {
      noMemory("separable convolution: no memory for the row pass");
      return HBX_BAD_ARGUMENT;
    }
    // The true argument asks for the flip, which makes this a convolution in both directions.
    refSeparable(src, w, h, ss, kx, M, int(shiftX), ky, N, int(shiftY), true, border, value, tmp.data(), dst, ds);
    return HBX_OK;
  }
  if (vecSeparable(src, w, h, ss, kx, M, int(shiftX), ky, N, int(shiftY), true, border, value, dst, ds))
    return HBX_OK;
  noMemory("separable convolution: no memory for the working rows");
  return HBX_BAD_ARGUMENT;
}

void convValid(bool vector, const int16_t* a, uint32_t w1, uint32_t h1, uint32_t s1, const int16_t* b, uint32_t w2,
               uint32_t h2, uint32_t s2, int32_t* dst, uint32_t ds) {
  // The output covers only positions where the second image lies wholly inside the first: widths
  // 10 and 3 give 8. The subtraction is unsigned and would wrap if the second image were larger,
  // so callers must ensure w1 >= w2 and h1 >= h2, as the entry point does.
  const uint32_t ow = w1 - w2 + 1, oh = h1 - h2 + 1;
  if (!vector) {
    for (uint32_t y = 0; y < oh; ++y)
      for (uint32_t x = 0; x < ow; ++x) {
        // Summed in 64 bits and saturated once at the end, just as ConvValidRow does, so
        // intermediate values beyond the 32-bit range do no harm.
        int64_t s = 0;
        for (uint32_t j = 0; j < h2; ++j)
          for (uint32_t i = 0; i < w2; ++i)
            s += int64_t{rowOf(a, s1, y + j)[x + i]} * rowOf(b, s2, h2 - 1 - j)[w2 - 1 - i];
        rowOf(dst, ds, y)[x] = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, s)));
      }
    return;
  }
  std::vector<int32_t> taps;
  std::vector<const int16_t*> rows;
  try {
    sized(taps, uint64_t{w2} * h2);
    rows.resize(h2);
  } catch (const std::bad_alloc&) {
    return noMemory("valid convolution: no memory for the taps");
  }
  // The second image is turned by 180 degrees and packed once, so that ConvValidRow can walk taps
  // and samples in the same direction for the whole output.
  for (uint32_t j = 0; j < h2; ++j)
    for (uint32_t i = 0; i < w2; ++i) taps[size_t{j} * w2 + i] = rowOf(b, s2, h2 - 1 - j)[w2 - 1 - i];
  for (uint32_t y = 0; y < oh; ++y) {
    // These point straight into the first image without a copy or border. An output row of ow
    // values reads ow + w2 - 1 = w1 samples, which is exactly the source row.
    for (uint32_t j = 0; j < h2; ++j) rows[j] = rowOf(a, s1, y + j);
    HWY_DYNAMIC_DISPATCH(hbx::ConvValidRow)(rows.data(), h2, taps.data(), w2, ow, rowOf(dst, ds, y));
  }
}

}  // namespace

// Makes the status-returning forms for one suffix. The correlations fix the border to REPLICATE
// and do not flip; the convolutions flip and take the caller's border type and value. The last
// parameter of hbxFilterConvSepMxNs16 is accepted but unused, which keeps the signature equal to
// what the entry point passes.
#define HBX_STATUS_IMPLS(L, V)                                                                                        \
  extern "C" hbxStatus hbxFilterCorrNxNu8f32##L(const float* kernel, uint32_t N, const uint8_t* src, uint32_t w,      \
                                                uint32_t h, uint32_t srcStride, float* dst, uint32_t dstStride) {     \
    return nxnFloat(V, kernel, N, src, w, h, srcStride, dst, dstStride);                                              \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterCorrNxNu8s16##L(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src, \
                                                uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,             \
                                                uint32_t dstStride) {                                                 \
    return nxn(V, kernel, N, N, false, param, src, w, h, srcStride, dst, dstStride, HBX_BORDER_REPLICATE, 0);         \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterCorrNxNu8##L(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src,    \
                                             uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,                \
                                             uint32_t dstStride) {                                                    \
    return nxn(V, kernel, N, N, false, param, src, w, h, srcStride, dst, dstStride, HBX_BORDER_REPLICATE, 0);         \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterCorrSepMxNu8##L(const int16_t* kernelX, uint32_t M, const int16_t* kernelY,           \
                                                uint32_t N, uint32_t param, const uint8_t* src, uint32_t w,           \
                                                uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {   \
    return sepMxN(V, kernelX, M, kernelY, N, param, src, w, h, srcStride, dst, dstStride);                            \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterConvolveMxNu8s16##L(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,    \
                                                    const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,   \
                                                    int16_t* dst, uint32_t dstStride, uint32_t borderType,           \
                                                    uint8_t borderValue) {                                            \
    return nxn(V, kernel, M, N, true, param, src, w, h, srcStride, dst, dstStride, borderType, borderValue);          \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterConvolveMxNu8##L(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,       \
                                                 const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,      \
                                                 uint8_t* dst, uint32_t dstStride, uint32_t borderType,              \
                                                 uint8_t borderValue) {                                               \
    return nxn(V, kernel, M, N, true, param, src, w, h, srcStride, dst, dstStride, borderType, borderValue);          \
  }                                                                                                                   \
  extern "C" hbxStatus hbxFilterConvSepMxNs16##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,      \
                                                 const int16_t* kernelX, uint32_t M, uint32_t shiftX,                 \
                                                 const int16_t* kernelY, uint32_t N, uint32_t shiftY, int16_t* dst,   \
                                                 uint32_t dstStride, uint32_t borderType, uint8_t borderValue,        \
                                                 uint32_t) {                                                          \
    return convSep(V, src, w, h, srcStride, kernelX, M, shiftX, kernelY, N, shiftY, dst, dstStride, borderType,       \
                   borderValue);                                                                                      \
  }                                                                                                                   \
  extern "C" void hbxConvValids16##L(const int16_t* src1, uint32_t w1, uint32_t h1, uint32_t src1Stride,              \
                                     const int16_t* src2, uint32_t w2, uint32_t h2, uint32_t src2Stride,              \
                                     int32_t* dst, uint32_t dstStride) {                                              \
    convValid(V, src1, w1, h1, src1Stride, src2, w2, h2, src2Stride, dst, dstStride);                                 \
  }
// As with HBX_CORR_IMPLS, C expands to the reference forms and V to the vector forms.
HBX_STATUS_IMPLS(C, false)
HBX_STATUS_IMPLS(V, true)
#undef HBX_STATUS_IMPLS

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;

// Returns the text for the first check that fails, or nullptr when the arguments can be used, so
// pointers are reported before sizes and sizes before strides.
const char* corr3x3Problem(const int8_t* k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst,
                           uint32_t ds) {
  if (!k || !src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (ss < w || ds < w) return "stride below width";
  return nullptr;
}
}  // namespace

HBX_API void hbxFilterCorr3x3s8(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  // The Call is set up before the checks, so its flags are computed from raw arguments; they look
  // at addresses and sizes only and read no pixels. A flag is true when a requirement is missed:
  // .gpu, for instance, when src is not 16-byte aligned or w is odd.
  hbx::Call op(__func__, hbx::slot::hbxFilterCorr3x3s8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 2) || !multipleOf(h, 2),
                .dsp = !aligned(src, 4) || !multipleOf(w, 4) || w < 4 || w * h <= HBX_DSP_MIN_SIZE});
  if (const char* problem = corr3x3Problem(kernel, src, w, h, w, dst, w)) return op.reject(problem);
  // This form has no stride parameters, so w is passed for both strides: the rows are packed 8-bit
  // pixels.
  op.run<decltype(hbxFilterCorr3x3s8C)>(kernel, src, w, h, w, dst, w);
}

HBX_API void hbxFilterCorr3x3s8_v2(const int8_t* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
  // The strides are settled first because the flags, the checks and the implementation all use
  // them and have to see the same values.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  // Shares the slot of the form without strides. The .gpu flag here depends on the strides being
  // multiples of 8 instead of on w and h being even.
  hbx::Call op(__func__, hbx::slot::hbxFilterCorr3x3s8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < w,
                .dsp = !aligned(src, 4) || !multipleOf(srcStride, 4) || !multipleOf(w, 2) || w < 4 ||
                       w * h <= HBX_DSP_MIN_SIZE});
  if (const char* problem = corr3x3Problem(kernel, src, w, h, srcStride, dst, dstStride)) return op.reject(problem);
  op.run<decltype(hbxFilterCorr3x3s8C)>(kernel, src, w, h, srcStride, dst, dstStride);
}

namespace {
const char* sepProblem(const void* k, const void* src, uint32_t w, uint32_t h, uint32_t ss, const void* tmp,
                       const void* dst, uint32_t ds) {
  if (!k || !src || !tmp || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  // Strides are in bytes and the pixels take two, so the row is 2 * w. The product is made in 64
  // bits, where a very large w cannot wrap to a small number and pass.
  if (ss < 2 * uint64_t{w} || ds < 2 * uint64_t{w}) return "stride below the row";
  return nullptr;
}
bool any16Unaligned(const void* a, const void* b, const void* c, const void* d) {
  return !aligned(a, 16) || !aligned(b, 16) || !aligned(c, 16) || !aligned(d, 16);
}

// K is the tap count and Impl the implementation's signature. v2 only decides whether the flags
// look at the stride or at the width; the checks and the call are the same for both kinds of
// entry.
template <uint32_t K, class Impl>
void sepEntry(const char* name, hbx::SlotRef slot, bool v2, const int16_t* k, const int16_t* src, uint32_t w, uint32_t h,
              uint32_t ss, int16_t* tmp, int16_t* dst, uint32_t ds) {
  // Widths below 8 are turned away before a Call exists, so they go neither through op.reject nor
  // to an implementation.
  if (w < 8) return hbx::valueLine(name);
  const uint64_t row = 2 * uint64_t{w};
  ss = orPacked(ss, row);
  ds = orPacked(ds, row);
  hbx::Call op(name, slot,
               {.gpu = any16Unaligned(k, src, dst, tmp) || (v2 ? !multipleOf(ss, 8) : !multipleOf(w, 8)),
                .dsp = w < K || h < K || (v2 ? !multipleOf(ss, 8) : !multipleOf(w, 4)) || 2 * w * h <= HBX_DSP_MIN_SIZE});
  if (const char* problem = sepProblem(k, src, w, h, ss, tmp, dst, ds)) return op.reject(problem);
  op.run<Impl>(k, src, w, h, ss, tmp, dst, ds);
}
}  // namespace

// Makes a packed entry, which passes 2 * w bytes for both strides, and a _v2 entry with the
// caller's strides. __func__ is expanded inside the entry itself, so messages carry the public
// name and not sepEntry.
#define HBX_SEP_ENTRIES(K)                                                                                            \
  HBX_API void hbxFilterCorrSep##K##x##K##s16(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,      \
                                              int16_t* tmp, int16_t* dst) {                                           \
    sepEntry<K, decltype(hbxFilterCorrSep##K##x##K##s16C)>(__func__, hbx::slot::hbxFilterCorrSep##K##x##K##s16, false, \
                                                           kernel, src, w, h, 2 * w, tmp, dst, 2 * w);                 \
  }                                                                                                                   \
  HBX_API void hbxFilterCorrSep##K##x##K##s16_v2(const int16_t* kernel, const int16_t* src, uint32_t w, uint32_t h,   \
                                                 uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride) { \
    sepEntry<K, decltype(hbxFilterCorrSep##K##x##K##s16C)>(__func__, hbx::slot::hbxFilterCorrSep##K##x##K##s16, true,  \
                                                           kernel, src, w, h, srcStride, tmp, dst, dstStride);         \
  }
HBX_SEP_ENTRIES(9)
HBX_SEP_ENTRIES(11)
HBX_SEP_ENTRIES(13)
HBX_SEP_ENTRIES(15)
HBX_SEP_ENTRIES(17)
#undef HBX_SEP_ENTRIES

HBX_API void hbxFilterCorrSepNxNs16(const int16_t* kernel, int32_t N, const int16_t* src, uint32_t w, uint32_t h,
                                    uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride) {
  // The same minimum width as in sepEntry, tested before the Call is set up.
  if (w < 8) return hbx::valueLine(__func__);
  const uint64_t row = 2 * uint64_t{w};
  srcStride = orPacked(srcStride, row);
  dstStride = orPacked(dstStride, row);
  // N is signed, so w and h are cast to int32_t for the comparison; comparing unsigned would turn
  // a negative N into a large number.
  hbx::Call op(__func__, hbx::slot::hbxFilterCorrSepNxNs16,
               {.gpu = any16Unaligned(kernel, src, dst, tmp),
                .dsp = N > static_cast<int32_t>(w) || N > static_cast<int32_t>(h) || !multipleOf(srcStride, 8) ||
                       N < 7 || N % 2 == 0 || 2 * w * h <= HBX_DSP_MIN_SIZE});
  // Only zero is rejected here. A negative count passes on to the implementation, where the test
  // for N < 1 stops it.
  if (N == 0) return op.reject("zero tap count");
  if (const char* problem = sepProblem(kernel, src, w, h, srcStride, tmp, dst, dstStride)) return op.reject(problem);
  op.run<decltype(hbxFilterCorrSepNxNs16C)>(kernel, N, src, w, h, srcStride, tmp, dst, dstStride);
}

HBX_API void hbxConvValids16(const int16_t* src1, uint32_t w1, uint32_t h1, uint32_t src1Stride, const int16_t* src2,
                             uint32_t w2, uint32_t h2, uint32_t src2Stride, int32_t* dst, uint32_t dstStride) {
  // Bytes in an output row, 4 * (w1 - w2 + 1): widths 10 and 3 give 4 * 7 + 4 = 32, eight int32_t
  // values. If w1 is smaller than w2 the difference is negative and the unsigned result
  // meaningless, which is why the stride is settled from it only when w1 >= w2.
  const uint64_t outRow = 4 * (int64_t{w1} - w2) + 4;
  src1Stride = orPacked(src1Stride, 2 * uint64_t{w1});
  src2Stride = orPacked(src2Stride, 2 * uint64_t{w2});
  if (w1 >= w2) dstStride = orPacked(dstStride, outRow);
  // Unlike in the filters, the flag needs both images to be at or below the limit; one larger
  // image clears it.
  hbx::Call op(__func__, hbx::slot::hbxConvValids16,
               {.dsp = 2 * w1 * h1 <= HBX_DSP_MIN_SIZE && 2 * w2 * h2 <= HBX_DSP_MIN_SIZE});
  if (!src1 || !src2 || !dst) return op.reject("null pointer");
  if (w1 == 0 || h1 == 0 || w2 == 0 || h2 == 0) return op.reject("zero size");
  if (src1Stride < 2 * uint64_t{w1} || src2Stride < 2 * uint64_t{w2}) return op.reject("source stride below the row");
  // Has to come before the stride test, which relies on outRow being meaningful, and before the
  // run, where convValid subtracts the sizes unsigned.
  if (w1 < w2 || h1 < h2) return op.reject("second image larger than the first");
  if (dstStride < outRow) return op.reject("destination stride below the row");
  op.run<decltype(hbxConvValids16C)>(src1, w1, h1, src1Stride, src2, w2, h2, src2Stride, dst, dstStride);
}

namespace {
// The checks of the N x N status forms, with the destination's element size.
bool nxnRejected(const void* k, uint32_t N, const void* src, uint32_t w, uint32_t h, uint32_t ss, const void* dst,
                 uint32_t ds, uint32_t size) {
  // The image must be strictly larger than the kernel in both directions: with N = 5 the smallest
  // accepted size is 6 x 6. size is the destination's bytes per element, multiplied in 64 bits so
  // that the row length cannot wrap.
  return !src || !dst || w == 0 || h == 0 || !k || N == 0 || w <= N || h <= N || ss < w ||
         ds < uint64_t{size} * w;
}
}  // namespace

HBX_API hbxStatus hbxFilterCorrNxNu8f32(const float* kernel, uint32_t N, const uint8_t* src, uint32_t w, uint32_t h,
                                        uint32_t srcStride, float* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, 4 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxFilterCorrNxNu8f32);
  if (nxnRejected(kernel, N, src, w, h, srcStride, dst, dstStride, 4)) return HBX_BAD_ARGUMENT;
  // The float form has no shift parameter, and its destination stride counts four bytes per pixel.
  return op.status<decltype(hbxFilterCorrNxNu8f32C)>(kernel, N, src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxFilterCorrNxNu8s16(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src,
                                        uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
  // param is not looked at here; nxn rejects values above 31 with the same status.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, 2 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxFilterCorrNxNu8s16);
  if (nxnRejected(kernel, N, src, w, h, srcStride, dst, dstStride, 2)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterCorrNxNu8s16C)>(kernel, N, param, src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxFilterCorrNxNu8(const int16_t* kernel, uint32_t N, uint32_t param, const uint8_t* src, uint32_t w,
                                     uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterCorrNxNu8);
  if (nxnRejected(kernel, N, src, w, h, srcStride, dst, dstStride, 1)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterCorrNxNu8C)>(kernel, N, param, src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxFilterCorrSepMxNu8(const int16_t* kernelX, uint32_t M, const int16_t* kernelY, uint32_t N,
                                        uint32_t param, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        uint8_t* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  // The only entry here that gives its Call two slots, the N x N correlation's and its own.
  hbx::Call op(__func__, hbx::slot::hbxFilterCorrNxNu8, hbx::slot::hbxFilterCorrSepMxNu8, {});
  // M is limited to 32 while N has no upper bound here. The kernel may exceed the image in either
  // direction, because border pixels are replicated.
  if (!src || !dst || w == 0 || h == 0 || !kernelX || !kernelY || M == 0 || N == 0 || M > 32 || srcStride < w ||
      dstStride < w)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterCorrSepMxNu8C)>(kernelX, M, kernelY, N, param, src, w, h, srcStride, dst,
                                                     dstStride);
}

namespace {
// Shared by both convolution entries; the destination type D sets the row length in bytes. There
// is no test of the kernel size against the image, as the border type covers windows that reach
// outside. The border type itself and param are validated in nxn.
template <class Impl, class D>
hbxStatus convolveEntry(const char* name, hbx::SlotRef slot, const int16_t* kernel, uint32_t M, uint32_t N,
                        uint32_t param, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, D* dst,
                        uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  const uint64_t row = uint64_t{w} * sizeof(D);
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, row);
  hbx::Call op(name, slot);
  if (!kernel || !src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < row || M == 0 || N == 0)
    return HBX_BAD_ARGUMENT;
  return op.status<Impl>(kernel, M, N, param, src, w, h, srcStride, dst, dstStride, borderType, borderValue);
}
}  // namespace

HBX_API hbxStatus hbxFilterConvolveMxNu8s16(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,
                                            const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                            uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  return convolveEntry<decltype(hbxFilterConvolveMxNu8s16C)>(__func__, hbx::slot::hbxFilterConvolveMxNu8s16, kernel, M,
                                                             N, param, src, w, h, srcStride, dst, dstStride, borderType,
                                                             borderValue);
}
HBX_API hbxStatus hbxFilterConvolveMxNu8(const int16_t* kernel, uint32_t M, uint32_t N, uint32_t param,
                                         const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  return convolveEntry<decltype(hbxFilterConvolveMxNu8C)>(__func__, hbx::slot::hbxFilterConvolveMxNu8, kernel, M, N,
                                                          param, src, w, h, srcStride, dst, dstStride, borderType,
                                                          borderValue);
}

// Its implementation's status is returned as it is, HBX_RETRY_LEVEL1 included.
HBX_API hbxStatus hbxFilterConvSepMxNs16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         const int16_t* kernelX, uint32_t M, uint32_t shiftX, const int16_t* kernelY,
                                         uint32_t N, uint32_t shiftY, int16_t* dst, uint32_t dstStride,
                                         hbxBorderType borderType, uint8_t borderValue, uint32_t reserved) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, 2 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxFilterConvSepMxNs16, {.gpu = !aligned(src, 16)});
  // Even tap counts are rejected, and so is zero, since 0 % 2 == 0. The kernels, shifts and border
  // type are left to convSep, which returns the same status for bad values.
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < 2 * uint64_t{w} || M % 2 == 0 || N % 2 == 0)
    return HBX_BAD_ARGUMENT;
  // Uses op.run and returns its value, where the other status entries go through op.status.
  // reserved is passed along, though the C and V forms ignore it.
  return op.run<decltype(hbxFilterConvSepMxNs16C)>(src, w, h, srcStride, kernelX, M, shiftX, kernelY, N, shiftY, dst,
                                                   dstStride, borderType, borderValue, reserved);
}

#endif  // HWY_ONCE
