// Full-range YCbCr (planar or pseudo-planar, 4:4:4, 4:2:2 or 4:2:0) to RGB565, RGB888 and
// RGBA8888: entry points, reference row drivers with their row kernels, and the vector
// implementations of the slots.
//
// Output channel roles: R is byte 0 (RGB565: bits 0-4), then G, then B, then 255 for RGBA8888.
// The row kernels are called directly, not through kernel pointers: these slots have vector
// implementations of their own. Chroma rows follow the family's odd-width rule (color/rules.h).
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each extra target it compiles, so the
// path has to keep naming this very source. After a move or rename, the per-target code would come
// from the wrong place.
#define HWY_TARGET_INCLUDE "color/ycbcr_to_rgb.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/pixels-inl.h"
#include "color/reference.h"

// Converts luma plus shared or per-pixel chroma to packed pixels, with the vector code compiled
// once per Highway target and everything under HWY_ONCE compiled a single time. A public function
// validates its arguments through a Call object, which is then run on the slot's implementation.
// The C and V implementations meet in toRgb, which walks the image and hands one or two luma rows
// with their chroma row to a Rows function. That function either loops over a reference kernel or
// dispatches to YccToRgbRows, whose vector loop leaves the end of the row to the scalar routine.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;
using namespace px;
using color::ChromaRow;
using color::Fmt;

// The chroma terms in 16 bits, exactly: with d = Cb - 128 and e = Cr - 128,
//   (256 Y + 359 e + 128) >> 8       = Y + e + ((103 e + 128) >> 8)
//   (256 Y - 88 d - 183 e + 128) >> 8 = Y - e + ((73 e - 88 d + 128) >> 8)
//   (256 Y + 454 d + 128) >> 8       = Y + 2 d + ((128 - 58 d) >> 8)
// since 256 Y, 256 e and 512 d leave the floor of the shift unchanged; the remaining sums stay
// within +-21000 and the arithmetic shift of an int16 lane is the floor.
struct Terms {
  // Signed amounts to add to Y, already rounded and shifted but not clamped. Over all 8-bit
  // chroma, r spans -179 to 178, g -134 to 136 and b -227 to 225, so they need 16-bit lanes.
  VI16 r, g, b;
};
// Splitting off the multiples of 256 is what keeps the products inside int16. For Cr = 255, e is
// 127 and 359 * 127 = 45593 would overflow, while 103 * 127 + 128 = 13209 fits; shifted it gives
// 51, and 127 + 51 = 178, the same as (45593 + 128) >> 8.
HWY_INLINE Terms terms(V16 cb, V16 cr) {
  const DI16 di;
  // The inputs are bytes widened to 16 bits, at most 255, so reading them as signed changes no
  // value and the subtraction can go negative.
  const VI16 d = hn::Sub(hn::BitCast(di, cb), hn::Set(di, 128)), e = hn::Sub(hn::BitCast(di, cr), hn::Set(di, 128));
  // Half of 256, added before each shift so that it rounds to nearest instead of down.
  const VI16 half = hn::Set(di, 128);
  return {hn::Add(e, hn::ShiftRight<8>(hn::Add(hn::Mul(e, weight(di, 103)), half))),
          hn::Sub(hn::ShiftRight<8>(hn::Add(hn::Sub(hn::Mul(e, weight(di, 73)), hn::Mul(d, weight(di, 88))), half)), e),
          hn::Add(hn::Add(d, d), hn::ShiftRight<8>(hn::Sub(half, hn::Mul(d, weight(di, 58)))))};
}


// Handles one full vector of pixels. The chroma parts are taken ready-made, which lets the caller
// use them for a second luma row. A whole vector of luma is read and a whole vector of pixels
// written, so the caller must have that many left in the row.
template <Fmt D>
HWY_INLINE void convert(const uint8_t* y, const Part& r, const Part& g, const Part& b, uint8_t* dst) {
  const D8 d;
  const V8 yv = hn::LoadU(d, y);
  store<D>(d, Pixels{apply(yv, r), apply(yv, g), apply(yv, b), hn::Set(d, 0xFF)}, dst);
}

// One or two rows (y1 and d1 null for one) with the same chroma row: at 4:2:0 the chroma terms
// serve both rows of a pair.
template <ChromaRow L, Fmt D>
void Rows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1, int32_t n) {
  const D8 d;
  // Pixels per step, known only at run time on targets with scalable vectors.
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  constexpr int B = color::bytesOf(D);
  int32_t x = 0;
  // Only whole vectors are taken, so no load or store passes the end of a row. With N = 16 and n =
  // 37 the loop handles pixels 0 to 31 and leaves 5 for the scalar calls below.
  for (; x + N <= n; x += N) {
    Part r, g, b;
    if constexpr (L == ChromaRow::PlanarPairs || L == ChromaRow::InterleavedPairs) {
      Terms t;
      if constexpr (L == ChromaRow::PlanarPairs) {
        // N pixels need just N / 2 samples from each chroma plane, so the load is half a vector
        // wide. A full load could read past the end of the chroma row.
        const hn::Rebind<uint8_t, D16> dh;
        t = terms(hn::PromoteTo(D16(), hn::LoadU(dh, cb + x / 2)), hn::PromoteTo(D16(), hn::LoadU(dh, cr + x / 2)));
      } else {
        // N bytes hold N / 2 Cb, Cr pairs, enough for N pixels. The byte offset is therefore x
        // itself, with Cb in the even lanes and Cr in the odd ones.
        const V8 pairs = hn::LoadU(d, cb + x);
        t = terms(even(pairs), odd(pairs));
      }
      // There are N / 2 terms per channel here, each serving two neighbouring pixels.
      r = shared(t.r), g = shared(t.g), b = shared(t.b);
    } else {
      V8 vb, vr;
      if constexpr (L == ChromaRow::Planar) {
        vb = hn::LoadU(d, cb + x);
        vr = hn::LoadU(d, cr + x);
      } else {
        // The index is widened before doubling because 2 * x can exceed the int32_t range on very
        // wide rows.
        hn::LoadInterleaved2(d, cb + 2 * static_cast<size_t>(x), vb, vr);
      }
      // N samples widened to 16 bits fill two vectors, so even and odd pixels are computed apart
      // and brought together again by perPixel.
      const Terms te = terms(even(vb), even(vr)), to = terms(odd(vb), odd(vr));
      r = perPixel(te.r, to.r), g = perPixel(te.g, to.g), b = perPixel(te.b, to.b);
    }
    convert<D>(y0 + x, r, g, b, d0 + static_cast<size_t>(x) * B);
    // Only y1 is tested, so y1 and d1 must be both null or both set. The second row reuses r, g
    // and b, which saves a second chroma load and multiplication.
    if (y1) convert<D>(y1 + x, r, g, b, d1 + static_cast<size_t>(x) * B);
  }
  // x is even here, so the pair layouts resume at a pair.
  const size_t cx = L == ChromaRow::Planar || L == ChromaRow::InterleavedPairs ? x : L == ChromaRow::Interleaved ? 2 * size_t(x) : x / 2;
  // Interleaved layouts pass a null cr, which has to stay null: adding an offset to a null pointer
  // is undefined.
  const uint8_t* crx = cr ? cr + cx : cr;
  // Finishes the row from pixel x. This call is made even when the vectors covered the whole row,
  // with a count of 0, and it does the entire row when n is below N.
  color::yccToRgbRow<L, D>(y0 + x, cb + cx, crx, d0 + static_cast<size_t>(x) * B, n - x);
  if (y1) color::yccToRgbRow<L, D>(y1 + x, cb + cx, crx, d1 + static_cast<size_t>(x) * B, n - x);
}

using RowsFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int32_t);
// Indexed by the numeric value of Fmt, so the order here must match the enumerators: Rgb565 is 0,
// Rgb888 is 1 and Rgba8888 is 2.
template <ChromaRow L>
constexpr RowsFn kRowsOf[] = {&Rows<L, Fmt::Rgb565>, &Rows<L, Fmt::Rgb888>, &Rows<L, Fmt::Rgba8888>};

}  // namespace

// A plain function with integer selectors, so that a single exported name covers all twelve layout
// and format combinations. fmt must be 0 to 2, since it indexes the table directly; a layout that
// matches none of the first three is treated as InterleavedPairs.
void YccToRgbRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1,
                  int32_t n, int layout, int fmt) {
  const RowsFn* rows = layout == int(ChromaRow::Planar)        ? kRowsOf<ChromaRow::Planar>
                       : layout == int(ChromaRow::PlanarPairs) ? kRowsOf<ChromaRow::PlanarPairs>
                       : layout == int(ChromaRow::Interleaved) ? kRowsOf<ChromaRow::Interleaved>
                                                               : kRowsOf<ChromaRow::InterleavedPairs>;
  rows[fmt](y0, y1, cb, cr, d0, d1, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
// Closes the region compiled with the current target's instruction set. It must pair with
// HWY_BEFORE_NAMESPACE, or later code would be built with those target options too.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

#include "color/rules.h"

namespace hbx {
// Builds the table of per-target YccToRgbRows pointers that HWY_DYNAMIC_DISPATCH reads in
// vectorRows. It has to stand in the namespace that directly encloses HWY_NAMESPACE.
HWY_EXPORT(YccToRgbRows);

namespace {
using color::ChromaRow;
using color::Fmt;
using color::Sampling;

// ---- Row kernels --------------------------------------------------------------------------------
// yuvp / yyuvp: separate Cb and Cr rows; yuv / yyuv: one row of Cb, Cr pairs. The yy kernels
// share a sample between the pixels of a pair and need one pair at least.
#define HBX_ROW_KERNEL(name, L, D, params, check, args) \
  void name params {                                    \
    check;                                              \
    color::yccToRgbRow<ChromaRow::L, Fmt::D> args;      \
  }
#define HBX_PLANAR_ROW(name, L, D, check)                                                            \
  HBX_ROW_KERNEL(name, L, D, (const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int32_t n), check, \
                 (y, cb, cr, dst, n))
// Both chroma components come from cbcr, so the separate Cr pointer is null.
#define HBX_PSEUDO_ROW(name, L, D, check) \
  HBX_ROW_KERNEL(name, L, D, (const uint8_t* y, const uint8_t* cbcr, uint8_t* dst, int32_t n), check, (y, cbcr, nullptr, dst, n))
// The entry points already reject width 1 for half-width samplings, so this check matters when a C
// implementation is called directly.
#define HBX_PAIR_CHECK HBX_FATAL_CHECK(n >= 2)

// The empty last argument means no width check: with a chroma sample for each pixel, a width of 1
// is valid. Although the names say bgr, the Fmt argument decides the byte order.
HBX_PLANAR_ROW(yuvp2bgr565, Planar, Rgb565, )
HBX_PLANAR_ROW(yuvp2bgr888, Planar, Rgb888, )
HBX_PLANAR_ROW(yuvp2bgra, Planar, Rgba8888, )
HBX_PLANAR_ROW(yyuvp2bgr565, PlanarPairs, Rgb565, HBX_PAIR_CHECK)
HBX_PLANAR_ROW(yyuvp2bgr888, PlanarPairs, Rgb888, HBX_PAIR_CHECK)
HBX_PLANAR_ROW(yyuvp2bgra, PlanarPairs, Rgba8888, HBX_PAIR_CHECK)
HBX_PSEUDO_ROW(yuv2bgr565, Interleaved, Rgb565, )
HBX_PSEUDO_ROW(yuv2bgr888, Interleaved, Rgb888, )
HBX_PSEUDO_ROW(yuv2bgra, Interleaved, Rgba8888, )
HBX_PSEUDO_ROW(yyuv2bgr565, InterleavedPairs, Rgb565, HBX_PAIR_CHECK)
HBX_PSEUDO_ROW(yyuv2bgr888, InterleavedPairs, Rgb888, HBX_PAIR_CHECK)
HBX_PSEUDO_ROW(yyuv2bgra, InterleavedPairs, Rgba8888, HBX_PAIR_CHECK)

// The drivers hand one or two rows that share a chroma row to a `Rows` function: two at
// 4:2:0 (y1 and d1 null for the last row of an odd height), one otherwise.
using Rows = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1,
                      int32_t n);
using PlanarKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t);
using PseudoKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);

// Adapts a one-row kernel to the Rows signature. The kernel is a template argument, so every
// instantiation calls a fixed function. Unlike the vector path, the chroma terms are worked out
// again for the second row.
template <PlanarKernel K>
void planarRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1, int32_t n) {
  K(y0, cb, cr, d0, n);
  if (y1) K(y1, cb, cr, d1, n);
}
// The unnamed parameter is the Cr pointer, which toRgb passes as null for this layout.
template <PseudoKernel K>
void pseudoRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cbcr, const uint8_t*, uint8_t* d0, uint8_t* d1, int32_t n) {
  K(y0, cbcr, d0, n);
  if (y1) K(y1, cbcr, d1, n);
}
// Turns the template arguments into the integers YccToRgbRows expects. The target is looked up on
// each call, thus once per row or row pair.
template <ChromaRow L, Fmt D>
void vectorRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1, int32_t n) {
  HWY_DYNAMIC_DISPATCH(YccToRgbRows)(y0, y1, cb, cr, d0, d1, n, int(L), int(D));
}

using PlanarFn = void(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      uint8_t*, uint32_t);
using PseudoFn = void(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

// Destination row r from luma row r and chroma row r (r / 2 at 4:2:0); cr is null for a
// pseudo-planar source.
void toRgb(Sampling s, Rows rows, const uint8_t* srcY, const uint8_t* cb, const uint8_t* cr, size_t ys, size_t cbs,
           size_t crs, uint8_t* dst, size_t ds, uint32_t w, uint32_t h) {
  // At 4:2:0 two luma rows share a chroma row, so they are converted together.
  const uint32_t step = s == Sampling::S420 ? 2 : 1;
  for (uint32_t r = 0; r < h; r += step) {
    // For h = 5 at 4:2:0, rows 0-1 and 2-3 go as pairs and row 4 goes alone, without touching a
    // sixth row in the source or destination.
    const bool two = step == 2 && r + 1 < h;
    const size_t k = color::chromaRowOf(s, r);
    rows(srcY + r * ys, two ? srcY + (r + 1) * ys : nullptr, cb + k * cbs, cr ? cr + k * crs : nullptr, dst + r * ds,
         two ? dst + (r + 1) * ds : nullptr, static_cast<int32_t>(w));
  }
}

// Settles the four strides, giving strideOr the packed row size as the alternative to the caller's
// value, then starts the row walk. It checks no arguments itself; that is left to
// planarToRgbEntry.
void planarToRgb(Sampling s, Fmt to, Rows rows, const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t w,
                 uint32_t h, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst,
                 uint32_t dstStride) {
  const uint64_t chroma = color::planarChromaStride(s, w);
  toRgb(s, rows, srcY, srcCb, srcCr, color::strideOr(srcYStride, w), color::strideOr(srcCbStride, chroma),
        color::strideOr(srcCrStride, chroma), dst, color::strideOr(dstStride, uint64_t{w} * color::bytesOf(to)), w, h);
}

// The interleaved plane travels as cb. The null cr tells toRgb not to advance a second chroma
// pointer, so its stride of 0 is never used.
void pseudoToRgb(Sampling s, Fmt to, Rows rows, const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
                 uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  toRgb(s, rows, srcY, srcC, nullptr, color::strideOr(srcYStride, w),
        color::strideOr(srcCStride, color::pseudoChromaStride(s, w)), 0, dst,
        color::strideOr(dstStride, uint64_t{w} * color::bytesOf(to)), w, h);
}

// ---- Entry points -----------------------------------------------------------------------------------

void planarToRgbEntry(const char* name, SlotRef slot, Sampling s, Fmt to, const uint8_t* srcY, const uint8_t* srcCb,
                      const uint8_t* srcCr, uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCbStride,
                      uint32_t srcCrStride, uint8_t* dst, uint32_t dstStride) {
  // Built before any check, so that rejections are reported through the same object that would run
  // the call.
  Call op(name, slot, color::alignmentRule({srcY, srcCb, srcCr, dst}, w, {srcYStride, srcCbStride, srcCrStride, dstStride}));
  // Each failed check returns before op.run, so no implementation sees the arguments. The first
  // failure decides the message: a null pointer together with a zero width is reported as the null
  // pointer.
  if (color::anyNull({srcY, srcCb, srcCr, dst})) return op.reject("null image pointer");
  if (!w || !h) return op.reject("zero width or height");
  // Height has no matching rule: a single row at 4:2:0 is converted alone by toRgb.
  if (color::halfWidth(s) && w == 1) return op.reject("width 1 holds no pixel pair");
  if (color::below(srcYStride, w)) return op.reject("luma stride below the width");
  const uint64_t chromaMin = color::planarChromaStride(s, w);
  if (color::below(srcCbStride, chromaMin) || color::below(srcCrStride, chromaMin))
    return op.reject("chroma stride below the chroma row size");
  // The product is taken in 64 bits. With w = 2^30 and 4 bytes per pixel it is 2^32, which would
  // wrap to 0 in 32 bits and make any stride look wide enough.
  if (color::below(dstStride, uint64_t{w} * color::bytesOf(to))) return op.reject("destination stride below the row size");
  // PlanarFn spells out the parameter types of the C and V functions, so a change to
  // HBX_PLANAR_PARAMS must be repeated there.
  op.run<PlanarFn>(srcY, srcCb, srcCr, w, h, srcYStride, srcCbStride, srcCrStride, dst, dstStride);
}

// Follows the same order of checks as planarToRgbEntry, with one chroma pointer and stride instead
// of two.
void pseudoToRgbEntry(const char* name, SlotRef slot, Sampling s, Fmt to, const uint8_t* srcY, const uint8_t* srcC,
                      uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  Call op(name, slot, color::alignmentRule({srcY, srcC, dst}, w, {srcYStride, srcCStride, dstStride}));
  if (color::anyNull({srcY, srcC, dst})) return op.reject("null image pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (color::halfWidth(s) && w == 1) return op.reject("width 1 holds no pixel pair");
  if (color::below(srcYStride, w)) return op.reject("luma stride below the width");
  // The minimum here is in bytes of a row of Cb, Cr pairs, hence pseudoChromaStride and not the
  // per-plane size.
  if (color::below(srcCStride, color::pseudoChromaStride(s, w))) return op.reject("chroma stride below the chroma row size");
  if (color::below(dstStride, uint64_t{w} * color::bytesOf(to))) return op.reject("destination stride below the row size");
  op.run<PseudoFn>(srcY, srcC, w, h, srcYStride, srcCStride, dst, dstStride);
}

}  // namespace
}  // namespace hbx

#define HBX_PLANAR_PARAMS                                                                                         \
  const uint8_t *srcY, const uint8_t *srcCb, const uint8_t *srcCr, uint32_t w, uint32_t h, uint32_t srcYStride,   \
      uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride
// Passed by position, so the order must follow HBX_PLANAR_PARAMS. Swapping two strides would still
// compile, as they share a type.
#define HBX_PLANAR_ARGS srcY, srcCb, srcCr, w, h, srcYStride, srcCbStride, srcCrStride, dst, dstStride
#define HBX_PSEUDO_PARAMS \
  const uint8_t *srcY, const uint8_t *srcC, uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst, uint32_t dstStride
#define HBX_PSEUDO_ARGS srcY, srcC, w, h, srcYStride, srcCStride, dst, dstStride

// name, sampling, target format, the reference row kernel and its chroma layout: the reference
// and vector implementations and the entry point.
#define HBX_FROM_PLANAR(name, S, D, kernel, L)                                                                       \
  extern "C" void name##C(HBX_PLANAR_PARAMS) {                                                                       \
    hbx::planarToRgb(hbx::color::Sampling::S, hbx::color::Fmt::D, &hbx::planarRows<&hbx::kernel>, HBX_PLANAR_ARGS);                   \
  }                                                                                                                  \
  extern "C" void name##V(HBX_PLANAR_PARAMS) {                                                                       \
    hbx::planarToRgb(hbx::color::Sampling::S, hbx::color::Fmt::D,                                                   \
                     &hbx::vectorRows<hbx::color::ChromaRow::L, hbx::color::Fmt::D>, HBX_PLANAR_ARGS);          \
  }                                                                                                                  \
  HBX_API void name(HBX_PLANAR_PARAMS) {                                                                             \
    hbx::planarToRgbEntry(__func__, hbx::slot::name, hbx::color::Sampling::S, hbx::color::Fmt::D, HBX_PLANAR_ARGS); \
  }
// The C function gets its layout and format from the kernel, the V function from L and D. The two
// must describe the same conversion, because nothing here compares them. __func__ expands inside
// the public function and so yields its own name for the Call.
#define HBX_FROM_PSEUDO(name, S, D, kernel, L)                                                                       \
  extern "C" void name##C(HBX_PSEUDO_PARAMS) {                                                                       \
    hbx::pseudoToRgb(hbx::color::Sampling::S, hbx::color::Fmt::D, &hbx::pseudoRows<&hbx::kernel>, HBX_PSEUDO_ARGS);                   \
  }                                                                                                                  \
  extern "C" void name##V(HBX_PSEUDO_PARAMS) {                                                                       \
    hbx::pseudoToRgb(hbx::color::Sampling::S, hbx::color::Fmt::D,                                                   \
                     &hbx::vectorRows<hbx::color::ChromaRow::L, hbx::color::Fmt::D>, HBX_PSEUDO_ARGS);          \
  }                                                                                                                  \
  HBX_API void name(HBX_PSEUDO_PARAMS) {                                                                             \
    hbx::pseudoToRgbEntry(__func__, hbx::slot::name, hbx::color::Sampling::S, hbx::color::Fmt::D, HBX_PSEUDO_ARGS); \
  }

// The 4:2:2 and 4:2:0 entries use the same kernels and layouts. Only the sampling argument
// differs, and it makes toRgb reuse a chroma row for two luma rows.
HBX_FROM_PLANAR(hbxColorYCbCr444PlanarToRGB565u8, S444, Rgb565, yuvp2bgr565, Planar)
HBX_FROM_PLANAR(hbxColorYCbCr444PlanarToRGB888u8, S444, Rgb888, yuvp2bgr888, Planar)
HBX_FROM_PLANAR(hbxColorYCbCr444PlanarToRGBA8888u8, S444, Rgba8888, yuvp2bgra, Planar)
HBX_FROM_PLANAR(hbxColorYCbCr422PlanarToRGB565u8, S422, Rgb565, yyuvp2bgr565, PlanarPairs)
HBX_FROM_PLANAR(hbxColorYCbCr422PlanarToRGB888u8, S422, Rgb888, yyuvp2bgr888, PlanarPairs)
HBX_FROM_PLANAR(hbxColorYCbCr422PlanarToRGBA8888u8, S422, Rgba8888, yyuvp2bgra, PlanarPairs)
HBX_FROM_PLANAR(hbxColorYCbCr420PlanarToRGB565u8, S420, Rgb565, yyuvp2bgr565, PlanarPairs)
HBX_FROM_PLANAR(hbxColorYCbCr420PlanarToRGB888u8, S420, Rgb888, yyuvp2bgr888, PlanarPairs)
HBX_FROM_PLANAR(hbxColorYCbCr420PlanarToRGBA8888u8, S420, Rgba8888, yyuvp2bgra, PlanarPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGB565u8, S444, Rgb565, yuv2bgr565, Interleaved)
HBX_FROM_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGB888u8, S444, Rgb888, yuv2bgr888, Interleaved)
HBX_FROM_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGBA8888u8, S444, Rgba8888, yuv2bgra, Interleaved)
HBX_FROM_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGB565u8, S422, Rgb565, yyuv2bgr565, InterleavedPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGB888u8, S422, Rgb888, yyuv2bgr888, InterleavedPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGBA8888u8, S422, Rgba8888, yyuv2bgra, InterleavedPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGB565u8, S420, Rgb565, yyuv2bgr565, InterleavedPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGB888u8, S420, Rgb888, yyuv2bgr888, InterleavedPairs)
HBX_FROM_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGBA8888u8, S420, Rgba8888, yyuv2bgra, InterleavedPairs)

#endif  // HWY_ONCE
