// Matrix products (s8 with 32-bit sums, f32) and block dot products (u8, f32).
#undef HWY_TARGET_INCLUDE
// Multiplies matrices and sums the element products of two equal-sized blocks. The matrix path
// computes several output columns at once in vector lanes, and its leftover columns use dotColumn,
// the same function as the plain loop, so both paths give the same sums. The block path folds
// everything into one number: exact for u8, dependent on the order of additions for f32. Entry
// points resolve strides and validate sizes first; the limit on u8 block size is what keeps that
// sum within 32 bits.
#define HWY_TARGET_INCLUDE "arith/matrix.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_MATRIX_SUMS_
#define HBX_ARITH_MATRIX_SUMS_
namespace hbx::arith {
// One product term of the matrix products: s8 x s8 exact in 32 bits (wrapping sums are formed
// unsigned), f32 rounded on its own before the addition.
inline uint32_t termOf(int8_t a, int8_t b) { return static_cast<uint32_t>(int32_t{a} * b); }
inline float termOf(float a, float b) { return a * b; }
// Integer sums are kept unsigned because unsigned overflow wraps by definition, while signed
// overflow would be undefined.
template <class T>
using SumOf = std::conditional_t<std::is_same_v<T, float>, float, uint32_t>;
// The type stored in dst: the unsigned sum is reinterpreted as signed at the very end.
template <class T>
using OutOf = std::conditional_t<std::is_same_v<T, float>, float, int32_t>;

// dst[r][c] = sum over k ascending of src1[r][k] x src2[k][c].
template <class T>
inline OutOf<T> dotColumn(In<T> a, In<T> b, size_t r, size_t c, uint32_t depth) {
  // Terms -6 and 4 add up as 4294967290 + 4 = 4294967294, which the final cast turns into -2. A
  // depth of 0 would give 0.
  SumOf<T> sum = 0;
  for (uint32_t k = 0; k < depth; ++k) sum = sum + termOf(a.at(r, k), b.at(k, c));
  return static_cast<OutOf<T>>(sum);
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Matrix products across output columns: lane j of an accumulator is column c + j, and every
// lane adds its terms with k ascending, without fused multiply-adds, so each column's sum is
// formed exactly as in the sequential loop. Blocks of R rows by C vectors share their loads.
template <class T>
struct Product {
  using A = arith::OutOf<T>;
  using D = hn::ScalableTag<A>;
  using V = hn::Vec<D>;
  // `a` supplies `depth` elements per row and `b` must supply `depth` rows, because k runs along a
  // row of one and down a column of the other.
  arith::In<T> a, b;
  arith::Out<A> o;
  uint32_t depth;

  // Loads one vector of consecutive columns. For s8 it reads only as many bytes as there are
  // 32-bit lanes and sign-extends them, so it does not run past the columns the caller has
  // checked.
  HWY_INLINE static V column(D d, const T* p) {
    if constexpr (std::is_same_v<T, float>) return hn::LoadU(d, p);
    else return hn::PromoteTo(d, hn::LoadU(hn::Rebind<int8_t, D>(), p));
  }
  // Fills rows r to r + R - 1 and columns c to c + C * N - 1. The caller must make sure that all
  // of them exist, as nothing is checked here.
  template <size_t R, size_t C>
  HWY_INLINE void block(size_t r, size_t c) const {
    const D d;
    const size_t N = hn::Lanes(d);
    // One accumulator per output vector. The largest block, 4 by 2, keeps 8 of them plus 2 loaded
    // columns and 1 broadcast value in use, 11 vectors in all.
    V acc[R][C];
    for (auto& row : acc)
      for (auto& v : row) v = hn::Zero(d);
    for (uint32_t k = 0; k < depth; ++k) {
      // A row of src2 is read once per k and serves all R output rows, which is the saving over
      // computing the rows one by one.
      const T* bk = b.row(k) + c;
      V col[C];
      for (size_t j = 0; j < C; ++j) col[j] = column(d, bk + j * N);
      for (size_t i = 0; i < R; ++i) {
        // One element of src1 is copied to every lane, since all columns of an output row share it
        // for a given k.
        const V ak = hn::Set(d, static_cast<A>(a.at(r + i, k)));
        for (size_t j = 0; j < C; ++j) acc[i][j] = hn::Add(acc[i][j], hn::Mul(ak, col[j]));
      }
    }
    // dst is written only after all `depth` terms are in, and its old contents are never read.
    for (size_t i = 0; i < R; ++i)
      for (size_t j = 0; j < C; ++j) hn::StoreU(acc[i][j], d, o.row(r + i) + c + j * N);
  }
  template <size_t R>
  HWY_INLINE void rows(size_t r, uint32_t width) const {
    // Width 21 with 8 lanes: one double block covers columns 0 to 15, a single block would need 24
    // columns and is skipped, and columns 16 to 20 go through dotColumn.
    const size_t N = hn::Lanes(D());
    size_t c = 0;
    for (; c + 2 * N <= width; c += 2 * N) block<R, 2>(r, c);
    for (; c + N <= width; c += N) block<R, 1>(r, c);
    for (; c < width; ++c)
      for (size_t i = 0; i < R; ++i) o.put(r + i, c, arith::dotColumn(a, b, r + i, c, depth));
  }
};
template <class T>
void productRows(const T* src1, uint32_t depth, uint32_t height, uint32_t s1, const T* src2, uint32_t width,
                 uint32_t s2, arith::OutOf<T>* dst, uint32_t ds) {
  const Product<T> p{arith::in(src1, s1), arith::in(src2, s2), arith::out(dst, ds), depth};
  size_t r = 0;
  // Height 10 runs four-row blocks at rows 0 and 4, then rows 8 and 9 singly. The grouping affects
  // only speed, since no sum crosses rows.
  for (; r + 4 <= height; r += 4) p.template rows<4>(r, width);
  for (; r < height; ++r) p.template rows<1>(r, width);
}
// A plain function around the template, so that it can be exported by name. `k` is the width of
// src1 and also the number of rows read from src2; `w` is the width of the output.
void ProductS8(const int8_t* a, uint32_t k, uint32_t h, uint32_t sa, const int8_t* b, uint32_t w, uint32_t sb,
               int32_t* o, uint32_t so) {
  productRows(a, k, h, sa, b, w, sb, o, so);
}
void ProductF32(const float* a, uint32_t k, uint32_t h, uint32_t sa, const float* b, uint32_t w, uint32_t sb, float* o,
                uint32_t so) {
  productRows(a, k, h, sa, b, w, sb, o, so);
}

// u8 block dot: the even and the odd bytes of each 16-bit lane, multiplied and added in pairs
// into 32-bit lanes. The sum is below 2^32 (at most 65536 products of 65025), so lanes that
// pass 2^31 still add up right mod 2^32.
uint32_t BlockDotU8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2) {
  // Relies on w * h being at most 65536, which hbxBlockDotProductu8 enforces. That bounds the sum
  // by 65536 * 65025 = 4261478400, just under 2^32, and also keeps the merged width below from
  // overflowing.
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> du16;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Repartition<int32_t, decltype(d8)> d32;
  const hn::Repartition<uint32_t, decltype(d8)> du32;
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  const size_t N = hn::Lanes(d8);
  // Selects the low byte of each 16-bit lane; the high byte comes from a shift by 8. Both results
  // are 0..255, so treating them as signed 16-bit factors is exact.
  const auto low = hn::Set(du16, 0xFF);
  hn::Vec<decltype(d32)> even[2] = {hn::Zero(d32), hn::Zero(d32)}, odd[2] = {hn::Zero(d32), hn::Zero(d32)};
  hn::Vec<decltype(d32)> spare = hn::Zero(d32);  // second sums of targets that keep them apart
  hn::Vec<decltype(d32)> spareOdd = hn::Zero(d32);
  // Adds one vector of byte products to accumulator pair `k`. A 32-bit lane gains two products
  // from the even bytes and two from the odd ones, at most 130050 each time.
  auto add = [&](const uint8_t* a, const uint8_t* b, int k) HWY_ATTR {
    const auto va = hn::BitCast(du16, hn::LoadU(d8, a)), vb = hn::BitCast(du16, hn::LoadU(d8, b));
    even[k] = hn::ReorderWidenMulAccumulate(d32, hn::BitCast(d16, hn::And(va, low)), hn::BitCast(d16, hn::And(vb, low)),
                                            even[k], spare);
    odd[k] = hn::ReorderWidenMulAccumulate(d32, hn::BitCast(d16, hn::ShiftRight<8>(va)),
                                           hn::BitCast(d16, hn::ShiftRight<8>(vb)), odd[k], spareOdd);
  };
  // Packed blocks are one run of w*h bytes: the sum does not depend on where rows end.
  if (s1 == w && s2 == w) w *= h, h = 1;
  // Sums the leftover bytes of all rows. It is bounded by the same total, so it cannot wrap
  // either.
  uint32_t tail = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* a = src1 + size_t{y} * s1;
    const uint8_t* b = src2 + size_t{y} * s2;
    size_t x = 0;
    // The two halves go to separate accumulators, so the second addition need not wait for the
    // first.
    for (; x + 2 * N <= w; x += 2 * N) add(a + x, b + x, 0), add(a + x + N, b + x + N, 1);
    for (; x + N <= w; x += N) add(a + x, b + x, 0);
    for (; x < w; ++x) tail += uint32_t{a[x]} * b[x];
  }
  // Across the lanes in 64 bits: a 32-bit reduction would add signed ints past 2^31.
  const auto sums = hn::Add(hn::Add(even[0], even[1]), hn::Add(odd[0], odd[1]));
  // Where the widening multiply splits its sums between two vectors, the spare ones hold real
  // products. Leaving them out of this step would lose part of the result on those targets.
  const auto lanes = hn::BitCast(du32, hn::RearrangeToOddPlusEven(sums, hn::Add(spare, spareOdd)));
  const auto wide = hn::Add(widenLo(d64, lanes), widenHi(d64, lanes));
  // The full total is below 2^32, so neither the cast nor the added tail drops any bits.
  return static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, wide))) + tail;
}

// f32 block dot: lane-wise partial sums over all rows, then across the lanes; the order
// differs from the sequential one (see the header for the bound).
float BlockDotF32(const float* src1, uint32_t w, uint32_t h, uint32_t s1, const float* src2, uint32_t s2) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  const auto a = arith::in(src1, s1), b = arith::in(src2, s2);
  // Four independent sums let additions overlap instead of each waiting for the last. They run on
  // across rows and are joined only at the end.
  auto acc0 = hn::Zero(d), acc1 = hn::Zero(d), acc2 = hn::Zero(d), acc3 = hn::Zero(d);
  auto term = [&](const float* ra, const float* rb, size_t x) HWY_ATTR {
    return hn::Mul(hn::LoadU(d, ra + x), hn::LoadU(d, rb + x));
  };
  float tail = 0.0f;
  for (uint32_t y = 0; y < h; ++y) {
    const float *ra = a.row(y), *rb = b.row(y);
    size_t x = 0;
    // Width 37 with 8 lanes: one pass takes 32 elements, the single-vector loop would need 40 and
    // does not run, and 5 elements go to the tail.
    for (; x + 4 * N <= w; x += 4 * N) {
      acc0 = hn::Add(acc0, term(ra, rb, x));
      acc1 = hn::Add(acc1, term(ra, rb, x + N));
      acc2 = hn::Add(acc2, term(ra, rb, x + 2 * N));
      acc3 = hn::Add(acc3, term(ra, rb, x + 3 * N));
    }
    for (; x + N <= w; x += N) acc0 = hn::Add(acc0, term(ra, rb, x));
    // The tail has its own sum across all rows, added last. This is another way the order differs
    // from the plain loop.
    for (; x < w; ++x) tail = tail + a.at(y, x) * b.at(y, x);
  }
  return hn::GetLane(hn::SumOfLanes(d, hn::Add(hn::Add(acc0, acc1), hn::Add(acc2, acc3)))) + tail;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(ProductS8);
HWY_EXPORT(ProductF32);
HWY_EXPORT(BlockDotU8);
HWY_EXPORT(BlockDotF32);

namespace {
using namespace arith;

// Visits output elements one at a time. Because dotColumn also finishes the vector rows, changing
// it alters both paths and the vector blocks must follow.
template <class T>
void productC(const T* src1, uint32_t depth, uint32_t height, uint32_t s1, const T* src2, uint32_t width, uint32_t s2,
              OutOf<T>* dst, uint32_t ds) {
  const auto a = in(src1, s1), b = in(src2, s2);
  const auto o = out(dst, ds);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) o.put(r, c, dotColumn(a, b, r, c, depth));
}
template <class T>
SumOf<T> blockDotC(const T* src1, uint32_t w, uint32_t h, uint32_t s1, const T* src2, uint32_t s2) {
  const auto a = in(src1, s1), b = in(src2, s2);
  SumOf<T> sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // One running sum in row order. For f32 this fixes the rounding sequence, so its last bits
      // may differ from BlockDotF32; the u8 sum does not depend on order.
      if constexpr (std::is_same_v<T, float>) sum = sum + a.at(y, x) * b.at(y, x);
      else sum += uint32_t{a.at(y, x)} * b.at(y, x);
    }
  return sum;
}

// GPU: 16-byte pointers. DSP (gated): falls back only when both src1 and the product's
// other operand size are at most HBX_DSP_MIN_SIZE bytes.
template <class T>
Route productRoute(const void* src1, uint32_t depth, uint32_t height, const void* src2, uint32_t width, void* dst) {
  // Evaluated before the null checks, so it uses the pointers only as addresses. Sizes are
  // multiplied starting from a 64-bit value.
  return {.gpu = !allAligned({src1, src2, dst}, 16),
          .dsp = atMostMin(uint64_t{sizeof(T)} * depth * height) && atMostMin(uint64_t{sizeof(T)} * depth * width)};
}
}  // namespace
}  // namespace hbx

extern "C" {
// src2 has no height parameter: it must have src1Width rows, and dst must have room for src1Height
// rows of src2Width elements.
void hbxMatrixMultiplys8s32C(const int8_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                             const int8_t* src2, uint32_t src2Width, uint32_t src2Stride, int32_t* dst,
                             uint32_t dstStride) {
  hbx::productC(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst, dstStride);
}
void hbxMatrixMultiplyf32C(const float* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                           const float* src2, uint32_t src2Width, uint32_t src2Stride, float* dst, uint32_t dstStride) {
  hbx::productC(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst, dstStride);
}
void hbxMatrixMultiplys8s32V(const int8_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                             const int8_t* src2, uint32_t src2Width, uint32_t src2Stride, int32_t* dst,
                             uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::ProductS8)(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst,
                                       dstStride);
}
void hbxMatrixMultiplyf32V(const float* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                           const float* src2, uint32_t src2Width, uint32_t src2Stride, float* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::ProductF32)(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst,
                                        dstStride);
}
uint32_t hbxBlockDotProductu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                               uint32_t src2Stride) {
  return hbx::blockDotC(src1, w, h, src1Stride, src2, src2Stride);
}
float hbxBlockDotProductf32C(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                             uint32_t src2Stride) {
  return hbx::blockDotC(src1, w, h, src1Stride, src2, src2Stride);
}
uint32_t hbxBlockDotProductu8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const uint8_t* src2,
                               uint32_t src2Stride) {
  return HWY_DYNAMIC_DISPATCH(hbx::BlockDotU8)(src1, w, h, src1Stride, src2, src2Stride);
}
float hbxBlockDotProductf32V(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                             uint32_t src2Stride) {
  return HWY_DYNAMIC_DISPATCH(hbx::BlockDotF32)(src1, w, h, src1Stride, src2, src2Stride);
}
}  // extern "C"

using namespace hbx::arith;

HBX_API void hbxMatrixMultiplys8s32(const int8_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                    const int8_t* src2, uint32_t src2Width, uint32_t src2Stride, int32_t* dst,
                                    uint32_t dstStride) {
  // dst elements take 4 bytes although the sources take 1: with src2Width = 10 a zero dstStride
  // becomes 40.
  src1Stride = packed(src1Stride, src1Width, 1), src2Stride = packed(src2Stride, src2Width, 1);
  dstStride = packed(dstStride, src2Width, 4);
  hbx::Call op(__func__, hbx::slot::hbxMatrixMultiplys8s32,
               hbx::productRoute<int8_t>(src1, src1Width, src1Height, src2, src2Width, dst));
  // Here null pointers are tested first, so a call with several faults reports the null pointer.
  if (anyNull({src1, src2, dst})) return op.reject("null pointer");
  if (!src1Width || !src1Height || !src2Width) return op.reject("zero size");
  if (below(src1Stride, src1Width, 1) || below(src2Stride, src2Width, 1) || below(dstStride, src2Width, 4))
    return op.reject("stride below row size");
  if (src1Width > 131072) return op.reject("src1Width above 131072");
  op.run<decltype(hbxMatrixMultiplys8s32C)>(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst,
                                            dstStride);
}
HBX_API void hbxMatrixMultiplyf32(const float* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                  const float* src2, uint32_t src2Width, uint32_t src2Stride, float* dst,
                                  uint32_t dstStride) {
  src1Stride = packed(src1Stride, src1Width, 4), src2Stride = packed(src2Stride, src2Width, 4);
  dstStride = packed(dstStride, src2Width, 4);
  hbx::Call op(__func__, hbx::slot::hbxMatrixMultiplyf32,
               hbx::productRoute<float>(src1, src1Width, src1Height, src2, src2Width, dst));
  // The src1 stride is tested ahead of the pointers, unlike in the s8 version. A null src1 with
  // width 8 and stride 16 is reported as a short stride, because 8 floats need 32 bytes.
  if (below(src1Stride, src1Width, 4)) return op.reject("stride below row size");
  if (anyNull({src1, src2, dst})) return op.reject("null pointer");
  if (!src1Width || !src1Height || !src2Width) return op.reject("zero size");
  if (below(src2Stride, src2Width, 4) || below(dstStride, src2Width, 4)) return op.reject("stride below row size");
  op.run<decltype(hbxMatrixMultiplyf32C)>(src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst,
                                          dstStride);
}

// Block dots: GPU wants strides of 8; the DSP takes every call. w*h is formed in 64 bits.
HBX_API uint32_t hbxBlockDotProductu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride) {
  src1Stride = packed(src1Stride, w, 1), src2Stride = packed(src2Stride, w, 1);
  hbx::Call op(__func__, hbx::slot::hbxBlockDotProductu8, {.gpu = !allMultiples({src1Stride, src2Stride}, 8)});
  // Invalid arguments give 0, which is also a possible sum, so the return value alone does not
  // reveal a rejected call. A 256 by 256 block is exactly at the size limit and is accepted.
  if (!src1 || !src2 || !w || !h || below(src1Stride, w, 1) || below(src2Stride, w, 1) || uint64_t{w} * h > 65536)
    return 0;
  return op.run<decltype(hbxBlockDotProductu8C)>(src1, w, h, src1Stride, src2, src2Stride);
}
HBX_API float hbxBlockDotProductf32(const float* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const float* src2,
                                    uint32_t src2Stride) {
  src1Stride = packed(src1Stride, w, 4), src2Stride = packed(src2Stride, w, 4);
  hbx::Call op(__func__, hbx::slot::hbxBlockDotProductf32, {.gpu = !allMultiples({src1Stride, src2Stride}, 8)});
  // Unlike the u8 form there is no limit on the number of elements, since a float sum does not
  // wrap.
  if (!src1 || !src2 || !w || !h || below(src1Stride, w, 4) || below(src2Stride, w, 4)) return 0.0f;
  return op.run<decltype(hbxBlockDotProductf32C)>(src1, w, h, src1Stride, src2, src2Stride);
}
#endif  // HWY_ONCE
