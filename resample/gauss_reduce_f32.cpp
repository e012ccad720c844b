// Gaussian reductions by 2 of float images. Every level adds and multiplies in the same order
// (no fused multiply-add), so every level gives the same bits.
#undef HWY_TARGET_INCLUDE
// Halves a float image with the 5x5 binomial window, keeping the order of operations identical in
// the scalar and vector forms because float sums depend on it. The vector kernel covers the middle
// of each row, where no tap needs mirroring, and returns where it stopped. Its caller then
// computes the first pixel and the rest of the row with the scalar routine. Strides are in bytes
// throughout, and the entry points make sure that a row's byte length fits in 32 bits.
#define HWY_TARGET_INCLUDE "resample/gauss_reduce_f32.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_GAUSS_F32_ONCE
#define HBX_RESAMPLE_GAUSS_F32_ONCE
namespace hbx::resample {
inline constexpr float kTapF[5] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
// Steps in bytes with the stride cut to a multiple of 4, so a stride of 34 moves 32 bytes per row.
// Source and destination rows are both found this way, which keeps every row start on a whole
// float.
inline const float* floatRow(const float* base, uint32_t stride, uint32_t y) {
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(base) + size_t{y} * (stride / 4 * 4));
}
inline void floatRows(const float* src, uint32_t sh, uint32_t ss, uint32_t y, const float* rows[5]) {
  for (int k = 0; k < 5; ++k) rows[k] = floatRow(src, ss, mirror101(int64_t{2} * y + k - 2, sh));
}
// The reference for one pixel, borders included. The vector kernel must repeat exactly this
// sequence of additions and multiplications.
inline float reducePixelF32(const float* const rows[5], uint32_t sw, uint32_t x) {
  uint32_t cols[5];
  for (int j = 0; j < 5; ++j) cols[j] = mirror101(int64_t{2} * x + j - 2, sw);
  float v = 0.0f;
  for (int k = 0; k < 5; ++k) {
    float r = 0.0f;
    for (int j = 0; j < 5; ++j) r += kTapF[j] * rows[k][cols[j]];
    // Each row sum is scaled by 1/16 before it is weighted, and the total once more at the end,
    // giving 1/256 in all. Moving the scaling could change results at the extremes of the float
    // range.
    v += kTapF[k] * (r * 0.0625f);
  }
  return v * 0.0625f;
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Output row y, vectors over the outputs whose taps all lie inside the row: x from 1 while
// 2x + 2N + 1 < sw; returns the end of that run (the caller does the rest).
uint32_t GaussReduceRowF32(const float* src, uint32_t sw, uint32_t sh, uint32_t ss, float* out, uint32_t dw, uint32_t y) {
#if HWY_ARCH_ARM_V7
  // 32-bit NEON flushes subnormal floats to zero: the reference order, one pixel at a time.
  (void)src, (void)sw, (void)sh, (void)ss, (void)out, (void)dw, (void)y;
  // Reports an empty run, so the caller computes pixel 0 and then everything from 1 on.
  return 1;
#else
  const hn::ScalableTag<float> d;
  using V = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  const float* rows[5];
  resample::floatRows(src, sh, ss, y, rows);
  const V sixteenth = hn::Set(d, 0.0625f);
  // Pixel 0 would need columns -2 and -1; at x = 1 the first tap is column 0.
  uint32_t x = 1;
  // The last float loaded is column 2x + 2N + 1, so the test keeps every load inside the row. With
  // sw = 16, dw = 8 and N = 4 one vector covers outputs 1 to 4, and 5 is returned.
  for (; x + N <= dw && 2 * size_t{x} + 2 * N + 1 < sw; x += static_cast<uint32_t>(N)) {
    V v = hn::Zero(d);
    for (int k = 0; k < 5; ++k) {
      const float* p = rows[k] + 2 * size_t{x} - 2;
      V t[6];
      // Sorts the loaded columns by tap: lane i of t[j] is column 2(x + i) + j - 2, the one that
      // tap j of output x + i needs.
      for (int at = 0; at < 6; at += 2) {
        const V a = hn::LoadU(d, p + at), b = hn::LoadU(d, p + at + N);
        t[at] = hn::ConcatEven(d, b, a);
        t[at + 1] = hn::ConcatOdd(d, b, a);
      }
      V r = hn::Zero(d);
      // Separate Mul and Add round twice, as the scalar code does; a fused form would round once
      // and change low bits. Starting from zero matters as well, since it turns a sum of negative
      // zeros into positive zero.
      for (int j = 0; j < 5; ++j) r = hn::Add(r, hn::Mul(hn::Set(d, resample::kTapF[j]), t[j]));
      v = hn::Add(v, hn::Mul(hn::Set(d, resample::kTapF[k]), hn::Mul(r, sixteenth)));
    }
    hn::StoreU(hn::Mul(v, sixteenth), d, out + x);
  }
  return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(GaussReduceRowF32);

void resample::gaussReduceF32(const float* src, uint32_t sw, uint32_t sh, uint32_t ss, float* dst, uint32_t dw,
                              uint32_t dh, uint32_t ds) {
  for (uint32_t y = 0; y < dh; ++y) {
    const float* rows[5];
    floatRows(src, sh, ss, y, rows);
    // floatRow takes and returns const pointers; the cast restores write access to the caller's
    // own output.
    float* out = const_cast<float*>(floatRow(dst, ds, y));
    for (uint32_t x = 0; x < dw; ++x) out[x] = reducePixelF32(rows, sw, x);
  }
}
}  // namespace hbx

namespace {
// Outside namespace hbx, where both dispatch forms name the kernel.
void gaussReduceF32Rows(const float* src, uint32_t w, uint32_t h, uint32_t ss, float* dst, uint32_t ds) {
  using namespace hbx::resample;
  const uint32_t dw = w / 2, dh = h / 2;
  for (uint32_t y = 0; y < dh; ++y) {
    float* out = const_cast<float*>(floatRow(dst, ds, y));
    // The result is at least 1, so the tail loop below never repeats pixel 0.
    const uint32_t end = HWY_DYNAMIC_DISPATCH(hbx::GaussReduceRowF32)(src, w, h, ss, out, dw, y);
    const float* rows[5];
    floatRows(src, h, ss, y, rows);
    // Written without a test, so w must be at least 2. The entry points ensure this by refusing
    // zero and odd widths.
    out[0] = reducePixelF32(rows, w, 0);
    for (uint32_t x = end; x < dw; ++x) out[x] = reducePixelF32(rows, w, x);
  }
}
}  // namespace

void hbx::resample::gaussReduceF32Vector(const float* src, uint32_t w, uint32_t h, uint32_t ss, float* dst,
                                         uint32_t ds) {
  gaussReduceF32Rows(src, w, h, ss, dst, ds);
}

using hbx::resample::gaussReduceF32Vector;

extern "C" {
void hbxScaleDownBy2Gaussian5x5f32C(const float* src, uint32_t w, uint32_t h, float* dst) {
  // Strides in bytes: w floats take 4w, and w / 2 floats take 2w.
  hbx::resample::gaussReduceF32(src, w, h, 4 * w, dst, w / 2, h / 2, 2 * w);
}
void hbxScaleDownBy2Gaussian5x5f32V(const float* src, uint32_t w, uint32_t h, float* dst) {
  gaussReduceF32Vector(src, w, h, 4 * w, dst, 2 * w);
}
void hbxScaleDownBy2Gaussian5x5f32_v2C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                                       uint32_t dstStride) {
  hbx::resample::gaussReduceF32(src, w, h, srcStride, dst, w / 2, h / 2, dstStride);
}
void hbxScaleDownBy2Gaussian5x5f32_v2V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                                       uint32_t dstStride) {
  gaussReduceF32Vector(src, w, h, srcStride, dst, dstStride);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

HBX_API void hbxScaleDownBy2Gaussian5x5f32(const float* src, uint32_t w, uint32_t h, float* dst) {
  // One condition feeds both flags. It concerns only the choice of implementation; a call that
  // meets it can still be valid.
  const bool unfit = !src || !hbx::aligned(src, 16) || !hbx::multipleOf(w, 8) || !hbx::multipleOf(h, 2);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5f32, {.gpu = unfit, .dspAlways = unfit});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (!hbx::multipleOf(w, 2) || !hbx::multipleOf(h, 2)) return op.reject("odd width or height");
  // The packed source stride 4w must fit in 32 bits: w = 2^30 would make it wrap to 0.
  if (w > UINT32_MAX / 4) return op.reject("rows too long");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5f32C)>(src, w, h, dst);
}
HBX_API void hbxScaleDownBy2Gaussian5x5f32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dst,
                                              uint32_t dstStride) {
  // Row lengths are in bytes and in 64 bits. At w = 2^30 the source row is 2^32 bytes, the default
  // stride is capped one below that, and the stride check rejects the call.
  const uint64_t inRow = uint64_t{4} * w, outRow = uint64_t{2} * w;
  if (srcStride == 0) srcStride = static_cast<uint32_t>(std::min<uint64_t>(inRow, UINT32_MAX));
  if (dstStride == 0) dstStride = static_cast<uint32_t>(std::min<uint64_t>(outRow, UINT32_MAX));
  const bool unfit = !src || !hbx::aligned(src, 16) || !hbx::multipleOf(srcStride, 8) ||
                     !hbx::multipleOf(dstStride, 8) || !hbx::multipleOf(h, 2);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5f32_v2, {.gpu = unfit, .dspAlways = unfit});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (!hbx::multipleOf(w, 2) || !hbx::multipleOf(h, 2)) return op.reject("odd width or height");
  // Compared before rounding to whole floats, which is enough: the row length is a multiple of 4,
  // so a stride no shorter than the row stays so when cut down.
  if (srcStride < inRow) return op.reject("source stride below the row");
  if (dstStride < outRow) return op.reject("destination stride below the row");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5f32_v2C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
