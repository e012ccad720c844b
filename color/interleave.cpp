// Interleaving and deinterleaving two 8-bit planes, and combining two, three or four planes
// into one interleaved image: entry points, reference implementations and the vector
// implementations of three- and four-plane combination.
//
// Interleaving and deinterleaving run the chroma (de)interleave row kernels through their kernel
// pointers, so they run vector code once the vector kernels are selected; two-plane combination
// goes through the public hbxInterleaveu8 at its own level.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path once more for each further instruction set, giving one
// CombineRow per target; the path has to match this file. The remaining functions stand under
// HWY_ONCE and would be defined repeatedly without it.
#define HWY_TARGET_INCLUDE "color/interleave.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/rules.h"
#include "runtime/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Byte k of pixel j is src[k][j], for n = 3 or 4 planes and w pixels.
void CombineRow(const uint8_t* const* src, size_t planes, uint8_t* dst, uint32_t w) {
  // The full vector of the current target, so N differs between machines and no caller may assume
  // a value for it.
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  size_t j = 0;
  // Any count other than 3 takes the four-plane branch and reads src[3], so planes must be 3 or 4.
  if (planes == 3) {
    // Stops while a whole vector still fits, so neither the loads nor the store pass the end of a
    // row. With w = 35 and N = 16, 32 pixels are done here and 3 below.
    for (; j + N <= w; j += N)
      hn::StoreInterleaved3(hn::LoadU(d, src[0] + j), hn::LoadU(d, src[1] + j), hn::LoadU(d, src[2] + j), d, dst + 3 * j);
  } else {
    for (; j + N <= w; j += N)
      hn::StoreInterleaved4(hn::LoadU(d, src[0] + j), hn::LoadU(d, src[1] + j), hn::LoadU(d, src[2] + j),
                            hn::LoadU(d, src[3] + j), d, dst + 4 * j);
  }
  // Continues from the j reached by either loop, and handles the entire row when w is below N.
  for (; j < w; ++j)
    for (size_t k = 0; k < planes; ++k) dst[planes * j + k] = src[k][j];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
// Makes the per-target versions callable from combine through HWY_DYNAMIC_DISPATCH.
HWY_EXPORT(CombineRow);

namespace {

// Shared by the reference and vector versions of three- and four-plane combination; vector chooses
// only how a row is written, so both must give the same bytes. Plane and stride arrays have the
// same length by type, and strides must already have their defaults applied, since a zero stride
// would reuse the same row.
template <size_t Planes>
hbxStatus combine(const uint8_t* const (&src)[Planes], const uint32_t (&stride)[Planes], uint32_t w, uint32_t h,
                  uint8_t* dst, uint32_t dstStride, bool vector) {
  if (!w || !h) return HBX_OK;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* row[Planes];
    // The row offset is computed in size_t, because row times stride can exceed 32 bits on large
    // images.
    for (size_t k = 0; k < Planes; ++k) row[k] = src[k] + size_t{r} * stride[k];
    uint8_t* out = dst + size_t{r} * dstStride;
    if (vector) {
      HWY_DYNAMIC_DISPATCH(CombineRow)(row, Planes, out, w);
    } else {
      for (uint32_t j = 0; j < w; ++j)
        for (size_t k = 0; k < Planes; ++k) out[Planes * j + k] = row[k][j];
    }
  }
  return HBX_OK;
}

// Planes of w bytes with a default stride of w, into an interleaved image of n w bytes per row:
// true when the call must be rejected. Strides come with their defaults applied.
bool badCombination(std::initializer_list<const void*> planes, uint32_t w, uint32_t h,
                    std::initializer_list<uint32_t> strides, uint32_t dstStride, uint64_t bytesPerPixel) {
  // The list includes the destination as well, so a single test covers every buffer of the call.
  if (color::anyNull(planes) || !w || !h) return true;
  for (uint32_t s : strides)
    if (s < w) return true;
  // The product is formed in 64 bits. For w = 2^30 and 4 bytes per pixel, orDefault cuts the
  // packed stride of 2^32 to 0, and 0 < 2^32 rejects the call here.
  return dstStride < bytesPerPixel * w;
}

// The cast may drop high bits of packed when w is very large; callers compare the result with the
// 64-bit row size afterwards, which catches that.
uint32_t orDefault(uint32_t stride, uint64_t packed) { return stride ? stride : static_cast<uint32_t>(packed); }

// The DSP and the GPU take only 16-byte aligned buffers and strides in multiples of 8.
Route interleaveRule(std::initializer_list<const void*> planes, std::initializer_list<uint32_t> strides) {
  // Collected over all buffers and strides, so one misaligned pointer or one odd stride is enough
  // to set both route flags.
  bool broken = false;
  for (const void* p : planes) broken |= !aligned(p, 16);
  for (uint32_t s : strides) broken |= !multipleOf(s, 8);
  return {.gpu = broken, .dspAlways = broken};
}

}  // namespace
}  // namespace hbx

extern "C" {

void hbxInterleaveu8C(const uint8_t* src0, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src0Stride,
                      uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
  // Needs strides with their defaults applied, which hbxInterleaveu8 does before running it. Rows
  // go one at a time through the kernel pointer, with w counting the samples taken from each
  // plane.
  for (uint32_t r = 0; r < h; ++r)
    ihbx_yuv_interleave_chroma_(dst + size_t{r} * dstStride, w, src0 + size_t{r} * src0Stride, src1 + size_t{r} * src1Stride);
}

// Zero strides arrive here unchanged.
void hbxDeinterleaveu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst0,
                        uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
  // The packed row size is supplied here for a zero stride, since the entry point fills in no
  // defaults, unlike hbxInterleaveu8.
  const size_t ss = hbx::color::strideOr(srcStride, 2 * uint64_t{w});
  const size_t s0 = hbx::color::strideOr(dst0Stride, w), s1 = hbx::color::strideOr(dst1Stride, w);
  for (uint32_t r = 0; r < h; ++r) ihbx_yuv_deinterleave_cbcr_(src + r * ss, w, dst0 + r * s0, dst1 + r * s1, 0);
}

hbxStatus hbxChannelCombine2Planesu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, uint8_t* dst, uint32_t dstStride) {
  // Note the different argument order: both planes come first, then the size, then both strides.
  // The public function runs its own checks and routing again; it returns nothing, so the status
  // here is always HBX_OK.
  hbxInterleaveu8(src1, src2, w, h, s1, s2, dst, dstStride);
  return HBX_OK;
}

hbxStatus hbxChannelCombine3Planesu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, const uint8_t* src3, uint32_t s3, uint8_t* dst, uint32_t dstStride) {
  // The final false selects the scalar loop, while the V version passes true for CombineRow; the
  // arguments are otherwise identical.
  return hbx::combine<3>({src1, src2, src3}, {s1, s2, s3}, w, h, dst, dstStride, false);
}
hbxStatus hbxChannelCombine3Planesu8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, const uint8_t* src3, uint32_t s3, uint8_t* dst, uint32_t dstStride) {
  return hbx::combine<3>({src1, src2, src3}, {s1, s2, s3}, w, h, dst, dstStride, true);
}

hbxStatus hbxChannelCombine4Planesu8C(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, const uint8_t* src3, uint32_t s3, const uint8_t* src4, uint32_t s4,
                                      uint8_t* dst, uint32_t dstStride) {
  return hbx::combine<4>({src1, src2, src3, src4}, {s1, s2, s3, s4}, w, h, dst, dstStride, false);
}
hbxStatus hbxChannelCombine4Planesu8V(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                      uint32_t s2, const uint8_t* src3, uint32_t s3, const uint8_t* src4, uint32_t s4,
                                      uint8_t* dst, uint32_t dstStride) {
  // Planes are written in argument order, so src1 supplies byte 0 of each pixel and src4 byte 3.
  return hbx::combine<4>({src1, src2, src3, src4}, {s1, s2, s3, s4}, w, h, dst, dstStride, true);
}

}  // extern "C"

// ---- Entry points -----------------------------------------------------------------------------

HBX_API void hbxInterleaveu8(const uint8_t* src0, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src0Stride,
                             uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
  using hbx::orDefault;
  // Defaults come first because both the route rule and the checks below look at the strides: with
  // w = 20 and a zero src0Stride, the rule sees 20, which is no multiple of 8.
  src0Stride = orDefault(src0Stride, w), src1Stride = orDefault(src1Stride, w), dstStride = orDefault(dstStride, 2 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxInterleaveu8, hbx::interleaveRule({src0, src1, dst}, {src0Stride, src1Stride, dstStride}));
  if (hbx::color::anyNull({src0, src1, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (src0Stride < w || src1Stride < w) return op.reject("source stride below the width");
  // Doubling happens in 64 bits, so a w of 2^31 or more cannot wrap to a small bound and pass.
  if (dstStride < 2 * uint64_t{w}) return op.reject("destination stride below twice the width");
  op.run<decltype(hbxInterleaveu8C)>(src0, src1, w, h, src0Stride, src1Stride, dst, dstStride);
}

HBX_API void hbxDeinterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst0,
                               uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
  // The rule sees the strides exactly as the caller gave them, before any default is applied.
  hbx::Call op(__func__, hbx::slot::hbxDeinterleaveu8, hbx::interleaveRule({src, dst0, dst1}, {srcStride, dst0Stride, dst1Stride}));
  if (hbx::color::anyNull({src, dst0, dst1})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (hbx::color::below(srcStride, 2 * uint64_t{w})) return op.reject("source stride below twice the width");
  // Both destination planes hold w bytes per row, half of an interleaved source row, and each has
  // its own stride.
  if (hbx::color::below(dst0Stride, w) || hbx::color::below(dst1Stride, w))
    return op.reject("destination stride below the width");
  op.run<decltype(hbxDeinterleaveu8C)>(src, w, h, srcStride, dst0, dst0Stride, dst1, dst1Stride);
}

HBX_API hbxStatus hbxChannelCombine2Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                             uint32_t s2, uint8_t* dst, uint32_t dstStride) {
  using hbx::orDefault;
  // Applied before the check, as badCombination compares strides directly and would take a zero as
  // too small.
  s1 = orDefault(s1, w), s2 = orDefault(s2, w), dstStride = orDefault(dstStride, 2 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxChannelCombine2Planesu8);
  if (hbx::badCombination({src1, src2, dst}, w, h, {s1, s2}, dstStride, 2)) return HBX_BAD_ARGUMENT;
  // The implementation receives the defaulted strides, so the hbxInterleaveu8 call inside it finds
  // no zeros left to replace.
  return op.status<decltype(hbxChannelCombine2Planesu8C)>(src1, w, h, s1, src2, s2, dst, dstStride);
}

HBX_API hbxStatus hbxChannelCombine3Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                             uint32_t s2, const uint8_t* src3, uint32_t s3, uint8_t* dst, uint32_t dstStride) {
  using hbx::orDefault;
  s1 = orDefault(s1, w), s2 = orDefault(s2, w), s3 = orDefault(s3, w), dstStride = orDefault(dstStride, 3 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxChannelCombine3Planesu8);
  // Source strides are held against w and the destination stride against 3 * w. A bad argument
  // comes back as a status, where the void entry points call op.reject.
  if (hbx::badCombination({src1, src2, src3, dst}, w, h, {s1, s2, s3}, dstStride, 3)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxChannelCombine3Planesu8C)>(src1, w, h, s1, src2, s2, src3, s3, dst, dstStride);
}

HBX_API hbxStatus hbxChannelCombine4Planesu8(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t s1, const uint8_t* src2,
                                             uint32_t s2, const uint8_t* src3, uint32_t s3, const uint8_t* src4, uint32_t s4,
                                             uint8_t* dst, uint32_t dstStride) {
  using hbx::orDefault;
  s1 = orDefault(s1, w), s2 = orDefault(s2, w), s3 = orDefault(s3, w), s4 = orDefault(s4, w);
  // The packed size is formed in 64 bits before orDefault narrows it, so the check two lines down
  // can compare against the true row size.
  dstStride = orDefault(dstStride, 4 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxChannelCombine4Planesu8);
  if (hbx::badCombination({src1, src2, src3, src4, dst}, w, h, {s1, s2, s3, s4}, dstStride, 4)) return HBX_BAD_ARGUMENT;
  // The function type is taken from the reference implementation, so other implementations of this
  // slot must share its parameter list.
  return op.status<decltype(hbxChannelCombine4Planesu8C)>(src1, w, h, s1, src2, s2, src3, s3, src4, s4, dst, dstStride);
}

#endif  // HWY_ONCE
