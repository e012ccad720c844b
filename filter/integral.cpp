// Integral images: exclusive and inclusive summed-area tables, squared sums, the tilted table,
// the 4:2:0 tables, patches and single rows. All sums are unsigned 32-bit (wrapping) or 64-bit.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the path given here again for each compiled target, so it has to stay
// the path of this very file, and it has to be defined before that include.
#define HWY_TARGET_INCLUDE "filter/integral.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

// From here to HWY_AFTER_NAMESPACE the code is compiled once per target, each time with that
// target's attributes and in its own HWY_NAMESPACE. Anything that must exist once belongs below,
// under HWY_ONCE.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Running sums of one row, a full vector of 32-bit lanes a step: the prefix inside each
// 128-bit block by lane shifts, then the totals of the blocks before (moved up a block at a
// time by table lookups), then the carry of the vectors before. out[i] = above[i] (0 without
// a row above) + carry + s[0] + ... + s[i]; returns the new carry.
template <bool Square>
uint32_t RowSum32(const uint8_t* s, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
  const hn::ScalableTag<uint32_t> d;
  // Same lane count as d with one-byte lanes, so a load through it reads exactly N pixels and the
  // loop bound i + N <= n keeps it inside the row.
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  // Lanes(d) may be known only at run time, so the arrays are sized by the upper bound
  // HWY_MAX_BYTES and just the first N entries are filled.
  constexpr size_t kMax = HWY_MAX_BYTES / 4;
  // The zero fill matters: with 128-bit vectors no step is taken, yet index vectors are still
  // built from the first two tables, and zero is a valid lane index.
  HWY_ALIGN int32_t shift[4][kMax] = {};  // lane i takes lane i - 4 * 2^k (shifts of 1, 2, 4, 8 blocks)
  HWY_ALIGN int32_t last[kMax];
  // Number of doubling steps needed to reach across all blocks. With N = 16 the loop runs for sh =
  // 4 and 8, so steps is 2; with N = 4 it stays 0 and the block stage is skipped. Lanes below sh
  // have no source, so they get index 0 and are cleared later by a mask.
  size_t steps = 0;
  for (size_t sh = 4; sh < N && steps < 4; sh *= 2, ++steps)
    for (size_t i = 0; i < N; ++i) shift[steps][i] = static_cast<int32_t>(i >= sh ? i - sh : 0);
  // Every lane picks lane N - 1, which spreads the last prefix value, the total of the whole
  // vector, over all lanes.
  for (size_t i = 0; i < N; ++i) last[i] = static_cast<int32_t>(N - 1);
  // Adds to each block of t the blocks before it (t holds each block's total in all its lanes).
  const auto idx1 = hn::SetTableIndices(d, shift[0]), idx2 = hn::SetTableIndices(d, shift[1]);
  // Masks for the lanes that have no block sh lanes below them. Their lookup returns lane 0, which
  // must be zeroed or the first block would be counted again.
  const auto first1 = hn::FirstN(d, 4), first2 = hn::FirstN(d, 8);
  // Prefix sum over blocks by doubling: after each step a block holds the sum of twice as many
  // blocks ending with itself. Block totals A, B, C, D become A, A+B, B+C, C+D and then A, A+B,
  // A+B+C, A+B+C+D. The result includes the block's own total, so callers subtract that again.
  auto blocksBefore = [&](hn::Vec<decltype(d)> t) {
    t = hn::Add(t, hn::IfThenZeroElse(first1, hn::TableLookupLanes(t, idx1)));
    if (steps > 1) t = hn::Add(t, hn::IfThenZeroElse(first2, hn::TableLookupLanes(t, idx2)));
    // Reached by vectors wider than 512 bits alone; the index vectors and masks of the first two
    // steps are built ahead, outside the pixel loops.
    for (size_t k = 2, sh = 16; k < steps; ++k, sh *= 2)
      t = hn::Add(t, hn::IfThenZeroElse(hn::FirstN(d, sh), hn::TableLookupLanes(t, hn::SetTableIndices(d, shift[k]))));
    return t;
  };
  // All lanes of c hold the same value, the sum of the pixels before the current vector. That is
  // why one lane is enough to hand the carry to the scalar tail.
  auto c = hn::Set(d, carry);
  size_t i = 0;
  // Squares skip this path: one square reaches 65025, so the sum of two can already overflow a
  // 16-bit lane.
  if constexpr (!Square) {
    // Plain sums first in 16-bit lanes, twice the pixels a step: a whole vector's prefix is at
    // most 255 times its lane count, which fits 16 bits for vectors up to 2048 bits.
    const hn::Repartition<uint16_t, decltype(d)> d16;
    const hn::Half<decltype(d16)> dh16;
    const hn::Rebind<uint8_t, decltype(d16)> d8w;
    const size_t N16 = hn::Lanes(d16);
    for (; i + N16 <= n; i += N16) {
      // Three shift-and-add steps turn the eight lanes of each block into their prefix sums, with
      // distances 1, 2 and 4. The lane shifts do not cross 128-bit blocks, hence the separate
      // block stage after them.
      auto v = hn::PromoteTo(d16, hn::LoadU(d8w, s + i));
      v = hn::Add(v, hn::ShiftLeftLanes<1>(d16, v));
      v = hn::Add(v, hn::ShiftLeftLanes<2>(d16, v));
      v = hn::Add(v, hn::ShiftLeftLanes<4>(d16, v));
      if (steps) {
        // Lane 7 is the block's last prefix value, so its total. Cast to 32 bits, each lane
        // carries two copies of that total side by side; the additions in blocksBefore cannot
        // carry from the lower copy into the upper one because the sums fit 16 bits.
        const auto blockTotal = hn::Broadcast<7>(v);
        v = hn::Add(v, hn::Sub(hn::BitCast(d16, blocksBefore(hn::BitCast(d, blockTotal))), blockTotal));
      }
      // Widening has to wait until the 16-bit prefix is complete and come before the carry is
      // added, since the carry can use all 32 bits.
      auto lo = hn::PromoteTo(d, hn::LowerHalf(dh16, v)), hi = hn::PromoteTo(d, hn::UpperHalf(dh16, v));
      // The total is read before c is added to hi. Taken afterwards it would contain the old
      // carry, and the update of c below would count that twice.
      const auto total = hn::TableLookupLanes(hi, hn::SetTableIndices(d, last));
      lo = hn::Add(lo, c);
      hi = hn::Add(hi, c);
      c = hn::Add(c, total);
      if (above) {
        lo = hn::Add(lo, hn::LoadU(d, above + i));
        hi = hn::Add(hi, hn::LoadU(d, above + i + N));
      }
      hn::StoreU(lo, d, out + i);
      hn::StoreU(hi, d, out + i + N);
    }
  }
  // For squares this loop does the whole vector part. For plain sums fewer than 2N pixels are left
  // by now, so it runs at most once.
  for (; i + N <= n; i += N) {
    auto v = hn::PromoteTo(d, hn::LoadU(d8, s + i));
    if constexpr (Square) v = hn::Mul(v, v);
    // Prefix of the four lanes in each block: 1, 2, 3, 4 becomes 1, 3, 5, 7 with the shift by one
    // and 1, 3, 6, 10 with the shift by two.
    v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
    v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
    if (steps) {
      const auto blockTotal = hn::Broadcast<3>(v);
      // blocksBefore returns totals that include the own block. Subtracting blockTotal leaves just
      // the blocks before: for two blocks with totals A and B, 0 is added to the first and A to
      // the second.
      v = hn::Add(v, hn::Sub(blocksBefore(blockTotal), blockTotal));
    }
    const auto total = hn::TableLookupLanes(v, hn::SetTableIndices(d, last));
    v = hn::Add(v, c);
    c = hn::Add(c, total);
    if (above) v = hn::Add(v, hn::LoadU(d, above + i));
    hn::StoreU(v, d, out + i);
  }
  // The last n % N pixels go one at a time, which keeps reads and writes within n elements. The
  // returned carry holds this row's pixels without the row above, so a later call can continue the
  // same row.
  carry = hn::GetLane(c);
  for (; i < n; ++i) {
    carry += Square ? uint32_t{s[i]} * s[i] : s[i];
    out[i] = carry + (above ? above[i] : 0);
  }
  return carry;
}

// The same with 64-bit sums.
template <bool Square>
void RowSum64(const uint8_t* s, size_t n, const uint64_t* above, uint64_t* out) {
  // Fixed 128-bit vectors of four pixels: there is a single block, so no step across blocks is
  // needed.
  const hn::FixedTag<uint8_t, 4> d8;
  const hn::FixedTag<uint32_t, 4> d32;
  const hn::FixedTag<uint32_t, 2> dh;
  const hn::FixedTag<uint64_t, 2> d64;
  auto c = hn::Zero(d64);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // The prefix of four pixels is formed in 32-bit lanes, which is wide enough even for squares:
    // 4 * 65025 = 260100. Widening to 64 bits happens just before the carry comes in.
    auto v = hn::PromoteTo(d32, hn::LoadU(d8, s + i));
    if constexpr (Square) v = hn::Mul(v, v);
    v = hn::Add(v, hn::ShiftLeftLanes<1>(d32, v));
    v = hn::Add(v, hn::ShiftLeftLanes<2>(d32, v));
    auto lo = hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh, v)), c);
    auto hi = hn::Add(hn::PromoteTo(d64, hn::UpperHalf(dh, v)), c);
    // The upper lane of hi already contains the old carry, so it replaces c instead of being added
    // to it. This must come before the row above is added, or that row would leak into the carry.
    c = hn::Broadcast<1>(hi);
    if (above) {
      lo = hn::Add(lo, hn::LoadU(d64, above + i));
      hi = hn::Add(hi, hn::LoadU(d64, above + i + 2));
    }
    hn::StoreU(lo, d64, out + i);
    hn::StoreU(hi, d64, out + i + 2);
  }
  uint64_t carry = hn::GetLane(c);
  for (; i < n; ++i) {
    carry += Square ? uint64_t{s[i]} * s[i] : s[i];
    out[i] = carry + (above ? above[i] : 0);
  }
}

// Plain functions around the template, one for each value of Square, so that HWY_EXPORT and the
// dynamic dispatch have simple names to refer to.
uint32_t RowSum(const uint8_t* s, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
  return RowSum32<false>(s, n, above, out, carry);
}
uint32_t RowSumSq(const uint8_t* s, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
  return RowSum32<true>(s, n, above, out, carry);
}
void RowSum64Plain(const uint8_t* s, size_t n, const uint64_t* above, uint64_t* out) {
  RowSum64<false>(s, n, above, out);
}
void RowSum64Sq(const uint8_t* s, size_t n, const uint64_t* above, uint64_t* out) { RowSum64<true>(s, n, above, out); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cstdlib>
#include <vector>

#include "runtime/entry.h"

namespace hbx {
// Each export builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks the
// one for the running CPU.
HWY_EXPORT(RowSum);
HWY_EXPORT(RowSumSq);
HWY_EXPORT(RowSum64Plain);
HWY_EXPORT(RowSum64Sq);
}  // namespace hbx

namespace {

using hbx::filter::rowOf;

// One set of row kernels: the reference loops or the vector ones.
struct Rows {
  // Selects the kernels for all three methods. Both choices give identical tables, because
  // unsigned addition wraps modulo a power of two and the order of the additions therefore does
  // not change the result.
  bool vector;
  // Writes the inclusive prefix of one row on top of the finished row above. carry lets a caller
  // split a long row into pieces: pass the returned value to the next piece, with s, above and out
  // moved along.
  uint32_t sum(const uint8_t* s, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry = 0) const {
    if (vector) return HWY_DYNAMIC_DISPATCH(hbx::RowSum)(s, n, above, out, carry);
    for (size_t i = 0; i < n; ++i) {
      carry += s[i];
      out[i] = carry + (above ? above[i] : 0);
    }
    return carry;
  }
  void sumSq(const uint8_t* s, size_t n, const uint32_t* above, uint32_t* out) const {
    if (vector) {
      HWY_DYNAMIC_DISPATCH(hbx::RowSumSq)(s, n, above, out, 0);
      return;
    }
    uint32_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      carry += uint32_t{s[i]} * s[i];
      out[i] = carry + (above ? above[i] : 0);
    }
  }
  // The choice of squares is an argument here but a template parameter in the vector kernels,
  // hence the two exported names.
  void sum64(const uint8_t* s, size_t n, const uint64_t* above, uint64_t* out, bool square) const {
    if (vector) {
      square ? HWY_DYNAMIC_DISPATCH(hbx::RowSum64Sq)(s, n, above, out)
             : HWY_DYNAMIC_DISPATCH(hbx::RowSum64Plain)(s, n, above, out);
      return;
    }
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      carry += square ? uint64_t{s[i]} * s[i] : s[i];
      out[i] = carry + (above ? above[i] : 0);
    }
  }
};

// Exclusive (w + 1) x (h + 1) table of sums (and of squared sums when sq is given).
void exclusive(const Rows& r, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t* sum, uint32_t sumStride,
               uint32_t* sq, uint32_t sqStride) {
  // The zero row on top and the zero in column 0 let a box sum be taken from four corners without
  // special cases at the border. The pixels 1 2 / 3 4 give the table 0 0 0 / 0 1 3 / 0 4 10, and
  // the lower right pixel is 10 - 3 - 4 + 1 = 4.
  for (uint32_t x = 0; x <= w; ++x) sum[x] = 0;
  if (sq)
    for (uint32_t x = 0; x <= w; ++x) sq[x] = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * ss;
    // Table row y + 1 covers image rows 0 to y. It is built from table row y, so rows have to be
    // filled from top to bottom.
    uint32_t* out = rowOf(sum, sumStride, y + 1);
    out[0] = 0;
    // Both pointers skip column 0, so the kernel writes w entries and entry x + 1 covers pixels 0
    // to x.
    r.sum(s, w, rowOf(sum, sumStride, y) + 1, out + 1);
    if (sq) {
      uint32_t* q = rowOf(sq, sqStride, y + 1);
      q[0] = 0;
      r.sumSq(s, w, rowOf(sq, sqStride, y) + 1, q + 1);
    }
  }
}

// Inclusive w x h table of one plane whose pixels are `step` bytes apart.
void inclusive(const Rows& r, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, size_t step, uint32_t* dst,
               uint32_t ds) {
  // Gathers pixels that are not adjacent, since the row kernels read consecutive bytes. Its fixed
  // size avoids an allocation; wider rows are cut into pieces.
  uint8_t buf[1024];
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * ss;
    uint32_t* out = rowOf(dst, ds, y);
    // The first row has nothing above it. The kernels take null as a row of zeros, which replaces
    // the extra zero row of the exclusive table; the pixels 1 2 / 3 4 give 1 3 / 4 10.
    const uint32_t* above = y ? rowOf(dst, ds, y - 1) : nullptr;
    if (step == 1) {
      r.sum(s, w, above, out);
      continue;
    }
    // Reset for each row and then passed from piece to piece. A plane 1500 pixels wide is done as
    // 1024 and 476 pixels, and the second piece starts from the sum of the first.
    uint32_t carry = 0;
    for (uint32_t x0 = 0; x0 < w; x0 += sizeof buf) {
      const uint32_t n = std::min<uint32_t>(sizeof buf, w - x0);
      for (uint32_t i = 0; i < n; ++i) buf[i] = s[(x0 + i) * step];
      carry = r.sum(buf, n, above ? above + x0 : nullptr, out + x0, carry);
    }
  }
}

// The sums are formed in 64 bits because px + pw could wrap in 32: px = 4294967295 with pw = 1
// would become 0 and pass. A patch that ends exactly at the image border is inside.
bool patchInside(uint32_t w, uint32_t h, uint32_t px, uint32_t py, uint32_t pw, uint32_t ph) {
  if (uint64_t{px} + pw <= w && uint64_t{py} + ph <= h) return true;
  hbx::plainLine("integral of a patch: the patch reaches outside the image");
  return false;
}

// Moves the source pointer to the patch corner and keeps the image's stride. The table therefore
// starts from zero at the patch, and pixels outside it do not contribute. The caller has to check
// the bounds first.
void patch(const Rows& r, const uint8_t* src, uint32_t ss, uint32_t px, uint32_t py, uint32_t pw, uint32_t ph,
           uint32_t* sum, uint32_t sumStride, uint32_t* sq, uint32_t sqStride) {
  exclusive(r, src + static_cast<size_t>(py) * ss + px, pw, ph, ss, sum, sumStride, sq, sqStride);
}

// The whole family, once per set of row kernels.
template <bool V>
struct Integral {
  // One constant set of kernels per instantiation, so the reference and the vector family share
  // all code above the row level.
  static constexpr Rows r{V};
  static void image(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t* dst, uint32_t ds) {
    exclusive(r, src, w, h, ss, dst, ds, nullptr, 0);
  }
  // Both tables are inclusive, with w entries a row. The squares get 64 bits because a 32-bit sum
  // of squares of 255 would wrap from 66052 pixels on.
  static void u64(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t* sum, uint64_t* sq, uint32_t sumS,
                  uint32_t sqS) {
    inclusive(r, src, w, h, ss, 1, sum, sumS);
    for (uint32_t y = 0; y < h; ++y)
      r.sum64(src + static_cast<size_t>(y) * ss, w, y ? rowOf(sq, sqS, y - 1) : nullptr, rowOf(sq, sqS, y), true);
  }
  // The chroma plane holds interleaved pairs, so both chroma tables read it with a step of 2, the
  // second one starting a byte later. The halves round down: w = 5 gives two chroma columns, and
  // an unpaired last column or row of an odd-sized image has no chroma entry.
  static void yuv(const uint8_t* sy, const uint8_t* sc, uint32_t w, uint32_t h, uint32_t sys, uint32_t scs, uint32_t* dy,
                  uint32_t* dcb, uint32_t* dcr, uint32_t dys, uint32_t dcbs, uint32_t dcrs) {
    inclusive(r, sy, w, h, sys, 1, dy, dys);
    inclusive(r, sc, w / 2, h / 2, scs, 2, dcb, dcbs);
    inclusive(r, sc + 1, w / 2, h / 2, scs, 2, dcr, dcrs);
  }
  // Both tables are packed, with pw + 1 entries of 4 bytes a row. If the patch does not fit,
  // nothing is written to either of them.
  static void patchAny(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t px, uint32_t py, uint32_t pw,
                       uint32_t ph, uint32_t* sum, uint32_t* sq) {
    if (!patchInside(w, h, px, py, pw, ph)) return;
    const uint32_t stride = static_cast<uint32_t>(4 * uint64_t{pw} + 4);
    patch(r, src, ss, px, py, pw, ph, sum, stride, sq, stride);
  }
  // Same bounds rule as patchInside, but the caller learns of a bad patch through the status
  // instead of a message, and supplies the table strides.
  static hbxStatus patchV3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t px, uint32_t py, uint32_t pw,
                           uint32_t ph, uint32_t* sum, uint32_t sumS, uint32_t* sq, uint32_t sqS) {
    if (uint64_t{px} + pw > w || uint64_t{py} + ph > h) return HBX_BAD_ARGUMENT;
    patch(r, src, ss, px, py, pw, ph, sum, sumS, sq, sqS);
    return HBX_OK;
  }
  // Square patch with the size fixed at compile time, again with packed tables: K = 12 gives 13 x
  // 13 entries and a stride of 52 bytes.
  template <uint32_t K>
  static void patchK(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t px, uint32_t py, uint32_t* sum,
                     uint32_t* sq) {
    if (!patchInside(w, h, px, py, K, K)) return;
    patch(r, src, ss, px, py, K, K, sum, 4 * K + 4, sq, 4 * K + 4);
  }
  // A single inclusive row without a leading zero: sum[i] covers pixels 0 to i. With w = 0 the
  // loops make no pass and both outputs stay untouched.
  static void line(const uint8_t* src, uint32_t w, uint32_t* sum, uint32_t* sq) {
    r.sum(src, w, nullptr, sum);
    r.sumSq(src, w, nullptr, sq);
  }
  static void line64(const uint8_t* src, uint32_t w, uint64_t* sum) { r.sum64(src, w, nullptr, sum, false); }
};

}  // namespace

// Defines the C-linkage functions for one set of kernels; L becomes the name suffix and V selects
// Integral<V>. Both expansions share the same signatures, which is why the entry points further
// down can use decltype of the C variant as the type of the call.
#define HBX_INTEGRAL_IMPLS(L, V)                                                                                        \
  extern "C" void hbxIntegrateImageu8##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* dst, \
                                         uint32_t dstStride) {                                                         \
    Integral<V>::image(src, w, h, srcStride, dst, dstStride);                                                          \
  }                                                                                                                    \
  extern "C" void hbxIntegrateImageu8u64##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,            \
                                            uint32_t* sum, uint64_t* sqSum, uint32_t sumStride, uint32_t sqSumStride) { \
    Integral<V>::u64(src, w, h, srcStride, sum, sqSum, sumStride, sqSumStride);                                        \
  }                                                                                                                    \
  extern "C" void hbxIntegrateImageYCbCr420PseudoPlanaru8##L(                                                          \
      const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCStride,      \
      uint32_t* dstY, uint32_t* dstCb, uint32_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,                     \
      uint32_t dstCrStride) {                                                                                          \
    Integral<V>::yuv(srcY, srcC, w, h, srcYStride, srcCStride, dstY, dstCb, dstCr, dstYStride, dstCbStride,            \
                     dstCrStride);                                                                                     \
  }                                                                                                                    \
  extern "C" void hbxIntegratePatchu8##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,               \
                                         uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,           \
                                         uint32_t* sum, uint32_t* sqSum) {                                             \
    Integral<V>::patchAny(src, w, h, srcStride, patchX, patchY, patchW, patchH, sum, sqSum);                          \
  }                                                                                                                    \
  extern "C" hbxStatus hbxIntegratePatchu8_v3##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,       \
                                                 uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,   \
                                                 uint32_t* sum, uint32_t sumStride, uint32_t* sqSum,                   \
                                                 uint32_t sqSumStride) {                                               \
    return Integral<V>::patchV3(src, w, h, srcStride, patchX, patchY, patchW, patchH, sum, sumStride, sqSum,          \
                                sqSumStride);                                                                          \
  }                                                                                                                    \
  extern "C" void hbxIntegratePatch12x12u8##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,          \
                                              uint32_t patchX, uint32_t patchY, uint32_t* sum, uint32_t* sqSum) {      \
    Integral<V>::patchK<12>(src, w, h, srcStride, patchX, patchY, sum, sqSum);                                         \
  }                                                                                                                    \
  extern "C" void hbxIntegratePatch18x18u8##L(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,          \
                                              uint32_t patchX, uint32_t patchY, uint32_t* sum, uint32_t* sqSum) {      \
    Integral<V>::patchK<18>(src, w, h, srcStride, patchX, patchY, sum, sqSum);                                         \
  }                                                                                                                    \
  extern "C" void hbxIntegrateImageLineu8##L(const uint8_t* src, uint32_t w, uint32_t* sum, uint32_t* sqSum) {         \
    Integral<V>::line(src, w, sum, sqSum);                                                                             \
  }                                                                                                                    \
  extern "C" void hbxIntegrateImageLine64u8##L(const uint8_t* src, uint32_t w, uint64_t* sum) {                        \
    Integral<V>::line64(src, w, sum);                                                                                  \
  }
HBX_INTEGRAL_IMPLS(C, false)
HBX_INTEGRAL_IMPLS(V, true)
#undef HBX_INTEGRAL_IMPLS

// Tilted table by T(X, Y) = T(X-1, Y-1) + T(X+1, Y-1) - T(X, Y-2) + I(X-1, Y-1) + I(X-1, Y-2),
// on rows widened by h + 1 columns each side so that triangles whose apex lies outside the
// image come out of the same rule (pixels outside are 0).
extern "C" void hbxTiltedIntegralu8s32C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                        uint32_t dstStride) {
  // Each row looks one column to either side in the row before, so h + 1 extra columns keep the
  // window's edge away from anything the image can reach. For w = 4 and h = 3, pad is 4 and n is
  // 13, and column X sits at index X + 4.
  const int64_t pad = int64_t{h} + 1, n = int64_t{w} + 1 + 2 * pad;
  std::vector<uint32_t> rows;
  try {
    // Three rows suffice because the rule looks back two rows. Zero is also their correct start
    // value, as the table rows 0 and -1 cover no pixels. If the allocation fails, dst is left
    // unwritten.
    rows.assign(static_cast<size_t>(3 * n), 0);
  } catch (const std::bad_alloc&) {
    return hbx::plainLine("tilted integral: no memory for the working rows");
  }
  uint32_t* t[3] = {rows.data(), rows.data() + n, rows.data() + 2 * n};  // rows Y, Y-1, Y-2
  // Signed 64-bit coordinates make the tests against negative positions work; y is -1 when Y is 1.
  // No upper test on y is needed, since the largest value asked for is Y - 1 = h - 1.
  auto pixel = [&](int64_t x, int64_t y) -> uint32_t {
    return x >= 0 && x < w && y >= 0 ? src[static_cast<size_t>(y) * srcStride + static_cast<size_t>(x)] : 0;
  };
  for (uint32_t x = 0; x <= w; ++x) dst[x] = 0;
  for (int64_t Y = 1; Y <= h; ++Y) {
    // Rotates the pointers instead of copying rows. On entry they hold rows Y-1, Y-2 and Y-3; the
    // order of the two swaps puts Y-2 in t[2] and Y-1 in t[1].
    std::swap(t[2], t[1]);
    std::swap(t[1], t[0]);  // t[0] now holds row Y-3, overwritten below
    for (int64_t i = 0; i < n; ++i) {
      const int64_t X = i - pad;
      // Beyond the window's edges the table really is 0, because no triangle with its apex there
      // reaches an image column within h rows. The zeros are exact, not an approximation.
      const uint32_t l = i > 0 ? t[1][i - 1] : 0, r = i + 1 < n ? t[1][i + 1] : 0;
      // The two neighbours' triangles overlap in the triangle two rows up, which is subtracted
      // once; the two pixels straight above the apex are in neither and are added. For a
      // one-column image with a above b, T(1, 2) = 0 + 0 - 0 + b + a. Unsigned arithmetic lets
      // intermediate values wrap harmlessly.
      t[0][i] = l + r - t[2][i] + pixel(X - 1, Y - 1) + pixel(X - 1, Y - 2);
    }
    // Copies out just the w + 1 columns from X = 0 on and drops the padding. The conversion to
    // signed keeps the 32 bits as they are.
    int32_t* out = rowOf(dst, dstStride, Y);
    for (uint32_t x = 0; x <= w; ++x) out[x] = static_cast<int32_t>(t[0][x + pad]);
  }
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;
// Compared with a 64-bit product of width and height, so that a huge image cannot wrap around to a
// small pixel count.
constexpr uint64_t kGpuMaxPixels = 16843008;
}  // namespace

HBX_API void hbxIntegrateImageu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
  // The route flags are true when the arguments miss a condition, not when they meet it. They are
  // computed before the null checks because op has to exist for reject to be called.
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8) || uint64_t{w} * h > kGpuMaxPixels,
                .dsp = w * h <= HBX_DSP_MIN_SIZE || !aligned(dst, 4)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  // This revision has no stride parameters, so it passes the packed ones: w bytes a source row and
  // 4w + 4 bytes a table row, for w + 1 entries.
  op.run<decltype(hbxIntegrateImageu8C)>(src, w, h, w, dst, 4 * w + 4);
}

HBX_API void hbxIntegrateImageu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* dst,
                                    uint32_t dstStride) {
  // Computed in 64 bits so that the stride test below holds for huge widths: with w = 1073741824
  // the row needs 4294967300 bytes, which 32 bits would cut to 4.
  const uint64_t row = 4 * uint64_t{w} + 4;
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, row);
  // Uses the same slot and implementation type as the first revision; the two differ in where the
  // strides come from and in the flag conditions.
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < row || uint64_t{w} * h > kGpuMaxPixels,
                .dsp = h * srcStride <= HBX_DSP_MIN_SIZE || !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) ||
                       !aligned(dst, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < row) return op.reject("destination stride below 4w + 4");
  op.run<decltype(hbxIntegrateImageu8C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxIntegrateImageu8u64(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t* sum,
                                    uint64_t* sqSum, uint32_t sumStride, uint32_t sqSumStride) {
  // These tables are inclusive, so a row has w entries and not w + 1: for w = 640 that is 2560
  // bytes of sums and 5120 bytes of squared sums.
  const uint64_t sumRow = 4 * uint64_t{w}, sqRow = 8 * uint64_t{w};
  srcStride = orPacked(srcStride, w);
  sumStride = orPacked(sumStride, sumRow);
  sqSumStride = orPacked(sqSumStride, sqRow);
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageu8u64,
               {.gpu = !aligned(src, 16) || !multipleOf(srcStride, 8) || !multipleOf(sumStride, 8) ||
                       !multipleOf(sqSumStride, 8) || srcStride < w || sumStride < sumRow || sqSumStride < sqRow,
                .dsp = w * h <= HBX_DSP_MIN_SIZE});
  if (!src || !sum || !sqSum) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (sumStride < sumRow) return op.reject("sum stride below 4w");
  if (sqSumStride < sqRow) return op.reject("squared-sum stride below 8w");
  op.run<decltype(hbxIntegrateImageu8u64C)>(src, w, h, srcStride, sum, sqSum, sumStride, sqSumStride);
}

HBX_API void hbxTiltedIntegralu8s32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                    uint32_t dstStride) {
  const uint64_t row = 4 * uint64_t{w} + 4;
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, row);
  hbx::Call op(__func__, hbx::slot::hbxTiltedIntegralu8s32, {.dsp = w * h <= HBX_DSP_MIN_SIZE});
  // The order of the tests decides which message a call with several bad arguments gets. Here
  // stride and size come before the null test, unlike in the integral image entries above.
  if (srcStride < w) return op.reject("source stride below width");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (!src || !dst) return op.reject("null pointer");
  if (dstStride < row) return op.reject("destination stride below 4w + 4");
  op.run<decltype(hbxTiltedIntegralu8s32C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxIntegrateImageYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t w, uint32_t h,
                                                     uint32_t srcYStride, uint32_t srcCStride, uint32_t* dstY,
                                                     uint32_t* dstCb, uint32_t* dstCr, uint32_t dstYStride,
                                                     uint32_t dstCbStride, uint32_t dstCrStride) {
  // The source chroma row is measured against w, since w / 2 pairs of two bytes fill it, while
  // each chroma table has w / 2 entries a row. For w = 640 the minimum table rows are 2560 and
  // 1280 bytes.
  const uint64_t yRow = 4 * uint64_t{w}, cRow = 4 * uint64_t{w / 2};
  srcYStride = orPacked(srcYStride, w);
  srcCStride = orPacked(srcCStride, w);
  // The value offered as the packed stride is 32 bytes above the minimum row; the tests further
  // down still accept a stride of exactly yRow or cRow.
  dstYStride = orPacked(dstYStride, yRow + 32);
  dstCbStride = orPacked(dstCbStride, cRow + 32);
  dstCrStride = orPacked(dstCrStride, cRow + 32);
  // Shared by both route flags, which set the same condition on the three table strides.
  const bool dstStrides8 = multipleOf(dstYStride, 8) && multipleOf(dstCbStride, 8) && multipleOf(dstCrStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageYCbCr420PseudoPlanaru8,
               {.gpu = !aligned(srcY, 16) || !aligned(dstY, 16) || !aligned(dstCb, 16) || !aligned(dstCr, 16) ||
                       !multipleOf(w, 16) || !multipleOf(srcYStride, 16) || !multipleOf(srcCStride, 16) ||
                       !dstStrides8 || srcYStride < w,
                .dsp = (w + 1) * (h + 1) <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || w < 8 ||
                       !multipleOf(srcYStride, 4) || !multipleOf(srcCStride, 4) || !dstStrides8 || !aligned(srcY, 4) ||
                       !aligned(srcC, 4) || !aligned(dstY, 8) || !aligned(dstCb, 8) || !aligned(dstCr, 8) || h < 2});
  if (!srcY || !srcC || !dstY || !dstCb || !dstCr) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcYStride < w || srcCStride < w) return op.reject("source stride below width");
  if (dstYStride < yRow) return op.reject("luma table stride below 4w");
  if (dstCbStride < cRow || dstCrStride < cRow) return op.reject("chroma table stride below 4(w/2)");
  op.run<decltype(hbxIntegrateImageYCbCr420PseudoPlanaru8C)>(srcY, srcC, w, h, srcYStride, srcCStride, dstY, dstCb,
                                                             dstCr, dstYStride, dstCbStride, dstCrStride);
}

namespace {
// Common body of the first two patch revisions. packed tells them apart: it decides whether the
// flags look at the width or at the stride. Whether the patch lies inside the image is not tested
// here but in the implementation, by patchInside.
void patchEntry(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, bool packed,
                uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH, uint32_t* sum, uint32_t* sqSum) {
  // True for heights of 2048 and more: 2047 >> 11 is 0 and 2048 >> 11 is 1. Such calls end here,
  // before op is built and before the pointer tests.
  if (h >> 11) return hbx::valueLine(name);
  hbx::Call op(name, hbx::slot::hbxIntegratePatchu8,
               {.gpu = !aligned(src, 16) || !multipleOf(packed ? w : srcStride, 8) || srcStride < w,
                .dsp = (packed ? w * h : h * srcStride) <= HBX_DSP_MIN_SIZE || (!packed && !multipleOf(srcStride, 8)) ||
                       !aligned(sum, 8) || !aligned(sqSum, 8)});
  if (!src || !sum || !sqSum) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  op.run<decltype(hbxIntegratePatchu8C)>(src, w, h, srcStride, patchX, patchY, patchW, patchH, sum, sqSum);
}
}  // namespace

HBX_API void hbxIntegratePatchu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t patchX, uint32_t patchY,
                                 uint32_t patchW, uint32_t patchH, uint32_t* sum, uint32_t* sqSum) {
  patchEntry(__func__, src, w, h, w, true, patchX, patchY, patchW, patchH, sum, sqSum);
}
HBX_API void hbxIntegratePatchu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchX,
                                    uint32_t patchY, uint32_t patchW, uint32_t patchH, uint32_t* sum, uint32_t* sqSum) {
  patchEntry(__func__, src, w, h, orPacked(srcStride, w), false, patchX, patchY, patchW, patchH, sum, sqSum);
}

HBX_API hbxStatus hbxIntegratePatchu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchX,
                                         uint32_t patchY, uint32_t patchW, uint32_t patchH, uint32_t* sum,
                                         uint32_t sumStride, uint32_t* sqSum, uint32_t sqSumStride) {
  // The table row depends on the patch width, not on the image width; 64 bits keep 4 * patchW + 4
  // from wrapping before the stride tests.
  const uint64_t row = 4 * uint64_t{patchW} + 4;
  srcStride = orPacked(srcStride, w);
  sumStride = orPacked(sumStride, row);
  sqSumStride = orPacked(sqSumStride, row);
  hbx::Call op(__func__, hbx::slot::hbxIntegratePatchu8_v3);
  // All bad arguments give the same status and no message. The patch position is left to the
  // implementation, whose patchV3 answers with the same status when the patch does not fit.
  if (!src || !sum || !sqSum || w == 0 || h == 0 || srcStride < w || sumStride < row || sqSumStride < row)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxIntegratePatchu8_v3C)>(src, w, h, srcStride, patchX, patchY, patchW, patchH, sum,
                                                      sumStride, sqSum, sqSumStride);
}

namespace {
template <class Impl>
void fixedPatchEntry(const char* name, hbx::SlotRef slot, const uint8_t* src, uint32_t w, uint32_t h,
                     uint32_t srcStride, bool v2, bool below, uint32_t patchX, uint32_t patchY, uint32_t* sum,
                     uint32_t* sqSum) {
  // The stride conditions count for the second revision alone, as the first passes w as its
  // stride. The size rule then goes into one of two fields, and the comparison differs too: when w
  // * h equals HBX_DSP_MIN_SIZE, the flag is set in dsp but not in dspAlways.
  hbx::Route r{.gpu = !aligned(src, 16) || !multipleOf(w, 8) || (v2 && (!multipleOf(srcStride, 8) || srcStride < w))};
  (below ? r.dspAlways : r.dsp) = below ? w * h < HBX_DSP_MIN_SIZE : w * h <= HBX_DSP_MIN_SIZE;
  hbx::Call op(name, slot, r);
  if (!src || !sum || !sqSum) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  op.run<Impl>(src, w, h, srcStride, patchX, patchY, sum, sqSum);
}
}  // namespace

// The 18x18 second revision's size rule is the ungated "below" one.
#define HBX_FIXED_PATCH_ENTRIES(K, BELOW)                                                                              \
  HBX_API void hbxIntegratePatch##K##x##K##u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t patchX,           \
                                              uint32_t patchY, uint32_t* sum, uint32_t* sqSum) {                     \
    fixedPatchEntry<decltype(hbxIntegratePatch##K##x##K##u8C)>(__func__, hbx::slot::hbxIntegratePatch##K##x##K##u8,    \
                                                               src, w, h, w, false, false, patchX, patchY, sum, sqSum); \
  }                                                                                                                    \
  HBX_API void hbxIntegratePatch##K##x##K##u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,     \
                                                 uint32_t patchX, uint32_t patchY, uint32_t* sum, uint32_t* sqSum) {   \
    fixedPatchEntry<decltype(hbxIntegratePatch##K##x##K##u8C)>(__func__, hbx::slot::hbxIntegratePatch##K##x##K##u8,    \
                                                               src, w, h, orPacked(srcStride, w), true, BELOW, patchX,  \
                                                               patchY, sum, sqSum);                                     \
  }
// Each line defines both revisions for one patch size. Both revisions share a slot and an
// implementation type; BELOW reaches the second one alone, the first passes false.
HBX_FIXED_PATCH_ENTRIES(12, false)
HBX_FIXED_PATCH_ENTRIES(18, true)
#undef HBX_FIXED_PATCH_ENTRIES

HBX_API void hbxIntegrateImageLineu8(const uint8_t* src, uint32_t w, uint32_t* sum, uint32_t* sqSum) {
  // A single row has no stride or height, so the flags depend on the width and the source
  // alignment; the two output pointers are tested for null alone.
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageLineu8,
               {.gpu = !aligned(src, 16), .dsp = w <= HBX_DSP_MIN_SIZE || !aligned(src, 4)});
  if (!src || !sum || !sqSum) return op.reject("null pointer");
  op.run<decltype(hbxIntegrateImageLineu8C)>(src, w, sum, sqSum);
}

HBX_API void hbxIntegrateImageLine64u8(const uint8_t* src, uint32_t w, uint64_t* sum) {
  // The dsp flag is set for every call here, whatever the width or alignment.
  hbx::Call op(__func__, hbx::slot::hbxIntegrateImageLine64u8, {.gpu = !aligned(src, 16), .dsp = true});
  if (!src || !sum) return op.reject("null pointer");
  if (w == 0) return op.reject("zero width");
  op.run<decltype(hbxIntegrateImageLine64u8C)>(src, w, sum);
}

#endif  // HWY_ONCE
