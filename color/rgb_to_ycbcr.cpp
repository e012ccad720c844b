// RGB565, RGB888 and RGBA8888 to full-range YCbCr, planar and pseudo-planar (Cb first), at
// 4:4:4, 4:2:2 and 4:2:0: entry points, row drivers, and the row kernels behind their kernel
// pointers, reference and vector.
//
// These slots have no vector implementation of their own: the row drivers run at every CPU
// level, and the vector speed comes from the kernel pointers that uVHelper sets.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/rgb_to_ycbcr.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/pixels-inl.h"
#include "color/reference.h"
#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;
using namespace px;
using color::Fmt;
using color::YccRow;

// 29 c0 + 150 c1 + 77 c2 + 128 for pixels in 16-bit lanes: at most 65408, so it fits.
HWY_INLINE V16 lumaSum(V16 c0, V16 c1, V16 c2) {
  const D16 d;
  return hn::Add(hn::Add(hn::Mul(c0, weight(d, 29)), hn::Mul(c1, weight(d, 150))),
                 hn::Add(hn::Mul(c2, weight(d, 77)), hn::Set(d, 128)));
}

HWY_INLINE V8 luma(const Pixels& p) {
  const V16 e = lumaSum(even(p.c0), even(p.c1), even(p.c2));
  const V16 o = lumaSum(odd(p.c0), odd(p.c1), odd(p.c2));
  return hn::BitCast(D8(), hn::Or(hn::ShiftRight<8>(e), hn::And(o, hn::Set(D16(), 0xFF00))));
}

// sat(((128 a - wb b - wc c + 128) >> 8) + 128) with wb + wc = 128 equals
// (32896 - wb b - wc c + 128 a) >> 8, whose sum lies in 256 .. 65536. Only 65536 (a = 255,
// b = c = 0) leaves 16 bits, and the saturating add turns it into 255 after the shift.
template <uint16_t wb, uint16_t wc>
HWY_INLINE V16 chroma(V16 a, V16 b, V16 c) {
  const D16 d;
  const V16 t = hn::Sub(hn::Sub(hn::Set(d, 32896), hn::Mul(b, weight(d, wb))), hn::Mul(c, weight(d, wc)));
  return hn::ShiftRight<8>(hn::SaturatedAdd(t, hn::ShiftLeft<7>(a)));
}
HWY_INLINE V16 cb16(V16 c0, V16 c1, V16 c2) { return chroma<85, 43>(c0, c1, c2); }
HWY_INLINE V16 cr16(V16 c0, V16 c1, V16 c2) { return chroma<107, 21>(c2, c1, c0); }

// ---- RGB888 and RGBA8888 where the byte multiply-add is one instruction ----
// One in-block byte shuffle arranges each block of four pixels into byte pairs, and the byte
// multiply-add (MulAddBytePairs) weighs and sums each pair into a 16-bit lane. Every result is the
// sum of two such lanes, part A in the low half of the block and part B in the high half, so
// interleaving the halves of two vectors block by block and adding gives the results of a block
// of each in one block. No pair sum leaves int16: luma takes c0 c1 | c2 c1 by 29 99 | 77 51, Cb
// c0 c1 | c2 c0 by 64 -85 | -43 64 and Cr c2 c1 | c0 c2 by 64 -107 | -21 64. Luma sums stay below
// 2^16; chroma sums lie in -32640 .. 32640, and (32896 + s) >> 8 with the reference's saturation
// is the high byte of sat16(s + 128) with its top bit flipped. The high bytes of four vectors'
// results are then put in pixel order with one byte shuffle per block and one 32-bit lane
// permutation (none for single-block vectors). Alpha is never read. RGB888 first moves each
// 12-byte group of four pixels into a block of its own. (Where the multiply-add takes several
// instructions, as on NEON, deinterleaving loads and the channel loop below do better.)
using DS8 = hn::RebindToSigned<D8>;
using VS8 = hn::Vec<DS8>;
using D64 = hn::Repartition<uint64_t, D8>;
constexpr bool kOneBlock = hn::MaxLanes(D8()) <= 16;

template <Fmt F>
struct WordKernel {
  static constexpr uint8_t B = color::bytesOf(F);
  V8 lumaShuffle, chromaShuffle[2];  // chroma of the even, odd pixels of each block
  VS8 lumaWeights, chromaWeights;
  V8 evensFirst;  // the even bytes of each block, then the odd ones
  decltype(hn::SetTableIndices(D32(), static_cast<const int32_t*>(nullptr))) blockOrder;
  decltype(hn::SetTableIndices(D64(), static_cast<const int64_t*>(nullptr))) halvesOrder;
  PixelBlocks<F> blocks;
  HWY_INLINE WordKernel() {
    alignas(16) static constexpr uint8_t kLuma[16] = {0, 1, B, B + 1, 2 * B, 2 * B + 1, 3 * B, 3 * B + 1,
                                                      2, 1, B + 2, B + 1, 2 * B + 2, 2 * B + 1, 3 * B + 2, 3 * B + 1};
    alignas(16) static constexpr int8_t kLumaW[16] = {29, 99, 29, 99, 29, 99, 29, 99, 77, 51, 77, 51, 77, 51, 77, 51};
    // Cb and Cr part A of pixels 0 and 2, then their parts B.
    alignas(16) static constexpr uint8_t kChroma[16] = {0, 1, 2, 1, 2 * B, 2 * B + 1, 2 * B + 2, 2 * B + 1,
                                                        2, 0, 0, 2, 2 * B + 2, 2 * B, 2 * B, 2 * B + 2};
    alignas(16) static constexpr int8_t kChromaW[16] = {64, -85, 64, -107, 64, -85, 64, -107,
                                                        -43, 64, -21, 64, -43, 64, -21, 64};
    alignas(16) static constexpr uint8_t kEvensFirst[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
    const D8 d;
    lumaShuffle = hn::LoadDup128(d, kLuma);
    chromaShuffle[0] = hn::LoadDup128(d, kChroma);
    chromaShuffle[1] = hn::Add(chromaShuffle[0], hn::Set(d, B));
    lumaWeights = hn::LoadDup128(DS8(), kLumaW);
    chromaWeights = hn::LoadDup128(DS8(), kChromaW);
    evensFirst = hn::LoadDup128(d, kEvensFirst);
    // Output word g holds vector g / nb's block g % nb.
    alignas(64) int32_t idx[hn::MaxLanes(D32())];
    const size_t nb = hn::Lanes(d) / 16;
    for (size_t g = 0; g < hn::Lanes(D32()); ++g) idx[g] = static_cast<int32_t>(4 * (g % nb) + g / nb);
    blockOrder = hn::SetTableIndices(D32(), idx);
    // The low halves of all blocks, then the high halves.
    alignas(64) int64_t halves[hn::MaxLanes(D64())];
    const size_t n64 = hn::Lanes(D64());
    for (size_t i = 0; i < n64; ++i) halves[i] = static_cast<int64_t>(i < n64 / 2 ? 2 * i : 2 * (i - n64 / 2) + 1);
    halvesOrder = hn::SetTableIndices(D64(), halves);
  }
  // Cb, Cr pairs into all Cb (lower half) and all Cr (upper half).
  HWY_INLINE V8 split(V8 pairs) const {
    const V8 grouped = hn::TableLookupBytes(pairs, evensFirst);
    if constexpr (kOneBlock) return grouped;
    return hn::BitCast(D8(), hn::TableLookupLanes(hn::BitCast(D64(), grouped), halvesOrder));
  }
};

// Parts A plus parts B of two vectors' pixels: per block, four results of px0's block, then four
// of px1's.
HWY_INLINE V16 blockSums(V8 px0, V8 px1, V8 shuffle, VS8 w) {
  const D64 d64;
  const auto s0 = hn::BitCast(d64, MulAddBytePairs(hn::TableLookupBytes(px0, shuffle), w));
  const auto s1 = hn::BitCast(d64, MulAddBytePairs(hn::TableLookupBytes(px1, shuffle), w));
  return hn::Add(hn::BitCast(D16(), hn::InterleaveLower(d64, s0, s1)),
                 hn::BitCast(D16(), hn::InterleaveUpper(d64, s0, s1)));
}

// The high bytes of blockSums of vectors 0, 1 (lo) and 2, 3 (hi), in pixel order: byte 2l + s of
// a mixed block holds result l % 4 of vector 2s + l / 4.
template <class Kernel>
HWY_INLINE V8 highBytes(const Kernel& k, V16 lo, V16 hi) {
  const V8 mixed = hn::OddEven(hn::BitCast(D8(), hi), hn::BitCast(D8(), hn::ShiftRight<8>(lo)));
  const V8 grouped = hn::TableLookupBytes(mixed, k.evensFirst);
  if constexpr (kOneBlock) return grouped;
  return hn::BitCast(D8(), hn::TableLookupLanes(hn::BitCast(D32(), grouped), k.blockOrder));
}

// 29 c0 + 150 c1 + 77 c2 + 128 >> 8 per pixel.
template <class Kernel>
HWY_INLINE V8 lumaBytes(const Kernel& k, V8 p0, V8 p1, V8 p2, V8 p3) {
  const D16 d;
  const V16 lo = hn::Add(blockSums(p0, p1, k.lumaShuffle, k.lumaWeights), hn::Set(d, 128));
  const V16 hi = hn::Add(blockSums(p2, p3, k.lumaShuffle, k.lumaWeights), hn::Set(d, 128));
  return highBytes(k, lo, hi);
}
// Cb, Cr alternating (see chroma()).
template <class Kernel>
HWY_INLINE V8 chromaBytes(const Kernel& k, V8 p0, V8 p1, V8 p2, V8 p3, V8 shuffle) {
  const DI16 di;
  const VI16 bias = hn::Set(di, 128);
  const VI16 lo = hn::SaturatedAdd(hn::BitCast(di, blockSums(p0, p1, shuffle, k.chromaWeights)), bias);
  const VI16 hi = hn::SaturatedAdd(hn::BitCast(di, blockSums(p2, p3, shuffle, k.chromaWeights)), bias);
  return hn::Xor(highBytes(k, hn::BitCast(D16(), lo), hn::BitCast(D16(), hi)), hn::Set(D8(), 0x80));
}

// The RGB888 and RGBA8888 main loop over Lanes(D8) pixels per step; returns where the tail
// starts (even).
template <Fmt F, YccRow K>
int32_t wordRows(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  const D8 d;
  const D16 d16;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const WordKernel<F> k;
  int32_t x = 0;
  for (; x + N + PixelBlocks<F>::kSlack <= n; x += N) {
    const uint8_t* s = src + color::bytesOf(F) * static_cast<size_t>(x);
    const V8 p0 = k.blocks.load(s, 0), p1 = k.blocks.load(s, 1), p2 = k.blocks.load(s, 2), p3 = k.blocks.load(s, 3);
    hn::StoreU(lumaBytes(k, p0, p1, p2, p3), d, y + x);
    if constexpr (K == YccRow::Luma) continue;
    // Cb, Cr of the left pixels of the pairs, in order, and at full chroma of the right ones.
    auto pairChroma = [&](V8 shuffle) {
      return hn::BitCast(d16, chromaBytes(k, p0, p1, p2, p3, shuffle));
    };
    const V16 left = pairChroma(k.chromaShuffle[0]), lowByte = hn::Set(d16, 0xFF);
    if constexpr (K == YccRow::InterleavedPairs) {
      hn::StoreU(hn::BitCast(d, left), d, cb + x);
    } else if constexpr (K == YccRow::PlanarPairs) {
      const hn::Half<D8> dh;
      const V8 planes = k.split(hn::BitCast(d, left));
      hn::StoreU(hn::LowerHalf(dh, planes), dh, cb + x / 2);
      hn::StoreU(hn::UpperHalf(dh, planes), dh, cr + x / 2);
    } else {
      const V16 right = pairChroma(k.chromaShuffle[1]);
      if constexpr (K == YccRow::Planar) {
        hn::StoreU(pairUp(hn::And(left, lowByte), hn::And(right, lowByte)), d, cb + x);
        hn::StoreU(pairUp(hn::ShiftRight<8>(left), hn::ShiftRight<8>(right)), d, cr + x);
      } else {
        hn::StoreInterleaved2(left, right, d16, reinterpret_cast<uint16_t*>(cb + 2 * static_cast<size_t>(x)));
      }
    }
  }
  return x;
}

// The main loop over deinterleaved channels; returns where the tail starts (even).
template <Fmt F, YccRow K>
int32_t channelRows(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  const D8 d;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    const Pixels p = load<F>(d, src + static_cast<size_t>(x) * color::bytesOf(F));
    hn::StoreU(luma(p), d, y + x);
    const V16 e0 = even(p.c0), e1 = even(p.c1), e2 = even(p.c2);
    if constexpr (K == YccRow::Planar || K == YccRow::Interleaved) {
      const V16 o0 = odd(p.c0), o1 = odd(p.c1), o2 = odd(p.c2);
      const V8 vb = pairUp(cb16(e0, e1, e2), cb16(o0, o1, o2));
      const V8 vr = pairUp(cr16(e0, e1, e2), cr16(o0, o1, o2));
      if constexpr (K == YccRow::Planar) {
        hn::StoreU(vb, d, cb + x);
        hn::StoreU(vr, d, cr + x);
      } else {
        hn::StoreInterleaved2(vb, vr, d, cb + 2 * static_cast<size_t>(x));
      }
    } else if constexpr (K == YccRow::PlanarPairs) {
      const hn::Rebind<uint8_t, D16> dh;
      hn::StoreU(hn::DemoteTo(dh, hn::BitCast(DI16(), cb16(e0, e1, e2))), dh, cb + x / 2);
      hn::StoreU(hn::DemoteTo(dh, hn::BitCast(DI16(), cr16(e0, e1, e2))), dh, cr + x / 2);
    } else if constexpr (K == YccRow::InterleavedPairs) {
      hn::StoreU(pairUp(cb16(e0, e1, e2), cr16(e0, e1, e2)), d, cb + x);
    }
  }
  return x;
}

// Runs rows(src, y, cb, cr, n) from pixel x on (x even, so the pair kinds resume at a pair)
// and returns where it stopped.
template <Fmt F, YccRow K, class Rows>
int32_t from(int32_t x, Rows rows, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  const size_t cx = K == YccRow::Planar || K == YccRow::InterleavedPairs ? x : K == YccRow::Interleaved ? 2 * size_t(x) : x / 2;
  return x + rows(src + static_cast<size_t>(x) * color::bytesOf(F), y + x, cb ? cb + cx : cb, cr ? cr + cx : cr, n - x);
}

template <Fmt F, YccRow K>
void Row(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  int32_t x = 0;
  if constexpr (F != Fmt::Rgb565 && kNativeBytePairMulAdd) x = wordRows<F, K>(src, y, cb, cr, n);
  // The channel loop also takes the last full vector the RGB888 word loop leaves for its slack.
  x = from<F, K>(x, &channelRows<F, K>, src, y, cb, cr, n);
  from<F, K>(x, [](const uint8_t* s, uint8_t* yy, uint8_t* b, uint8_t* r, int32_t m) {
    color::rgbToYccRow<F, K>(s, yy, b, r, m);
    return m;
  }, src, y, cb, cr, n);
}

using RowFn = void (*)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t);
template <Fmt F>
constexpr RowFn kRowsOf[] = {&Row<F, YccRow::Luma>, &Row<F, YccRow::Planar>, &Row<F, YccRow::PlanarPairs>,
                             &Row<F, YccRow::Interleaved>, &Row<F, YccRow::InterleavedPairs>};

}  // namespace

void RgbToYccRow(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n, int fmt, int kind) {
  const RowFn* rows = fmt == int(Fmt::Rgb565) ? kRowsOf<Fmt::Rgb565> : fmt == int(Fmt::Rgb888) ? kRowsOf<Fmt::Rgb888> : kRowsOf<Fmt::Rgba8888>;
  rows[kind](src, y, cb, cr, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

#include "color/rules.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(RgbToYccRow);

namespace {
using color::Fmt;
using color::Sampling;
using color::YccRow;

template <Fmt F, YccRow K>
void vectorRow(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  HWY_DYNAMIC_DISPATCH(RgbToYccRow)(src, y, cb, cr, n, int(F), int(K));
}

using PlanarFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t);
using PseudoFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint32_t, uint32_t);
using PlanarKernel = void (*)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t);
using PseudoKernel = void (*)(const uint8_t*, uint8_t*, uint8_t*, int32_t);
using LumaKernel = void (*)(const uint8_t*, uint8_t*, int32_t);

// The drivers read the kernel pointer again for every row. At 4:2:0 the even rows go through
// the pair kernel (with chroma row r / 2) and the odd rows through the luma kernel.
void toPlanar(Fmt f, Sampling s, PlanarKernel const* rowKernel, LumaKernel const* lumaKernel, const uint8_t* src,
              uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,
              uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride) {
  const size_t ss = color::strideOr(srcStride, uint64_t{w} * color::bytesOf(f)), ys = color::strideOr(dstYStride, w);
  const uint64_t chromaPacked = color::planarChromaStride(s, w);
  const size_t cbs = color::strideOr(dstCbStride, chromaPacked), crs = color::strideOr(dstCrStride, chromaPacked);
  const int32_t n = static_cast<int32_t>(w);
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* row = src + r * ss;
    uint8_t* yRow = dstY + r * ys;
    const size_t k = color::chromaRowOf(s, r);
    if (s == Sampling::S420 && (r & 1))
      (*lumaKernel)(row, yRow, n);
    else
      (*rowKernel)(row, yRow, dstCb + k * cbs, dstCr + k * crs, n);
  }
}

void toPseudo(Fmt f, Sampling s, PseudoKernel const* rowKernel, LumaKernel const* lumaKernel, const uint8_t* src,
              uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,
              uint32_t dstCStride) {
  const size_t ss = color::strideOr(srcStride, uint64_t{w} * color::bytesOf(f)), ys = color::strideOr(dstYStride, w);
  const size_t cs = color::strideOr(dstCStride, color::pseudoChromaStride(s, w));
  const int32_t n = static_cast<int32_t>(w);
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* row = src + r * ss;
    uint8_t* yRow = dstY + r * ys;
    if (s == Sampling::S420 && (r & 1))
      (*lumaKernel)(row, yRow, n);
    else
      (*rowKernel)(row, yRow, dstC + color::chromaRowOf(s, r) * cs, n);
  }
}

void toPlanarEntry(const char* name, SlotRef slot, Fmt f, Sampling s, const uint8_t* src, uint32_t w, uint32_t h,
                   uint32_t srcStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride,
                   uint32_t dstCbStride, uint32_t dstCrStride) {
  Call op(name, slot, color::alignmentRule({src, dstY, dstCb, dstCr}, w, {srcStride, dstYStride, dstCbStride, dstCrStride}));
  if (color::anyNull({src, dstY, dstCb, dstCr})) return op.reject("null image pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (color::below(srcStride, uint64_t{w} * color::bytesOf(f))) return op.reject("source stride below the row size");
  if (color::below(dstYStride, w)) return op.reject("luma stride below the width");
  const uint64_t chromaMin = color::planarChromaStride(s, w);
  if (color::below(dstCbStride, chromaMin) || color::below(dstCrStride, chromaMin))
    return op.reject("chroma stride below the chroma row size");
  op.run<PlanarFn>(src, w, h, srcStride, dstY, dstCb, dstCr, dstYStride, dstCbStride, dstCrStride);
}

void toPseudoEntry(const char* name, SlotRef slot, Fmt f, Sampling s, const uint8_t* src, uint32_t w, uint32_t h,
                   uint32_t srcStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride) {
  Call op(name, slot, color::alignmentRule({src, dstY, dstC}, w, {srcStride, dstYStride, dstCStride}));
  if (color::anyNull({src, dstY, dstC})) return op.reject("null image pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (color::below(srcStride, uint64_t{w} * color::bytesOf(f))) return op.reject("source stride below the row size");
  if (color::below(dstYStride, w)) return op.reject("luma stride below the width");
  if (color::below(dstCStride, color::pseudoChromaStride(s, w)))
    return op.reject("chroma stride below the chroma row size");
  op.run<PseudoFn>(src, w, h, srcStride, dstY, dstC, dstYStride, dstCStride);
}

}  // namespace
}  // namespace hbx

// ---- Row kernels ------------------------------------------------------------------------------
// prefix##y, ##yuvp, ##yyuvp, ##yuv and ##yyuv of one source format, reference and vector.
#define HBX_YCC_KERNEL(name, F, K, params, args)                                           \
  extern "C" void name##C params { hbx::color::rgbToYccRow<hbx::color::Fmt::F, hbx::color::YccRow::K> args; } \
  extern "C" void name##V params { hbx::vectorRow<hbx::color::Fmt::F, hbx::color::YccRow::K> args; }
#define HBX_YCC_KERNELS(prefix, F)                                                                                  \
  HBX_YCC_KERNEL(prefix##y, F, Luma, (const uint8_t* s, uint8_t* y, int32_t n), (s, y, nullptr, nullptr, n))       \
  HBX_YCC_KERNEL(prefix##yuvp, F, Planar, (const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n),     \
                 (s, y, cb, cr, n))                                                                                  \
  HBX_YCC_KERNEL(prefix##yyuvp, F, PlanarPairs, (const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n), \
                 (s, y, cb, cr, n))                                                                                  \
  HBX_YCC_KERNEL(prefix##yuv, F, Interleaved, (const uint8_t* s, uint8_t* y, uint8_t* c, int32_t n),               \
                 (s, y, c, nullptr, n))                                                                              \
  HBX_YCC_KERNEL(prefix##yyuv, F, InterleavedPairs, (const uint8_t* s, uint8_t* y, uint8_t* c, int32_t n),         \
                 (s, y, c, nullptr, n))
HBX_YCC_KERNELS(rgb5652, Rgb565)
HBX_YCC_KERNELS(rgb8882, Rgb888)
HBX_YCC_KERNELS(rgba88882, Rgba8888)

// ---- Reference implementations and entry points ----------------------------------------------
#define HBX_PLANAR_PARAMS                                                                                     \
  const uint8_t *src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr, \
      uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride
#define HBX_PLANAR_ARGS src, w, h, srcStride, dstY, dstCb, dstCr, dstYStride, dstCbStride, dstCrStride
#define HBX_PSEUDO_PARAMS \
  const uint8_t *src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t *dstY, uint8_t *dstC, uint32_t dstYStride, uint32_t dstCStride
#define HBX_PSEUDO_ARGS src, w, h, srcStride, dstY, dstC, dstYStride, dstCStride

// name, source format, sampling, the kernel pointer of the chroma rows, the luma-row pointer (4:2:0).
#define HBX_TO_PLANAR(name, F, S, rowKernel, lumaKernel)                                                            \
  extern "C" void name##C(HBX_PLANAR_PARAMS) {                                                                      \
    hbx::toPlanar(hbx::color::Fmt::F, hbx::color::Sampling::S, &rowKernel, lumaKernel, HBX_PLANAR_ARGS);           \
  }                                                                                                                 \
  HBX_API void name(HBX_PLANAR_PARAMS) {                                                                            \
    hbx::toPlanarEntry(__func__, hbx::slot::name, hbx::color::Fmt::F, hbx::color::Sampling::S, HBX_PLANAR_ARGS);   \
  }
#define HBX_TO_PSEUDO(name, F, S, rowKernel, lumaKernel)                                                            \
  extern "C" void name##C(HBX_PSEUDO_PARAMS) {                                                                      \
    hbx::toPseudo(hbx::color::Fmt::F, hbx::color::Sampling::S, &rowKernel, lumaKernel, HBX_PSEUDO_ARGS);           \
  }                                                                                                                 \
  HBX_API void name(HBX_PSEUDO_PARAMS) {                                                                            \
    hbx::toPseudoEntry(__func__, hbx::slot::name, hbx::color::Fmt::F, hbx::color::Sampling::S, HBX_PSEUDO_ARGS);   \
  }

HBX_TO_PLANAR(hbxColorRGB565ToYCbCr444Planaru8, Rgb565, S444, rgb5652yuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGB565ToYCbCr422Planaru8, Rgb565, S422, rgb5652yyuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGB565ToYCbCr420Planaru8, Rgb565, S420, rgb5652yyuvp_, &rgb5652y_)
HBX_TO_PLANAR(hbxColorRGB888ToYCbCr444Planaru8, Rgb888, S444, rgb8882yuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGB888ToYCbCr422Planaru8, Rgb888, S422, rgb8882yyuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGB888ToYCbCr420Planaru8, Rgb888, S420, rgb8882yyuvp_, &rgb8882y_)
HBX_TO_PLANAR(hbxColorRGBA8888ToYCbCr444Planaru8, Rgba8888, S444, rgba88882yuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGBA8888ToYCbCr422Planaru8, Rgba8888, S422, rgba88882yyuvp_, nullptr)
HBX_TO_PLANAR(hbxColorRGBA8888ToYCbCr420Planaru8, Rgba8888, S420, rgba88882yyuvp_, &rgba88882y_)
HBX_TO_PSEUDO(hbxColorRGB565ToYCbCr444PseudoPlanaru8, Rgb565, S444, rgb5652yuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGB565ToYCbCr422PseudoPlanaru8, Rgb565, S422, rgb5652yyuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGB565ToYCbCr420PseudoPlanaru8, Rgb565, S420, rgb5652yyuv_, &rgb5652y_)
HBX_TO_PSEUDO(hbxColorRGB888ToYCbCr444PseudoPlanaru8, Rgb888, S444, rgb8882yuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGB888ToYCbCr422PseudoPlanaru8, Rgb888, S422, rgb8882yyuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGB888ToYCbCr420PseudoPlanaru8, Rgb888, S420, rgb8882yyuv_, &rgb8882y_)
HBX_TO_PSEUDO(hbxColorRGBA8888ToYCbCr444PseudoPlanaru8, Rgba8888, S444, rgba88882yuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGBA8888ToYCbCr422PseudoPlanaru8, Rgba8888, S422, rgba88882yyuv_, nullptr)
HBX_TO_PSEUDO(hbxColorRGBA8888ToYCbCr420PseudoPlanaru8, Rgba8888, S420, rgba88882yyuv_, &rgba88882y_)

#endif  // HWY_ONCE
