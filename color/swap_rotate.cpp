// The chroma pair swap and the two conversions to RGB565 turned by 180 degrees (video-range YUV
// 4:2:0 and RGB888): entry points, reference and vector implementations.
//
// The swap reads both bytes of a pair before writing either, at every level, so that it also
// works in place (dst == src with equal strides); other overlaps are not supported.
// The YUV rotation follows the odd-width rule of the other 4:2:0 conversions: chroma rows of
// (w + 1) / 2 pairs, every pixel converted, destination rows 2w bytes apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/swap_rotate.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// n byte pairs (a, b) to (b, a); src may equal dst.
void SwapPairs(const uint8_t* src, uint8_t* dst, size_t n) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> d16;
  const size_t N = hn::Lanes(d16);
  size_t j = 0;
  for (; j + N <= n; j += N) {
    const auto v = hn::BitCast(d16, hn::LoadU(d8, src + 2 * j));
    hn::StoreU(hn::BitCast(d8, hn::Or(hn::ShiftLeft<8>(v), hn::ShiftRight<8>(v))), d8, dst + 2 * j);
  }
  for (; j < n; ++j) {
    const uint8_t a = src[2 * j], b = src[2 * j + 1];
    dst[2 * j] = b, dst[2 * j + 1] = a;
  }
}

// Word k of dst is word n - 1 - k of src (16-bit words, any alignment).
void ReverseWords(const uint8_t* src, uint8_t* dst, size_t n) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> d16;
  const size_t N = hn::Lanes(d16);
  size_t k = 0;
  for (; k + N <= n; k += N)
    hn::StoreU(hn::BitCast(d8, hn::Reverse(d16, hn::BitCast(d16, hn::LoadU(d8, src + 2 * (n - k - N))))), d8, dst + 2 * k);
  for (; k < n; ++k) dst[2 * k] = src[2 * (n - 1 - k)], dst[2 * k + 1] = src[2 * (n - 1 - k) + 1];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "color/formulas.h"
#include "color/rules.h"
#include "runtime/dispatch.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(SwapPairs);
HWY_EXPORT(ReverseWords);

namespace {

using SwapFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using YuvRotateFn = void(const uint8_t*, uint32_t, uint32_t, uint8_t*);
using RgbRotateFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

void swap(bool vector, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  if (!w || !h) return;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* s = src + size_t{r} * ss;
    uint8_t* o = dst + size_t{r} * ds;
    if (vector) {
      HWY_DYNAMIC_DISPATCH(SwapPairs)(s, o, w);
      continue;
    }
    for (uint32_t j = 0; j < w; ++j) {
      const uint8_t a = s[2 * size_t{j}], b = s[2 * size_t{j} + 1];
      o[2 * size_t{j}] = b, o[2 * size_t{j} + 1] = a;
    }
  }
}

// Vector rows convert forwards into a chunk on the stack and store it reversed.
constexpr uint32_t kChunk = 512;

// Source row i goes to destination row h - 1 - i, pixel p to column w - 1 - p.
void yuvRotate(bool vector, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint8_t* chroma = src + size_t{w} * h;
  const size_t cs = 2 * ((size_t{w} + 1) / 2), pitch = 2 * size_t{w};
  alignas(64) uint8_t words[2 * kChunk];
  for (uint32_t i = 0; i < h; ++i) {
    const uint8_t* y = src + size_t{i} * w;
    const uint8_t* c = chroma + (i >> 1) * cs;
    uint8_t* o = dst + (h - 1 - i) * pitch;
    if (!vector) {
      for (uint32_t p = 0; p < w; ++p) {
        const uint32_t k = p & ~1u;
        color::storeWord16(o + 2 * size_t{w - 1 - p}, color::rgb565WordOf(y[p], c[k] - 128, c[k + 1] - 128));
      }
      continue;
    }
    for (uint32_t p = 0; p < w; p += kChunk) {
      const uint32_t n = std::min(kChunk, w - p);
      color::yuvToRgb565RowVector(y + p, c + p, words, int32_t(n));
      HWY_DYNAMIC_DISPATCH(ReverseWords)(words, o + 2 * size_t{w - p - n}, n);
    }
  }
}

// Destination row r from source row h - 1 - r, read from its last pixel.
void rgbRotateV(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  const size_t ss = color::strideOr(srcStride, 3 * uint64_t{w}), ds = color::strideOr(dstStride, 2 * uint64_t{w});
  alignas(64) uint8_t words[2 * kChunk];
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* s = src + (h - 1 - r) * ss;
    uint8_t* o = dst + r * ds;
    for (uint32_t p = 0; p < w; p += kChunk) {
      const uint32_t n = std::min(kChunk, w - p);
      rgb888_to_rgb565V(s + 3 * size_t{w - p - n}, words, int32_t(n));
      HWY_DYNAMIC_DISPATCH(ReverseWords)(words, o + 2 * size_t{p}, n);
    }
  }
}

}  // namespace
}  // namespace hbx

extern "C" {

void hbxColorCbCrSwapu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  hbx::swap(false, src, w, h, srcStride, dst, dstStride);
}
void hbxColorCbCrSwapu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  hbx::swap(true, src, w, h, srcStride, dst, dstStride);
}

void hbxColorYUV420toRGB565u8Rotate180C(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::yuvRotate(false, src, w, h, dst);
}
void hbxColorYUV420toRGB565u8Rotate180V(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::yuvRotate(true, src, w, h, dst);
}

// p points at the last byte of the first pixel to convert; the pixels run backwards from it.
void rgb888_to_rgb565_srcFromRight_dstFromLeft(const uint8_t* p, uint8_t* out, int32_t n) {
  for (int32_t k = 0; k < n; ++k, p -= 3)
    hbx::color::storeWord16(out + 2 * size_t(k), uint32_t((p[0] >> 3) << 11 | (p[-1] >> 2) << 5 | p[-2] >> 3));
}

void hbxColorRGB888ToRGB565Rotate180u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride) {
  const size_t ss = hbx::color::strideOr(srcStride, 3 * uint64_t{w}), ds = hbx::color::strideOr(dstStride, 2 * uint64_t{w});
  for (uint32_t r = 0; r < h; ++r)
    rgb888_to_rgb565_srcFromRight_dstFromLeft(src + (h - 1 - r) * ss + 3 * size_t{w} - 1, dst + r * ds, int32_t(w));
}
void hbxColorRGB888ToRGB565Rotate180u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride) {
  hbx::rgbRotateV(src, w, h, srcStride, dst, dstStride);
}

}  // extern "C"

// ---- Entry points -----------------------------------------------------------------------------

HBX_API void hbxColorCbCrSwapu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                uint32_t dstStride) {
  using hbx::aligned, hbx::multipleOf;
  const uint64_t row = 2 * uint64_t{w};
  if (!srcStride) srcStride = static_cast<uint32_t>(row);
  if (!dstStride) dstStride = static_cast<uint32_t>(row);
  const bool strides8 = multipleOf(srcStride, 8) && multipleOf(dstStride, 8);
  const bool gpu = !aligned(src, 16) || !aligned(dst, 16) || !strides8;
  const bool dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8) || !strides8 || w <= 8 ||
                   (w & 4) != 0 || h <= 39;
  hbx::Call op(__func__, hbx::slot::hbxColorCbCrSwapu8, {.gpu = gpu, .dsp = dsp});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (srcStride < row || dstStride < row) return op.reject("stride below 2 w");
  op.run<hbx::SwapFn>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxColorYUV420toRGB565u8Rotate180(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  using hbx::aligned;
  const bool broken = !aligned(src, 16) || !aligned(dst, 16) || !hbx::multipleOf(w, 4);
  hbx::Call op(__func__, hbx::slot::hbxColorYUV420toRGB565u8Rotate180, {.gpu = broken, .dspAlways = broken});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<hbx::YuvRotateFn>(src, w, h, dst);
}

HBX_API void hbxColorRGB888ToRGB565Rotate180u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                               uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxColorRGB888ToRGB565Rotate180u8,
               hbx::color::alignmentRule({src, dst}, w, {srcStride, dstStride}));
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (hbx::color::below(srcStride, 3 * uint64_t{w})) return op.reject("source stride below 3 w");
  if (hbx::color::below(dstStride, 2 * uint64_t{w})) return op.reject("destination stride below 2 w");
  op.run<hbx::RgbRotateFn>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
