// Gaussian smoothing: the binomial 3x3, 5x5 and 11x11 filters on 8-bit images and the 5x5
// filters on 16-bit and 32-bit images. Interior pixels take the full kernel; border pixels
// (borderFlag 1) the weighted mean of the taps inside the image. The vector filters compute
// the interior and share the border code of the reference.
#undef HWY_TARGET_INCLUDE
// Highway includes this file again through this name, once per additional target, to compile the
// vector half under another namespace. The border code, reference filters and entry points sit
// under HWY_ONCE and exist a single time, so all targets share the same border pixels.
#define HWY_TARGET_INCLUDE "filter/gaussian.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <type_traits>

#include "filter/common.h"

// The kernels and the helpers of vector.h have to stay between this line and HWY_AFTER_NAMESPACE
// to be compiled with the target's instructions.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Binomial rows of radius 1, 2 and 5.
template <class V>
HWY_INLINE V Sum3(const V* v) {
  // The middle weight 2 is a shift. For unsigned pixels no partial sum exceeds the final one, so
  // checking the range of the result is enough.
  return hn::Add(hn::Add(v[0], v[2]), hn::ShiftLeft<1>(v[1]));
}
template <class V>
HWY_INLINE V Sum5(const V* v) {
  // 6 * v[2] is formed as 4 * v[2] + 2 * v[2], so the row needs only shifts and additions, in
  // 64-bit lanes too.
  const V mid = hn::Add(hn::ShiftLeft<2>(v[2]), hn::ShiftLeft<1>(v[2]));
  return hn::Add(hn::Add(hn::Add(v[0], v[4]), hn::ShiftLeft<2>(hn::Add(v[1], v[3]))), mid);
}
template <class D, class V>
HWY_INLINE V Sum11(D d, const V* v) {
  constexpr int32_t b[] = {1, 10, 45, 120, 210};
  // The row is symmetric, so taps k and 10 - k are added first and share one multiplication. The
  // centre weight 252 has no partner and starts the sum; the outer pair has weight 1 and is added
  // as it is.
  V s = hn::Mul(v[5], hn::Set(d, 252));
  s = hn::Add(s, hn::Add(v[0], v[10]));
  for (int k = 1; k < 5; ++k) s = hn::Add(s, hn::Mul(hn::Add(v[k], v[10 - k]), hn::Set(d, b[k])));
  return s;
}

template <int R, class D, class V>
HWY_INLINE V Binomial(D d, const V* v) {
  // v must hold 2R + 1 vectors. The same function serves the vertical and the horizontal pass,
  // since the kernel is the outer product of one row with itself.
  if constexpr (R == 1) {
    return Sum3(v);
  } else if constexpr (R == 2) {
    return Sum5(v);
  } else {
    return Sum11(d, v);
  }
}

// The three rows sum to 4, 16 and 1024. Applied in both directions they weigh 16, 256 and 1048576,
// which are 2^4, 2^8 and 2^20.
constexpr int32_t kRow3[] = {1, 2, 1};
constexpr int32_t kRow5[] = {1, 4, 6, 4, 1};
constexpr int32_t kRow11[] = {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1};

// Interior of a binomial filter of radius R: column sums of each chunk of a row in A lanes on
// the stack, then the weighted row sum shifted down by the weight sum's logarithm.
template <int R, class T, class A>
void BinomialInterior(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
  constexpr int K = 2 * R + 1;
  // Base-two logarithm of the total weight for R = 1, 2 and 5; another radius would need its own
  // row and shift.
  constexpr int kShift = R == 1 ? 4 : (R == 2 ? 8 : 20);
  const int32_t* b = R == 1 ? kRow3 : (R == 2 ? kRow5 : kRow11);
  const hn::ScalableTag<A> d;
  const size_t N = hn::Lanes(d);
  // Holds sums for R columns on either side of a chunk, so that the row pass can read a full
  // window for each output pixel.
  HWY_ALIGN A col[kChunk + 2 * R];
  const T* rows[K];
  // Written as y + R < h because h - R would wrap for an unsigned h below R. An image smaller than
  // the kernel gives no iterations.
  for (uint32_t y = R; y + R < h; ++y) {
    for (int k = 0; k < K; ++k) rows[k] = filter::rowOf(src, srcStride, y - R + k);
    T* out = filter::rowOf(dst, dstStride, y);
    for (uint32_t x0 = R; x0 + R < w; x0 += kChunk) {
      // For w = 20 and R = 2 in a single chunk, L is 16, n is 20 and base is 0: twenty column sums
      // yield output columns 2 to 17. base + n never exceeds w, so no edge needs repeating.
      const size_t L = std::min<size_t>(kChunk, w - R - x0), n = L + 2 * R, base = x0 - R;
      // Chunks too short for one vector take the scalar loop. n and L are tested separately,
      // because the column pass covers 2R more elements and may fill a vector when the row pass
      // does not.
      if (n >= N) {
        ForVectors(n, N, [&](size_t i) {
          hn::Vec<decltype(d)> v[K];
          for (int k = 0; k < K; ++k) v[k] = LoadWide(d, rows[k] + base + i);
          hn::StoreU(Binomial<R>(d, v), d, col + i);
        });
      } else {
        for (size_t i = 0; i < n; ++i) {
          A s = 0;
          // The cast brings the promoted product back to the lane type; the range of A covers it
          // for each instantiation below.
          for (int k = 0; k < K; ++k) s += static_cast<A>(b[k] * static_cast<A>(rows[k][base + i]));
          col[i] = s;
        }
      }
      if (L >= N) {
        ForVectors(L, N, [&](size_t i) {
          hn::Vec<decltype(d)> v[K];
          for (int k = 0; k < K; ++k) v[k] = hn::LoadU(d, col + i + k);
          // The only rounding happens here, after both passes. Shifting the column sums as well
          // would lose low bits and differ from the reference. For signed lanes the shift is
          // arithmetic and rounds toward minus infinity.
          StoreNarrow(d, hn::ShiftRight<kShift>(Binomial<R>(d, v)), out + x0 + i);
        });
      } else {
        for (size_t i = 0; i < L; ++i) {
          A s = 0;
          for (int k = 0; k < K; ++k) s += static_cast<A>(b[k] * col[i + k]);
          out[x0 + i] = static_cast<T>(s >> kShift);
        }
      }
    }
  }
}

// The largest sum is 16 * 255 = 4080, so 16-bit lanes are ample.
void Gauss3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BinomialInterior<1, uint8_t, uint16_t>(src, w, h, ss, dst, ds);
}
// 256 * 255 = 65280 still fits an unsigned 16-bit lane, but a signed one would overflow.
void Gauss5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BinomialInterior<2, uint8_t, uint16_t>(src, w, h, ss, dst, ds);
}
// The total weight of 2^20 brings the sum to 267386880, which needs 32-bit lanes.
void Gauss11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  BinomialInterior<5, uint8_t, uint32_t>(src, w, h, ss, dst, ds);
}
// Signed lanes keep negative pixels right; the extreme sum is 256 * -32768 = -8388608.
void Gauss5x5s16(const int16_t* src, uint32_t w, uint32_t h, uint32_t ss, int16_t* dst, uint32_t ds) {
  BinomialInterior<2, int16_t, int32_t>(src, w, h, ss, dst, ds);
}
// A 32-bit pixel times the total weight 256 needs 40 bits, hence the 64-bit lanes.
void Gauss5x5s32(const int32_t* src, uint32_t w, uint32_t h, uint32_t ss, int32_t* dst, uint32_t ds) {
  BinomialInterior<2, int32_t, int64_t>(src, w, h, ss, dst, ds);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace {

using hbx::filter::rowOf;

// kRow5 and kRow11 live in the per-target namespaces, so the shared code below has its own rows. A
// changed weight must be changed in both places.
constexpr int32_t kB5[] = {1, 4, 6, 4, 1};
constexpr int32_t kB11[] = {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1};

// A square kernel in row-major order, the layout inImageMean expects of its k argument.
template <size_t K>
struct Weights {
  int32_t v[K * K];
};
// Entry (i, j) is b[i] * b[j]. Evaluated at compile time, so the tables need no initialisation at
// run time and can be checked by static_assert.
template <size_t K>
constexpr Weights<K> outer(const int32_t (&b)[K]) {
  Weights<K> t{};
  for (size_t i = 0; i < K; ++i)
    for (size_t j = 0; j < K; ++j) t.v[i * K + j] = b[i] * b[j];
  return t;
}
constexpr Weights<3> kW3 = outer<3>({1, 2, 1});
constexpr Weights<5> kW5 = outer(kB5);
constexpr Weights<11> kW11 = outer(kB11);

constexpr int64_t total(const int32_t* t, size_t n) {
  int64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += t[i];
  return s;
}
// Index 60 is 5 * 11 + 5, the centre, with 252 * 252 = 63504. The totals confirm that the interior
// filters may divide with shifts of 20 and 8.
static_assert(kW11.v[0] == 1 && kW11.v[60] == 63504 && total(kW11.v, 121) == 1048576);
static_assert(total(kW5.v, 25) == 256);

// The weighted mean of the taps of (x, y) inside the image: division toward zero, which
// rounds down for the non-negative 8-bit sums. 32-bit sums except for 32-bit pixels.
template <class T>
T inImageMean(const T* src, uint32_t w, uint32_t h, uint32_t stride, int64_t x, int64_t y, int r, const int32_t* k) {
  using A = std::conditional_t<sizeof(T) == 4, int64_t, int32_t>;
  const int K = 2 * r + 1;
  // Clips the offsets to the image, so the loops need no test per tap. For x = 0 and r = 2 the
  // columns dx = 0 to 2 remain, while an interior pixel keeps -r to r.
  const int64_t y0 = std::max<int64_t>(-r, -y), y1 = std::min<int64_t>(r, h - 1 - y);
  const int64_t x0 = std::max<int64_t>(-r, -x), x1 = std::min<int64_t>(r, w - 1 - x);
  A s = 0, n = 0;
  for (int64_t dy = y0; dy <= y1; ++dy) {
    const T* row = rowOf(src, stride, y + dy) + x;
    // Points at the centre column of the kernel row, so that kr[dx] works for negative dx.
    const int32_t* kr = k + (dy + r) * K + r;
    for (int64_t dx = x0; dx <= x1; ++dx) {
      // The cast comes before the multiplication, so 32-bit pixels are multiplied in 64 bits. For
      // the other types the largest sum, 255 * 2^20 from the 11x11 kernel, fits in int32_t.
      s += static_cast<A>(kr[dx]) * row[dx];
      n += kr[dx];
    }
  }
  // n is positive, because the centre tap lies inside the image. A 3x3 corner keeps the weights 4,
  // 2, 2 and 1, so n is 9: a corner pixel of 100 among zeros gives 400 / 9 = 44.
  return static_cast<T>(s / n);
}

// Border of the 5x5 and 11x11 filters: rows 0 to r-1 and h-r to h-1, then columns 0 to r-1
// and w-r to w-1 of the rows between. Needs w and h of at least 2r + 1.
template <class T>
void wideBorder(const T* src, uint32_t w, uint32_t h, uint32_t ss, T* dst, uint32_t ds, int r, const int32_t* k) {
  // Reads only src and writes only dst, so the order of the pixels does not matter as long as the
  // two do not overlap.
  auto px = [&](uint32_t x, uint32_t y) { rowOf(dst, ds, y)[x] = inImageMean(src, w, h, ss, x, y, r, k); };
  auto fullRow = [&](uint32_t y) {
    for (uint32_t x = 0; x < w; ++x) px(x, y);
  };
  for (int i = 0; i < r; ++i) fullRow(i);
  // h - i runs over h - r to h - 1. With h of at least 2r + 1 these rows do not meet the top ones,
  // and neither index wraps.
  for (int i = r; i > 0; --i) fullRow(h - i);
  // The rows already written in full are left out, so each border pixel is computed once.
  for (uint32_t y = r; y + r < h; ++y) {
    for (int i = 0; i < r; ++i) px(i, y);
    for (int i = r; i > 0; --i) px(w - i, y);
  }
}

// Border of the 3x3 filter in its order: the corners, the top and bottom rows, the left and
// right columns; `value(x, y)` gives each pixel.
template <class F>
void border3x3(uint32_t w, uint32_t h, uint8_t* dst, uint32_t ds, const F& value) {
  // With one row or one column the corners would coincide and the interior offsets would not
  // apply. For w = 2 or h = 2 the corners are distinct and the matching loop below is simply
  // empty.
  if (w < 2 || h < 2) return;
  auto px = [&](uint32_t x, uint32_t y) { dst[static_cast<size_t>(y) * ds + x] = value(x, y); };
  px(0, 0);
  px(w - 1, 0);
  px(0, h - 1);
  px(w - 1, h - 1);
  // Starts at 1 and stops before w - 1, because the corners are done. Writing x + 1 < w avoids a
  // subtraction on the unsigned width.
  for (uint32_t x = 1; x + 1 < w; ++x) {
    px(x, 0);
    px(x, h - 1);
  }
  for (uint32_t y = 1; y + 1 < h; ++y) {
    px(0, y);
    px(w - 1, y);
  }
}

void inImageBorder3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  // The weights that remain vary by position: 9 at a corner and 12 along an edge, so inImageMean
  // has to divide and cannot shift.
  border3x3(w, h, dst, ds, [&](uint32_t x, uint32_t y) { return inImageMean(src, w, h, ss, x, y, 1, kW3.v); });
}

// The full kernel over the image extended by the constant or replicate rule, S >> 4.
void extendedBorder3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                       uint32_t borderType, uint8_t borderValue) {
  border3x3(w, h, dst, ds, [&](uint32_t x, uint32_t y) {
    uint32_t s = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // The callers use this function only for border types other than HBX_BORDER_IN_IMAGE, so
        // tapU8 supplies a value for each tap and its result need not be tested.
        uint32_t v = 0;
        hbx::filter::tapU8(src, w, h, ss, int64_t{x} + dx, int64_t{y} + dy, borderType, borderValue, v);
        s += static_cast<uint32_t>(kW3.v[(dy + 1) * 3 + dx + 1]) * v;
      }
    // All nine taps count, so the weight is 16 everywhere. In an image of 160 with the constant
    // border 0, a corner gives 9 * 160 / 16 = 90, while the replicated border gives 160.
    return static_cast<uint8_t>(s >> 4);
  });
}

void gauss3x3Interior(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* a = src + static_cast<size_t>(y - 1) * ss;
    const uint8_t* b = a + ss;
    const uint8_t* c = b + ss;
    uint8_t* o = dst + static_cast<size_t>(y) * ds;
    // Weighted vertical sum of one column, at most 4 * 255 = 1020. Each is computed once and used
    // by up to three output pixels.
    auto col = [&](uint32_t x) { return uint32_t{a[x]} + 2u * b[x] + c[x]; };
    // Both loops keep the rule that c0 is the sum of column x - 1 and c1 that of column x.
    uint32_t c0 = col(0), c1 = col(1);
    uint32_t x = 1;
    // A block writes x to x + 5 and reads up to column x + 6, which the condition keeps inside the
    // row. For w = 10 one block writes columns 1 to 6 and the loop below finishes 7 and 8; widths
    // under 8 use only the lower loop.
    for (; x + 6 < w; x += 6) {
      const uint32_t c2 = col(x + 1), c3 = col(x + 2), c4 = col(x + 3), c5 = col(x + 4), c6 = col(x + 5), c7 = col(x + 6);
      o[x] = static_cast<uint8_t>((c0 + 2 * c1 + c2) >> 4);
      o[x + 1] = static_cast<uint8_t>((c1 + 2 * c2 + c3) >> 4);
      o[x + 2] = static_cast<uint8_t>((c2 + 2 * c3 + c4) >> 4);
      o[x + 3] = static_cast<uint8_t>((c3 + 2 * c4 + c5) >> 4);
      o[x + 4] = static_cast<uint8_t>((c4 + 2 * c5 + c6) >> 4);
      o[x + 5] = static_cast<uint8_t>((c5 + 2 * c6 + c7) >> 4);
      // c6 and c7 are the sums of columns x + 5 and x + 6, which become x - 1 and x once x has
      // advanced by 6.
      c0 = c6;
      c1 = c7;
    }
    for (; x + 1 < w; ++x) {
      const uint32_t c2 = col(x + 1);
      o[x] = static_cast<uint8_t>((c0 + 2 * c1 + c2) >> 4);
      c0 = c1;
      c1 = c2;
    }
  }
}

// 5x5 interior with five running column sums; A holds the sum, S >> 8 rounds toward minus
// infinity for signed pixels.
template <class T, class A>
void gauss5x5Interior(const T* src, uint32_t w, uint32_t h, uint32_t ss, T* dst, uint32_t ds) {
  // Pixels closer than two to an edge are not written here; they keep their old values unless the
  // border pass follows.
  for (uint32_t y = 2; y + 2 < h; ++y) {
    const T* r[5];
    for (int k = 0; k < 5; ++k) r[k] = rowOf(src, ss, y - 2 + k);
    T* o = rowOf(dst, ds, y);
    // A{...} widens the pixel before it is weighted, so the multiplication is done in the sum
    // type.
    auto col = [&](uint32_t x) { return A{r[0][x]} + 4 * A{r[1][x]} + 6 * A{r[2][x]} + 4 * A{r[3][x]} + A{r[4][x]}; };
    // The first four sums are read before the loop tests the width, so w must be at least 4; the
    // entry points require 5.
    A c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
    for (uint32_t x = 2; x + 2 < w; ++x) {
      const A c4 = col(x + 2);
      // One shift over the full weight of 256. For signed pixels a sum of -100 gives -1 here,
      // while the division in inImageMean would give 0.
      o[x] = static_cast<T>((c0 + 4 * c1 + 6 * c2 + 4 * c3 + c4) >> 8);
      // Moves the window one column on, so each step computes just one new column sum.
      c0 = c1;
      c1 = c2;
      c2 = c3;
      c3 = c4;
    }
  }
}

void gauss11x11Interior(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  for (uint32_t y = 5; y + 5 < h; ++y)
    for (uint32_t x = 5; x + 5 < w; ++x) {
      // Each row is summed with its horizontal weights, then weighted by its vertical one. A row
      // sum is at most 1024 * 255 = 261120 and the total at most 267386880, so 32 bits suffice.
      // The result equals the vector filter, which sums columns first, because integer addition
      // does not depend on the order.
      uint32_t s = 0;
      for (int i = 0; i < 11; ++i) {
        const uint8_t* row = src + static_cast<size_t>(y - 5 + i) * ss + (x - 5);
        uint32_t rs = 0;
        for (int j = 0; j < 11; ++j) rs += static_cast<uint32_t>(kB11[j]) * row[j];
        s += static_cast<uint32_t>(kB11[i]) * rs;
      }
      dst[static_cast<size_t>(y) * ds + x] = static_cast<uint8_t>(s >> 20);
    }
}

}  // namespace

extern "C" {
// Row i is the binomial row times its own i-th weight, in the row-major layout of inImageMean. The
// 11x11 border code of both implementations reads this table.
const int32_t knl11x11[121] = {
#define HBX_ROW11(b) b * 1, b * 10, b * 45, b * 120, b * 210, b * 252, b * 210, b * 120, b * 45, b * 10, b * 1
    HBX_ROW11(1),   HBX_ROW11(10),  HBX_ROW11(45), HBX_ROW11(120), HBX_ROW11(210), HBX_ROW11(252),
    HBX_ROW11(210), HBX_ROW11(120), HBX_ROW11(45), HBX_ROW11(10),  HBX_ROW11(1),
#undef HBX_ROW11
};
// Holds the same values as kW5, which the border code of this file uses; the two must stay equal.
const int32_t knl5x5[25] = {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1};
}

// ---- Reference implementations --------------------------------------------------------------

extern "C" void hbxFilterGaussian3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  // Catches widths that wrap before any pixel is touched: w = 1 gives -1 % 6 = -1 and fails the
  // check. For valid widths this is the number of columns left after the blocks of six, such as 2
  // for w = 10.
  const int32_t rest = static_cast<int32_t>(w - 2) % 6;
  HBX_FATAL_CHECK(rest >= 0 && rest <= 5);
  gauss3x3Interior(src, w, h, srcStride, dst, dstStride);
  // Any flag other than 1 leaves the outer frame of dst as the caller had it.
  if (borderFlag == 1) inImageBorder3x3(src, w, h, srcStride, dst, dstStride);
}

extern "C" void hbxFilterGaussian5x5u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  // uint32_t sums are wider than needed for 8-bit pixels, but give the same results as the 16-bit
  // lanes of the vector version.
  gauss5x5Interior<uint8_t, uint32_t>(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian5x5s16C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                         uint32_t dstStride, int32_t borderFlag) {
  gauss5x5Interior<int16_t, int32_t>(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian5x5s32C(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                         uint32_t dstStride, int32_t borderFlag) {
  // Needs 64-bit sums, like the 32-bit branch of inImageMean used for its border.
  gauss5x5Interior<int32_t, int64_t>(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian11x11u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, int32_t borderFlag) {
  gauss11x11Interior(src, w, h, srcStride, dst, dstStride);
  // The radius and the table go together: 5 requires the 121 entries of an 11x11 kernel.
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 5, knl11x11);
}

extern "C" hbxStatus hbxFilterGaussian3x3u8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, uint32_t borderType,
                                                uint8_t borderValue) {
  // The flag 1 makes the call draw the in-image border itself. For the other types it fills only
  // the interior, and the next line adds the frame.
  hbxFilterGaussian3x3u8C(src, w, h, srcStride, dst, dstStride, borderType == HBX_BORDER_IN_IMAGE ? 1 : 0);
  if (borderType != HBX_BORDER_IN_IMAGE) extendedBorder3x3(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
  return HBX_OK;
}

// ---- Vector implementations -----------------------------------------------------------------

namespace hbx {
// Each name gets a table with one entry per compiled target; the functions below pick from it at
// run time.
HWY_EXPORT(Gauss3x3u8);
HWY_EXPORT(Gauss5x5u8);
HWY_EXPORT(Gauss11x11u8);
HWY_EXPORT(Gauss5x5s16);
HWY_EXPORT(Gauss5x5s32);
}  // namespace hbx

extern "C" void hbxFilterGaussian3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  HWY_DYNAMIC_DISPATCH(hbx::Gauss3x3u8)(src, w, h, srcStride, dst, dstStride);
  // The border comes from the same function as in the reference, so the two versions can only
  // differ in the interior code.
  if (borderFlag == 1) inImageBorder3x3(src, w, h, srcStride, dst, dstStride);
}

extern "C" void hbxFilterGaussian5x5u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  HWY_DYNAMIC_DISPATCH(hbx::Gauss5x5u8)(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian5x5s16V(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                         uint32_t dstStride, int32_t borderFlag) {
  HWY_DYNAMIC_DISPATCH(hbx::Gauss5x5s16)(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian5x5s32V(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                         uint32_t dstStride, int32_t borderFlag) {
  HWY_DYNAMIC_DISPATCH(hbx::Gauss5x5s32)(src, w, h, srcStride, dst, dstStride);
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 2, kW5.v);
}

extern "C" void hbxFilterGaussian11x11u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, int32_t borderFlag) {
  HWY_DYNAMIC_DISPATCH(hbx::Gauss11x11u8)(src, w, h, srcStride, dst, dstStride);
  // Called after the interior, but neither pass reads dst, so the two do not depend on each
  // other's output.
  if (borderFlag == 1) wideBorder(src, w, h, srcStride, dst, dstStride, 5, knl11x11);
}

extern "C" hbxStatus hbxFilterGaussian3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, uint32_t borderType,
                                                uint8_t borderValue) {
  hbxFilterGaussian3x3u8V(src, w, h, srcStride, dst, dstStride, borderType == HBX_BORDER_IN_IMAGE ? 1 : 0);
  // Same split as in the reference: the interior does not depend on the border type, so only the
  // frame is computed per type.
  if (borderType != HBX_BORDER_IN_IMAGE) extendedBorder3x3(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
  return HBX_OK;
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;
// The size is 64-bit so that callers can multiply width and height without wrapping.
bool small(uint64_t size) { return size <= HBX_DSP_MIN_SIZE; }
// The 3x3 width rule, tested before anything else: widths 2 to 6 do not fit the filter.
bool gauss3WidthUnfit(uint32_t w) { return w - 2u < 5u; }
}  // namespace

HBX_API void hbxFilterGaussian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag) {
  // The unsigned subtraction makes a single comparison cover both ends: w = 2 gives 0 and w = 6
  // gives 4, both refused, while w = 7 gives 5 and passes. Widths 0 and 1 wrap to large values,
  // pass here and are refused by the width test below.
  if (gauss3WidthUnfit(w)) return hbx::valueLine(__func__);
  // The Call comes before the pointer and size tests because their rejections go through it.
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian3x3u8,
               {.gpu = !multipleOf(w, 2) || !multipleOf(h, 2),
                .dspAlways = !aligned(src, 4) || !aligned(dst, 4) || !multipleOf(w, 4)});
  if (!src || !dst) return op.reject("null pointer");
  if (w < 2 || h < 2) return op.reject("width or height below 2");
  // One byte per pixel and packed rows, so the width serves as both strides.
  op.run<decltype(hbxFilterGaussian3x3u8C)>(src, w, h, w, dst, w, borderFlag);
}

HBX_API void hbxFilterGaussian3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, int32_t borderFlag) {
  // Must come before the Call, whose fitness flags and the later stride tests look at the final
  // strides.
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  if (gauss3WidthUnfit(w)) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian3x3u8,
               {.gpu = !multipleOf(w, 2) || !multipleOf(h, 2),
                .dsp = small(uint64_t{w} * h) || !aligned(src, 4) || !aligned(dst, 4) || !multipleOf(srcStride, 4) ||
                       !multipleOf(dstStride, 4) || w < 4 || h < 3});
  if (!src || !dst) return op.reject("null pointer");
  if (w < 2 || h < 2) return op.reject("width or height below 2");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  // The template argument is the signature of the C version, which the other implementations of
  // the slot share.
  op.run<decltype(hbxFilterGaussian3x3u8C)>(src, w, h, srcStride, dst, dstStride, borderFlag);
}

HBX_API hbxStatus hbxFilterGaussian3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                            uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian3x3u8_v3);
  // Widths 2 to 6 are accepted here, unlike in the entries that return no status: the lower loop
  // of gauss3x3Interior and border3x3 cover them. The tests give no separate messages, only the
  // one status.
  if (!src || !dst || w < 2 || h < 2 || srcStride < w || dstStride < w || borderType > HBX_BORDER_REPLICATE)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterGaussian3x3u8_v3C)>(src, w, h, srcStride, dst, dstStride, borderType, borderValue);
}

HBX_API void hbxFilterGaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag) {
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5u8,
               {.gpu = !multipleOf(w, 4) || !multipleOf(h, 2),
                .dspAlways = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8)});
  if (!src || !dst) return op.reject("null pointer");
  // wideBorder relies on this minimum of 2r + 1; below it the top and bottom rows would overlap.
  if (w < 5 || h < 5) return op.reject("width or height below 5");
  op.run<decltype(hbxFilterGaussian5x5u8C)>(src, w, h, w, dst, w, borderFlag);
}

HBX_API void hbxFilterGaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                       uint32_t dstStride, int32_t borderFlag) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5u8,
               {.gpu = !multipleOf(w, 4) || !multipleOf(h, 2),
                .dspAlways = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) ||
                             !multipleOf(dstStride, 8) || srcStride < w || dstStride < w});
  if (!src || !dst) return op.reject("null pointer");
  if (w < 5 || h < 5) return op.reject("width or height below 5");
  // Cannot fail for a caller that passed 0, since orPacked has already replaced it with w.
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterGaussian5x5u8C)>(src, w, h, srcStride, dst, dstStride, borderFlag);
}

HBX_API void hbxFilterGaussian11x11u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t borderFlag) {
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian11x11u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = h < 11 || small(uint64_t{w} * h) || !multipleOf(w, 4) || !aligned(src, 4) || !aligned(dst, 4)});
  if (!src || !dst) return op.reject("null pointer");
  // Radius 5 needs 11 pixels each way, which leaves at least one interior pixel.
  if (w < 11 || h < 11) return op.reject("width or height below 11");
  op.run<decltype(hbxFilterGaussian11x11u8C)>(src, w, h, w, dst, w, borderFlag);
}

HBX_API void hbxFilterGaussian11x11u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, int32_t borderFlag) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian11x11u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) ||
                       srcStride < w || dstStride < w,
                .dsp = small(uint64_t{h} * srcStride) || h < 11 || !multipleOf(w, 4) || !multipleOf(srcStride, 4) ||
                       !multipleOf(dstStride, 4) || !aligned(src, 4) || !aligned(dst, 4)});
  if (!src || !dst) return op.reject("null pointer");
  if (w < 11 || h < 11) return op.reject("width or height below 11");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterGaussian11x11u8C)>(src, w, h, srcStride, dst, dstStride, borderFlag);
}

namespace {
// The checks of the 16-bit and 32-bit filters, strides after their defaults.
template <class T>
const char* wideProblem(const T* src, uint32_t w, uint32_t h, uint64_t ss, const T* dst, uint64_t ds) {
  // Row length in bytes, computed in 64 bits. The strides are 64-bit parameters too, so that the
  // packed entries can pass w * sizeof(T) before it is cut to 32 bits.
  const uint64_t row = uint64_t{w} * sizeof(T);
  if (!src || !dst) return "null pointer";
  if (w < 5 || h < 5) return "width or height below 5";
  if (ss < row) return "source stride below the row";
  if (ds < row) return "destination stride below the row";
  // Reached when the strides cover a row that 32 bits cannot express. For 16-bit pixels w = 2^31
  // gives a row of 2^32 bytes, which is refused here before 2 * w could wrap to 0 in the packed
  // entry.
  if (row > UINT32_MAX) return "row too long";
  return nullptr;
}
// The GPU rule of their second revisions.
bool wideGpuUnfit(const void* src, uint32_t w, uint32_t ss, const void* dst, uint32_t ds) {
  return !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(ss, 8) || !multipleOf(ds, 8) || ss < w || ds < w;
}
}  // namespace

HBX_API void hbxFilterGaussian5x5s16(const int16_t* src, uint32_t w, uint32_t h, int16_t* dst, int32_t borderFlag) {
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5s16,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16),
                .dsp = small(uint64_t{w} * h) || !aligned(src, 8) || !aligned(dst, 4) || !multipleOf(w, 8)});
  // Both strides equal the row by construction, so of the stride tests only the row length can
  // matter.
  if (const char* problem = wideProblem(src, w, h, uint64_t{w} * 2, dst, uint64_t{w} * 2)) return op.reject(problem);
  // 2 * w is a byte stride; it fits 32 bits because wideProblem has refused longer rows.
  op.run<decltype(hbxFilterGaussian5x5s16C)>(src, w, h, 2 * w, dst, 2 * w, borderFlag);
}

HBX_API void hbxFilterGaussian5x5s16_v2(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  // A packed row of 2^32 bytes becomes a stride of 0 here, which wideProblem then refuses as below
  // the row.
  srcStride = orPacked(srcStride, uint64_t{w} * 2);
  dstStride = orPacked(dstStride, uint64_t{w} * 2);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5s16,
               {.gpu = wideGpuUnfit(src, w, srcStride, dst, dstStride),
                .dsp = small(uint64_t{w} * h) || !aligned(src, 8) || !aligned(dst, 4) || !multipleOf(w, 8) ||
                       !multipleOf(srcStride, 8) || !multipleOf(dstStride, 4)});
  if (const char* problem = wideProblem(src, w, h, srcStride, dst, dstStride)) return op.reject(problem);
  op.run<decltype(hbxFilterGaussian5x5s16C)>(src, w, h, srcStride, dst, dstStride, borderFlag);
}

HBX_API void hbxFilterGaussian5x5s32(const int32_t* src, uint32_t w, uint32_t h, int32_t* dst, int32_t borderFlag) {
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5s32,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = small(uint64_t{w} * h) || !aligned(src, 8) || !aligned(dst, 8) || !multipleOf(w, 8)});
  if (const char* problem = wideProblem(src, w, h, uint64_t{w} * 4, dst, uint64_t{w} * 4)) return op.reject(problem);
  // Four bytes per pixel; the preceding check limits w so that 4 * w stays within 32 bits.
  op.run<decltype(hbxFilterGaussian5x5s32C)>(src, w, h, 4 * w, dst, 4 * w, borderFlag);
}

HBX_API void hbxFilterGaussian5x5s32_v2(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                        uint32_t dstStride, int32_t borderFlag) {
  srcStride = orPacked(srcStride, uint64_t{w} * 4);
  dstStride = orPacked(dstStride, uint64_t{w} * 4);
  hbx::Call op(__func__, hbx::slot::hbxFilterGaussian5x5s32,
               {.gpu = wideGpuUnfit(src, w, srcStride, dst, dstStride),
                .dsp = small(uint64_t{w} * h) || !aligned(src, 8) || !aligned(dst, 8) || !multipleOf(w, 8) ||
                       !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8)});
  // Works on the strides after their defaults, so an explicit stride and a packed one pass the
  // same tests.
  if (const char* problem = wideProblem(src, w, h, srcStride, dst, dstStride)) return op.reject(problem);
  op.run<decltype(hbxFilterGaussian5x5s32C)>(src, w, h, srcStride, dst, dstStride, borderFlag);
}

#endif  // HWY_ONCE
