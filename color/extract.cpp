// Channel extraction: one 8-bit channel out of an image in one of eight source layouts, through
// per-layout helpers (six behind kernel pointers, reference and vector). The per-layout rules
// are written once, for the entry point's checks and for the helpers' consistency checks.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the path named here again, once per extra SIMD target, so it must stay
// the path of this very file.
#define HWY_TARGET_INCLUDE "color/extract.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstring>

#include "hobixopt.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled once per target with that target's instruction
// set enabled; helpers that must exist once belong in the HWY_ONCE part below.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// dst[j] = src[step j + offset] for j < n, step 2, 3 or 4: reads stay inside the step n bytes.
void PickRow(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t step, uint32_t offset) {
  const hn::ScalableTag<uint8_t> d;
  using V = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  size_t j = 0;
  if (step == 2) {
    // One of the two halves of each pair: no need to split both.
    for (; j + N <= n; j += N) {
      // With N = 16, lo holds source bytes 2j to 2j + 15 and hi the next 16, exactly the 2N bytes
      // that N outputs need.
      const V lo = hn::LoadU(d, src + 2 * j), hi = hn::LoadU(d, src + 2 * j + N);
      // The Concat calls take the upper half first: with (hi, lo) the picked bytes of lo land in
      // the lower lanes, which keeps the outputs in source order.
      hn::StoreU(offset ? hn::ConcatOdd(d, hi, lo) : hn::ConcatEven(d, hi, lo), d, dst + j);
    }
  }
  for (; j + N <= n; j += N) {
    V c[4];
    const uint8_t* s = src + step * j;
    if (step == 2)
      hn::LoadInterleaved2(d, s, c[0], c[1]);
    else if (step == 3)
      hn::LoadInterleaved3(d, s, c[0], c[1], c[2]);
    else
      hn::LoadInterleaved4(d, s, c[0], c[1], c[2], c[3]);
    // offset must be below step, since only the first step vectors of c are loaded; rulesHold
    // guarantees it by refusing the channels that would mean byte 3 of an RGB888 pixel.
    hn::StoreU(c[offset], d, dst + j);
  }
  // Fewer than N outputs remain, and another full load would read beyond the row: with N = 16 and
  // n = 20 the vector loop writes 0 to 15 and this one 16 to 19.
  for (; j < n; ++j) dst[j] = src[step * j + offset];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
// Builds the table of the per-target PickRow versions; it has to sit in the namespace that
// encloses HWY_NAMESPACE.
HWY_EXPORT(PickRow);

namespace {

using Pick = void (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t);
void pickC(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t step, uint32_t offset) {
  // The 32-bit index cannot wrap under rulesHold: step * n is at most the 32-bit s1, or w for
  // interleaved chroma pairs.
  for (uint32_t j = 0; j < n; ++j) dst[j] = src[step * j + offset];
}
void pickV(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t step, uint32_t offset) {
  // The target is chosen at run time for the current CPU; the wrapper gives that choice the plain
  // Pick signature which extract expects.
  HWY_DYNAMIC_DISPATCH(PickRow)(src, dst, n, step, offset);
}

// The arguments of one extraction. For NV12 and NV21 s2 counts chroma pairs per row: rows lie
// 2 s2 bytes apart, so its default w / 2 is the packed plane and 2 s2 >= w its check.
struct Extraction {
  // Callers fill this struct by position, and many neighbouring fields are uint32_t, so a changed
  // field order would still compile while mixing up sizes, strides and channel.
  const uint8_t* src1;
  uint32_t w, h, s1;
  const uint8_t* src2;
  uint32_t s2;
  const uint8_t* src3;
  uint32_t s3, channel;
  uint8_t* dst;
  uint32_t dstStride;
};

// A packed size above 32 bits is truncated here and then refused by the 64-bit comparisons of
// rulesHold: RGBA with w = 2^30 packs to 2^32, becomes 0, and 0 >= 4w fails.
uint32_t orDefault(uint32_t stride, uint64_t packed) { return stride ? stride : static_cast<uint32_t>(packed); }

// Zero source strides replaced by the layout's defaults.
Extraction withDefaults(uint32_t layout, Extraction a) {
  const uint64_t w = a.w;
  switch (layout) {
    case HBX_LAYOUT_RGB888: a.s1 = orDefault(a.s1, 3 * w); break;
    case HBX_LAYOUT_RGBA8888: a.s1 = orDefault(a.s1, 4 * w); break;
    case HBX_LAYOUT_UYVY:
    case HBX_LAYOUT_YUYV: a.s1 = orDefault(a.s1, 2 * w); break;
    case HBX_LAYOUT_YUV4: a.s1 = orDefault(a.s1, w), a.s2 = orDefault(a.s2, w), a.s3 = orDefault(a.s3, w); break;
    // Serves NV12, NV21 and IYUV. The s3 set for the NV layouts is never read, and an unknown
    // layout also passes through here, to be refused by rulesHold.
    default: a.s1 = orDefault(a.s1, w), a.s2 = orDefault(a.s2, w / 2), a.s3 = orDefault(a.s3, w / 2); break;
  }
  return a;
}

// Each YUV channel has two codes, 0 to 2 and 8 to 10; the codes 3 to 7 between them exist for RGB
// layouts only.
bool yuvChannel(uint32_t c) { return c <= 2 || (c >= 8 && c <= 10); }
// Y 0, U 1, V 2 of a YUV layout; byte k of an RGB or RGBA pixel.
uint32_t yuvIndex(uint32_t c) { return c >= 8 ? c - 8 : c; }
// Codes 4 to 7 are a second set of names for bytes 0 to 3, so channel 6 picks byte 2. Meaningful
// only after rulesHold has bounded the channel.
uint32_t byteIndex(uint32_t c) { return c >= 4 ? c - 4 : c; }

// The rules of each layout, on the strides with their defaults; every comparison in 64 bits.
bool rulesHold(uint32_t layout, const Extraction& a) {
  const uint64_t w = a.w, s1 = a.s1, s2 = a.s2, s3 = a.s3;
  const bool evenSize = a.w % 2 == 0 && a.h % 2 == 0;
  switch (layout) {
    // Channels 3 and 7 would both select a fourth byte, which a 3-byte pixel lacks.
    case HBX_LAYOUT_RGB888: return s1 >= 3 * w && a.dstStride >= w && a.channel <= 6 && a.channel != 3;
    case HBX_LAYOUT_RGBA8888: return s1 >= 4 * w && a.dstStride >= w && a.channel <= 7;
    case HBX_LAYOUT_NV12:
    // s2 is doubled rather than w halved, in 64 bits, so that nothing is rounded or wrapped; w =
    // 640 needs s2 >= 320.
    case HBX_LAYOUT_NV21: return a.src2 && s1 >= w && 2 * s2 >= w && evenSize && yuvChannel(a.channel);
    case HBX_LAYOUT_UYVY:
    // Two pixels share one U and one V along the row only, so the width must be even while the
    // height is free.
    case HBX_LAYOUT_YUYV: return s1 >= 2 * w && a.w % 2 == 0 && yuvChannel(a.channel);
    case HBX_LAYOUT_IYUV:
      return a.src2 && a.src3 && s1 >= w && 2 * s2 >= w && 2 * s3 >= w && evenSize && yuvChannel(a.channel);
    case HBX_LAYOUT_YUV4: return a.src2 && a.src3 && s1 >= w && s2 >= w && s3 >= w && evenSize && yuvChannel(a.channel);
    default: return false;
  }
}

void copyRows(const uint8_t* src, size_t stride, uint32_t rows, uint32_t bytes, uint8_t* dst, uint32_t dstStride) {
  // Offsets are formed in size_t, so images beyond 4 GB do not wrap, and destination bytes between
  // the end of a row and the next stride stay untouched.
  for (uint32_t r = 0; r < rows; ++r) std::memcpy(dst + size_t{r} * dstStride, src + r * stride, bytes);
}
void pickRows(Pick pick, const uint8_t* src, size_t stride, uint32_t rows, uint32_t n, uint32_t step, uint32_t offset,
              uint8_t* dst, uint32_t dstStride) {
  for (uint32_t r = 0; r < rows; ++r) pick(src + r * stride, dst + size_t{r} * dstStride, n, step, offset);
}

// Every helper: defaults, its rules as a consistency check, then the copy.
void extract(uint32_t layout, Extraction given, Pick pick) {
  const Extraction a = withDefaults(layout, given);
  // Has to follow withDefaults, because a stride still at zero would fail the rules for any
  // nonzero width.
  HBX_FATAL_CHECK(rulesHold(layout, a));
  const uint32_t w = a.w, h = a.h;
  // Relies on RGB888 and RGBA8888 having the lowest layout values; a new YUV layout numbered below
  // them would get the wrong index mapping.
  const uint32_t k = layout <= HBX_LAYOUT_RGBA8888 ? byteIndex(a.channel) : yuvIndex(a.channel);
  switch (layout) {
    case HBX_LAYOUT_RGB888:
    case HBX_LAYOUT_RGBA8888:
      return pickRows(pick, a.src1, a.s1, h, w, layout == HBX_LAYOUT_RGB888 ? 3 : 4, k, a.dst, a.dstStride);
    case HBX_LAYOUT_NV12:
    case HBX_LAYOUT_NV21: {
      // Luma is a plane of its own, so its rows are copied whole and pick is not involved.
      if (k == 0) return copyRows(a.src1, a.s1, h, w, a.dst, a.dstStride);
      const uint32_t cbOffset = layout == HBX_LAYOUT_NV12 ? 0 : 1;
      // The stride is widened before doubling, as 2 * s2 may exceed 32 bits. For NV21, cbOffset is
      // 1, so U reads the odd bytes and V, at 1 - 1 = 0, the even ones.
      return pickRows(pick, a.src2, 2 * size_t{a.s2}, h / 2, w / 2, 2, k == 1 ? cbOffset : 1 - cbOffset, a.dst, a.dstStride);
    }
    case HBX_LAYOUT_UYVY:
    case HBX_LAYOUT_YUYV: {
      const uint32_t yOffset = layout == HBX_LAYOUT_UYVY ? 1 : 0, uOffset = 1 - yOffset;
      if (k == 0) return pickRows(pick, a.src1, a.s1, h, w, 2, yOffset, a.dst, a.dstStride);
      // A 4-byte group holds two pixels and one U and V, two bytes apart: U and V sit at 0 and 2
      // in UYVY, at 1 and 3 in YUYV, giving w / 2 samples per row and h rows.
      return pickRows(pick, a.src1, a.s1, h, w / 2, 4, uOffset + 2 * (k - 1), a.dst, a.dstStride);
    }
    case HBX_LAYOUT_IYUV:
      if (k == 0) return copyRows(a.src1, a.s1, h, w, a.dst, a.dstStride);
      return copyRows(k == 1 ? a.src2 : a.src3, k == 1 ? a.s2 : a.s3, h / 2, w / 2, a.dst, a.dstStride);
    // Only YUV4 arrives here, since rulesHold is false for values outside the eight layouts. All
    // three planes are full size, so k just selects pointer and stride.
    default: {
      const uint8_t* plane[3] = {a.src1, a.src2, a.src3};
      const uint32_t stride[3] = {a.s1, a.s2, a.s3};
      return copyRows(plane[k], stride[k], h, w, a.dst, a.dstStride);
    }
  }
}

}  // namespace
}  // namespace hbx

using hbx::Extraction;
#define HBX_PACKED_PARAMS const uint8_t *src1, uint32_t w, uint32_t h, uint32_t s1, uint32_t channel, uint8_t *dst, uint32_t dstStride
// Uses the parameter names declared by the matching PARAMS macro, so the two must be changed
// together; the absent planes become null with stride 0.
#define HBX_PACKED_ARGS Extraction{src1, w, h, s1, nullptr, 0, nullptr, 0, channel, dst, dstStride}
#define HBX_NV_PARAMS                                                                                            \
  const uint8_t *src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t *src2, uint32_t s2, uint32_t channel, \
      uint8_t *dst, uint32_t dstStride
#define HBX_NV_ARGS Extraction{src1, w, h, s1, src2, s2, nullptr, 0, channel, dst, dstStride}
// Defines a reference and a vector helper that differ only in the pick function, so checks,
// defaults and offsets cannot diverge between them.
#define HBX_HELPER(name, layout, PARAMS, ARGS)                                                \
  extern "C" void name##_C(PARAMS) { hbx::extract(layout, ARGS, &hbx::pickC); }               \
  extern "C" void name##V(PARAMS) { hbx::extract(layout, ARGS, &hbx::pickV); }

HBX_HELPER(ihbxChannelExtractFromRGB, HBX_LAYOUT_RGB888, HBX_PACKED_PARAMS, HBX_PACKED_ARGS)
HBX_HELPER(ihbxChannelExtractFromRGBA, HBX_LAYOUT_RGBA8888, HBX_PACKED_PARAMS, HBX_PACKED_ARGS)
HBX_HELPER(ihbxChannelExtractFromNV12, HBX_LAYOUT_NV12, HBX_NV_PARAMS, HBX_NV_ARGS)
HBX_HELPER(ihbxChannelExtractFromNV21, HBX_LAYOUT_NV21, HBX_NV_PARAMS, HBX_NV_ARGS)
HBX_HELPER(ihbxChannelExtractFromUYVY, HBX_LAYOUT_UYVY, HBX_PACKED_PARAMS, HBX_PACKED_ARGS)
HBX_HELPER(ihbxChannelExtractFromYUYV, HBX_LAYOUT_YUYV, HBX_PACKED_PARAMS, HBX_PACKED_ARGS)

extern "C" {

void ihbxChannelExtractFromIYUV(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2,
                                const uint8_t* src3, uint32_t s3, uint32_t channel, uint8_t* dst, uint32_t dstStride) {
  // IYUV takes only the copyRows paths, so pickC merely fills the parameter and is never called;
  // hence there is no vector twin.
  hbx::extract(HBX_LAYOUT_IYUV, Extraction{src1, w, h, s1, src2, s2, src3, s3, channel, dst, dstStride}, &hbx::pickC);
}
// Kept beside the others; the reference implementation does this work itself.
void ihbxChannelExtractFromYUV4(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2,
                                const uint8_t* src3, uint32_t s3, uint32_t channel, uint8_t* dst, uint32_t dstStride) {
  hbx::extract(HBX_LAYOUT_YUV4, Extraction{src1, w, h, s1, src2, s2, src3, s3, channel, dst, dstStride}, &hbx::pickC);
}

hbxStatus hbxChannelExtractu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2, uint32_t s2,
                               const uint8_t* src3, uint32_t s3, hbxChannelType channel, hbxSourceLayout layout,
                               uint8_t* dst, uint32_t dstStride) {
  switch (layout) {
    // The names ending in an underscore are the kernel pointers, so these six layouts run
    // whichever helper is installed there; the two planar layouts below are called directly.
    case HBX_LAYOUT_RGB888: ihbxChannelExtractFromRGB_(src1, w, h, s1, channel, dst, dstStride); break;
    case HBX_LAYOUT_RGBA8888: ihbxChannelExtractFromRGBA_(src1, w, h, s1, channel, dst, dstStride); break;
    case HBX_LAYOUT_NV12: ihbxChannelExtractFromNV12_(src1, w, h, s1, src2, s2, channel, dst, dstStride); break;
    case HBX_LAYOUT_NV21: ihbxChannelExtractFromNV21_(src1, w, h, s1, src2, s2, channel, dst, dstStride); break;
    case HBX_LAYOUT_UYVY: ihbxChannelExtractFromUYVY_(src1, w, h, s1, channel, dst, dstStride); break;
    case HBX_LAYOUT_YUYV: ihbxChannelExtractFromYUYV_(src1, w, h, s1, channel, dst, dstStride); break;
    case HBX_LAYOUT_IYUV: ihbxChannelExtractFromIYUV(src1, w, h, s1, src2, s2, src3, s3, channel, dst, dstStride); break;
    case HBX_LAYOUT_YUV4:
      hbx::extract(HBX_LAYOUT_YUV4, Extraction{src1, w, h, s1, src2, s2, src3, s3, channel, dst, dstStride}, &hbx::pickC);
      break;
    default: return HBX_BAD_ARGUMENT;
  }
  return HBX_OK;
}

}  // extern "C"

HBX_API hbxStatus hbxChannelExtractu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, const uint8_t* src3, uint32_t s3, hbxChannelType channel,
                                      hbxSourceLayout layout, uint8_t* dst, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxChannelExtractu8);
  // Zero sizes must be caught here because rulesHold accepts them (0 >= 0). src2 and src3 are left
  // to rulesHold, as only some layouts need them.
  if (!src1 || !dst || !w || !h || channel > 10 || layout > 7) return HBX_BAD_ARGUMENT;
  if (!hbx::rulesHold(layout, hbx::withDefaults(layout, {src1, w, h, s1, src2, s2, src3, s3, channel, dst, dstStride})))
    return HBX_BAD_ARGUMENT;
  // The strides go on as given, zeros included; extract fills in the same defaults again.
  return op.status<decltype(hbxChannelExtractu8C)>(src1, w, h, s1, src2, s2, src3, s3, channel, layout, dst, dstStride);
}

#endif  // HWY_ONCE
