// Transposes and flips of 1-, 2-, 3- and 4-byte units. Units are copied as raw bytes, so
// float NaNs keep their bits, and 16- and 32-bit planes may lie at any address.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/transpose_flip.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/reverse-inl.h"
#include "arith/rows-inl.h"

#ifndef HBX_ARITH_TRANSPOSE_FLIP_UNITS_
#define HBX_ARITH_TRANSPOSE_FLIP_UNITS_
#include <cstring>

#include "runtime/frame.h"

namespace hbx::arith {
// Row steps: 16- and 32-bit planes step by the stride rounded down to whole elements.
template <size_t S>
inline size_t stepOf(uint32_t stride) {
  return (S == 2 || S == 4) ? stride / S * S : stride;
}
template <size_t S>
inline void copyUnit(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, S);
}
template <size_t S>
inline void swapUnit(uint8_t* a, uint8_t* b) {
  uint8_t t[S];
  std::memcpy(t, a, S), std::memcpy(a, b, S), std::memcpy(b, t, S);
}

// A transpose onto its own square source swaps across the diagonal.
template <size_t S>
inline bool swapSquare(const uint8_t* src, uint32_t w, uint32_t h, size_t sstep, uint8_t* dst, size_t dstep) {
  if (src != dst || w != h || sstep != dstep) return false;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = y + 1; x < w; ++x) swapUnit<S>(dst + y * dstep + x * S, dst + x * dstep + y * S);
  return true;
}
template <size_t S>
inline void transposeUnits(const uint8_t* src, size_t x0, size_t x1, size_t y0, size_t y1, size_t sstep, uint8_t* dst,
                           size_t dstep) {
  for (size_t y = y0; y < y1; ++y)
    for (size_t x = x0; x < x1; ++x) copyUnit<S>(dst + x * dstep + y * S, src + y * sstep + x * S);
}

// Row operations of the flips, one unit at a time.
template <size_t S>
struct UnitRows {
  static void reverse(const uint8_t* s, uint8_t* d, size_t w) {
    for (size_t x = 0; x < w; ++x) copyUnit<S>(d + (w - 1 - x) * S, s + x * S);
  }
  static void reverseInPlace(uint8_t* r, size_t w) {
    for (size_t x = 0; x < w / 2; ++x) swapUnit<S>(r + x * S, r + (w - 1 - x) * S);
  }
  static void swapRows(uint8_t* a, uint8_t* b, size_t w) {
    for (size_t x = 0; x < w; ++x) swapUnit<S>(a + x * S, b + x * S);
  }
  static void swapReversed(uint8_t* a, uint8_t* b, size_t w) {
    for (size_t x = 0; x < w; ++x) swapUnit<S>(a + x * S, b + (w - 1 - x) * S);
  }
};

// Reversing 16 RGB888 pixels (48 bytes in three 16-byte vectors): output byte i of vector k
// comes from byte 45 - 3 (i / 3) + i % 3 of the input; idx[k][m] picks the bytes that lie in
// input vector m (0x80: none, the lookup gives 0).
struct Mirror3Tables {
  uint8_t idx[3][3][16];
};
constexpr Mirror3Tables mirror3Tables() {
  Mirror3Tables t{};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 16; ++j) {
      const int i = 16 * k + j, src = 45 - 3 * (i / 3) + i % 3;
      for (int m = 0; m < 3; ++m) t.idx[k][m][j] = static_cast<uint8_t>(src / 16 == m ? src % 16 : 0x80);
    }
  return t;
}
alignas(16) inline constexpr Mirror3Tables kMirror3 = mirror3Tables();

// The flip of every level: `Rows` does the row work. In place (src == dst) the strides must
// agree as passed; otherwise the call is refused with an error line and nothing changes.
template <size_t S, class Rows>
hbxStatus flipWith(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride, int32_t dir) {
  const size_t sstep = stepOf<S>(srcStride), dstep = stepOf<S>(dstStride);
  auto row = [&](size_t y) { return dst + y * dstep; };
  if (src == dst) {
    if (srcStride != dstStride) {
      errorLine(name, "in-place flip with unequal strides");
      return HBX_BAD_ARGUMENT;
    }
    if (dir == 1)
      for (size_t y = 0; y < h; ++y) Rows::reverseInPlace(row(y), w);
    if (dir == 2)
      for (size_t i = 0; i < h / 2; ++i) Rows::swapRows(row(i), row(h - 1 - i), w);
    if (dir == 3) {
      for (size_t i = 0; i < h / 2; ++i) Rows::swapReversed(row(i), row(h - 1 - i), w);
      if (h % 2) Rows::reverseInPlace(row(h / 2), w);
    }
    return HBX_OK;
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * sstep;
    if (dir == 1) Rows::reverse(s, row(y), w);
    else if (dir == 3) Rows::reverse(s, row(h - 1 - y), w);
    else std::memcpy(row(dir == 2 ? h - 1 - y : y), s, w * S);
  }
  return HBX_OK;
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// ---- Transposes ------------------------------------------------------------------------------
// K vectors of K lanes, transposed in log2(K) rounds: each round interleaves vector j with
// vector j + K/2, which rotates the bits of (row, lane) by one place.
template <class D, size_t K>
HWY_INLINE void transposeVecs(D d, hn::Vec<D> (&v)[K]) {
  hn::Vec<D> t[K];
  for (size_t round = 1; round < K; round *= 2) {
    for (size_t j = 0; j < K / 2; ++j) {
      t[2 * j] = hn::InterleaveLower(d, v[j], v[j + K / 2]);
      t[2 * j + 1] = hn::InterleaveUpper(d, v[j], v[j + K / 2]);
    }
    for (size_t i = 0; i < K; ++i) v[i] = t[i];
  }
}

// One square tile of 128-bit rows: 16 bytes, 8 u16 or 4 u32. `unitsLeft` and `rowsLeft` count
// the units from the tile's first one to the end of its source and destination rows.
template <size_t S>
struct Tile {
  static constexpr size_t K = 16 / S;
  HWY_INLINE static void run(const uint8_t* s, size_t sstep, uint8_t* o, size_t ostep, size_t, size_t) {
    using T = hwy::UnsignedFromSize<S>;
    const hn::FixedTag<T, K> d;
    hn::Vec<decltype(d)> v[K];
    for (size_t i = 0; i < K; ++i) v[i] = hn::LoadU(d, reinterpret_cast<const T*>(s + i * sstep));
    transposeVecs(d, v);
    for (size_t i = 0; i < K; ++i) hn::StoreU(v[i], d, reinterpret_cast<T*>(o + i * ostep));
  }
};
// RGB888: 4 x 4 pixels, each row of 12 bytes spread into four 32-bit lanes and gathered back
// after the 32-bit transpose. A 16-byte load or store reaches 4 bytes past the 4 pixels, so it
// is used only where those bytes lie inside the row: a store's extra bytes land on pixels that
// a later tile or the edge loop writes again.
template <>
struct Tile<3> {
  static constexpr size_t K = 4;
  HWY_INLINE static void run(const uint8_t* s, size_t sstep, uint8_t* o, size_t ostep, size_t unitsLeft,
                             size_t rowsLeft) {
    const hn::FixedTag<uint8_t, 16> d8;
    const hn::FixedTag<uint32_t, 4> d32;
    alignas(16) static constexpr uint8_t kSpread[16] = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
    alignas(16) static constexpr uint8_t kGather[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0};
    const auto spread = hn::Load(d8, kSpread), gather = hn::Load(d8, kGather);
    const bool wholeLoads = unitsLeft >= 6, wholeStores = rowsLeft >= 6;
    hn::Vec<decltype(d32)> v[K];
    for (size_t i = 0; i < K; ++i) {
      const uint8_t* p = s + i * sstep;
      hn::Vec<decltype(d8)> row;
      if (wholeLoads) {
        row = hn::LoadU(d8, p);
      } else {
        alignas(16) uint8_t t[16] = {};
        std::memcpy(t, p, 12);
        row = hn::Load(d8, t);
      }
      v[i] = hn::BitCast(d32, hn::TableLookupBytes(row, spread));
    }
    transposeVecs(d32, v);
    for (size_t i = 0; i < K; ++i) {
      const auto row = hn::TableLookupBytes(hn::BitCast(d8, v[i]), gather);
      if (wholeStores) {
        hn::StoreU(row, d8, o + i * ostep);
      } else {
        alignas(16) uint8_t t[16];
        hn::Store(row, d8, t);
        std::memcpy(o + i * ostep, t, 12);
      }
    }
  }
};

template <size_t S>
void transposeTiles(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  const size_t sstep = arith::stepOf<S>(srcStride), dstep = arith::stepOf<S>(dstStride);
  if (arith::swapSquare<S>(src, w, h, sstep, dst, dstep)) return;
  // Bands of tiles stacked so that each destination row gets 64 contiguous bytes at a time:
  // whole cache lines, written while they are still held.
  constexpr size_t K = Tile<S>::K, kBand = 64 / S / K * K;
  size_t y0 = 0;
  for (; y0 + kBand <= h; y0 += kBand) {
    size_t x0 = 0;
    for (; x0 + K <= w; x0 += K)
      for (size_t ty = y0; ty < y0 + kBand; ty += K)
        Tile<S>::run(src + ty * sstep + x0 * S, sstep, dst + x0 * dstep + ty * S, dstep, w - x0, h - ty);
    arith::transposeUnits<S>(src, x0, w, y0, y0 + kBand, sstep, dst, dstep);
  }
  for (; y0 + K <= h; y0 += K) {
    size_t x0 = 0;
    for (; x0 + K <= w; x0 += K)
      Tile<S>::run(src + y0 * sstep + x0 * S, sstep, dst + x0 * dstep + y0 * S, dstep, w - x0, h - y0);
    arith::transposeUnits<S>(src, x0, w, y0, y0 + K, sstep, dst, dstep);
  }
  arith::transposeUnits<S>(src, 0, w, y0, h, sstep, dst, dstep);
}
void Transpose1(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
  transposeTiles<1>(s, w, h, ss, d, ds);
}
void Transpose2(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
  transposeTiles<2>(s, w, h, ss, d, ds);
}
void Transpose3(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
  transposeTiles<3>(s, w, h, ss, d, ds);
}
void Transpose4(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
  transposeTiles<4>(s, w, h, ss, d, ds);
}

// ---- Flips -----------------------------------------------------------------------------------
// A run of N units in vectors, loaded and stored at any address. Vectors of 256 bits: the
// flips stream whole frames, where wider ones measured no faster.
template <size_t S>
struct Units {
  using T = hwy::UnsignedFromSize<S>;
  using D = hn::CappedTag<T, 32 / S>;
  using V = hn::Vec<D>;
  struct Block {
    V v;
  };
  HWY_INLINE static size_t lanes() { return hn::Lanes(D()); }
  HWY_INLINE static Block load(const uint8_t* p) { return {hn::LoadU(D(), reinterpret_cast<const T*>(p))}; }
  HWY_INLINE static void store(const Block& b, uint8_t* p) { hn::StoreU(b.v, D(), reinterpret_cast<T*>(p)); }
  HWY_INLINE static Block reversed(Block b) { return {reverseLanes(D(), b.v)}; }
};
// RGB888: 16 pixels as three 16-byte vectors, reversed by byte lookups (see kMirror3).
template <>
struct Units<3> {
  using D = hn::FixedTag<uint8_t, 16>;
  using V = hn::Vec<D>;
  struct Block {
    V v[3];
  };
  HWY_INLINE static size_t lanes() { return 16; }
  HWY_INLINE static Block load(const uint8_t* p) {
    const D d;
    return {{hn::LoadU(d, p), hn::LoadU(d, p + 16), hn::LoadU(d, p + 32)}};
  }
  HWY_INLINE static void store(const Block& b, uint8_t* p) {
    const D d;
    hn::StoreU(b.v[0], d, p), hn::StoreU(b.v[1], d, p + 16), hn::StoreU(b.v[2], d, p + 32);
  }
  HWY_INLINE static Block reversed(const Block& b) {
    const D d;
    Block r;
    for (int k = 0; k < 3; ++k) {
      r.v[k] = hn::Zero(d);
      for (int m = 0; m < 3; ++m)
        r.v[k] = hn::Or(r.v[k], hn::TableLookupBytesOr0(b.v[m], hn::Load(d, arith::kMirror3.idx[k][m])));
    }
    return r;
  }
};

template <size_t S>
struct VectorRows {
  using U = Units<S>;
  using One = arith::UnitRows<S>;
  static void reverse(const uint8_t* s, uint8_t* d, size_t w) {
    if constexpr (S == 3) return reverse5(s, d, w);
    // Destination in ascending order, two vectors a step.
    const size_t N = U::lanes();
    size_t x = 0;
    for (; x + 2 * N <= w; x += 2 * N) {
      const auto a = U::load(s + (w - x - N) * S), b = U::load(s + (w - x - 2 * N) * S);
      U::store(U::reversed(a), d + x * S);
      U::store(U::reversed(b), d + (x + N) * S);
    }
    for (; x + N <= w; x += N) U::store(U::reversed(U::load(s + (w - x - N) * S)), d + x * S);
    for (; x < w; ++x) arith::copyUnit<S>(d + x * S, s + (w - 1 - x) * S);
  }
  // RGB888 between separate rows, 5 pixels a step: a 16-byte load holds them, and the 16-byte
  // store starts one byte early, on the last byte of the pixel that the next step (or the tail)
  // writes again. Both stay inside the rows: 6 pixels must remain.
  static void reverse5(const uint8_t* s, uint8_t* d, size_t w) {
    const hn::FixedTag<uint8_t, 16> d8;
    alignas(16) static constexpr uint8_t kFive[16] = {0, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2};
    const auto five = hn::Load(d8, kFive);
    auto step = [&](size_t x) HWY_ATTR {
      hn::StoreU(hn::TableLookupBytes(hn::LoadU(d8, s + 3 * x), five), d8, d + 3 * (w - x - 5) - 1);
    };
    size_t x = 0;
    for (; x + 21 <= w; x += 20) step(x), step(x + 5), step(x + 10), step(x + 15);
    for (; x + 6 <= w; x += 5) step(x);
    for (; x < w; ++x) arith::copyUnit<3>(d + (w - 1 - x) * 3, s + x * 3);
  }
  static void reverseInPlace(uint8_t* r, size_t w) {
    const size_t N = U::lanes();
    size_t x = 0;
    for (; 2 * (x + N) <= w; x += N) {
      const auto a = U::load(r + x * S), b = U::load(r + (w - x - N) * S);
      U::store(U::reversed(b), r + x * S);
      U::store(U::reversed(a), r + (w - x - N) * S);
    }
    for (; x < w / 2; ++x) arith::swapUnit<S>(r + x * S, r + (w - 1 - x) * S);
  }
  static void swapRows(uint8_t* a, uint8_t* b, size_t w) {
    const size_t N = U::lanes();
    size_t x = 0;
    for (; x + N <= w; x += N) {
      const auto va = U::load(a + x * S), vb = U::load(b + x * S);
      U::store(vb, a + x * S);
      U::store(va, b + x * S);
    }
    for (; x < w; ++x) arith::swapUnit<S>(a + x * S, b + x * S);
  }
  // a and b are different rows.
  static void swapReversed(uint8_t* a, uint8_t* b, size_t w) {
    const size_t N = U::lanes();
    size_t x = 0;
    for (; x + N <= w; x += N) {
      const auto va = U::load(a + x * S), vb = U::load(b + (w - x - N) * S);
      U::store(U::reversed(vb), a + x * S);
      U::store(U::reversed(va), b + (w - x - N) * S);
    }
    for (; x < w; ++x) arith::swapUnit<S>(a + x * S, b + (w - 1 - x) * S);
  }
};
int32_t Flip1(const char* n, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int32_t dir) {
  return arith::flipWith<1, VectorRows<1>>(n, s, w, h, ss, d, ds, dir);
}
int32_t Flip2(const char* n, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int32_t dir) {
  return arith::flipWith<2, VectorRows<2>>(n, s, w, h, ss, d, ds, dir);
}
int32_t Flip3(const char* n, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int32_t dir) {
  return arith::flipWith<3, VectorRows<3>>(n, s, w, h, ss, d, ds, dir);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(Transpose1);
HWY_EXPORT(Transpose2);
HWY_EXPORT(Transpose3);
HWY_EXPORT(Transpose4);
HWY_EXPORT(Flip1);
HWY_EXPORT(Flip2);
HWY_EXPORT(Flip3);

namespace {
using namespace arith;

const uint8_t* bytesOf(const void* p) { return static_cast<const uint8_t*>(p); }
uint8_t* bytesOf(void* p) { return static_cast<uint8_t*>(p); }

template <size_t S>
void transposeC(const void* src, uint32_t w, uint32_t h, uint32_t srcStride, void* dst, uint32_t dstStride) {
  if (!w || !h) return;
  const size_t sstep = stepOf<S>(srcStride), dstep = stepOf<S>(dstStride);
  if (swapSquare<S>(bytesOf(src), w, h, sstep, bytesOf(dst), dstep)) return;
  transposeUnits<S>(bytesOf(src), 0, w, 0, h, sstep, bytesOf(dst), dstep);
}

// GPU: 16-byte pointers, strides of 8. DSP: more than HBX_DSP_MIN_SIZE source bytes, strides
// of 8, 8-byte pointers.
template <class F, size_t S, class T>
void transposeEntry(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                    uint32_t dstStride) {
  srcStride = packed(srcStride, w, S), dstStride = packed(dstStride, h, S);
  Call op(name, slot,
          {.gpu = !allAligned({src, dst}, 16) || !allMultiples({srcStride, dstStride}, 8),
           .dsp = atMostMin(uint64_t{srcStride} * h) || !allMultiples({srcStride, dstStride}, 8) ||
                  !allAligned({src, dst}, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (below(srcStride, w, S) || below(dstStride, h, S)) return op.reject("stride below row size");
  op.run<F>(src, w, h, srcStride, dst, dstStride);
}
// GPU as for the transposes; DSP: 2 w h at most HBX_DSP_MIN_SIZE, pointers and strides of 8.
template <class F, size_t S, class T>
void flipEntry(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
               uint32_t dstStride, hbxFlipMode dir) {
  srcStride = packed(srcStride, w, S), dstStride = packed(dstStride, w, S);
  Call op(name, slot,
          {.gpu = !allAligned({src, dst}, 16) || !allMultiples({srcStride, dstStride}, 8),
           .dsp = atMostMin(uint64_t{2} * w * h) || !allAligned({src, dst}, 8) ||
                  !allMultiples({srcStride, dstStride}, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (below(srcStride, w, S) || below(dstStride, w, S)) return op.reject("stride below row size");
  if (dir < HBX_FLIP_LEFT_RIGHT || dir > HBX_FLIP_BOTH_AXES) return op.reject("unknown flip direction");
  op.run<F>(src, w, h, srcStride, dst, dstStride, dir);
}
// The packed-pixel forms: status, no level rules; the flip's dir is not checked.
template <class F, class... X>
hbxStatus rgbEntry(const char* name, SlotRef slot, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                   uint8_t* dst, uint32_t dstStride, uint32_t dstUnits, X... dir) {
  srcStride = packed(srcStride, w, 3), dstStride = packed(dstStride, dstUnits, 3);
  Call op(name, slot);
  if (!src || !dst || !w || !h || below(srcStride, w, 3) || below(dstStride, dstUnits, 3)) return HBX_BAD_ARGUMENT;
  return op.status<F>(src, w, h, srcStride, dst, dstStride, dir...);
}
}  // namespace
}  // namespace hbx

#define HBX_TRANSPOSE(name, T, S, rows)                                                                               \
  extern "C" void name##C(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {   \
    hbx::transposeC<S>(src, w, h, srcStride, dst, dstStride);                                                       \
  }                                                                                                                 \
  extern "C" void name##V(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {   \
    if (w && h)                                                                                                     \
      HWY_DYNAMIC_DISPATCH(rows)(hbx::bytesOf(src), w, h, srcStride, hbx::bytesOf(dst), dstStride);               \
  }                                                                                                                 \
  HBX_API void name(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {         \
    hbx::transposeEntry<decltype(name##C), S>(#name, hbx::slot::name, src, w, h, srcStride, dst, dstStride);        \
  }
HBX_TRANSPOSE(hbxTransposeu8, uint8_t, 1, hbx::Transpose1)
HBX_TRANSPOSE(hbxTransposeu16, uint16_t, 2, hbx::Transpose2)
HBX_TRANSPOSE(hbxTransposef32, float, 4, hbx::Transpose4)
#undef HBX_TRANSPOSE

#define HBX_FLIP(name, T, S, rows)                                                                                  \
  extern "C" void name##C(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,    \
                          hbxFlipMode dir) {                                                                      \
    hbx::arith::flipWith<S, hbx::arith::UnitRows<S>>(#name, hbx::bytesOf(src), w, h, srcStride, hbx::bytesOf(dst), \
                                                     dstStride, dir);                                             \
  }                                                                                                               \
  extern "C" void name##V(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,    \
                          hbxFlipMode dir) {                                                                      \
    HWY_DYNAMIC_DISPATCH(rows)(#name, hbx::bytesOf(src), w, h, srcStride, hbx::bytesOf(dst), dstStride, dir);     \
  }                                                                                                               \
  HBX_API void name(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,          \
                    hbxFlipMode dir) {                                                                            \
    hbx::flipEntry<decltype(name##C), S>(#name, hbx::slot::name, src, w, h, srcStride, dst, dstStride, dir);       \
  }
HBX_FLIP(hbxFlipu8, uint8_t, 1, hbx::Flip1)
HBX_FLIP(hbxFlipu16, uint16_t, 2, hbx::Flip2)
#undef HBX_FLIP

extern "C" {
hbxStatus hbxTransposeRGB888u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                uint32_t dstStride) {
  HBX_FATAL_CHECK(src != nullptr && dst != nullptr);
  HBX_FATAL_CHECK(w != 0 && h != 0);
  HBX_FATAL_CHECK(!hbx::arith::below(srcStride, w, 3) && !hbx::arith::below(dstStride, h, 3));
  hbx::transposeC<3>(src, w, h, srcStride, dst, dstStride);
  return HBX_OK;
}
hbxStatus hbxTransposeRGB888u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Transpose3)(src, w, h, srcStride, dst, dstStride);
  return HBX_OK;
}
hbxStatus hbxFlipRGB888u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, hbxFlipMode dir) {
  HBX_FATAL_CHECK(src != nullptr && dst != nullptr);
  HBX_FATAL_CHECK(w != 0 && h != 0);
  HBX_FATAL_CHECK(!hbx::arith::below(srcStride, w, 3) && !hbx::arith::below(dstStride, w, 3));
  return hbx::arith::flipWith<3, hbx::arith::UnitRows<3>>("hbxFlipRGB888u8", src, w, h, srcStride, dst, dstStride, dir);
}
hbxStatus hbxFlipRGB888u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, hbxFlipMode dir) {
  return HWY_DYNAMIC_DISPATCH(hbx::Flip3)("hbxFlipRGB888u8", src, w, h, srcStride, dst, dstStride, dir);
}
}  // extern "C"

HBX_API hbxStatus hbxTransposeRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride) {
  return hbx::rgbEntry<decltype(hbxTransposeRGB888u8C)>(__func__, hbx::slot::hbxTransposeRGB888u8, src, w, h, srcStride,
                                                        dst, dstStride, h);
}
HBX_API hbxStatus hbxFlipRGB888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dstStride, hbxFlipMode dir) {
  return hbx::rgbEntry<decltype(hbxFlipRGB888u8C)>(__func__, hbx::slot::hbxFlipRGB888u8, src, w, h, srcStride, dst,
                                                   dstStride, w, dir);
}
#endif  // HWY_ONCE
