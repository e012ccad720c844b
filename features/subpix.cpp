// Sub-pixel corner refinement: the point q where the gradients of the window around it are
// orthogonal to the offsets from q (sum w g g^T (q - p) = 0), solved and repeated from the new
// estimate. The window is sampled bilinearly at the estimate's sub-pixel position.
#undef HWY_TARGET_INCLUDE
// Refines each corner by sampling a float patch around the estimate, summing weighted gradient
// products over it, solving the 2x2 system for a shift and repeating from the shifted point. The
// loop in refine is shared; an Ops pair gives it either the plain kernels or the Highway ones. The
// patch is one sample wider than the window on each side, because the gradients are differences of
// neighbours. The public entry checks that window and margins fit the image, and the clamping in
// refine depends on that check.
#define HWY_TARGET_INCLUDE "features/subpix.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/corners_impl.h"


HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Row i of the patch: n samples of the image rows r0, r1 from column 0 with the weights.
void SampleRow(const uint8_t* r0, const uint8_t* r1, uint32_t n, float w00, float w01, float w10, float w11,
               float* out) {
  // Generic over the tag, so the scalar tail runs the same operations as the vector part. The
  // order of the additions follows sampleRowRef and has to stay the same in both.
  auto one = [&](auto d, uint32_t j) {
    // The narrow tags have as many lanes as d, so four floats load just four bytes. The reads at r
    // + 1 mean that n samples need n + 1 readable pixels in both rows.
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::Rebind<int32_t, decltype(d)> di;
    auto at = [&](const uint8_t* r) { return hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(d8, r + j))); };
    const auto s = hn::Add(hn::Add(hn::Add(hn::Mul(hn::Set(d, w00), at(r0)), hn::Mul(hn::Set(d, w01), at(r0 + 1))),
                                   hn::Mul(hn::Set(d, w10), at(r1))),
                           hn::Mul(hn::Set(d, w11), at(r1 + 1)));
    hn::StoreU(s, d, out + j);
  };
  // Windows are narrow: 4 lanes leave the shortest scalar tail.
  const hn::CappedTag<float, 4> d;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  uint32_t j = 0;
  for (; j + N <= n; j += N) one(d, j);
  for (; j < n; ++j) one(hn::CappedTag<float, 1>(), j);
}

// The sums over the winW x winH window of the patch P (rows of winW + 2 floats).
hbx::corners::Normal Accumulate(const float* P, uint32_t winW, uint32_t winH, int32_t hx, int32_t hy,
                                const float* mx, const float* my) {
  const hn::CappedTag<float, 4> d;
  const size_t N = hn::Lanes(d);
  const size_t pw = size_t{winW} + 2;
  auto va = hn::Zero(d), vb = va, vc = va, v1 = va, v2 = va;
  float sa = 0, sb = 0, sc = 0, s1 = 0, s2 = 0;
  // Lane numbers 0, 1, 2, ... as floats. Adding j - hx gives the offsets from the window centre: j
  // = 4 and hx = 3 give 1, 2, 3, 4.
  const auto lane = hn::ConvertTo(d, hn::Iota(hn::RebindToSigned<decltype(d)>(), 0));
  for (uint32_t i = 0; i < winH; ++i) {
    // Skips the top margin row; the sample for window column j is row[j + 1], after the left
    // margin.
    const float* row = P + (i + 1) * pw;
    // Converted to signed before subtracting, since rows above the centre have negative offsets.
    const float py = static_cast<float>(static_cast<int32_t>(i) - hy);
    size_t j = 0;
    for (; j + N <= winW; j += N) {
      const auto m = hn::Mul(hn::Set(d, my[i]), hn::LoadU(d, mx + j));
      // Central differences without the division by 2. The factor scales both sides of the 2x2
      // system alike and drops out of the solution.
      const auto gx = hn::Sub(hn::LoadU(d, row + j + 2), hn::LoadU(d, row + j));
      const auto gy = hn::Sub(hn::LoadU(d, row + pw + j + 1), hn::LoadU(d, row - pw + j + 1));
      const auto gxx = hn::Mul(hn::Mul(gx, gx), m), gxy = hn::Mul(hn::Mul(gx, gy), m), gyy = hn::Mul(hn::Mul(gy, gy), m);
      const auto px = hn::Add(lane, hn::Set(d, static_cast<float>(static_cast<int32_t>(j) - hx)));
      const auto pyv = hn::Set(d, py);
      va = hn::Add(va, gxx), vb = hn::Add(vb, gxy), vc = hn::Add(vc, gyy);
      // The right-hand side is the sum of m * g g^T * p, with p measured from the window centre,
      // so the solution is a shift relative to the current estimate.
      v1 = hn::Add(v1, hn::Add(hn::Mul(gxx, px), hn::Mul(gxy, pyv)));
      v2 = hn::Add(v2, hn::Add(hn::Mul(gxy, px), hn::Mul(gyy, pyv)));
    }
    // Columns that do not fill a vector go to separate scalar sums. With four lanes and winW = 7,
    // columns 0 to 3 are vector and 4 to 6 scalar.
    for (; j < winW; ++j) {
      const float m = my[i] * mx[j];
      const float gx = row[j + 2] - row[j], gy = row[pw + j + 1] - row[j + 1 - pw];
      const float gxx = gx * gx * m, gxy = gx * gy * m, gyy = gy * gy * m;
      const float px = static_cast<float>(static_cast<int32_t>(j) - hx);
      sa += gxx, sb += gxy, sc += gyy, s1 += gxx * px + gxy * py, s2 += gxy * px + gyy * py;
    }
  }
  // Lanes and tail are joined here. The additions run in a different order than in accumulateRef,
  // so the last bits may differ.
  return {hn::GetLane(hn::SumOfLanes(d, va)) + sa, hn::GetLane(hn::SumOfLanes(d, vb)) + sb,
          hn::GetLane(hn::SumOfLanes(d, vc)) + sc, hn::GetLane(hn::SumOfLanes(d, v1)) + s1,
          hn::GetLane(hn::SumOfLanes(d, v2)) + s2};
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(SampleRow);
HWY_EXPORT(Accumulate);
}  // namespace hbx

namespace {
using hbx::corners::Normal;
using hbx::corners::Transient;

constexpr uint32_t kMaxIterations = 40;

void sampleRowRef(const uint8_t* r0, const uint8_t* r1, uint32_t n, float w00, float w01, float w10, float w11,
                  float* out) {
  // The parentheses fix the order of the additions that SampleRow follows.
  for (uint32_t j = 0; j < n; ++j) out[j] = ((w00 * r0[j] + w01 * r0[j + 1]) + w10 * r1[j]) + w11 * r1[j + 1];
}

Normal accumulateRef(const float* P, uint32_t winW, uint32_t winH, int32_t hx, int32_t hy, const float* mx,
                     const float* my) {
  const size_t pw = size_t{winW} + 2;
  Normal s{0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < winH; ++i) {
    const float* row = P + (i + 1) * pw;
    const float py = static_cast<float>(static_cast<int32_t>(i) - hy);
    for (uint32_t j = 0; j < winW; ++j) {
      const float m = my[i] * mx[j];
      const float gx = row[j + 2] - row[j], gy = row[pw + j + 1] - row[j + 1 - pw];
      const float gxx = gx * gx * m, gxy = gx * gy * m, gyy = gy * gy * m;
      const float px = static_cast<float>(static_cast<int32_t>(j) - hx);
      s.a += gxx, s.b += gxy, s.c += gyy, s.bb1 += gxx * px + gxy * py, s.bb2 += gxy * px + gyy * py;
    }
  }
  return s;
}

// The two kernels refine works with. The types come from the reference functions, so the vector
// wrappers must keep identical signatures.
struct Ops {
  decltype(&sampleRowRef) sample;
  decltype(&accumulateRef) accumulate;
};

// Keeps v within lo..hi. Sending NaN to lo matters because the result is floored and cast to an
// integer pixel position.
float clampTo(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // NaN too
  return v > hi ? hi : v;
}

// Corners and results are x, y pairs. Pair k is read before it is written, so refined may be the
// same array as corners. count is only read.
hbxStatus refine(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t winW, uint32_t winH,
                 const float* corners, float epsilon, float* refined, uint32_t* iterations, uint32_t* count,
                 const Ops& ops) {
  const uint32_t n = *count;
  const size_t pw = size_t{winW} + 2, ph = size_t{winH} + 2;
  Transient mem((pw * ph + winW + winH) * sizeof(float));
  if (!mem) return HBX_BAD_ARGUMENT;
  // The block holds the patch, then the column weights, then the row weights.
  float* P = mem.as<float>();
  float* mx = P + pw * ph;
  float* my = mx + winW;
  // Window offsets -hx .. winW - 1 - hx, Gaussian weights exp(-(p / s)^2) with s the half size.
  const int32_t hx = static_cast<int32_t>((winW - 1) / 2), hy = static_cast<int32_t>((winH - 1) / 2);
  // Windows of size 1 and 2 have half size 0; the floor of 1 avoids a division by zero in the
  // weights.
  const float sx = static_cast<float>(std::max(hx, 1)), sy = static_cast<float>(std::max(hy, 1));
  for (uint32_t j = 0; j < winW; ++j) mx[j] = std::exp(-std::pow((static_cast<float>(j) - hx) / sx, 2.0f));
  for (uint32_t i = 0; i < winH; ++i) my[i] = std::exp(-std::pow((static_cast<float>(i) - hy) / sy, 2.0f));
  // Estimates stay where the whole patch is inside the image (winW + 4 <= w leaves room).
  const float loX = static_cast<float>(hx + 1), hiX = static_cast<float>(w - 2 - winW + hx);
  // For h = 20, winH = 7 and hy = 3 the range is 4 to 14. At 14 the patch starts at row 10, and
  // its 9 rows plus one more for the interpolation end at row 19, the last of the image.
  const float loY = static_cast<float>(hy + 1), hiY = static_cast<float>(h - 2 - winH + hy);
  const float eps2 = epsilon * epsilon;
  for (uint32_t k = 0; k < n; ++k) {
    // The start itself is clamped, so a corner near the image edge is refined from, and may be
    // reset to, the nearest allowed position.
    const float x0 = clampTo(corners[2 * size_t{k}], loX, hiX), y0 = clampTo(corners[2 * size_t{k} + 1], loY, hiY);
    float x = x0, y = y0;
    uint32_t it = 0;
    while (it < kMaxIterations) {
      // Counted before the solve, so a corner whose first system is singular still reports one
      // iteration.
      ++it;
      const float fx = std::floor(x), fy = std::floor(y), ax = x - fx, ay = y - fy;
      // The weights add up to 1. For x = 10.25 and y = 5.5 they are 0.375, 0.125, 0.375 and 0.125.
      const float w00 = (1 - ax) * (1 - ay), w01 = ax * (1 - ay), w10 = (1 - ax) * ay, w11 = ax * ay;
      // Top left pixel of the patch; the extra 1 is the margin the gradients need.
      const int64_t c0 = static_cast<int64_t>(fx) - hx - 1, r0 = static_cast<int64_t>(fy) - hy - 1;
      for (size_t i = 0; i < ph; ++i) {
        const uint8_t* row = src + static_cast<size_t>(r0 + static_cast<int64_t>(i)) * ss + c0;
        ops.sample(row, row + ss, static_cast<uint32_t>(pw), w00, w01, w10, w11, P + i * pw);
      }
      const Normal s = ops.accumulate(P + 0, winW, winH, hx, hy, mx, my);
      const float det = s.a * s.c - s.b * s.b;
      // A flat window, or one with a single straight edge, has a determinant near zero and gives
      // no unique point; the current estimate stays. The negated test also stops on NaN.
      if (!(std::fabs(det) > FLT_EPSILON * FLT_EPSILON)) break;
      const float inv = 1.0f / det;
      // Multiplies by the inverse of [a b; b c], which is [c -b; -b a] / det. With a = 2, b = 0, c
      // = 4, bb1 = 1, bb2 = 2 the determinant is 8 and the shift (0.5, 0.5). Clamping keeps the
      // next patch inside the image.
      const float nx = clampTo(x + (s.c * inv * s.bb1 - s.b * inv * s.bb2), loX, hiX);
      const float ny = clampTo(y + (s.a * inv * s.bb2 - s.b * inv * s.bb1), loY, hiY);
      const float dx = nx - x, dy = ny - y;
      x = nx, y = ny;
      // Tested after the update, so the last small step is kept. The shift is the clamped one: an
      // estimate pinned at the limit on both axes also stops here.
      if (dx * dx + dy * dy <= eps2) break;
    }
    // A point that wandered out of its window keeps its start.
    if (std::fabs(x - x0) > static_cast<float>(hx) || std::fabs(y - y0) > static_cast<float>(hy)) x = x0, y = y0;
    // On a reset this stores the clamped start, not the raw input corner. The iteration count
    // below still reports the work done.
    refined[2 * size_t{k}] = x, refined[2 * size_t{k} + 1] = y;
    iterations[k] = it;
  }
  return HBX_OK;
}

// Gives the dispatched kernel a plain function whose address fits Ops; the target is chosen at the
// call.
Normal accumulateVec(const float* P, uint32_t winW, uint32_t winH, int32_t hx, int32_t hy, const float* mx,
                     const float* my) {
  return HWY_DYNAMIC_DISPATCH(hbx::Accumulate)(P, winW, winH, hx, hy, mx, my);
}
void sampleRowVec(const uint8_t* r0, const uint8_t* r1, uint32_t n, float w00, float w01, float w10, float w11,
                  float* out) {
  HWY_DYNAMIC_DISPATCH(hbx::SampleRow)(r0, r1, n, w00, w01, w10, w11, out);
}

}  // namespace

extern "C" {
hbxStatus hbxCornerRefineSubPixu8C HBX_SUBPIX_PARAMS {
  return refine(src, w, h, srcStride, winW, winH, corners, epsilon, refined, iterations, count,
                {sampleRowRef, accumulateRef});
}
hbxStatus hbxCornerRefineSubPixu8V HBX_SUBPIX_PARAMS {
  return refine(src, w, h, srcStride, winW, winH, corners, epsilon, refined, iterations, count,
                {sampleRowVec, accumulateVec});
}
}

HBX_API hbxStatus hbxCornerRefineSubPixu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint32_t winW, uint32_t winH, const float* corners, float epsilon,
                                          float* refined, uint32_t* iterations, uint32_t* count) {
  // A stride of 0 means tightly packed rows. It has to be replaced before the check against w.
  srcStride = srcStride ? srcStride : w;
  // The level of slot 400 selects this slot's implementation.
  hbx::Call op(__func__, hbx::slot::hbxGoodFeatureToTracku8, hbx::slot::hbxCornerRefineSubPixu8, {});
  if (!src || w == 0 || h == 0 || winW == 0 || winH == 0) return HBX_BAD_ARGUMENT;
  if (!corners || !refined || !iterations || !count) return HBX_BAD_ARGUMENT;
  // Written as a negation so that a NaN epsilon is refused too.
  if (!(epsilon > 0.0f) || srcStride < w) return HBX_BAD_ARGUMENT;
  // Added in 64 bits so that a huge window cannot wrap past the test. At the smallest allowed
  // width, w = winW + 4, the estimate still has a range one pixel wide.
  if (uint64_t{winW} + 4 > w || uint64_t{winH} + 4 > h) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxCornerRefineSubPixu8C)>(src, w, h, srcStride, winW, winH, corners, epsilon, refined,
                                                       iterations, count);
}

#endif  // HWY_ONCE
