// Affine warps: patches around a source point, and whole images clipped to the destination
// (one channel, and three channels with a border colour).
#include "hobixopt.h"
#include "resample/warp.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace {
using hbx::warp::Mapping;

// Cuts one bilinear patch out of a one-channel source. No border is passed, so a patch pixel whose
// source point falls outside keeps the byte the caller had in out, and nothing reports how many
// were skipped. Callers check pointers and sizes first, because this does not.
void patch(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const float* position, const float* affine,
           uint8_t* out, uint32_t pw, uint32_t ph, uint32_t ps, bool vector) {
  // Mapping stores only the pointer to these coefficients, so the array has to stay alive until
  // warpImage returns.
  float m[6];
  // Folding the centre in lets the loop start at pixel 0. With a 8x8 patch, an identity matrix and
  // position (10, 20) the centre is 3.5, so m[2] = 6.5 and m[5] = 16.5. Patch pixel (0, 0) then
  // gets q = (208, 528), a fraction of 16 on both axes, and becomes the rounded mean of four
  // source pixels.
  hbx::warp::patchMapping(position, affine, pw, ph, m);
  hbx::warp::warpImage<1>({src, w, h, ss}, out, pw, ph, ps, {Mapping::kAffine, m},
                          hbx::warp::levelKernels(vector), false);
}

// Runs the six caller coefficients unchanged: destination (x, y) reads source (a0 x + a1 y + a2,
// a3 x + a4 y + a5). They therefore go from destination to source; a2 = 2 with an identity matrix
// shifts the picture two pixels left. A null border leaves outside pixels alone.
template <int C>
void clipped(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const float* affine, uint8_t* dst, uint32_t dw,
             uint32_t dh, uint32_t ds, bool vector, const uint8_t* border = nullptr) {
  // With a border, warpImage uses neither the row nor the sample kernel, since those have no way
  // to receive the colour. The vector level then speeds up the coordinates only.
  hbx::warp::warpImage<C>({src, w, h, ss}, dst, dw, dh, ds, {Mapping::kAffine, affine},
                          hbx::warp::levelKernels(vector), false, border);
}
}  // namespace

extern "C" {
// The entry points pass the type of this function to op.run, so its parameter list has to stay the
// same as that of the V twin and of the call there. It returns 0 whatever part of the patch was
// covered; the -1 comes from the entry points.
int32_t hbxTransformAffine8x8u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                 const float* position, const float* affine, uint8_t* out, uint32_t patchStride) {
  patch(src, w, h, srcStride, position, affine, out, 8, 8, patchStride, false);
  return 0;
}
// Differs from the C twin only in asking levelKernels for the vector kernels. Pixels those kernels
// do not take are finished by the scalar loop of warpImage.
int32_t hbxTransformAffine8x8u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                 const float* position, const float* affine, uint8_t* out, uint32_t patchStride) {
  patch(src, w, h, srcStride, position, affine, out, 8, 8, patchStride, true);
  return 0;
}
// The patch sizes reach patchMapping unchecked, where pw - 1 is unsigned; the entry points refuse
// zero sizes before coming here.
int32_t hbxTransformAffineu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* position,
                              const float* affine, uint8_t* out, uint32_t patchW, uint32_t patchH,
                              uint32_t patchStride) {
  patch(src, w, h, srcStride, position, affine, out, patchW, patchH, patchStride, false);
  return 0;
}
int32_t hbxTransformAffineu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* position,
                              const float* affine, uint8_t* out, uint32_t patchW, uint32_t patchH,
                              uint32_t patchStride) {
  patch(src, w, h, srcStride, position, affine, out, patchW, patchH, patchStride, true);
  return 0;
}
// The last parameter is unnamed because it has no effect here, yet it stays in the signature since
// the entry point forwards its p10.
void hbxTransformAffineClippedu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* affine,
                                  uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride, uint32_t) {
  clipped<1>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, false);
}
void hbxTransformAffineClippedu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const float* affine,
                                  uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dstStride, uint32_t) {
  clipped<1>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, true);
}
// Takes two ignored trailing values and reports HBX_OK unconditionally; bad arguments are turned
// away in the entry point.
hbxStatus hbxTransformAffineClippedu8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                          uint32_t dstStride, uint32_t, uint32_t) {
  clipped<1>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, false);
  return HBX_OK;
}
hbxStatus hbxTransformAffineClippedu8_v2V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                          const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                          uint32_t dstStride, uint32_t, uint32_t) {
  clipped<1>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, true);
  return HBX_OK;
}
// Here aux is the border colour, three bytes copied into each destination pixel that maps outside
// the source. So every pixel of the dw x dh image is written, unlike in the one-channel versions.
// Padding after a row is left alone.
void hbx3ChannelTransformAffineClippedBCu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                            const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                            uint32_t dstStride, const uint8_t* aux) {
  clipped<3>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, false, aux);
}
// Only the coordinates are vectorised: the colour makes the scalar loop do the sampling for every
// pixel.
void hbx3ChannelTransformAffineClippedBCu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                            const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                            uint32_t dstStride, const uint8_t* aux) {
  clipped<3>(src, w, h, srcStride, affine, dst, dw, dh, dstStride, true, aux);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

// The first revisions' rules (both patch slots).
hbx::Route firstPatchRoute(const uint8_t* src, uint32_t w, uint32_t h, const float* position, const float* affine) {
  // A true flag marks the call as unfit for that accelerator. This runs before patchUnfit, so it
  // must look only at pointer values and never read through them. The product is taken in 64 bits
  // because a 65536 x 65536 image would wrap to 0 in 32 bits and count as tiny. The GPU wants
  // affine on 16 bytes where the DSP accepts 8.
  return {.gpu = !aligned(position, 8) || !aligned(affine, 16),
          .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 4) || !aligned(src, 8) ||
                 !aligned(position, 8) || !aligned(affine, 8)};
}
// Covers what all four patch entry points share. Patch sizes and strides are left to the callers,
// since the 8x8 versions have a constant size and the first revisions have no strides.
bool patchUnfit(const uint8_t* src, uint32_t w, uint32_t h, const float* position, const float* affine,
                const uint8_t* out) {
  return !src || !position || !affine || !out || w == 0 || h == 0;
}
}  // namespace

// Both images are packed: source rows are w bytes apart and patch rows 8.
HBX_API int32_t hbxTransformAffine8x8u8(const uint8_t* src, uint32_t w, uint32_t h, const float* position,
                                        const float* affine, uint8_t* patch) {
  // The call object is built before the arguments are checked, so it exists for refused calls too.
  hbx::Call op(__func__, hbx::slot::hbxTransformAffine8x8u8, firstPatchRoute(src, w, h, position, affine));
  if (patchUnfit(src, w, h, position, affine, patch)) return -1;
  return op.run<decltype(hbxTransformAffine8x8u8C)>(src, w, h, w, position, affine, patch, uint32_t{8});
}
// Uses the same slot as the first revision, which works because the level functions already take
// both strides. Only the defaults, the checks and the route differ.
HBX_API int32_t hbxTransformAffine8x8u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           const float* position, const float* affine, uint8_t* patch,
                                           uint32_t patchStride) {
  // A stride of 0 stands for packed rows, so the later checks can fail only for a nonzero stride
  // given by the caller.
  const uint32_t ss = srcStride ? srcStride : w, ps = patchStride ? patchStride : 8;
  // The DSP threshold counts h * ss, padding included: 100 rows of 60 pixels at stride 64 count as
  // 6400, not 6000. The stride itself must also be a multiple of 8 there.
  hbx::Call op(__func__, hbx::slot::hbxTransformAffine8x8u8,
               {.gpu = !aligned(position, 8) || !aligned(affine, 16) || ss < w || ps < 8,
                .dsp = uint64_t{h} * ss <= HBX_DSP_MIN_SIZE || !multipleOf(w, 4) || !multipleOf(ss, 8) ||
                       !aligned(src, 8) || !aligned(position, 8) || !aligned(affine, 8)});
  if (patchUnfit(src, w, h, position, affine, patch) || ss < w || ps < 8) return -1;
  return op.run<decltype(hbxTransformAffine8x8u8C)>(src, w, h, ss, position, affine, patch, ps);
}
HBX_API int32_t hbxTransformAffineu8(const uint8_t* src, uint32_t w, uint32_t h, const float* position,
                                     const float* affine, uint8_t* patch, uint32_t patchW, uint32_t patchH) {
  // The route depends on the source and the coefficients alone; the patch size plays no part in
  // it.
  hbx::Call op(__func__, hbx::slot::hbxTransformAffineu8, firstPatchRoute(src, w, h, position, affine));
  // A zero size has to stop here, as pw - 1 would wrap to 4294967295 when the patch centre is
  // computed.
  if (patchUnfit(src, w, h, position, affine, patch) || patchW == 0 || patchH == 0) return -1;
  return op.run<decltype(hbxTransformAffineu8C)>(src, w, h, w, position, affine, patch, patchW, patchH, patchW);
}
HBX_API int32_t hbxTransformAffineu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        const float* position, const float* affine, uint8_t* patch, uint32_t patchW,
                                        uint32_t patchH, uint32_t patchStride) {
  const uint32_t ss = srcStride ? srcStride : w, ps = patchStride ? patchStride : patchW;
  // Both accelerators, whatever the checks switch says.
  const bool unfit = !aligned(position, 8) || !aligned(affine, 16) || ss < w || ps < patchW;
  // Both accelerators get one shared condition, so the DSP too needs affine on 16 bytes here, and
  // the source size does not matter.
  hbx::Call op(__func__, hbx::slot::hbxTransformAffineu8, {.gpu = unfit, .dspAlways = unfit});
  if (patchUnfit(src, w, h, position, affine, patch) || patchW == 0 || patchH == 0 || ss < w || ps < patchW)
    return -1;
  return op.run<decltype(hbxTransformAffineu8C)>(src, w, h, ss, position, affine, patch, patchW, patchH, ps);
}

// Returns nothing, so a refusal is passed to op.reject with its reason. Zero sizes are let
// through: in the level functions an empty source makes every pixel outside, and an empty
// destination runs no loop.
HBX_API void hbxTransformAffineClippedu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                         const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                         uint32_t dstStride, uint32_t p10) {
  const uint32_t ss = srcStride ? srcStride : w, ds = dstStride ? dstStride : dw;
  hbx::Call op(__func__, hbx::slot::hbxTransformAffineClippedu8, {.dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !affine || !dst) return op.reject("null pointer");
  if (ss < w || ds < dw) return op.reject("stride below its minimum");
  op.run<decltype(hbxTransformAffineClippedu8C)>(src, w, h, ss, affine, dst, dw, dh, ds, p10);
}
HBX_API hbxStatus hbxTransformAffineClippedu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                 const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                                 uint32_t dstStride, uint32_t p10, uint32_t p11) {
  const uint32_t ss = srcStride ? srcStride : w, ds = dstStride ? dstStride : dw;
  // Has a slot of its own, since its level functions return a status and take one more argument
  // than the first revision.
  hbx::Call op(__func__, hbx::slot::hbxTransformAffineClippedu8_v2, {.dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  // All faults give the same status, and empty images are refused here, which the first revision
  // does not do.
  if (!src || !affine || !dst || w == 0 || h == 0 || dw == 0 || dh == 0 || ss < w || ds < dw) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxTransformAffineClippedu8_v2C)>(src, w, h, ss, affine, dst, dw, dh, ds, p10, p11);
}
// For the GPU a stride must equal three times the width and be a multiple of 8, which means a
// width divisible by 8: 640 pixels give 1920 bytes and fit, 100 pixels give 300 and do not.
HBX_API void hbx3ChannelTransformAffineClippedBCu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   const float* affine, uint8_t* dst, uint32_t dw, uint32_t dh,
                                                   uint32_t dstStride, const uint8_t* aux) {
  // Row sizes are kept in 64 bits so that the stride check stays true for huge widths. For w =
  // 1431655766 the row is 4294967298 bytes; a default stride cut to 32 bits becomes 2, and the
  // comparison with packedS below refuses it.
  const uint64_t packedS = uint64_t{3} * w, packedD = uint64_t{3} * dw;
  const uint32_t ss = srcStride ? srcStride : static_cast<uint32_t>(packedS);
  const uint32_t ds = dstStride ? dstStride : static_cast<uint32_t>(packedD);
  // The GPU keeps only packed rows.
  hbx::Call op(__func__, hbx::slot::hbx3ChannelTransformAffineClippedBCu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !aligned(affine, 16) || !aligned(aux, 16) ||
                       !multipleOf(ss, 8) || ss > packedS || !multipleOf(ds, 8) || ds > packedD,
                .dsp = dh < 20 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  // The colour is required: a null aux would reach warpImage as no border, and outside pixels
  // would silently stay unwritten.
  if (!src || !affine || !dst || !aux) return op.reject("null pointer");
  if (w == 0 || h == 0 || dw == 0 || dh == 0) return op.reject("empty image");
  if (ss < packedS || ds < packedD) return op.reject("stride below its minimum");
  op.run<decltype(hbx3ChannelTransformAffineClippedBCu8C)>(src, w, h, ss, affine, dst, dw, dh, ds, aux);
}
