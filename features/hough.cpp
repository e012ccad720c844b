// Standard Hough transform for lines: votes through the houghCPUAccumInArea_ kernel (vector
// version: the cells of a vector of pixels for one angle at a time), then 4-neighbour peaks
// sorted by votes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

#ifndef HBX_FEATURES_HOUGH_VOTE_
#define HBX_FEATURES_HOUGH_VOTE_
namespace {
// The vote of pixel (x, y) for angle n, as both kernels compute it.
inline void vote(int32_t* acc, size_t rowLen, int32_t offset, uint32_t x, uint32_t y, const float* cosT,
                 const float* sinT, uint32_t n) {
  const float v = static_cast<float>(x) * cosT[n] + static_cast<float>(y) * sinT[n];
  acc[(n + 1) * rowLen + static_cast<size_t>(static_cast<int32_t>(std::nearbyint(v)) + offset)]++;
}
}  // namespace
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/hough.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The pixels of the area are gathered in chunks; each chunk then votes angle by angle, so that
// the increments of one angle stay in one row of the table (in the first-level cache), and the
// cells of a vector of pixels are computed at once.
void HoughAccumulate(const uint8_t* src, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                     const float* cosT, const float* sinT, uint32_t numAngles, uint32_t numRho, int32_t* acc) {
  const hn::ScalableTag<int32_t> di;
  const hn::ScalableTag<float> df;
  const hn::ScalableTag<uint8_t> d8;
  const size_t L = hn::Lanes(di), L8 = hn::Lanes(d8);
  constexpr size_t kChunk = 1024;  // a multiple of every lane count
  HWY_ALIGN float px[kChunk], py[kChunk];
  HWY_ALIGN int32_t cells[kChunk];
  const int32_t rowLen = static_cast<int32_t>(numRho + 2);
  const int32_t offset = static_cast<int32_t>((numRho - 1) / 2) + 1;
  size_t m = 0;
  auto flush = [&] {
    const size_t padded = (m + L - 1) / L * L;
    for (size_t k = m; k < padded; ++k) px[k] = py[k] = 0;
    for (uint32_t n = 0; n < numAngles; ++n) {
      const auto c = hn::Set(df, cosT[n]), s = hn::Set(df, sinT[n]);
      const auto base = hn::Set(di, static_cast<int32_t>(n + 1) * rowLen + offset);
      for (size_t k = 0; k < padded; k += L) {
        const auto v = hn::Add(hn::Mul(hn::Load(df, px + k), c), hn::Mul(hn::Load(df, py + k), s));
        hn::Store(hn::Add(hn::NearestInt(v), base), di, cells + k);
      }
      for (size_t k = 0; k < m; ++k) acc[cells[k]]++;
    }
    m = 0;
  };
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* row = src + size_t{y} * stride;
    for (uint32_t x = x0; x < x1; ++x) {
      // Whole vectors of background at a time.
      if (x + L8 <= x1 && hn::AllTrue(d8, hn::Eq(hn::LoadU(d8, row + x), hn::Zero(d8)))) {
        x += static_cast<uint32_t>(L8) - 1;
        continue;
      }
      if (!row[x]) continue;
      px[m] = static_cast<float>(x), py[m] = static_cast<float>(y);
      if (++m == kChunk) flush();
    }
  }
  if (m) flush();
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(HoughAccumulate);
}  // namespace hbx

extern "C" void houghCPUAccumInAreaC(const uint8_t* src, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1,
                                     uint32_t y1, const float* cosT, const float* sinT, uint32_t numAngles,
                                     uint32_t numRho, int32_t* acc) {
  const int32_t offset = static_cast<int32_t>((numRho - 1) / 2) + 1;
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* row = src + size_t{y} * stride;
    for (uint32_t x = x0; x < x1; ++x)
      if (row[x])
        for (uint32_t n = 0; n < numAngles; ++n) vote(acc, size_t{numRho} + 2, offset, x, y, cosT, sinT, n);
  }
}

extern "C" void houghCPUAccumInAreaV(const uint8_t* src, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1,
                                     uint32_t y1, const float* cosT, const float* sinT, uint32_t numAngles,
                                     uint32_t numRho, int32_t* acc) {
  HWY_DYNAMIC_DISPATCH(hbx::HoughAccumulate)(src, stride, x0, y0, x1, y1, cosT, sinT, numAngles, numRho, acc);
}

namespace {

// Rows voted per kernel call: the kernel pointer is read again for every band.
constexpr uint32_t kBandRows = 64;

struct Peak {
  int32_t votes;
  uint32_t cell;
};

}  // namespace

extern "C" void hbxHoughLineu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                float thetaStep, uint32_t threshold, float* lines, uint32_t* lineCount) {
  const uint32_t capacity = *lineCount;
  *lineCount = 0;
  if (!width || !height || !(thetaStep > 0)) return;
  if (!srcStride) srcStride = width;
  // One rho step per pixel; angles 0, step, 2 step, ... up to pi, where one within half a step
  // of pi repeats angle 0 and is dropped.
  const double step = thetaStep;
  double angles = std::floor(M_PI / step) + 1;
  if (angles > 1 && std::fabs(M_PI - (angles - 1) * step) < step / 2) --angles;
  const uint64_t numRho = (uint64_t{width} + height) * 2 + 1;
  const double cells = (angles + 2) * static_cast<double>(numRho + 2);
  if (cells > INT32_MAX) return hbx::outOfMemory();  // beyond what the kernels index
  const uint32_t numAngles = static_cast<uint32_t>(angles), rowLen = static_cast<uint32_t>(numRho + 2);
  const uint64_t accBytes = static_cast<uint64_t>(cells) * sizeof(int32_t);
  void* work = hbx::allocateBytes(accBytes + uint64_t{numAngles} * 2 * sizeof(float));
  if (!work) return hbx::outOfMemory();
  auto* acc = static_cast<int32_t*>(work);
  auto* cosT = reinterpret_cast<float*>(static_cast<uint8_t*>(work) + accBytes);
  float* sinT = cosT + numAngles;
  std::memset(acc, 0, accBytes);
  float ang = 0;
  for (uint32_t n = 0; n < numAngles; ++n, ang += thetaStep) {
    cosT[n] = static_cast<float>(std::cos(static_cast<double>(ang)));
    sinT[n] = static_cast<float>(std::sin(static_cast<double>(ang)));
  }
  for (uint32_t y = 0; y < height; y += kBandRows)
    houghCPUAccumInArea_(src, srcStride, 0, y, width, std::min(height, y + kBandRows), cosT, sinT, numAngles,
                         static_cast<uint32_t>(numRho), acc);

  // Cells above the threshold that beat their left and upper neighbours and tie or beat the
  // right and lower ones; the strongest first, ties in cell order. Only the best `capacity`
  // are kept, in a bounded list.
  Peak* best = capacity ? static_cast<Peak*>(hbx::allocateBytes(uint64_t{capacity} * sizeof(Peak))) : nullptr;
  if (capacity && !best) {
    hbx::trackedFree(work);
    return hbx::outOfMemory();
  }
  auto worse = [](const Peak& a, const Peak& b) { return a.votes > b.votes || (a.votes == b.votes && a.cell < b.cell); };
  uint32_t kept = 0;
  for (uint32_t n = 0; n < numAngles && capacity; ++n)
    for (uint32_t r = 0; r < numRho; ++r) {
      const uint32_t c = (n + 1) * rowLen + r + 1;
      const int32_t v = acc[c];
      if (v <= static_cast<int64_t>(threshold) || v <= acc[c - 1] || v < acc[c + 1] || v <= acc[c - rowLen] ||
          v < acc[c + rowLen])
        continue;
      const Peak p{v, c};
      if (kept < capacity) {
        best[kept++] = p;
        std::push_heap(best, best + kept, worse);
      } else if (worse(p, best[0])) {
        std::pop_heap(best, best + kept, worse);
        best[kept - 1] = p;
        std::push_heap(best, best + kept, worse);
      }
    }
  std::sort_heap(best, best + kept, worse);
  for (uint32_t i = 0; i < kept; ++i) {
    const uint32_t n = best[i].cell / rowLen - 1, r = best[i].cell % rowLen - 1;
    lines[2 * size_t{i}] = (static_cast<float>(r) - static_cast<float>(numRho - 1) * 0.5f);
    lines[2 * size_t{i} + 1] = static_cast<float>(n) * thetaStep;
  }
  *lineCount = kept;
  hbx::trackedFree(best);
  hbx::trackedFree(work);
}

HBX_API void hbxHoughLineu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, float thetaStep,
                            uint32_t threshold, float* lines, uint32_t* lineCount) {
  if (!srcStride) srcStride = width;
  hbx::Call op(__func__, hbx::slot::hbxHoughLineu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::multipleOf(srcStride, 8),
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE});
  if (!src || !lines || !lineCount) return op.reject("null pointer");
  if (srcStride < width) return op.reject("source stride below width");
  op.run<decltype(hbxHoughLineu8C)>(src, width, height, srcStride, thetaStep, threshold, lines, lineCount);
}

#endif  // HWY_ONCE
