// Sobel filters: the 8-bit edge strength sat(|gx| + |gy|) of the 3x3 derivatives with the
// border replicated, and the signed 16-bit derivative planes of the 3x3, 5x5 and 7x7
// kernels (unscaled, saturated to 16 bits) under a replicated or constant border.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each extra target, so the path must lead
// back to this file. The part under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "filter/sobel.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstring>

#include "filter/derivative.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"
#include "filter/derivative-inl.h"

// DerivRows hands the lambda L derivatives at a time, with gx[0] and gy[0] belonging to column x0
// of row y. The empty border argument selects replication. With 1-2-1 smoothing each derivative
// stays within 4 * 255 = 1020, so the sum of two magnitudes is at most 2040 and fits int16_t.
void SobelEdge(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  DerivRows<int16_t, filter::kSobel3>(src, w, h, ss, {}, 0, h, 0, w,
                     [&](uint32_t y, uint32_t x0, size_t L, const int16_t* gx, const int16_t* gy) {
                       uint8_t* out = dst + size_t{y} * ds + x0;
                       ForLanesOf<int16_t>(L, [&](auto d, size_t i) {
                         const auto m = hn::Add(hn::Abs(hn::LoadU(d, gx + i)), hn::Abs(hn::LoadU(d, gy + i)));
                         // DemoteTo saturates while narrowing, so a sum of 300 is stored as 255.
                         // Rebind gives a byte vector with as many lanes as the 16-bit one, which
                         // keeps index i valid for both buffers.
                         hn::StoreU(hn::DemoteTo(hn::Rebind<uint8_t, decltype(d)>(), m), hn::Rebind<uint8_t, decltype(d)>(), out + i);
                       });
                     });
}

// A is the type the derivatives are delivered in, and StoreS16 brings it to the 16-bit output.
// Either plane may be null and is then skipped.
template <class A, const filter::DerivTaps& k>
void SobelPlanes(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, filter::DerivBorder b, int16_t* dx,
                 int16_t* dy, uint32_t ds) {
  DerivRows<A, k>(src, w, h, ss, b, 0, h, 0, w, [&](uint32_t y, uint32_t x0, size_t L, const A* gx, const A* gy) {
    // ds counts bytes, not int16_t elements, so rowOf finds the row first and x0 is added
    // afterwards as an element offset.
    if (dx) StoreS16(gx, L, filter::rowOf(dx, ds, y) + x0);
    if (dy) StoreS16(gy, L, filter::rowOf(dy, ds, y) + x0);
  });
}
// Turns the run-time kernel size into a template instance. The 7x7 kernel works in int32_t because
// its unscaled sums can exceed 16 bits; a K other than 7 or 5 runs the 3x3 kernel.
void Sobel16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int K, filter::DerivBorder b, int16_t* dx,
             int16_t* dy, uint32_t ds) {
  if (K == 7)
    SobelPlanes<int32_t, filter::kSobel7>(src, w, h, ss, b, dx, dy, ds);
  else if (K == 5)
    SobelPlanes<int16_t, filter::kSobel5>(src, w, h, ss, b, dx, dy, ds);
  else
    SobelPlanes<int16_t, filter::kSobel3>(src, w, h, ss, b, dx, dy, ds);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
// The export tables list the per-target builds that HWY_DYNAMIC_DISPATCH chooses from at run time,
// so a function must be exported here before it is dispatched below.
HWY_EXPORT(SobelEdge);
HWY_EXPORT(Sobel16);
}  // namespace hbx

namespace {

using namespace hbx::filter;

// option1 0: border replicated (option2 0); option1 1: constant border of value option2.
bool sobelBorder(int32_t option1, int32_t option2, DerivBorder& b) {
  // b is left as the caller default-constructed it, which means replication. A nonzero option2
  // with option1 0 falls through and is rejected by the next test.
  if (option1 == 0 && option2 == 0) return true;
  // The range test comes before the cast to uint8_t, which would otherwise turn 256 into a border
  // value of 0.
  if (option1 != 1 || option2 < 0 || option2 > 255) return false;
  b = {true, static_cast<uint8_t>(option2)};
  return true;
}

// Reference version: evaluates both derivatives pixel by pixel, even when just one plane is
// wanted. Bad options return before anything is written.
hbxStatus sobel16Ref(const DerivTaps& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int16_t* dx,
                     int16_t* dy, uint32_t ds, int32_t option1, int32_t option2) {
  DerivBorder b;
  if (!sobelBorder(option1, option2, b)) return HBX_BAD_ARGUMENT;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      int32_t gx, gy;
      derivAt(src, w, h, ss, x, y, k, b, gx, gy);
      if (dx) rowOf(dx, ds, y)[x] = sat16(gx);
      if (dy) rowOf(dy, ds, y)[x] = sat16(gy);
    }
  return HBX_OK;
}

// Takes the kernel size where sobel16Ref takes the taps, but decodes the options through the same
// sobelBorder, so both accept the same combinations.
hbxStatus sobel16Vec(int K, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int16_t* dx, int16_t* dy,
                     uint32_t ds, int32_t option1, int32_t option2) {
  DerivBorder b;
  if (!sobelBorder(option1, option2, b)) return HBX_BAD_ARGUMENT;
  HWY_DYNAMIC_DISPATCH(hbx::Sobel16)(src, w, h, ss, K, b, dx, dy, ds);
  return HBX_OK;
}

}  // namespace

extern "C" void hbxFilterSobel3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      int32_t gx, gy;
      derivAt(src, w, h, srcStride, x, y, kSobel3, {}, gx, gy);
      // The sum is formed in int and clamped before narrowing: gx = -200 and gy = 100 give 300,
      // stored as 255.
      dst[size_t{y} * dstStride + x] = static_cast<uint8_t>(std::min(std::abs(gx) + std::abs(gy), 255));
    }
}
extern "C" void hbxFilterSobel3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::SobelEdge)(src, w, h, srcStride, dst, dstStride);
}

// Defines the reference function, the vector function and the public entry for one kernel size.
// The entry treats a zero stride as packed rows; dxyStride is in bytes, hence 2 * w, computed in
// 64 bits so a huge width cannot wrap past the check. One of dx and dy may be null, but not both.
#define HBX_SOBEL16(name, K, taps)                                                                                    \
  extern "C" hbxStatus name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,          \
                               int16_t* dy, uint32_t dxyStride, int32_t option1, int32_t option2) {                   \
    return sobel16Ref(taps, src, w, h, srcStride, dx, dy, dxyStride, option1, option2);                               \
  }                                                                                                                    \
  extern "C" hbxStatus name##V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,          \
                               int16_t* dy, uint32_t dxyStride, int32_t option1, int32_t option2) {                   \
    return sobel16Vec(K, src, w, h, srcStride, dx, dy, dxyStride, option1, option2);                                  \
  }                                                                                                                    \
  HBX_API hbxStatus name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx, int16_t* dy,   \
                         uint32_t dxyStride, int32_t option1, int32_t option2) {                                      \
    srcStride = srcStride ? srcStride : w;                                                                             \
    dxyStride = hbx::filter::orPacked(dxyStride, uint64_t{2} * w);                                                     \
    hbx::Call op(#name, hbx::slot::name);                                                                              \
    if (!src || w == 0 || h == 0 || srcStride < w || (!dx && !dy) || dxyStride < uint64_t{2} * w)                     \
      return HBX_BAD_ARGUMENT;                                                                                         \
    return op.status<decltype(name##C)>(src, w, h, srcStride, dx, dy, dxyStride, option1, option2);                   \
  }
// K drives the vector version and taps the reference one, so the two must name the same kernel or
// the results differ.
HBX_SOBEL16(hbxFilterSobel3x3u8s16, 3, kSobel3)
HBX_SOBEL16(hbxFilterSobel5x5u8s16, 5, kSobel5)
HBX_SOBEL16(hbxFilterSobel7x7u8s16, 7, kSobel7)
#undef HBX_SOBEL16

// ---- Entry points of the 8-bit filter ---------------------------------------------------------

namespace {
// Shared checks of both 8-bit entries. They return nothing, so bad arguments are reported through
// op.reject and dst stays untouched.
void sobelEdgeEntry(const hbx::Call& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst,
                    uint32_t ds) {
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (ss < w) return op.reject("source stride below width");
  if (ds < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterSobel3x3u8C)>(src, w, h, ss, dst, ds);
}
}  // namespace

HBX_API void hbxFilterSobel3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  // These conditions are evaluated before the arguments are checked, so they may only inspect
  // pointer values, never read through them. The pixel count is widened to 64 bits to avoid
  // wrapping.
  hbx::Call op(__func__, hbx::slot::hbxFilterSobel3x3u8,
               {.gpu = !hbx::multipleOf(w, 8),
                .dsp = h < 3 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(w, 4) || !hbx::aligned(src, 4) ||
                       !hbx::aligned(dst, 4)});
  sobelEdgeEntry(op, src, w, h, w, dst, w);
}
HBX_API void hbxFilterSobel3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride) {
  // Zero strides are replaced first because the conditions below and the checks in sobelEdgeEntry
  // both use the final values.
  srcStride = srcStride ? srcStride : w;
  dstStride = dstStride ? dstStride : w;
  // Uses the same slot as the packed entry, but the size test counts h * srcStride, row padding
  // included, instead of w * h.
  hbx::Call op(__func__, hbx::slot::hbxFilterSobel3x3u8,
               {.gpu = !hbx::multipleOf(w, 8),
                .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE || h < 3 || !hbx::multipleOf(w, 4) ||
                       !hbx::multipleOf(srcStride, 4) || !hbx::multipleOf(dstStride, 4) || !hbx::aligned(src, 4) ||
                       !hbx::aligned(dst, 4)});
  sobelEdgeEntry(op, src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
