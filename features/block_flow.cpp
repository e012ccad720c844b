// Block-matching optical flow: 16 x 16 blocks of the first image on a grid, each searched for
// in the second around its own place by the smallest zero-mean SAD (so a change of brightness
// does not move the match).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/block_flow.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// SumsOf8 adds each run of eight bytes into a 64-bit lane, two lanes per row. The total is at most
// 256 * 255 = 65280.
uint32_t BlockSum16x16(const uint8_t* p, uint32_t stride) {
  const hn::FixedTag<uint8_t, 16> d8;
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  auto acc = hn::Zero(d64);
  for (uint32_t y = 0; y < 16; ++y) acc = hn::Add(acc, hn::SumsOf8(hn::LoadU(d8, p + size_t{y} * stride)));
  return static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc)));
}

// meanDiff is the sum of block a less the sum of block b, which is 256 times the difference of
// their means. Scaling the pixels by 256 instead of dividing keeps the arithmetic exact, and the
// result is 256 times the zero-mean SAD. Example: if b is a + 10 everywhere, meanDiff is -2560 and
// each term is -2560 + 2560 = 0.
uint32_t BlockSADZeroMean16x16(const uint8_t* a, uint32_t sa, const uint8_t* b, uint32_t sb, int32_t meanDiff) {
  // 256 (a - b) - meanDiff stays within +-(65280 + 65280): int32 lanes, 16 pixels a row.
  const hn::CappedTag<int32_t, 16> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  const auto md = hn::Set(d, meanDiff);
  auto acc = hn::Zero(d);
  for (uint32_t y = 0; y < 16; ++y)
    for (size_t x = 0; x < 16; x += N) {
      const auto va = hn::PromoteTo(d, hn::LoadU(d8, a + size_t{y} * sa + x));
      const auto vb = hn::PromoteTo(d, hn::LoadU(d8, b + size_t{y} * sb + x));
      acc = hn::Add(acc, hn::Abs(hn::Sub(hn::ShiftLeft<8>(hn::Sub(va, vb)), md)));
    }
  return static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d, acc)));
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>

#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(BlockSum16x16);
HWY_EXPORT(BlockSADZeroMean16x16);
}  // namespace hbx

extern "C" {
uint32_t calculateBlockSum16x16C(const uint8_t* p, uint32_t stride) {
  uint32_t s = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) s += p[size_t{y} * stride + x];
  return s;
}
uint32_t calculateBlockSum16x16V(const uint8_t* p, uint32_t stride) {
  return HWY_DYNAMIC_DISPATCH(hbx::BlockSum16x16)(p, stride);
}
uint32_t calculateBlockSAD_ZeroMean16x16C(const uint8_t* a, uint32_t sa, const uint8_t* b, uint32_t sb,
                                          int32_t meanDiff) {
  uint32_t s = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Same term as in the vector form; being integer, both give identical sums in whatever order
      // they add.
      const int32_t v = 256 * (int32_t{a[size_t{y} * sa + x]} - int32_t{b[size_t{y} * sb + x]}) - meanDiff;
      s += static_cast<uint32_t>(v < 0 ? -v : v);
    }
  return s;
}
uint32_t calculateBlockSAD_ZeroMean16x16V(const uint8_t* a, uint32_t sa, const uint8_t* b, uint32_t sb,
                                          int32_t meanDiff) {
  return HWY_DYNAMIC_DISPATCH(hbx::BlockSADZeroMean16x16)(a, sa, b, sb, meanDiff);
}

// Returns the number of blocks written, or -1 for a step of 0. maxSad and goodSad are compared
// with the scaled SAD, so they too count in 1/256 grey levels: an average deviation of 2 levels
// over a block is 256 * 2 * 256 = 131072.
int32_t hbxTrackBMOpticalFlow16x16u8C(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h,
                                      uint32_t stride, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                                      uint32_t step, int32_t radius, uint32_t maxSad, uint32_t goodSad,
                                      uint32_t capacity, int32_t* xs, int32_t* ys, int32_t* dxs, int32_t* dys,
                                      uint32_t* sads) {
  if (step == 0) return -1;
  if (w < 16 || h < 16) return 0;
  // A negative radius acts as 0: only the block's own place is tried.
  const int64_t r = std::max(radius, 0);
  // The last positions at which a whole block fits; the subtraction relies on the size test above.
  const int64_t maxX = w - 16, maxY = h - 16;
  uint32_t n = 0;
  // Starts on the step grid at or before the region: top 10 with step 8 starts at 8. The 64-bit
  // counters cannot wrap when a large step is added.
  for (uint64_t y = top - top % step; y < bottom && y <= uint64_t(maxY) && n < capacity; y += step)
    for (uint64_t x = left - left % step; x < right && x <= uint64_t(maxX) && n < capacity; x += step) {
      const uint8_t* a = src1 + y * stride + x;
      // Taken once per block, whereas the sum of the second block is taken anew for each
      // candidate.
      const int32_t sumA = static_cast<int32_t>(calculateBlockSum16x16_(a, stride));
      auto sad = [&](int64_t cx, int64_t cy) {
        const uint8_t* b = src2 + uint64_t(cy) * stride + uint64_t(cx);
        return calculateBlockSAD_ZeroMean16x16_(a, stride, b, stride,
                                                sumA - static_cast<int32_t>(calculateBlockSum16x16_(b, stride)));
      };
      // The block's own place first, then the window in raster order; the first smallest wins.
      uint32_t best = sad(int64_t(x), int64_t(y));
      int64_t bx = 0, by = 0;
      // Clips the window so that candidate blocks stay inside the image: at y = 4 with radius 8 it
      // starts at row 0.
      const int64_t y0 = std::max<int64_t>(int64_t(y) - r, 0), y1 = std::min<int64_t>(int64_t(y) + r, maxY);
      const int64_t x0 = std::max<int64_t>(int64_t(x) - r, 0), x1 = std::min<int64_t>(int64_t(x) + r, maxX);
      // The search ends as soon as a match is good enough, and does not start if the block's own
      // place already is.
      for (int64_t cy = y0; cy <= y1 && best > goodSad; ++cy)
        for (int64_t cx = x0; cx <= x1 && best > goodSad; ++cx) {
          if (cx == int64_t(x) && cy == int64_t(y)) continue;
          const uint32_t s = sad(cx, cy);
          // Strictly smaller, so on flat ground, where candidates tie, the motion stays (0, 0).
          if (s < best) best = s, bx = cx - int64_t(x), by = cy - int64_t(y);
        }
      // A rejected block takes no output slot, so the arrays stay dense.
      if (best > maxSad) continue;
      xs[n] = static_cast<int32_t>(x), ys[n] = static_cast<int32_t>(y);
      dxs[n] = static_cast<int32_t>(bx), dys[n] = static_cast<int32_t>(by), sads[n] = best;
      ++n;
    }
  return static_cast<int32_t>(n);
}
}

HBX_API int32_t hbxTrackBMOpticalFlow16x16u8(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                             uint32_t height, uint32_t srcStride, uint32_t left, uint32_t top,
                                             uint32_t right, uint32_t bottom, uint32_t step, int32_t radius,
                                             uint32_t maxSad, uint32_t goodSad, uint32_t capacity, int32_t* xs,
                                             int32_t* ys, int32_t* dxs, int32_t* dys, uint32_t* sads) {
  srcStride = srcStride ? srcStride : width;
  // The region widened outwards to the step grid, without wrap-around; only for a step.
  bool smallRegion = true;
  if (step) {
    // Example: right 100, left 10 and step 16 give 112 - 0 = 112. An empty or reversed region
    // comes out at 0 or less and counts as small.
    const int64_t rw = int64_t((uint64_t{right} + step - 1) / step * step) - int64_t(left - left % step);
    const int64_t rh = int64_t((uint64_t{bottom} + step - 1) / step * step) - int64_t(top - top % step);
    smallRegion = rw <= 0 || rh <= 0 || uint64_t(rw) * uint64_t(rh) <= HBX_DSP_MIN_SIZE;
  }
  const bool noOut = !xs || !ys || !dxs || !dys || !sads;
  hbx::Call op(__func__, hbx::slot::hbxTrackBMOpticalFlow16x16u8,
               {.gpu = !hbx::aligned(src1, 16) || !hbx::aligned(src2, 16) || noOut,
                .dsp = step == 0 || (uint64_t{width} * height <= HBX_DSP_MIN_SIZE && smallRegion)});
  if (!src1 || !src2 || noOut) return -1;
  return op.run<decltype(hbxTrackBMOpticalFlow16x16u8C)>(src1, src2, width, height, srcStride, left, top, right,
                                                          bottom, step, radius, maxSad, goodSad, capacity, xs, ys,
                                                          dxs, dys, sads);
}

#endif  // HWY_ONCE
