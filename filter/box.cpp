// Box (mean) filters: KxK on 8-bit images with the replicated border or a border type, and
// NxN on float images. 8-bit means round half up, (S + n/2) / n over the n taps that count.
#undef HWY_TARGET_INCLUDE
// Averages a square window around each pixel by adding along columns first and then along the row.
// The 8-bit vector code works in chunks of 16-bit column sums and replaces the division by a
// multiply and shift proven at compile time; the reference code visits the taps one by one. The
// float filter has one driver, boxNxN, for both variants, and its scalar and vector steps add in
// the same order. Border types other than replicate are handled by recomputing the outermost
// pixels after the vector pass. The public entries at the end check the arguments before running
// either variant.
#define HWY_TARGET_INCLUDE "filter/box.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

#ifndef HBX_FILTER_BOX_ONCE
#define HBX_FILTER_BOX_ONCE
namespace hbx::filter {
// (x * m) >> (16 + s) == x / d for every x up to maxX, with m in 16 bits.
struct Magic {
  uint32_t m;
  // Shift beyond the 16 bits that a high-half multiply already removes; -1 means that no exact
  // pair was found.
  int s;
};
// Tries growing shifts with m = 2^(16 + s) / d rounded up, and proves each candidate by testing
// all x up to maxX. For d = 9 and maxX = 2299, s = 0 gives m = 7282, and 2299 * 7282 >> 16 = 255 =
// 2299 / 9.
constexpr Magic divisorMagic(uint32_t d, uint32_t maxX) {
  for (int s = 0; s < 16; ++s) {
    const uint64_t m = ((uint64_t{1} << (16 + s)) + d - 1) / d;
    // m grows with s, so once it exceeds 16 bits no later shift can fit either.
    if (m > 0xFFFF) break;
    bool exact = true;
    for (uint64_t x = 0; x <= maxX && exact; ++x) exact = ((x * m) >> (16 + s)) == x / d;
    if (exact) return {static_cast<uint32_t>(m), s};
  }
  return {0, -1};
}
// The largest dividend is a window full of 255 plus the rounding bias. For R = 5 that is 121 * 255
// + 60 = 30915, which also shows that the sums fit in 16 bits.
template <int R>
inline constexpr Magic kBoxMagic = divisorMagic((2 * R + 1) * (2 * R + 1), (2 * R + 1) * (2 * R + 1) * 255 + (2 * R + 1) * (2 * R + 1) / 2);
// Stops the build if a used radius has no exact pair, since BoxRows takes the shift as a template
// argument.
static_assert(kBoxMagic<1>.s >= 0 && kBoxMagic<2>.s >= 0 && kBoxMagic<5>.s >= 0);

}  // namespace hbx::filter
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// KxK mean with the replicated border over all rows: column sums of each chunk (edge columns
// repeated), then the row sums divided with the exact multiply-shift.
template <int R>
void BoxRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  constexpr int K = 2 * R + 1;
  constexpr filter::Magic mg = filter::kBoxMagic<R>;
  const hn::ScalableTag<uint16_t> d;
  const size_t N = hn::Lanes(d);
  // Adding half the divisor before dividing rounds halves up: 4 for 3x3, 12 for 5x5 and 60 for
  // 11x11.
  const auto bias = hn::Set(d, K * K / 2), mul = hn::Set(d, static_cast<uint16_t>(mg.m));
  // Column sums of one chunk with R extra on each side, so that the row sums need no border case.
  HWY_ALIGN uint16_t col[kChunk + 2 * R];
  const uint8_t* rows[K];
  for (uint32_t y = 0; y < h; ++y) {
    // Rows outside the image are clamped to the nearest one: y = 0 with R = 1 uses rows 0, 0, 1.
    // Source rows are read again for later y, so dst must not overlap src.
    for (int k = 0; k < K; ++k) rows[k] = src + static_cast<size_t>(filter::clampIndex(int64_t{y} - R + k, h)) * ss;
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    for (uint32_t x0 = 0; x0 < w; x0 += kChunk) {
      const size_t L = std::min<size_t>(kChunk, w - x0);
      const int64_t first = int64_t{x0} - R;  // column of col[0]
      // The part of the chunk's columns that exists in the image. If one chunk holds a whole row
      // of w = 100 and R = 2, then first = -2, lo = 0, hi = 100, and the sums start at col[2].
      const int64_t lo = std::max<int64_t>(0, first), hi = std::min<int64_t>(w, int64_t{x0} + L + R);
      const size_t n = static_cast<size_t>(hi - lo);
      uint16_t* c = col + (lo - first);
      // Spans narrower than one vector take the plain loop, as a full load would run past the
      // columns.
      if (n >= N) {
        ForVectors(n, N, [&](size_t i) {
          auto s = LoadWide(d, rows[0] + lo + i);
          for (int k = 1; k < K; ++k) s = hn::Add(s, LoadWide(d, rows[k] + lo + i));
          hn::StoreU(s, d, c + i);
        });
      } else {
        for (size_t i = 0; i < n; ++i) {
          uint16_t s = 0;
          for (int k = 0; k < K; ++k) s = static_cast<uint16_t>(s + rows[k][lo + i]);
          c[i] = s;
        }
      }
      // Repeats the edge sums into the missing columns. In the example above col[0] and col[1]
      // copy column 0, and col[102] and col[103] copy column 99. Between chunks neither loop runs,
      // because the neighbouring columns are real.
      for (int64_t i = 0; i < lo - first; ++i) col[i] = c[0];
      for (size_t i = static_cast<size_t>(hi - first); i < L + 2 * R; ++i) col[i] = c[n - 1];
      if (L >= N) {
        ForVectors(L, N, [&](size_t i) {
          auto s = bias;
          for (int k = 0; k < K; ++k) s = hn::Add(s, hn::LoadU(d, col + i + k));
          // MulHigh drops the low 16 bits of the product and the shift drops the other s, which
          // together is the division checked by divisorMagic.
          StoreNarrow(d, hn::ShiftRight<mg.s>(hn::MulHigh(s, mul)), out + x0 + i);
        });
      } else {
        for (size_t i = 0; i < L; ++i) {
          // Plain division with the same bias. The multiply-shift is exact over this range, so
          // both paths give the same bytes.
          uint32_t s = K * K / 2;
          for (int k = 0; k < K; ++k) s += col[i + k];
          out[x0 + i] = static_cast<uint8_t>(s / (K * K));
        }
      }
    }
  }
}

// Plain named functions over the template, one per kernel size, for the exports below.
void Box3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BoxRows<1>(src, w, h, ss, dst, ds);
}
void Box5x5(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BoxRows<2>(src, w, h, ss, dst, ds);
}
void Box11x11(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BoxRows<5>(src, w, h, ss, dst, ds);
}

// Float NxN, vertical step of row y: the column sums of all w columns in the fixed order.
void BoxNxNColumns(const float* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint32_t y, float* col) {
  const hn::ScalableTag<float> d;
  // The window's rows inside the image are lo to hi; below and above count those before the first
  // and after the last row.
  const filter::Span sp = filter::windowSpan(y, h, N);
  const float below = static_cast<float>(sp.below), above = static_cast<float>(sp.above);
  const float* top = filter::rowOf(src, ss, 0);
  const float* bottom = filter::rowOf(src, ss, h - 1);
  auto one = [&](auto dd, size_t x) {
    auto s = hn::LoadU(dd, filter::rowOf(src, ss, sp.lo) + x);
    for (int64_t r = sp.lo + 1; r <= sp.hi; ++r) s = hn::Add(s, hn::LoadU(dd, filter::rowOf(src, ss, r) + x));
    // Repeated border rows are multiplied by their count instead of being added one by one, so a
    // box taller than the image costs no extra passes. Inside rows, then top, then bottom is the
    // order nxnColumns uses too; changing it in one place would change the rounding.
    if (sp.below) s = hn::Add(s, hn::Mul(hn::Set(dd, below), hn::LoadU(dd, top + x)));
    if (sp.above) s = hn::Add(s, hn::Mul(hn::Set(dd, above), hn::LoadU(dd, bottom + x)));
    hn::StoreU(s, dd, col + x);
  };
  ForRow(d, w, one);
}

// Float NxN, horizontal step over the columns whose window lies inside the row: [a, w - 1 - b].
void BoxNxNInside(const float* col, uint32_t w, uint32_t N, float inv, float* out) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  // Taps before and after the centre. An odd N is symmetric; an even N has one more before it, so
  // N = 4 gives a = 2 and b = 1.
  const uint32_t a = N / 2, b = N - 1 - a;
  // No window fits inside the row, so the caller computes all its columns. The test also keeps w -
  // b below from wrapping.
  if (uint64_t{a} + b >= w) return;
  const uint32_t end = w - b;  // one past the last inside column
  auto one = [&](auto dd, size_t x) {
    const float* c = col + (x - a);
    auto s = hn::LoadU(dd, c);
    // Adds the N sums afresh for each column. A running sum would be cheaper but would carry
    // rounding errors along the row.
    for (uint32_t k = 1; k < N; ++k) s = hn::Add(s, hn::LoadU(dd, c + k));
    hn::StoreU(hn::Mul(s, hn::Set(dd, inv)), dd, out + x);
  };
  size_t x = a;
  // Lane l covers column x + l. Since x + L <= w - b, the last read is at most col[w - 1].
  for (; x + L <= end; x += L) one(d, x);
  const hn::CappedTag<float, 1> d1;
  for (; x < end; ++x) one(d1, x);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cstdlib>
#include <cstring>

#include "runtime/entry.h"

namespace {

using hbx::filter::rowOf;

uint8_t boxPixel(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y, int r,
                 uint32_t borderType, uint8_t borderValue) {
  uint32_t s = 0, n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      uint32_t v;
      // n counts the taps that take part, because some border types may leave out those beyond the
      // edge.
      if (hbx::filter::tapU8(src, w, h, ss, x + dx, y + dy, borderType, borderValue, v)) s += v, ++n;
    }
  // Rounds halves up for the actual count: a sum of 10 over 4 taps gives (10 + 2) / 4 = 3.
  return static_cast<uint8_t>((s + n / 2) / n);
}

void boxImage(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, int r,
              uint32_t borderType, uint8_t borderValue) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      dst[static_cast<size_t>(y) * ds + x] = boxPixel(src, w, h, ss, x, y, r, borderType, borderValue);
}

// Float NxN, scalar steps in the same order as the vector ones.
void nxnColumns(const float* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint32_t y, float* col) {
  // The same window split as in BoxNxNColumns, so both variants cover the same rows.
  const hbx::filter::Span sp = hbx::filter::windowSpan(y, h, N);
  for (uint32_t x = 0; x < w; ++x) {
    float s = rowOf(src, ss, sp.lo)[x];
    for (int64_t r = sp.lo + 1; r <= sp.hi; ++r) s += rowOf(src, ss, r)[x];
    if (sp.below) s += static_cast<float>(sp.below) * rowOf(src, ss, 0)[x];
    if (sp.above) s += static_cast<float>(sp.above) * rowOf(src, ss, h - 1)[x];
    col[x] = s;
  }
}
// Works for any column, including those whose window hangs over an end of the row, where the edge
// sum is weighted by the number of missing taps. Where nothing is missing it adds left to right
// like BoxNxNInside.
float nxnAlongRow(const float* col, uint32_t w, uint32_t N, float inv, uint32_t x) {
  const hbx::filter::Span sp = hbx::filter::windowSpan(x, w, N);
  float s = col[sp.lo];
  for (int64_t c = sp.lo + 1; c <= sp.hi; ++c) s += col[c];
  if (sp.below) s += static_cast<float>(sp.below) * col[0];
  if (sp.above) s += static_cast<float>(sp.above) * col[w - 1];
  return s * inv;
}

// The NxN driver: a copy of the source when filtering in place, one row of column sums, and
// the two steps per row. `vector` selects the vector steps for the columns they cover.
void boxNxN(const float* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, float* dst, uint32_t ds, bool vector);

}  // namespace

extern "C" void hbxBoxFilter3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride) {
  boxImage(src, w, h, srcStride, dst, dstStride, 1, HBX_BORDER_REPLICATE, 0);
}
extern "C" void hbxBoxFilter5x5u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride) {
  boxImage(src, w, h, srcStride, dst, dstStride, 2, HBX_BORDER_REPLICATE, 0);
}
extern "C" void hbxBoxFilter11x11u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  boxImage(src, w, h, srcStride, dst, dstStride, 5, HBX_BORDER_REPLICATE, 0);
}
extern "C" hbxStatus hbxBoxFilter3x3u8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                           uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  boxImage(src, w, h, srcStride, dst, dstStride, 1, borderType, borderValue);
  return HBX_OK;
}
extern "C" void hbxBoxFilterNxNf32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N, float* dst,
                                    uint32_t dstStride) {
  boxNxN(src, w, h, srcStride, N, dst, dstStride, false);
}

namespace hbx {
// boxNxN is declared earlier but defined after these exports, because its dispatch calls name
// them.
HWY_EXPORT(Box3x3);
HWY_EXPORT(Box5x5);
HWY_EXPORT(Box11x11);
HWY_EXPORT(BoxNxNColumns);
HWY_EXPORT(BoxNxNInside);
}  // namespace hbx

namespace {
void boxNxN(const float* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, float* dst, uint32_t ds, bool vector) {
  // Empty images stop here, before h - 1 could wrap in the border handling.
  if (w == 0 || h == 0) return;
  float* copy = nullptr;
  // Later rows still need source rows that would already be overwritten. Only equal pointers are
  // detected, so buffers that overlap partly must not be passed.
  if (src == dst) {
    copy = static_cast<float*>(std::malloc(sizeof(float) * w * h));
    if (!copy) return hbx::plainLine("box filter: no memory for the in-place copy");
    for (uint32_t y = 0; y < h; ++y) std::memcpy(copy + static_cast<size_t>(y) * w, rowOf(src, ss, y), sizeof(float) * w);
    src = copy;
    // Strides are in bytes and the copy is packed. The public entry has compared the 64-bit row
    // size with the 32-bit strides, so this value fits.
    ss = static_cast<uint32_t>(sizeof(float) * w);
  }
  // One row of sums, refilled for each y.
  float* col = static_cast<float*>(std::malloc(sizeof(float) * w));
  if (!col) {
    // copy is null unless the filter works in place, and freeing null does nothing.
    std::free(copy);
    return hbx::plainLine("box filter: no memory for the column sums");
  }
  // Multiplied as floats, since N * N could wrap in 32 bits. The divisor is N * N at the borders
  // too, because repeated taps count in full.
  const float inv = 1.0f / (static_cast<float>(N) * static_cast<float>(N));
  const uint32_t a = N / 2, b = N - 1 - a;
  // Must agree with the early return in BoxNxNInside, or some columns would be written by neither
  // step.
  const bool inside = uint64_t{a} + b < w;
  for (uint32_t y = 0; y < h; ++y) {
    float* out = rowOf(dst, ds, y);
    if (vector) {
      // The column sums have to be complete before the row step reads them.
      HWY_DYNAMIC_DISPATCH(hbx::BoxNxNColumns)(src, w, h, ss, N, y, col);
      HWY_DYNAMIC_DISPATCH(hbx::BoxNxNInside)(col, w, N, inv, out);
      // The scalar step fills what the vector step left. With w = 10 and N = 5 the vector step
      // writes columns 2 to 7, and this one 0, 1, 8 and 9. If no window fits, it writes the whole
      // row.
      const uint32_t left = inside ? a : w;
      for (uint32_t x = 0; x < left; ++x) out[x] = nxnAlongRow(col, w, N, inv, x);
      if (inside)
        for (uint32_t x = w - b; x < w; ++x) out[x] = nxnAlongRow(col, w, N, inv, x);
    } else {
      nxnColumns(src, w, h, ss, N, y, col);
      for (uint32_t x = 0; x < w; ++x) out[x] = nxnAlongRow(col, w, N, inv, x);
    }
  }
  std::free(col);
  std::free(copy);
}
}  // namespace

extern "C" void hbxBoxFilter3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Box3x3)(src, w, h, srcStride, dst, dstStride);
}
extern "C" void hbxBoxFilter5x5u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Box5x5)(src, w, h, srcStride, dst, dstStride);
}
extern "C" void hbxBoxFilter11x11u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Box11x11)(src, w, h, srcStride, dst, dstStride);
}
extern "C" hbxStatus hbxBoxFilter3x3u8_v2V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                           uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  // Filters everything with the replicated border first. Only the outermost ring of a 3x3 window
  // depends on the border type, so other types recompute just that ring, reading src again; dst
  // must therefore be a separate buffer.
  HWY_DYNAMIC_DISPATCH(hbx::Box3x3)(src, w, h, srcStride, dst, dstStride);
  if (borderType != HBX_BORDER_REPLICATE)
    hbx::filter::forEachBorderPixel(w, h, 1, [&](uint32_t x, uint32_t y) {
      dst[static_cast<size_t>(y) * dstStride + x] = boxPixel(src, w, h, srcStride, x, y, 1, borderType, borderValue);
    });
  return HBX_OK;
}
extern "C" void hbxBoxFilterNxNf32V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N, float* dst,
                                    uint32_t dstStride) {
  boxNxN(src, w, h, srcStride, N, dst, dstStride, true);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;

// The checks of the borderless 8-bit box filters, which take no stride default.
const char* boxProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds,
                       uint32_t k) {
  // Returns the first problem found as text for reject, or null if there is none. A stride of 0 is
  // an error here, unlike in the _v2 entry.
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (ss == 0 || ds == 0) return "zero stride";
  if (ss < w) return "source stride below width";
  if (ds < w) return "destination stride below width";
  if (w < k || h < k) return "image smaller than the kernel";
  return nullptr;
}
// Their DSP rule: strides and width a multiple of m, width and height at least minW and k,
// src 4-byte and dst 8-byte aligned.
bool boxDspUnfit(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds, uint32_t m,
                 uint32_t minW, uint32_t k) {
  // True means the call does not fit. With m = 8 and minW = 24, a width of 32 passes, while 28
  // fails as no multiple of 8 and 16 as too narrow.
  return !multipleOf(w, m) || !multipleOf(ss, m) || !multipleOf(ds, m) || w < minW || h < k || !aligned(src, 4) ||
         !aligned(dst, 8);
}
}  // namespace

// Generates one public entry. The slot and the reference function are found by name, so both must
// exist as name and nameC. The fitness flags are computed before the null check, which is fine
// because they look at addresses and sizes and read no pixels.
#define HBX_BOX_ENTRY(name, K, M, MINW)                                                                                \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) { \
    hbx::Call op(__func__, hbx::slot::name,                                                                            \
                 {.gpu = !multipleOf(w, 2), .dsp = boxDspUnfit(src, w, h, srcStride, dst, dstStride, M, MINW, K)});    \
    if (const char* problem = boxProblem(src, w, h, srcStride, dst, dstStride, K)) return op.reject(problem);         \
    op.run<decltype(name##C)>(src, w, h, srcStride, dst, dstStride);                                                  \
  }
// The last two numbers are the width multiple and the smallest width for the DSP rule.
HBX_BOX_ENTRY(hbxBoxFilter3x3u8, 3, 8, 24)
HBX_BOX_ENTRY(hbxBoxFilter5x5u8, 5, 4, 12)
HBX_BOX_ENTRY(hbxBoxFilter11x11u8, 11, 4, 16)
#undef HBX_BOX_ENTRY

HBX_API hbxStatus hbxBoxFilter3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  // Defaults are filled in before the Call and the checks, so the comparisons with w see the
  // effective strides.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxBoxFilter3x3u8_v2);
  // Replicate is the highest border type accepted here.
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < w || borderType > HBX_BORDER_REPLICATE)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxBoxFilter3x3u8_v2C)>(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
}

HBX_API void hbxBoxFilterNxNf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N, float* dst,
                                uint32_t dstStride) {
  // Row size in bytes, in 64 bits: w = 2^30 gives 4 GiB, which no 32-bit stride can reach, so such
  // widths fail the stride checks.
  const uint64_t row = uint64_t{w} * sizeof(float);
  srcStride = orPacked(srcStride, row);
  dstStride = orPacked(dstStride, row);
  hbx::Call op(__func__, hbx::slot::hbxBoxFilterNxNf32,
               {.dsp = !aligned(src, 8) || !multipleOf(srcStride, 8) || row * h <= HBX_DSP_MIN_SIZE});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (N < 2) return op.reject("box size below 2");
  if (srcStride < row) return op.reject("source stride below the row");
  // Compared after the defaults are applied, so 0 and an explicit packed stride count as equal.
  if (static_cast<const void*>(src) == dst && srcStride != dstStride) return op.reject("in place with different strides");
  if (dstStride < row) return op.reject("destination stride below the row");
  // The image has a minimum size but N has no upper limit; a box larger than the image is covered
  // by the border counts.
  if (w < 5 || h < 5) return op.reject("width or height below 5");
  op.run<decltype(hbxBoxFilterNxNf32C)>(src, w, h, srcStride, N, dst, dstStride);
}

#endif  // HWY_ONCE
