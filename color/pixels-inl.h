// Per-target helpers of the colour vector kernels: packed pixels to and from one byte vector
// per channel, and the even/odd split that lets 16-bit lanes carry pixel pairs. Included by
// each colour vector source inside its target loop.
#if defined(HBX_COLOR_PIXELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_COLOR_PIXELS_INL_H_
#undef HBX_COLOR_PIXELS_INL_H_
#else
#define HBX_COLOR_PIXELS_INL_H_
#endif

#include <hwy/highway.h>

#include "color/reference.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace px {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::RepartitionToWide<D8>;
using DI16 = hn::RebindToSigned<D16>;
using V8 = hn::Vec<D8>;
using V16 = hn::Vec<D16>;
using VI16 = hn::Vec<DI16>;

// Channel bytes of Lanes(D8) pixels.
struct Pixels {
  V8 c0, c1, c2, a;
};

// Sources are RGB565, RGB888 or RGBA8888 (alpha 255 for the first two).
template <color::Fmt F>
HWY_INLINE Pixels load(D8 d, const uint8_t* p) {
  Pixels px;
  constexpr int B = color::bytesOf(F);
  if constexpr (B == 2) {
    V8 lo, hi;
    hn::LoadInterleaved2(d, p, lo, hi);
    px.c0 = hn::ShiftLeft<3>(lo);
    px.c1 = hn::And(hn::Or(hn::ShiftRight<3>(lo), hn::ShiftLeft<5>(hi)), hn::Set(d, 0xFC));
    px.c2 = hn::And(hi, hn::Set(d, 0xF8));
    px.a = hn::Set(d, 0xFF);
  } else if constexpr (B == 3) {
    hn::LoadInterleaved3(d, p, px.c0, px.c1, px.c2);
    px.a = hn::Set(d, 0xFF);
  } else {
    hn::LoadInterleaved4(d, p, px.c0, px.c1, px.c2, px.a);
  }
  return px;
}

// Stores in format F: c0 first (or in the low bits) for the RGB formats, c2 for the BGR ones.
template <color::Fmt F>
HWY_INLINE void store(D8 d, const Pixels& px, uint8_t* p) {
  constexpr bool reversed = F == color::Fmt::Bgr565 || F == color::Fmt::Bgr888 || F == color::Fmt::Bgra8888;
  const V8 first = reversed ? px.c2 : px.c0, last = reversed ? px.c0 : px.c2;
  constexpr int B = color::bytesOf(F);
  if constexpr (B == 2) {
    // word = (last >> 3) << 11 | (c1 >> 2) << 5 | first >> 3, split into its two bytes.
    const V8 lo = hn::Or(hn::ShiftRight<3>(first), hn::And(hn::ShiftLeft<3>(px.c1), hn::Set(d, 0xE0)));
    const V8 hi = hn::Or(hn::And(last, hn::Set(d, 0xF8)), hn::ShiftRight<5>(px.c1));
    hn::StoreInterleaved2(lo, hi, d, p);
  } else if constexpr (B == 3) {
    hn::StoreInterleaved3(first, px.c1, last, d, p);
  } else {
    hn::StoreInterleaved4(first, px.c1, last, px.a, d, p);
  }
}

// A weight the compiler cannot see: GCC rewrites a vector multiply by a constant into a chain of
// shifts and adds, which costs several times the multiply here.
template <class D>
HWY_INLINE hn::Vec<D> weight(D d, hn::TFromD<D> w) {
  asm("" : "+r"(w));
  return hn::Set(d, w);
}

// 16-bit lane k holds byte 2k (even) or byte 2k + 1 (odd) of v.
HWY_INLINE V16 even(V8 v) { return hn::And(hn::BitCast(D16(), v), hn::Set(D16(), 0xFF)); }
HWY_INLINE V16 odd(V8 v) { return hn::ShiftRight<8>(hn::BitCast(D16(), v)); }
// The inverse, for lanes that hold values up to 255.
HWY_INLINE V8 pairUp(V16 evenLanes, V16 oddLanes) { return hn::BitCast(D8(), hn::Or(evenLanes, hn::ShiftLeft<8>(oddLanes))); }

// sat(Y + t) for |t| <= 255 without leaving bytes: the positive and the negative part of t, one
// of them 0, added and subtracted with saturation.
struct Part {
  V8 pos, neg;
};
HWY_INLINE void split(VI16 t, V16& pos, V16& neg) {
  const VI16 p = hn::Max(t, hn::Zero(DI16()));
  pos = hn::BitCast(D16(), p);
  neg = hn::BitCast(D16(), hn::Sub(p, t));
}
// A term per pixel pair, copied into both bytes of its lane.
HWY_INLINE Part shared(VI16 t) {
  V16 p, n;
  split(t, p, n);
  const V16 twice = hn::Set(D16(), 0x0101);
  return {hn::BitCast(D8(), hn::Mul(p, twice)), hn::BitCast(D8(), hn::Mul(n, twice))};
}
// A term per pixel, from the even and the odd pixels.
HWY_INLINE Part perPixel(VI16 tEven, VI16 tOdd) {
  V16 pe, ne, po, no;
  split(tEven, pe, ne);
  split(tOdd, po, no);
  return {pairUp(pe, po), pairUp(ne, no)};
}
HWY_INLINE V8 apply(V8 y, const Part& t) { return hn::SaturatedSub(hn::SaturatedAdd(y, t.pos), t.neg); }

using D32 = hn::Repartition<uint32_t, D8>;
using V32 = hn::Vec<D32>;

// Loads of four RGB888 or RGBA8888 pixels per 16-byte block, for in-block byte shuffles: RGB888
// moves source words 3b .. 3b + 3 into block b and so reads Lanes(D8) / 4 bytes beyond its
// 3 / 4 Lanes(D8); loops leave kSlack pixels for them.
template <color::Fmt F>
struct PixelBlocks {
  static constexpr int B = color::bytesOf(F);
  static constexpr int32_t kSlack = B == 3 ? static_cast<int32_t>(hn::MaxLanes(D8()) / 12 + 1) : 0;
  decltype(hn::SetTableIndices(D32(), static_cast<const int32_t*>(nullptr))) blocks;
  HWY_INLINE PixelBlocks() {
    if constexpr (B == 3) {
      alignas(64) int32_t idx[hn::MaxLanes(D32())];
      for (size_t l = 0; l < hn::Lanes(D32()); ++l) idx[l] = static_cast<int32_t>(3 * (l / 4) + l % 4);
      blocks = hn::SetTableIndices(D32(), idx);
    }
  }
  // Vector m of a step of Lanes(D8) pixels.
  HWY_INLINE V8 load(const uint8_t* s, size_t m) const {
    const D8 d;
    if constexpr (B == 4) return hn::LoadU(d, s + m * hn::Lanes(d));
    return hn::BitCast(d, hn::TableLookupLanes(hn::BitCast(D32(), hn::LoadU(d, s + m * 3 * hn::Lanes(d) / 4)), blocks));
  }
};
}  // namespace px
}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif
