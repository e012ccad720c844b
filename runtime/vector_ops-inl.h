// Vector ops that Highway 1.0.3 lacks, for the kernels of every family: a body through the raw
// vectors where the target has the instruction, a portable one for all other targets. Included
// inside a source's target loop (after hwy/highway.h), like Highway's own -inl headers.
#if defined(HBX_RUNTIME_VECTOR_OPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_RUNTIME_VECTOR_OPS_INL_H_
#undef HBX_RUNTIME_VECTOR_OPS_INL_H_
#else
#define HBX_RUNTIME_VECTOR_OPS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// x86 has both pair products below as single instructions (SSSE3 on), here on raw vectors of
// each width.
#define HBX_X86_PAIR_PRODUCTS                                                                   \
  (HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || \
   HWY_TARGET == HWY_AVX3_DL)
#if HBX_X86_PAIR_PRODUCTS
namespace detail {
HWY_INLINE __m128i MaddUbs(__m128i a, __m128i b) { return _mm_maddubs_epi16(a, b); }
HWY_INLINE __m128i MaddWd(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE __m256i MaddUbs(__m256i a, __m256i b) { return _mm256_maddubs_epi16(a, b); }
HWY_INLINE __m256i MaddWd(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
#endif
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE __m512i MaddUbs(__m512i a, __m512i b) { return _mm512_maddubs_epi16(a, b); }
HWY_INLINE __m512i MaddWd(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
#endif
}  // namespace detail
#endif

// ---- MulAddBytePairs: unsigned by signed bytes, adjacent products summed ----------------------
// Per 16-bit lane k: a[2k] * b[2k] + a[2k + 1] * b[2k + 1], a unsigned and b signed, the sum
// saturated to int16 (each product alone always fits). x86 does it in one instruction from
// SSSE3 on; NEON widens, multiplies and adds pairwise.
// kNativeBytePairMulAdd tells kernels whether it is a single instruction here.

namespace detail {
template <class V8, class VS8>
HWY_INLINE auto PortableMulAddBytePairs(V8 a, VS8 b) {
  const hn::RepartitionToWide<hn::DFromV<VS8>> di16;
  const hn::RebindToUnsigned<decltype(di16)> du16;
  const auto a16 = hn::BitCast(du16, a);
  const auto even = hn::Mul(hn::BitCast(di16, hn::And(a16, hn::Set(du16, 0xFF))),
                            hn::ShiftRight<8>(hn::ShiftLeft<8>(hn::BitCast(di16, b))));
  const auto odd = hn::Mul(hn::BitCast(di16, hn::ShiftRight<8>(a16)), hn::ShiftRight<8>(hn::BitCast(di16, b)));
  return hn::SaturatedAdd(even, odd);
}
}  // namespace detail

#if HBX_X86_PAIR_PRODUCTS
inline constexpr bool kNativeBytePairMulAdd = true;

template <class V8, class VS8>
HWY_INLINE auto MulAddBytePairs(V8 a, VS8 b) {
  const hn::RepartitionToWide<hn::DFromV<VS8>> di16;
  return hn::Vec<decltype(di16)>{detail::MaddUbs(a.raw, b.raw)};
}

#else
inline constexpr bool kNativeBytePairMulAdd = false;

template <class V8, class VS8>
HWY_INLINE auto MulAddBytePairs(V8 a, VS8 b) {
  return detail::PortableMulAddBytePairs(a, b);
}

#if HWY_TARGET == HWY_NEON
// Full vectors: the 16 products in two halves of 16-bit lanes, summed pairwise into 32 bits and
// narrowed with saturation (ARMv7 and AArch64 alike).
HWY_INLINE hn::Vec128<int16_t> MulAddBytePairs(hn::Vec128<uint8_t> a, hn::Vec128<int8_t> b) {
  const int16x8_t lo = vmulq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(a.raw))), vmovl_s8(vget_low_s8(b.raw)));
  const int16x8_t hi = vmulq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(a.raw))), vmovl_s8(vget_high_s8(b.raw)));
  return hn::Vec128<int16_t>(vcombine_s16(vqmovn_s32(vpaddlq_s16(lo)), vqmovn_s32(vpaddlq_s16(hi))));
}
#endif
#endif

// ---- SumFours: running sums of the four 16-bit fields of each 64-bit lane --------------------
// For fields whose running sums stay below 2^16, field k becomes the sum of fields 0..k: a
// multiply by 0x0001000100010001 where the target has 64-bit lane products for it, two shifted
// adds elsewhere (ARMv7 NEON has no 64-bit multiply).
namespace detail {
template <class D64>
HWY_INLINE hn::Vec<D64> PortableSumFours(D64, hn::Vec<D64> v) {
  v = hn::Add(v, hn::ShiftLeft<16>(v));
  return hn::Add(v, hn::ShiftLeft<32>(v));
}
}  // namespace detail

template <class D64>
HWY_INLINE hn::Vec<D64> SumFours(D64 d, hn::Vec<D64> v) {
#if HWY_TARGET <= HWY_AVX3
  // Hidden from the compiler, which would otherwise turn the multiply back into shifts.
  auto k = hn::Set(d, 0x0001000100010001ull);
  asm("" : "+v"(k.raw));
  return hn::Mul(v, k);
#else
  return detail::PortableSumFours(d, v);
#endif
}

// ---- LanesUpOr0: a table lookup whose first lanes take 0 -------------------------------------
// Lane i takes lane idx[i] of v, and the first `first` lanes take 0: one zeroing permute on
// 512-bit AVX-512 vectors.
namespace detail {
template <class D64, class I>
HWY_INLINE hn::Vec<D64> PortableLanesUpOr0(D64 d, hn::Vec<D64> v, I idx, size_t first) {
  return hn::IfThenZeroElse(hn::FirstN(d, first), hn::TableLookupLanes(v, idx));
}
}  // namespace detail

template <class D64, class I>
HWY_INLINE hn::Vec<D64> LanesUpOr0(D64 d, hn::Vec<D64> v, I idx, size_t first) {
#if HWY_TARGET <= HWY_AVX3
  if constexpr (sizeof(v.raw) == 64)
    return hn::Vec<D64>{_mm512_maskz_permutexvar_epi64(static_cast<__mmask8>(0xFFu << first), idx.raw, v.raw)};
#endif
  return detail::PortableLanesUpOr0(d, v, idx, first);
}

// ---- ByteTable256: a 256-byte table looked up by every byte of a vector -----------------------
// table.Lookup(d, idx)[i] = bytes[idx[i]], or with a pitch, byte j of the k-th 64-byte piece
// bytes[k * pitch + j] (four rows of an image, say). Targets with a many-register byte permute (AVX-512
// VBMI, AArch64's four-register TBL) take 64-byte pieces; all others pick among sixteen 16-byte
// pieces (repeated in every 128-bit block) by the high nibble.

namespace detail {
template <class D>
struct PortableByteTable256 {
  hn::Vec<D> piece[16];
  PortableByteTable256(D d, const uint8_t* bytes, size_t pitch = 64) {
    for (int k = 0; k < 16; ++k) piece[k] = hn::LoadDup128(d, bytes + pitch * (k / 4) + 16 * (k % 4));
  }
  hn::Vec<D> Lookup(D d, hn::Vec<D> idx) const {
    const auto lo = hn::And(idx, hn::Set(d, 0x0F)), hi = hn::ShiftRight<4>(idx);
    auto r = hn::TableLookupBytes(piece[0], lo);
    for (int k = 1; k < 16; ++k)
      r = hn::IfThenElse(hn::Eq(hi, hn::Set(d, static_cast<uint8_t>(k))), hn::TableLookupBytes(piece[k], lo), r);
    return r;
  }
};

// The body for each tag type; ByteTable256 below takes the tag with or without const.
template <class D>
struct TargetByteTable256 : PortableByteTable256<D> {
  using PortableByteTable256<D>::PortableByteTable256;
};

#if HWY_TARGET == HWY_AVX3_DL
// Two two-table permutes pick within each half of the table; bit 7 of the index picks the half.
template <>
struct TargetByteTable256<hn::Full512<uint8_t>> {
  __m512i t[4];
  TargetByteTable256(hn::Full512<uint8_t>, const uint8_t* bytes, size_t pitch = 64) {
    for (int k = 0; k < 4; ++k) t[k] = _mm512_loadu_si512(bytes + pitch * k);
  }
  hn::Vec512<uint8_t> Lookup(hn::Full512<uint8_t>, hn::Vec512<uint8_t> idx) const {
    const __m512i lo = _mm512_permutex2var_epi8(t[0], idx.raw, t[1]);
    const __m512i hi = _mm512_permutex2var_epi8(t[2], idx.raw, t[3]);
    return hn::Vec512<uint8_t>{_mm512_mask_blend_epi8(_mm512_movepi8_mask(idx.raw), lo, hi)};
  }
};
#endif

#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
// TBL gives 0 for an index past its 64 bytes, so the four pieces' results are ORed.
template <>
struct TargetByteTable256<hn::Full128<uint8_t>> {
  uint8x16x4_t t[4];
  TargetByteTable256(hn::Full128<uint8_t>, const uint8_t* bytes, size_t pitch = 64) {
    for (int k = 0; k < 4; ++k) t[k] = vld1q_u8_x4(bytes + pitch * k);
  }
  hn::Vec128<uint8_t> Lookup(hn::Full128<uint8_t>, hn::Vec128<uint8_t> idx) const {
    uint8x16_t r = vqtbl4q_u8(t[0], idx.raw);
    r = vorrq_u8(r, vqtbl4q_u8(t[1], vsubq_u8(idx.raw, vdupq_n_u8(64))));
    r = vorrq_u8(r, vqtbl4q_u8(t[2], vsubq_u8(idx.raw, vdupq_n_u8(128))));
    r = vorrq_u8(r, vqtbl4q_u8(t[3], vsubq_u8(idx.raw, vdupq_n_u8(192))));
    return hn::Vec128<uint8_t>(r);
  }
};
#endif

}  // namespace detail

template <class D>
using ByteTable256 = detail::TargetByteTable256<std::remove_const_t<D>>;

// Whether ByteTable256 is a few instructions here (kernels with another fast way elsewhere,
// such as gathers, ask).
#if HWY_TARGET == HWY_AVX3_DL || (HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64)
inline constexpr bool kNativeByteTable256 = true;
#else
inline constexpr bool kNativeByteTable256 = false;
#endif

// ---- MulAddWordPairs: signed 16-bit pairs, adjacent products summed into 32 bits --------------
// Per 32-bit lane k: a[2k] * b[2k] + a[2k + 1] * b[2k + 1], which only wraps when both pairs are
// -32768 * -32768. One instruction on x86; elsewhere the portable body, so kernels
// that have a direct way there ask kNativeWordPairMulAdd.

namespace detail {
template <class VI16>
HWY_INLINE auto PortableMulAddWordPairs(VI16 a, VI16 b) {
  const hn::RepartitionToWide<hn::DFromV<VI16>> d32;
  const auto a32 = hn::BitCast(d32, a), b32 = hn::BitCast(d32, b);
  return hn::Add(hn::Mul(hn::ShiftRight<16>(hn::ShiftLeft<16>(a32)), hn::ShiftRight<16>(hn::ShiftLeft<16>(b32))),
                 hn::Mul(hn::ShiftRight<16>(a32), hn::ShiftRight<16>(b32)));
}
}  // namespace detail

#if HBX_X86_PAIR_PRODUCTS
inline constexpr bool kNativeWordPairMulAdd = true;

template <class VI16>
HWY_INLINE auto MulAddWordPairs(VI16 a, VI16 b) {
  const hn::RepartitionToWide<hn::DFromV<VI16>> d32;
  return hn::Vec<decltype(d32)>{detail::MaddWd(a.raw, b.raw)};
}

#else
inline constexpr bool kNativeWordPairMulAdd = false;

template <class VI16>
HWY_INLINE auto MulAddWordPairs(VI16 a, VI16 b) {
  return detail::PortableMulAddWordPairs(a, b);
}
#endif

// ---- FillWords: count copies of one 4-byte pattern -------------------------------------------
// Writes the 4 bytes at `word` (in memory order) count times from dst, which needs no
// alignment; nothing past dst + 4 * count is written. x86's string store (rep stosd) writes
// whole cache lines without reading them first, which vector stores cannot ask for: about 20%
// faster on frames, so every x86 target uses it from 2 KiB on (below that its start-up costs
// more). Other targets store byte vectors.
namespace detail {
HWY_INLINE void PortableFillWords(uint8_t* dst, const uint8_t* word, size_t count) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint32_t, decltype(d8)> d32;
  uint32_t w;
  std::memcpy(&w, word, 4);
  const auto v = hn::BitCast(d8, hn::Set(d32, w));
  const size_t N = hn::Lanes(d8), n = 4 * count;
  size_t x = 0;
  for (; x + 4 * N <= n; x += 4 * N) {
    hn::StoreU(v, d8, dst + x), hn::StoreU(v, d8, dst + x + N);
    hn::StoreU(v, d8, dst + x + 2 * N), hn::StoreU(v, d8, dst + x + 3 * N);
  }
  for (; x + N <= n; x += N) hn::StoreU(v, d8, dst + x);
  for (; x < n; x += 4) std::memcpy(dst + x, word, 4);
}
}  // namespace detail

#if HWY_ARCH_X86_64 && (HWY_COMPILER_GCC || HWY_COMPILER_CLANG)
inline constexpr bool kNativeFillWords = true;
HWY_INLINE void FillWords(uint8_t* dst, const uint8_t* word, size_t count) {
  if (count < 512) return detail::PortableFillWords(dst, word, count);
  uint32_t w;
  std::memcpy(&w, word, 4);
  void* d = dst;
  asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(w) : "memory");
}
#else
inline constexpr bool kNativeFillWords = false;
HWY_INLINE void FillWords(uint8_t* dst, const uint8_t* word, size_t count) {
  detail::PortableFillWords(dst, word, count);
}
#endif

// ---- ConvertInRange: float lanes known to lie within int32, truncated to int32 ---------------
// Highway's ConvertTo also repairs lanes past the int32 range on x86 (four more instructions
// per vector); kernels whose lanes cannot be out of range take the bare conversion there.
#if HBX_X86_PAIR_PRODUCTS
namespace detail {
template <size_t N>
HWY_INLINE hn::Vec128<int32_t, N> TruncateRaw(hn::Vec128<float, N> v) {
  return hn::Vec128<int32_t, N>{_mm_cvttps_epi32(v.raw)};
}
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE hn::Vec256<int32_t> TruncateRaw(hn::Vec256<float> v) { return hn::Vec256<int32_t>{_mm256_cvttps_epi32(v.raw)}; }
#endif
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE hn::Vec512<int32_t> TruncateRaw(hn::Vec512<float> v) { return hn::Vec512<int32_t>{_mm512_cvttps_epi32(v.raw)}; }
#endif
}  // namespace detail
template <class DI, class VF>
HWY_INLINE hn::Vec<DI> ConvertInRange(DI, VF v) {
  return detail::TruncateRaw(v);
}
#else
template <class DI, class VF>
HWY_INLINE hn::Vec<DI> ConvertInRange(DI di, VF v) {
  return hn::ConvertTo(di, v);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
