// Perspective warps: one channel, three interleaved channels, and a luma plane with its
// interleaved 4:2:0 chroma plane under one projection.
#include "hobixopt.h"
#include "resample/warp.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace {
using hbx::warp::Mapping;

// Nine coefficients give X, Y and W, and the source point is (X / W, Y / W). Where W is 0 the
// quotient is infinite or NaN, fails the inside test and leaves the pixel untouched. The sign of W
// is not tested: X = -10 with W = -2 still samples column 5.
template <int C>
void perspective(const uint8_t* src, uint32_t w, uint32_t h, size_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                 size_t ds, const float* projection, bool vector) {
  // Leaving out step and post keeps their defaults of 1, so destination coordinates enter the
  // projection as they are. The Mapping borrows the projection pointer for the length of the call.
  hbx::warp::warpImage<C>({src, w, h, ss}, dst, dw, dh, ds, {Mapping::kPerspective, projection},
                          hbx::warp::levelKernels(vector), false);
}

// Byte pairs per 4:2:0 chroma row of a w-pixel image, as bytes.
uint64_t chromaRow(uint32_t w) { return 2 * ((uint64_t{w} + 1) / 2); }

// Warps luma, then chroma, with the same nine coefficients; the planes share nothing else. Chroma
// widths round up and heights round down, so a 5x5 image has 3x2 chroma pairs. With a height of 1
// the chroma plane has no rows: an empty source plane leaves the chroma destination as it was.
void twoPlane(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t s1, uint32_t s2,
              uint8_t* dst1, uint8_t* dst2, uint32_t dw, uint32_t dh, uint32_t d1, uint32_t d2, const float* p,
              bool vector) {
  perspective<1>(src1, w, h, s1, dst1, dw, dh, d1, p, vector);
  Mapping chroma{Mapping::kPerspective, p};
  // The projection is written for luma pixels, so chroma positions are doubled on the way in and
  // halved on the way out. Under a shift of 6 columns, chroma column 10 goes in as 20, comes out
  // as 26 and reads chroma column 13. Changing one of the two values without the other would move
  // the colour against the luma.
  chroma.step = 2, chroma.post = 0.5f;
  // Two channels keep each pair together, both bytes being blended with the same weights. Widths
  // are given in pairs, hence the division by 2, while the strides remain in bytes.
  hbx::warp::warpImage<2>({src2, static_cast<uint32_t>(chromaRow(w) / 2), h / 2, s2}, dst2,
                          static_cast<uint32_t>(chromaRow(dw) / 2), dh / 2, d2, chroma,
                          hbx::warp::levelKernels(vector), false);
}
}  // namespace

extern "C" {
// Defines a level function for packed rows, where the row pitch follows from the width. The pitch
// is multiplied as size_t, so on 64-bit targets three times a large width does not wrap.
#define HBX_PERSPECTIVE_PACKED(name, C, vector)                                                                \
  void name(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh,              \
            const float* projection) {                                                                       \
    perspective<C>(src, w, h, size_t{w} * C, dst, dw, dh, size_t{dw} * C, projection, vector);              \
  }
// The strided form trusts the strides it gets: a 0 would put every row at the same address, so the
// entry points replace zeros with the packed size first.
#define HBX_PERSPECTIVE_STRIDED(name, C, vector)                                                               \
  void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,       \
            uint32_t dh, uint32_t dstStride, const float* projection) {                                      \
    perspective<C>(src, w, h, srcStride, dst, dw, dh, dstStride, projection, vector);                        \
  }
// Each function comes as a C and V pair with one signature. The entry points name the type of the
// C member in decltype, so a change to a macro's parameters has to be matched in packedEntry or
// stridedEntry.
HBX_PERSPECTIVE_PACKED(hbxWarpPerspectiveu8C, 1, false)
HBX_PERSPECTIVE_PACKED(hbxWarpPerspectiveu8V, 1, true)
HBX_PERSPECTIVE_PACKED(hbx3ChannelWarpPerspectiveu8C, 3, false)
HBX_PERSPECTIVE_PACKED(hbx3ChannelWarpPerspectiveu8V, 3, true)
HBX_PERSPECTIVE_STRIDED(hbxWarpPerspectiveu8_v2C, 1, false)
HBX_PERSPECTIVE_STRIDED(hbxWarpPerspectiveu8_v2V, 1, true)
HBX_PERSPECTIVE_STRIDED(hbx3ChannelWarpPerspectiveu8_v2C, 3, false)
HBX_PERSPECTIVE_STRIDED(hbx3ChannelWarpPerspectiveu8_v2V, 3, true)
#undef HBX_PERSPECTIVE_PACKED
#undef HBX_PERSPECTIVE_STRIDED

hbxStatus hbxWarpPerspectiveu8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dw, uint32_t dh, uint32_t dstStride, const float* projection, uint32_t) {
  // The unnamed last parameter of this revision has no influence on the result.
  perspective<1>(src, w, h, srcStride, dst, dw, dh, dstStride, projection, false);
  return HBX_OK;
}
// Same contract as the C twin, with the vector kernels doing the leading pixels of each row.
hbxStatus hbxWarpPerspectiveu8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                   uint32_t dw, uint32_t dh, uint32_t dstStride, const float* projection, uint32_t) {
  perspective<1>(src, w, h, srcStride, dst, dw, dh, dstStride, projection, true);
  return HBX_OK;
}
// Both planes are always processed, and the status is HBX_OK even if no pixel landed inside the
// source.
hbxStatus hbx2PlaneWarpPerspectiveu8C(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t s1,
                                      uint32_t s2, uint8_t* dst1, uint8_t* dst2, uint32_t dw, uint32_t dh, uint32_t d1,
                                      uint32_t d2, const float* projection) {
  twoPlane(src1, src2, w, h, s1, s2, dst1, dst2, dw, dh, d1, d2, projection, false);
  return HBX_OK;
}
// The vector choice applies to luma and chroma alike.
hbxStatus hbx2PlaneWarpPerspectiveu8V(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h, uint32_t s1,
                                      uint32_t s2, uint8_t* dst1, uint8_t* dst2, uint32_t dw, uint32_t dh, uint32_t d1,
                                      uint32_t d2, const float* projection) {
  twoPlane(src1, src2, w, h, s1, s2, dst1, dst2, dw, dh, d1, d2, projection, true);
  return HBX_OK;
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

// Empty images are refused by all entry points here, although warpImage itself would cope with
// them.
bool anySizeZero(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) { return w == 0 || h == 0 || dw == 0 || dh == 0; }
// Tests heights as well as widths, which only the GPU conditions need; the DSP conditions test
// widths on their own.
bool anyNotMultiple8(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
  return !multipleOf(w, 8) || !multipleOf(h, 8) || !multipleOf(dw, 8) || !multipleOf(dh, 8);
}
// Looks at the addresses only, so it may be asked before the null checks.
bool both16(const void* a, const void* b) { return aligned(a, 16) && aligned(b, 16); }

// The first revisions (packed rows), C channels.
template <int C, class F>
void packedEntry(const char* name, hbx::SlotRef slot, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst,
                 uint32_t dw, uint32_t dh, const float* projection) {
  // True flags rule an accelerator out. The GPU needs 16-byte pointers and all four sizes in
  // multiples of 8, while the DSP settles for 8-byte images and widths in multiples of 8. The DSP
  // threshold counts pixels, so three channels do not make an image count as larger.
  hbx::Call op(name, slot,
               {.gpu = !both16(src, dst) || anyNotMultiple8(w, h, dw, dh) || !aligned(projection, 16),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !multipleOf(dw, 8) ||
                       !aligned(src, 8) || !aligned(dst, 8)});
  // The order of the tests decides the reported reason: a call with a null pointer and an empty
  // image is reported as a null pointer.
  if (!src || !dst || !projection) return op.reject("null pointer");
  if (anySizeZero(w, h, dw, dh)) return op.reject("empty image");
  // F is the packed signature without strides; the level function works out the pitches again from
  // the widths.
  op.run<F>(src, w, h, dst, dw, dh, projection);
}

// The second revisions; the three-channel GPU also wants sizes in multiples of 8.
template <int C, class F>
void stridedEntry(const char* name, hbx::SlotRef slot, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                  uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride, const float* projection) {
  // Kept in 64 bits because the default strides below are cut to 32. A row too long for uint32_t
  // then yields a stride smaller than packedS and is refused instead of being warped with a wrong
  // pitch.
  const uint64_t packedS = uint64_t{C} * w, packedD = uint64_t{C} * dw;
  const uint32_t ss = srcStride ? srcStride : static_cast<uint32_t>(packedS);
  const uint32_t ds = dstStride ? dstStride : static_cast<uint32_t>(packedD);
  // Worked out once, after the defaults are filled in, for both the GPU condition and the refusal.
  // The underscore is there because short is a keyword.
  const bool short_ = ss < packedS || ds < packedD;
  // The stride rule also affects packed images: three channels at w = 100 give 300 bytes, not a
  // multiple of 8, and rule out both accelerators. The DSP threshold is in bytes here, h * ss, so
  // padding and channels count, unlike in packedEntry.
  hbx::Call op(name, slot,
               {.gpu = !both16(src, dst) || !aligned(projection, 16) || (C == 3 && anyNotMultiple8(w, h, dw, dh)) ||
                       !multipleOf(ss, 8) || !multipleOf(ds, 8) || short_,
                .dsp = uint64_t{h} * ss <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !multipleOf(dw, 8) ||
                       !multipleOf(ss, 8) || !multipleOf(ds, 8) || !aligned(src, 8) || !aligned(dst, 8)});
  if (!src || !dst || !projection) return op.reject("null pointer");
  if (anySizeZero(w, h, dw, dh)) return op.reject("empty image");
  if (short_) return op.reject("stride below its minimum");
  // Passes the resolved strides, never the caller's zeros.
  op.run<F>(src, w, h, ss, dst, dw, dh, ds, projection);
}
}  // namespace

// __func__ is taken here and not in the template, where it would give the helper's name for every
// caller.
HBX_API void hbxWarpPerspectiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh,
                                  const float* projection) {
  packedEntry<1, decltype(hbxWarpPerspectiveu8C)>(__func__, hbx::slot::hbxWarpPerspectiveu8, src, w, h, dst, dw, dh,
                                                  projection);
}
// The channel count, the function type and the slot have to agree, as the slot's functions are
// called through the type given here.
HBX_API void hbx3ChannelWarpPerspectiveu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw,
                                          uint32_t dh, const float* projection) {
  packedEntry<3, decltype(hbx3ChannelWarpPerspectiveu8C)>(__func__, hbx::slot::hbx3ChannelWarpPerspectiveu8, src, w,
                                                          h, dst, dw, dh, projection);
}
HBX_API void hbxWarpPerspectiveu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dw, uint32_t dh, uint32_t dstStride, const float* projection) {
  stridedEntry<1, decltype(hbxWarpPerspectiveu8_v2C)>(__func__, hbx::slot::hbxWarpPerspectiveu8_v2, src, w, h,
                                                      srcStride, dst, dw, dh, dstStride, projection);
}
HBX_API void hbx3ChannelWarpPerspectiveu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride,
                                             const float* projection) {
  stridedEntry<3, decltype(hbx3ChannelWarpPerspectiveu8_v2C)>(__func__, hbx::slot::hbx3ChannelWarpPerspectiveu8_v2,
                                                              src, w, h, srcStride, dst, dw, dh, dstStride,
                                                              projection);
}
// Reports bad arguments through its return value and never calls op.reject. The call is built
// without a route, so no alignment or size condition is stated for it.
HBX_API hbxStatus hbxWarpPerspectiveu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride,
                                          const float* projection, uint32_t p10) {
  const uint32_t ss = srcStride ? srcStride : w, ds = dstStride ? dstStride : dw;
  hbx::Call op(__func__, hbx::slot::hbxWarpPerspectiveu8_v3);
  // The strides compared here already have their defaults, so a stride of 0 passes and only a
  // nonzero one that is too short is refused.
  if (!src || !dst || !projection || anySizeZero(w, h, dw, dh) || ss < w || ds < dw) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxWarpPerspectiveu8_v3C)>(src, w, h, ss, dst, dw, dh, ds, projection, p10);
}
HBX_API hbxStatus hbx2PlaneWarpPerspectiveu8(const uint8_t* src1, const uint8_t* src2, uint32_t w, uint32_t h,
                                             uint32_t src1Stride, uint32_t src2Stride, uint8_t* dst1, uint8_t* dst2,
                                             uint32_t dw, uint32_t dh, uint32_t dst1Stride, uint32_t dst2Stride,
                                             const float* projection) {
  // Chroma rows hold (w + 1) / 2 pairs: odd widths need one byte more than w.
  const uint64_t c = chromaRow(w), dc = chromaRow(dw);
  // Luma rows default to the plain width, one byte per pixel.
  const uint32_t s1 = src1Stride ? src1Stride : w, d1 = dst1Stride ? dst1Stride : dw;
  // For w = 5 the chroma default is 6 bytes. At w = 4294967295 the row is 4294967296 bytes, the
  // cast gives 0, and the check against c refuses the call.
  const uint32_t s2 = src2Stride ? src2Stride : static_cast<uint32_t>(c);
  const uint32_t d2 = dst2Stride ? dst2Stride : static_cast<uint32_t>(dc);
  hbx::Call op(__func__, hbx::slot::hbx2PlaneWarpPerspectiveu8);
  // Both chroma pointers are required even when a height of 1 leaves that plane without rows. An
  // explicit chroma stride equal to an odd width is too short: with w = 5 a stride of 5 fails and
  // 6 passes.
  if (!src1 || !src2 || !dst1 || !dst2 || !projection || anySizeZero(w, h, dw, dh) || s1 < w || d1 < dw || s2 < c ||
      d2 < dc)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbx2PlaneWarpPerspectiveu8C)>(src1, src2, w, h, s1, s2, dst1, dst2, dw, dh, d1, d2,
                                                          projection);
}
