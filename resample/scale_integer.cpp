// Reduction by integer factors fx = w / dw, fy = h / dh: each output pixel is the mean of its
// fx x fy block rounded half up, (S + n / 2) / n with n = fx fy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_integer.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#ifndef HBX_RESAMPLE_INTEGER_ONCE
#define HBX_RESAMPLE_INTEGER_ONCE
namespace hbx::resample {
// Source columns per pass: their column sums live on the stack.
inline constexpr uint32_t kIntegerChunk = 1024;

// `count` outputs of a row from the column sums of their blocks, fx columns each.
inline void blockMeans(const uint32_t* col, uint32_t fx, uint64_t n, uint32_t count, uint8_t* out) {
  for (uint32_t x = 0; x < count; ++x) {
    uint64_t s = n / 2;
    for (uint32_t k = 0; k < fx; ++k) s += col[size_t{x} * fx + k];
    out[x] = static_cast<uint8_t>(s / n);
  }
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Sums of `count` columns over the fy rows from row0.
void ColumnSums(const uint8_t* row0, uint32_t ss, uint32_t fy, uint32_t count, uint32_t* col) {
  const hn::ScalableTag<uint32_t> d;
  auto one = [&](auto dd, size_t x) {
    auto s = hn::Zero(dd);
    for (uint32_t r = 0; r < fy; ++r) s = hn::Add(s, LoadWide(dd, row0 + size_t{r} * ss + x));
    hn::StoreU(s, dd, col + x);
  };
  ForRow(d, count, one);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(ColumnSums);
}  // namespace hbx

namespace {
void integerReduce(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                   uint32_t ds, bool vector) {
  const uint32_t fx = w / dw, fy = h / dh;
  const uint64_t n = uint64_t{fx} * fy;
  // Whole blocks per pass: at least one, however wide.
  const uint32_t perPass = std::max<uint32_t>(1, hbx::resample::kIntegerChunk / fx);
  HWY_ALIGN uint32_t col[hbx::resample::kIntegerChunk];
  for (uint32_t y = 0; y < dh; ++y) {
    const uint8_t* row0 = src + size_t{y} * fy * ss;
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x0 = 0; x0 < dw; x0 += perPass) {
      const uint32_t count = std::min(perPass, dw - x0);
      // A block wider than the chunk: sum it chunk by chunk.
      if (fx > hbx::resample::kIntegerChunk) {
        uint64_t s = n / 2;
        for (uint32_t c0 = 0; c0 < fx; c0 += hbx::resample::kIntegerChunk) {
          const uint32_t m = std::min(hbx::resample::kIntegerChunk, fx - c0);
          const uint8_t* first = row0 + size_t{x0} * fx + c0;
          for (uint32_t c = 0; c < m; ++c) {
            uint32_t v = 0;
            for (uint32_t r = 0; r < fy; ++r) v += first[size_t{r} * ss + c];
            s += v;
          }
        }
        out[x0] = static_cast<uint8_t>(s / n);
        continue;
      }
      const uint8_t* first = row0 + size_t{x0} * fx;
      const uint32_t cols = count * fx;
      if (vector) {
        HWY_DYNAMIC_DISPATCH(hbx::ColumnSums)(first, ss, fy, cols, col);
      } else {
        for (uint32_t c = 0; c < cols; ++c) {
          uint32_t v = 0;
          for (uint32_t r = 0; r < fy; ++r) v += first[size_t{r} * ss + c];
          col[c] = v;
        }
      }
      hbx::resample::blockMeans(col, fx, n, count, out + x0);
    }
  }
}
}  // namespace

extern "C" {
void hbxScaleDownu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                     uint32_t dh, uint32_t dstStride) {
  integerReduce(src, w, h, srcStride, dst, dw, dh, dstStride, false);
}
void hbxScaleDownu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                     uint32_t dh, uint32_t dstStride) {
  integerReduce(src, w, h, srcStride, dst, dw, dh, dstStride, true);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
// The value rule both revisions test before anything else.
bool factorsUnfit(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
  return dw != 0 && dh != 0 && (w % dw != 0 || h % dh != 0);
}
const char* integerProblem(const uint8_t* src, uint32_t w, uint32_t h, const uint8_t* dst, uint32_t dw, uint32_t dh) {
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (dw == 0 || dh == 0) return "zero destination width or height";
  if (w < dw || h < dh) return "destination larger than the source";
  return nullptr;
}
}  // namespace

HBX_API void hbxScaleDownu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh) {
  if (factorsUnfit(w, h, dw, dh)) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8)});
  if (const char* problem = integerProblem(src, w, h, dst, dw, dh)) return op.reject(problem);
  op.run<decltype(hbxScaleDownu8C)>(src, w, h, w, dst, dw, dh, dw);
}
HBX_API void hbxScaleDownu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                               uint32_t dw, uint32_t dh, uint32_t dstStride) {
  if (factorsUnfit(w, h, dw, dh)) return hbx::valueLine(__func__);
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = dw;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < dw,
                .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || !aligned(src, 8) || !aligned(dst, 8)});
  if (const char* problem = integerProblem(src, w, h, dst, dw, dh)) return op.reject(problem);
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < dw) return op.reject("destination stride below the destination width");
  op.run<decltype(hbxScaleDownu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
