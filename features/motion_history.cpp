// Motion-history update: silhouette pixels take the timestamp, histories older than the
// window are cleared, the rest kept.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each enabled target, so the path must be
// this file's own. The part under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "features/motion_history.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One row of n pixels; every history below `oldest` is cleared, all of them when clearAll.
void MotionHistoryRow(const uint8_t* sil, int32_t* mhi, uint32_t n, int32_t stamp, int32_t oldest, bool clearAll) {
  auto one = [&](auto d, uint32_t x) {
    // Same lane count as d, so the load takes one byte per history value and stays inside the row.
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const auto s = hn::PromoteTo(d, hn::LoadU(d8, sil + x));
    const auto h = hn::LoadU(d, mhi + x);
    // FirstN over the full lane count is an all-true mask, which clears histories that the strict
    // comparison could not reach.
    const auto old = clearAll ? hn::FirstN(d, hn::Lanes(d)) : hn::Lt(h, hn::Set(d, oldest));
    const auto kept = hn::IfThenZeroElse(old, h);
    // The silhouette is applied last and wins: a set pixel takes the stamp even when clearAll is
    // on.
    hn::StoreU(hn::IfThenElse(hn::Eq(s, hn::Zero(d)), kept, hn::Set(d, stamp)), d, mhi + x);
  };
  const hn::ScalableTag<int32_t> d;
  const hn::CappedTag<int32_t, 1> d1;
  const uint32_t N = static_cast<uint32_t>(hn::Lanes(d));
  uint32_t x = 0;
  for (; x + N <= n; x += N) one(d, x);
  // The rest of the row goes one pixel at a time, so values beyond n are neither read nor written
  // back.
  for (; x < n; ++x) one(d1, x);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(MotionHistoryRow);
}  // namespace hbx

namespace {

// The window's lower end, timestamp - duration, without wrap-around: below INT32_MIN nothing
// is old, above INT32_MAX everything is.
struct Window {
  int32_t oldest;
  bool clearAll;
};
Window windowOf(int32_t stamp, int32_t duration) {
  // Stamp 100 and duration 30 give 70: a history of 70 stays, 69 is cleared.
  const int64_t t = int64_t{stamp} - duration;
  // Reached with a negative duration, such as 2000000000 - (-500000000). The flag is needed
  // because a history of INT32_MAX is not below INT32_MAX.
  if (t > INT32_MAX) return {INT32_MAX, true};
  return {t < INT32_MIN ? INT32_MIN : static_cast<int32_t>(t), false};
}

// dstStride is in bytes while dst counts 4-byte values, hence the division.
int32_t* historyRow(int32_t* dst, uint32_t dstStride, uint32_t y) { return dst + size_t{dstStride / 4} * y; }

}  // namespace

extern "C" {
void hbxUpdateMotionHistoryu8s32C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                  uint32_t dstStride, int32_t stamp, int32_t duration) {
  const Window win = windowOf(stamp, duration);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t{srcStride} * y;
    int32_t* m = historyRow(dst, dstStride, y);
    for (uint32_t x = 0; x < w; ++x) {
      // Same order of choice as the vector row: stamp first, then clearing, otherwise the value is
      // left untouched.
      if (s[x]) m[x] = stamp;
      else if (win.clearAll || m[x] < win.oldest) m[x] = 0;
    }
  }
}

void hbxUpdateMotionHistoryu8s32V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int32_t* dst,
                                  uint32_t dstStride, int32_t stamp, int32_t duration) {
  const Window win = windowOf(stamp, duration);
  for (uint32_t y = 0; y < h; ++y)
    HWY_DYNAMIC_DISPATCH(hbx::MotionHistoryRow)(src + size_t{srcStride} * y, historyRow(dst, dstStride, y), w, stamp,
                                                win.oldest, win.clearAll);
}
}

HBX_API void hbxUpdateMotionHistoryu8s32(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                         int32_t* dst, uint32_t dstStride, int32_t timestamp, int32_t duration) {
  srcStride = srcStride ? srcStride : width;
  dstStride = dstStride ? dstStride : 4 * width;
  using hbx::aligned, hbx::multipleOf;
  const bool gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(width, 8) || !multipleOf(srcStride, 8) ||
                   !multipleOf(dstStride, 8);
  // 64-bit arithmetic keeps the size product from wrapping early. This limit counts as broken at
  // equality too, and the DSP asks for 8-byte alignment where the GPU asks for 16.
  const bool dsp = uint64_t{4} * height * srcStride <= HBX_DSP_MIN_SIZE || !multipleOf(width, 8) ||
                   !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) || !aligned(src, 8) || !aligned(dst, 8);
  hbx::Call op(__func__, hbx::slot::hbxUpdateMotionHistoryu8s32, {.gpu = gpu, .dsp = dsp});
  if (!src || !dst) return op.reject("null pointer");
  if (srcStride < width) return op.reject("srcStride below width");
  // Also catches a default stride of 4 * width that wrapped in 32 bits, since the right side is
  // computed in 64.
  if (uint64_t{dstStride} < uint64_t{4} * width) return op.reject("dstStride below 4 x width");
  op.run<decltype(hbxUpdateMotionHistoryu8s32C)>(src, width, height, srcStride, dst, dstStride, timestamp, duration);
}

#endif  // HWY_ONCE
