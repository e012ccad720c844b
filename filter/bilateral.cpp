// Bilateral filters: the KxK windowed filter with integer weights (identical at every level)
// and the recursive filter in single precision.
#undef HWY_TARGET_INCLUDE
// Smooths 8-bit images while keeping edges, by weighting neighbours with both their distance and
// their difference in value. The windowed filter builds integer weight tables once per image and
// then computes each pixel on its own. The recursive filter first filters the rows of the source
// into a float plane, then runs down and up the columns of that plane, so its row stage must
// finish before the column stage begins. Public entries check the arguments and pass them to the
// call object; the C variants use plain loops, and the V variants use code compiled per target.
#define HWY_TARGET_INCLUDE "filter/bilateral.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"

#ifndef HBX_FILTER_BILATERAL_ONCE
#define HBX_FILTER_BILATERAL_ONCE
namespace hbx::filter {
// The recursive filter's coefficients: a(i) = alpha * range[d]; inv = 1 - alpha.
struct RecursiveCoefficients {
  // inv is the weight a pixel gives its own value in each pass, and alpha limits how much is
  // carried over from the neighbour before it.
  float alpha, inv;
  // Indexed by the absolute difference of two bytes, 0 to 255; entry 0 is 1, so equal neighbours
  // pass on the full alpha.
  float range[256];
};
}  // namespace hbx::filter
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Columns [r, w - r) of every row (rows clamped) in vectors: the weighted sums in i32 lanes,
// the colour weight gathered per tap, the quotient from a float estimate corrected by one
// step. The other columns, or all of them in rows too short for a vector, pixel by pixel.
void BilateralImage(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                     const filter::BilateralWeights& wt) {
  const hn::ScalableTag<int32_t> d;
  // Has as many lanes as d, so sums can be converted between int32 and float lane by lane.
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  const int r = wt.r, K = 2 * r + 1;
  // Asks for at least one full vector of columns between the two borders: with r = 4 and N = 8, w
  // must be 16 or more.
  const bool vector = w >= 2u * r + N;
  // Room for the largest window, K = 9; a larger radius would need a longer array.
  const uint8_t* rows[9];
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    if (!vector) {
      for (uint32_t x = 0; x < w; ++x) out[x] = filter::bilateralPixel(src, w, h, ss, x, y, wt);
      continue;
    }
    // Near the left and right edges the window leaves the row, and only bilateralPixel clamps
    // columns. The width test above keeps the two borders from overlapping.
    for (int x = 0; x < r; ++x) {
      out[x] = filter::bilateralPixel(src, w, h, ss, x, y, wt);
      out[w - 1 - x] = filter::bilateralPixel(src, w, h, ss, w - 1 - x, y, wt);
    }
    // Clamping once per row leaves the tap loops free of bounds checks. For y = 0 and r = 2 the
    // rows are 0, 0, 0, 1, 2.
    for (int k = 0; k < K; ++k) rows[k] = src + static_cast<size_t>(filter::clampIndex(int64_t{y} - r + k, h)) * ss;
    // i counts from the first interior column, so x - r to x + r stays inside the row for every
    // lane.
    ForVectors(w - 2 * r, N, [&](size_t i) {
      const size_t x = i + r;
      const auto p = LoadWide(d, rows[r] + x);
      auto sw = hn::Zero(d), swq = hn::Zero(d);
      for (int dy = 0; dy < K; ++dy)
        for (int dx = 0; dx < K; ++dx) {
          const int32_t s = wt.space[dy * K + dx];
          // A zero weight adds nothing to either sum, so the load and gather are skipped. This
          // happens in far corners with a small sigma: at squared distance 13 and sigma 1, 256 *
          // exp(-6.5) is about 0.38 and rounds to 0.
          if (s == 0) continue;
          const auto q = LoadWide(d, rows[dy] + x + dx - r);
          const auto c = hn::GatherIndex(d, wt.color, hn::Abs(hn::Sub(q, p)));
          // A tap weighs at most 256 * 256 = 65536. Over 81 taps of value 255 the sum reaches
          // 1353646080, which still fits a signed 32-bit lane with the rounding term added. Larger
          // weight scales or windows would need this checked again.
          const auto wq = hn::Mul(c, hn::Set(d, s));
          sw = hn::Add(sw, wq);
          swq = hn::Add(swq, hn::Mul(wq, q));
        }
      // Adding half the divisor makes the truncated quotient round to nearest, as in
      // bilateralPixel.
      const auto num = hn::Add(swq, hn::ShiftRight<1>(sw));
      // Float keeps 24 significant bits while num can need 31, so the truncated estimate may miss
      // the exact quotient by one. The divisor is not zero, because the centre tap alone
      // contributes 65536.
      auto quo = hn::ConvertTo(d, hn::Div(hn::ConvertTo(df, num), hn::ConvertTo(df, sw)));
      // The remainder is computed in exact integers, and the quotient is right when it lies in 0
      // to sw - 1. Below that range the estimate was one too high, above it one too low. The two
      // cases exclude each other, so rest need not be recomputed between the corrections. This
      // step makes the vector result equal the scalar one.
      const auto rest = hn::Sub(num, hn::Mul(quo, sw));
      quo = hn::IfThenElse(hn::Lt(rest, hn::Zero(d)), hn::Sub(quo, hn::Set(d, 1)), quo);
      quo = hn::IfThenElse(hn::Lt(hn::Sub(sw, hn::Set(d, 1)), rest), hn::Add(quo, hn::Set(d, 1)), quo);
      StoreNarrow(d, quo, out + x);
    });
  }
}

// Recursive filter, vertical passes over the row-filtered image H (w floats per row): the
// top-down pass into F and WF, then the bottom-up pass combined into dst.
void RecursiveColumns(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const float* H, float* F, float* WF,
                      float* B, float* WB, uint8_t* dst, uint32_t ds, const filter::RecursiveCoefficients& k) {
  const hn::ScalableTag<float> df;
  const size_t N = hn::Lanes(df);
  // A one-lane tag lets the same generic lambdas handle the columns left over after the last full
  // vector, so the tail needs no second version of the formulas.
  const hn::CappedTag<float, 1> df1;
  // The weight between two vertically adjacent pixels comes from the source bytes, not from the
  // row-filtered plane, so edges are judged on the unsmoothed image.
  auto coeff = [&](auto dd, const uint8_t* g0, const uint8_t* g1, size_t x) {
    const hn::RebindToSigned<decltype(dd)> di;
    const auto diff = hn::Abs(hn::Sub(LoadWide(di, g0 + x), LoadWide(di, g1 + x)));
    return hn::Mul(hn::Set(dd, k.alpha), hn::GatherIndex(dd, k.range, diff));
  };
  // Calls f with a tag and a starting column, covering each column once: with w = 10 and N = 4 it
  // uses x = 0 and 4 with full vectors, then 8 and 9 singly.
  auto each = [&](auto&& f) {
    size_t x = 0;
    for (; x + N <= w; x += N) f(df, x);
    for (; x < w; ++x) f(df1, x);
  };
  // Rows must run top down, as each reads the finished row above it in F and WF. Those planes are
  // packed at w floats per row, so fy - w is the row above, whatever the image strides are.
  for (uint32_t y = 0; y < h; ++y) {
    const float* hy = H + static_cast<size_t>(y) * w;
    float* fy = F + static_cast<size_t>(y) * w;
    float* wfy = WF + static_cast<size_t>(y) * w;
    each([&](auto dd, size_t x) {
      const auto inv = hn::Set(dd, k.inv);
      auto f = hn::Mul(inv, hn::LoadU(dd, hy + x));
      // wf follows the same recursion as f with the pixel value replaced by 1. It records the
      // total weight gathered so far, which the final division removes again.
      auto wf = inv;
      if (y > 0) {
        const auto a = coeff(dd, src + static_cast<size_t>(y) * ss, src + static_cast<size_t>(y - 1) * ss, x);
        f = hn::Add(f, hn::Mul(a, hn::LoadU(dd, fy - w + x)));
        wf = hn::Add(wf, hn::Mul(a, hn::LoadU(dd, wfy - w + x)));
      }
      hn::StoreU(f, dd, fy + x);
      hn::StoreU(wf, dd, wfy + x);
    });
  }
  // The decrement inside the condition lets an unsigned counter visit row 0 and then stop.
  for (uint32_t y = h; y-- > 0;) {
    const float* hy = H + static_cast<size_t>(y) * w;
    const float* fy = F + static_cast<size_t>(y) * w;
    const float* wfy = WF + static_cast<size_t>(y) * w;
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    each([&](auto dd, size_t x) {
      const hn::RebindToSigned<decltype(dd)> di;
      const auto inv = hn::Set(dd, k.inv);
      auto b = hn::Mul(inv, hn::LoadU(dd, hy + x));
      auto wb = inv;
      // B and WB are single rows that still hold the results of row y + 1 here and are overwritten
      // below. On the bottom row they are not yet set, so the pass starts from the pixel's own
      // term.
      if (y + 1 < h) {
        // Reads source row y + 1 after output row y + 1 was written, so dst must not share memory
        // with src.
        const auto a = coeff(dd, src + static_cast<size_t>(y) * ss, src + static_cast<size_t>(y + 1) * ss, x);
        b = hn::Add(b, hn::Mul(a, hn::LoadU(dd, B + x)));
        wb = hn::Add(wb, hn::Mul(a, hn::LoadU(dd, WB + x)));
      }
      hn::StoreU(b, dd, B + x);
      hn::StoreU(wb, dd, WB + x);
      // Both directions include the pixel itself, and the summed weights count it twice as well,
      // so a flat area keeps its value. The divisor is at least about 2 * inv, which is above 0.
      const auto v = hn::Div(hn::Add(hn::LoadU(dd, fy + x), b), hn::Add(hn::LoadU(dd, wfy + x), wb));
      // Adding 0.5 before the truncating conversion rounds to nearest; the clamp then keeps
      // rounding errors in the float sums from leaving the byte range.
      auto q = hn::ConvertTo(di, hn::Add(v, hn::Set(dd, 0.5f)));
      q = hn::Min(hn::Max(q, hn::Zero(di)), hn::Set(di, 255));
      StoreNarrow(di, q, out + x);
    });
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cmath>
#include <cstdlib>

#include "runtime/entry.h"

namespace hbx::filter {
// Builds both tables in fixed point with 256 standing for 1. Distance 0 and difference 0 are set
// to 256 directly, so the centre tap has weight 65536 whatever the sigmas are, and the weight sum
// cannot be 0.
BilateralWeights bilateralWeights(int r, float sigmaColor, float sigmaSpace) {
  BilateralWeights wt{};
  wt.r = r;
  const double sc = sigmaColor, sp = sigmaSpace;
  const int K = 2 * r + 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d2 = dx * dx + dy * dy;
      // For sigmaSpace = 2, a direct neighbour gets 256 * exp(-1/8), about 225.9, stored as 226.
      // The corner of a 5x5 window, at squared distance 8, gets 256 * exp(-1), stored as 94.
      wt.space[(dy + r) * K + dx + r] = d2 == 0 ? 256 : static_cast<int32_t>(std::lround(256.0 * std::exp(-d2 / (2 * sp * sp))));
    }
  // A byte difference cannot exceed 255, so 256 entries cover each lookup. With sigmaColor = 10, a
  // difference of 10 is stored as 155.
  for (int d = 0; d < 256; ++d)
    wt.color[d] = d == 0 ? 256 : static_cast<int32_t>(std::lround(256.0 * std::exp(-double(d * d) / (2 * sc * sc))));
  return wt;
}

// Computes one pixel with the window clamped in both directions, so border pixels repeat the
// nearest edge pixel. The vector filter calls it for its borders and for narrow images, so a
// change in arithmetic here must be made there too, or seams appear.
uint8_t bilateralPixel(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y,
                       const BilateralWeights& wt) {
  const int r = wt.r, K = 2 * r + 1;
  const int32_t p = src[static_cast<size_t>(y) * ss + x];
  uint32_t sw = 0, swq = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int32_t q = src[static_cast<size_t>(hbx::filter::clampIndex(y + dy, h)) * ss +
                            static_cast<size_t>(hbx::filter::clampIndex(x + dx, w))];
      const uint32_t wq = static_cast<uint32_t>(wt.space[(dy + r) * K + dx + r] * wt.color[std::abs(q - p)]);
      sw += wq;
      swq += wq * static_cast<uint32_t>(q);
    }
  // Rounded integer division: weights 65536 on value 100 and 32768 on value 102 give (9895936 +
  // 49152) / 98304, which is 101. The mean cannot exceed 255, so the cast loses nothing.
  return static_cast<uint8_t>((swq + sw / 2) / sw);
}
}  // namespace hbx::filter

namespace hbx {
HWY_EXPORT(BilateralImage);
HWY_EXPORT(RecursiveColumns);
}  // namespace hbx

namespace {

using hbx::filter::BilateralWeights;
using hbx::filter::RecursiveCoefficients;

// The tables are built once and shared by all pixels, and both paths use the same ones.
void bilateral(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, int r, float sc,
               float sp, bool vector) {
  const BilateralWeights wt = hbx::filter::bilateralWeights(r, sc, sp);
  if (vector) return HWY_DYNAMIC_DISPATCH(hbx::BilateralImage)(src, w, h, ss, dst, ds, wt);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) dst[static_cast<size_t>(y) * ds + x] = hbx::filter::bilateralPixel(src, w, h, ss, x, y, wt);
}

// Larger sigmaSpace brings alpha nearer to 1 and so spreads the filter further: sigmaSpace = 10
// gives exp(-0.1414), about 0.868, and inv of about 0.132.
RecursiveCoefficients recursiveCoefficients(float sigmaColor, float sigmaSpace) {
  RecursiveCoefficients k{};
  // Below 1 so that the weights stay positive: alpha = 1 would leave 0 / 0.
  k.alpha = std::min(static_cast<float>(std::exp(-std::sqrt(2.0) / double{sigmaSpace})), 0.99999994f);
  // At the cap on alpha this is 2^-24, small but not zero, so each weight sum stays positive.
  k.inv = 1.0f - k.alpha;
  const double sc = sigmaColor;
  for (int d = 0; d < 256; ++d)
    k.range[d] = d == 0 ? 1.0f : static_cast<float>(std::exp(-double(d * d) / (2 * sc * sc)));
  return k;
}

// The two passes along row y into H; F and WF hold w floats of scratch.
void recursiveRow(const uint8_t* g, uint32_t w, const RecursiveCoefficients& k, float* F, float* WF, float* H) {
  // The first pixel has no left neighbour, so only its own term counts. The loop then carries the
  // sum rightward, and a large step in value shrinks a and cuts off what came before it.
  F[0] = k.inv * static_cast<float>(g[0]);
  WF[0] = k.inv;
  for (uint32_t i = 1; i < w; ++i) {
    const float a = k.alpha * k.range[std::abs(int{g[i]} - g[i - 1])];
    F[i] = k.inv * static_cast<float>(g[i]) + a * F[i - 1];
    WF[i] = k.inv + a * WF[i - 1];
  }
  // The leftward pass needs just the previous sum and weight, so two scalars replace arrays, and
  // each output is finished as soon as the pass reaches it. For w = 1 the loop below does not run
  // and H[0] is g[0] up to rounding.
  float b = k.inv * static_cast<float>(g[w - 1]), wb = k.inv;
  H[w - 1] = (F[w - 1] + b) / (WF[w - 1] + wb);
  for (uint32_t i = w - 1; i-- > 0;) {
    const float a = k.alpha * k.range[std::abs(int{g[i]} - g[i + 1])];
    b = k.inv * static_cast<float>(g[i]) + a * b;
    wb = k.inv + a * wb;
    H[i] = (F[i] + b) / (WF[i] + wb);
  }
}

// The vertical passes pixel by pixel, in the order of the vector ones.
void recursiveColumns(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const float* H, float* F, float* WF,
                      float* B, float* WB, uint8_t* dst, uint32_t ds, const RecursiveCoefficients& k) {
  // Takes two row numbers so that the downward pass can compare with y - 1 and the upward pass
  // with y + 1.
  auto coeff = [&](uint32_t y0, uint32_t y1, uint32_t x) {
    return k.alpha * k.range[std::abs(int{src[size_t{y0} * ss + x]} - src[size_t{y1} * ss + x])];
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t{y} * w + x;
      // Product and sum stay separate expressions in the same order as the vector version's Mul
      // and Add; regrouping them could change the rounding.
      float f = k.inv * H[i], wf = k.inv;
      if (y > 0) {
        const float a = coeff(y, y - 1, x);
        f = f + a * F[i - w];
        wf = wf + a * WF[i - w];
      }
      F[i] = f;
      WF[i] = wf;
    }
  for (uint32_t y = h; y-- > 0;)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t{y} * w + x;
      float b = k.inv * H[i], wb = k.inv;
      if (y + 1 < h) {
        const float a = coeff(y, y + 1, x);
        b = b + a * B[x];
        wb = wb + a * WB[x];
      }
      // Stored only after the old entry was read above, since column x of B passes from row y + 1
      // to row y here.
      B[x] = b;
      WB[x] = wb;
      const int32_t q = static_cast<int32_t>((F[i] + b) / (WF[i] + wb) + 0.5f);
      dst[size_t{y} * ds + x] = static_cast<uint8_t>(std::clamp(q, 0, 255));
    }
}

hbxStatus recursive(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, float sc,
                    float sp, bool vector) {
  // An empty image succeeds without an allocation; recursiveRow could not handle it, because it
  // reads g[0] and g[w - 1].
  if (w == 0 || h == 0) return HBX_OK;
  const size_t pixels = size_t{w} * h;
  // One block holds three full planes and four single rows: 640 x 480 needs 3 * 307200 + 4 * 640 =
  // 924160 floats. A single allocation leaves one failure to handle and one free, and dst is
  // untouched if it fails.
  float* buf = static_cast<float*>(std::malloc(sizeof(float) * (3 * pixels + 4 * size_t{w})));
  if (!buf) {
    hbx::plainLine("recursive bilateral filter: no memory for its planes");
    return HBX_BAD_ARGUMENT;
  }
  float *H = buf, *F = H + pixels, *WF = F + pixels, *rowF = WF + pixels, *rowW = rowF + w, *B = rowW + w, *WB = B + w;
  const RecursiveCoefficients k = recursiveCoefficients(sc, sp);
  // All of H is filled before the column stage, which needs rows above and below. rowF and rowW
  // are overwritten for each row.
  for (uint32_t y = 0; y < h; ++y) recursiveRow(src + size_t{y} * ss, w, k, rowF, rowW, H + size_t{y} * w);
  if (vector)
    HWY_DYNAMIC_DISPATCH(hbx::RecursiveColumns)(src, w, h, ss, H, F, WF, B, WB, dst, ds, k);
  else
    recursiveColumns(src, w, h, ss, H, F, WF, B, WB, dst, ds, k);
  std::free(buf);
  return HBX_OK;
}

}  // namespace

// ---- Implementations ----------------------------------------------------------------------

#define HBX_BILATERAL_IMPLS(K)                                                                                       \
  extern "C" void hbxBilateralFilter##K##x##K##u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,  \
                                                   uint8_t* dst, uint32_t dstStride) {                               \
    bilateral(src, w, h, srcStride, dst, dstStride, K / 2, hbx::filter::kBilateralSigmaColor, K / 2, false);                              \
  }                                                                                                                  \
  extern "C" void hbxBilateralFilter##K##x##K##u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,  \
                                                   uint8_t* dst, uint32_t dstStride) {                               \
    bilateral(src, w, h, srcStride, dst, dstStride, K / 2, hbx::filter::kBilateralSigmaColor, K / 2, true);                               \
  }                                                                                                                  \
  extern "C" hbxStatus hbxBilateralFilter##K##x##K##u8_v2C(const uint8_t* src, uint32_t w, uint32_t h,              \
                                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,     \
                                                           float sigmaColor, float sigmaSpace) {                     \
    bilateral(src, w, h, srcStride, dst, dstStride, K / 2, sigmaColor, sigmaSpace, false);                          \
    return HBX_OK;                                                                                                   \
  }                                                                                                                  \
  extern "C" hbxStatus hbxBilateralFilter##K##x##K##u8_v2V(const uint8_t* src, uint32_t w, uint32_t h,              \
                                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,     \
                                                           float sigmaColor, float sigmaSpace) {                     \
    bilateral(src, w, h, srcStride, dst, dstStride, K / 2, sigmaColor, sigmaSpace, true);                           \
    return HBX_OK;                                                                                                   \
  }
// Each size yields four implementations. The first revision takes sigmaSpace from the integer K /
// 2, the same number as the radius: 2, 3 and 4 for the three sizes. The _v2 forms take both sigmas
// from the caller.
HBX_BILATERAL_IMPLS(5)
HBX_BILATERAL_IMPLS(7)
HBX_BILATERAL_IMPLS(9)
#undef HBX_BILATERAL_IMPLS

extern "C" hbxStatus hbxBilateralFilterRecursiveu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                    uint8_t* dst, uint32_t dstStride, float sigmaColor,
                                                    float sigmaSpace) {
  return recursive(src, w, h, srcStride, dst, dstStride, sigmaColor, sigmaSpace, false);
}
extern "C" hbxStatus hbxBilateralFilterRecursiveu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                    uint8_t* dst, uint32_t dstStride, float sigmaColor,
                                                    float sigmaSpace) {
  return recursive(src, w, h, srcStride, dst, dstStride, sigmaColor, sigmaSpace, true);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::filter::orPacked;

// Returns the text for the first failed test, or null when the arguments fit, so the order of the
// tests decides which message a call with several problems gets.
const char* bilateralProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds,
                             uint32_t k) {
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (ss < w) return "source stride below width";
  if (ds < w) return "destination stride below width";
  if (w < k || h < k) return "image smaller than the window";
  return nullptr;
}
// The second revisions test the size between the two strides, then the sigmas (NaN is not
// above 0).
bool bilateralV2Unfit(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds,
                      uint32_t k, float sc, float sp) {
  // An infinite sigma passes: its exponents become 0, so every weight in that table is 256 and the
  // criterion has no effect.
  return !src || !dst || w == 0 || h == 0 || ss < w || w < k || h < k || ds < w || !(sc > 0) || !(sp > 0);
}
}  // namespace

// Both strides go through orPacked before the tests, which therefore see the adjusted values. The
// first revision returns void and can report a problem only as text through op.reject, while _v2
// returns a status. The pixel count for the dsp flag is multiplied in 64 bits so that large images
// do not wrap.
#define HBX_BILATERAL_ENTRIES(K)                                                                                    \
  HBX_API void hbxBilateralFilter##K##x##K##u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,     \
                                               uint8_t* dst, uint32_t dstStride) {                                  \
    srcStride = orPacked(srcStride, w);                                                                             \
    dstStride = orPacked(dstStride, w);                                                                             \
    hbx::Call op(__func__, hbx::slot::hbxBilateralFilter##K##x##K##u8, {.dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE}); \
    if (const char* problem = bilateralProblem(src, w, h, srcStride, dst, dstStride, K)) return op.reject(problem); \
    op.run<decltype(hbxBilateralFilter##K##x##K##u8C)>(src, w, h, srcStride, dst, dstStride);                       \
  }                                                                                                                 \
  HBX_API hbxStatus hbxBilateralFilter##K##x##K##u8_v2(const uint8_t* src, uint32_t w, uint32_t h,                 \
                                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride,        \
                                                       float sigmaColor, float sigmaSpace) {                        \
    srcStride = orPacked(srcStride, w);                                                                             \
    dstStride = orPacked(dstStride, w);                                                                             \
    hbx::Call op(__func__, hbx::slot::hbxBilateralFilter##K##x##K##u8_v2);                                          \
    if (bilateralV2Unfit(src, w, h, srcStride, dst, dstStride, K, sigmaColor, sigmaSpace)) return HBX_BAD_ARGUMENT; \
    return op.status<decltype(hbxBilateralFilter##K##x##K##u8_v2C)>(src, w, h, srcStride, dst, dstStride,          \
                                                                    sigmaColor, sigmaSpace);                        \
  }
HBX_BILATERAL_ENTRIES(5)
HBX_BILATERAL_ENTRIES(7)
HBX_BILATERAL_ENTRIES(9)
#undef HBX_BILATERAL_ENTRIES

HBX_API hbxStatus hbxBilateralFilterRecursiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, float sigmaColor, float sigmaSpace) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxBilateralFilterRecursiveu8);
  // There is no minimum size beyond one pixel, unlike the windowed filters, because the passes use
  // just the neighbours that exist.
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < w || !(sigmaColor > 0) || !(sigmaSpace > 0))
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxBilateralFilterRecursiveu8C)>(src, w, h, srcStride, dst, dstStride, sigmaColor,
                                                             sigmaSpace);
}

#endif  // HWY_ONCE
