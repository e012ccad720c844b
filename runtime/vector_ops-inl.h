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

// ---- ByteTable256: a 256-byte table looked up by every byte lane ------------------------------
// AVX-512 VBMI permutes two pairs of 64-byte table vectors by the index bytes' low 7 bits and
// picks between them by bit 7; other targets look up lane by lane (kernels with a faster way
// there, such as gathers, ask kNativeByteTable256). Full byte vectors only.

namespace detail {
class PortableByteTable256 {
 public:
  explicit PortableByteTable256(const uint8_t* t) : t_(t) {}
  template <class V8>
  HWY_INLINE V8 operator()(V8 idx) const {
    const hn::DFromV<V8> d;
    alignas(64) uint8_t lanes[hn::MaxLanes(d)];
    hn::Store(idx, d, lanes);
    for (size_t i = 0; i < hn::Lanes(d); ++i) lanes[i] = t_[lanes[i]];
    return hn::Load(d, lanes);
  }

 private:
  const uint8_t* t_;
};
}  // namespace detail

#if HWY_TARGET == HWY_AVX3_DL
inline constexpr bool kNativeByteTable256 = true;

class ByteTable256 {
 public:
  explicit ByteTable256(const uint8_t* t)
      : t0_(_mm512_loadu_si512(t)), t1_(_mm512_loadu_si512(t + 64)), t2_(_mm512_loadu_si512(t + 128)),
        t3_(_mm512_loadu_si512(t + 192)) {}
  HWY_INLINE hn::Vec512<uint8_t> operator()(hn::Vec512<uint8_t> idx) const {
    const __m512i lo = _mm512_permutex2var_epi8(t0_, idx.raw, t1_), hi = _mm512_permutex2var_epi8(t2_, idx.raw, t3_);
    return hn::Vec512<uint8_t>{_mm512_mask_blend_epi8(_mm512_movepi8_mask(idx.raw), lo, hi)};
  }

 private:
  __m512i t0_, t1_, t2_, t3_;
};

#else
inline constexpr bool kNativeByteTable256 = false;
using ByteTable256 = detail::PortableByteTable256;
#endif

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
