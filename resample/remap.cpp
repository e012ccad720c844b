// Remapping through float coordinate maps: one channel (bilinear) and RGBA8888 (nearest or
// bilinear). Map elements are source coordinates; points outside the source keep their
// destination pixel.
#include "hobixopt.h"
#include "resample/warp.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace {
using hbx::warp::Mapping;

// Moves pixels to positions read from two float maps, one for x and one for y. The exported
// functions first put the arguments into RemapArgs, which fills in zero strides, then compute the
// call flags, reject null pointers and short strides, and run a level through hbx::Call. The
// levels, ending in C or V, differ only in the constants they pass to this template, which packs
// both maps into a Mapping and leaves sampling to warpImage. Map strides are in bytes, hence the
// byte pointers.
template <int C>
void remap(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
           uint32_t ds, const float* mapX, const float* mapY, uint32_t ms, bool nearest, bool vector) {
  Mapping mp{Mapping::kMaps, nullptr};
  mp.mapX = reinterpret_cast<const uint8_t*>(mapX), mp.mapY = reinterpret_cast<const uint8_t*>(mapY);
  mp.mapStride = ms;
  // The last map row counts only its dw floats, because its padding need not exist: dw = 10, dh =
  // 3 and a stride of 48 give 2 * 48 + 40 = 136 bytes. The entry points let dh = 0 through, and dh
  // - 1 would wrap there.
  mp.mapBytes = dh ? size_t{dh - 1} * ms + size_t{dw} * 4 : 0;
  hbx::warp::warpImage<C>({src, w, h, ss}, dst, dw, dh, ds, mp, hbx::warp::levelKernels(vector), nearest);
}
}  // namespace

extern "C" {
// One body for all four RGBA levels keeps their signatures identical, so the function type of the
// C level also describes the V level.
#define HBX_REMAP_RGBA(name, nearest, vector)                                                                       \
  void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw, uint32_t dh, \
            uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride) {                         \
    remap<4>(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, nearest, vector);                 \
  }
HBX_REMAP_RGBA(hbxRemapRGBA8888NNu8C, true, false)
HBX_REMAP_RGBA(hbxRemapRGBA8888NNu8V, true, true)
HBX_REMAP_RGBA(hbxRemapRGBA8888BLu8C, false, false)
HBX_REMAP_RGBA(hbxRemapRGBA8888BLu8V, false, true)
#undef HBX_REMAP_RGBA

hbxStatus hbxRemapu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                      uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride,
                      uint32_t) {
  // One channel is bilinear only, so nearest is false in both levels; the final false selects the
  // scalar kernels. The unnamed last parameter is ignored.
  remap<1>(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, false, false);
  return HBX_OK;
}
hbxStatus hbxRemapu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                      uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride,
                      uint32_t) {
  remap<1>(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, false, true);
  return HBX_OK;
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

bool anyNull(const void* a, const void* b, const void* c, const void* d) { return !a || !b || !c || !d; }

// The arguments with their effective strides. The entry points build it before hbx::Call because
// the flags test these strides: a zero dstStride with dw = 5 stands for 20 bytes, which is not a
// multiple of 8, although 0 is.
struct RemapArgs {
  const uint8_t* src;
  uint32_t w, h, ss;
  uint8_t* dst;
  uint32_t dw, dh, ds;
  const float *mapX, *mapY;
  uint32_t ms;
  // Zero strides replaced by the packed ones (bytes per pixel bpp).
  RemapArgs(const uint8_t* s, uint32_t w_, uint32_t h_, uint32_t ss_, uint8_t* d, uint32_t dw_, uint32_t dh_,
            uint32_t ds_, const float* mx, const float* my, uint32_t ms_, uint32_t bpp)
      : src(s), w(w_), h(h_), ss(ss_ ? ss_ : bpp * w_), dst(d), dw(dw_), dh(dh_), ds(ds_ ? ds_ : bpp * dw_),
        mapX(mx), mapY(my), ms(ms_ ? ms_ : 4 * dw_) {}
  // Also catches packed strides that wrapped in the constructor's 32-bit product. For w = 2^30 and
  // 4 bytes per pixel the filled-in stride is 0, while the 64-bit product here is 2^32, so the
  // call is rejected.
  bool stridesShort(uint32_t bpp) const {
    return ss < uint64_t{bpp} * w || ds < uint64_t{bpp} * dw || ms < uint64_t{4} * dw;
  }
  // Counts 4 bytes per pixel, so it suits the RGBA entry points only. One large image, source or
  // destination, is enough to make it false.
  bool bothAreasSmall() const {
    return uint64_t{4} * w * h <= HBX_DSP_MIN_SIZE && uint64_t{4} * dw * dh <= HBX_DSP_MIN_SIZE;
  }
};
}  // namespace

HBX_API void hbxRemapRGBA8888NNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dw, uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY,
                                  uint32_t mapStride) {
  const RemapArgs a(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, 4);
  hbx::Call op(__func__, hbx::slot::hbxRemapRGBA8888NNu8,
               {.gpu = !multipleOf(dw, 4),
                .dsp = a.bothAreasSmall() || !aligned(src, 4) || !aligned(dst, 8) || !aligned(mapX, 8) ||
                       !aligned(mapY, 8) || dw % 2 != 0 || dw <= 3 || !multipleOf(a.ss, 4) || !multipleOf(a.ds, 8) ||
                       !multipleOf(a.ms, 8)});
  if (anyNull(src, dst, mapX, mapY)) return op.reject("null pointer");
  if (a.stridesShort(4)) return op.reject("stride below its minimum");
  // Passes the strides from a, not the raw parameters, which may still be 0.
  op.run<decltype(hbxRemapRGBA8888NNu8C)>(src, w, h, a.ss, dst, dw, dh, a.ds, mapX, mapY, a.ms);
}

HBX_API void hbxRemapRGBA8888BLu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                  uint32_t dw, uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY,
                                  uint32_t mapStride) {
  const RemapArgs a(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, 4);
  const bool all16 = aligned(src, 16) && aligned(dst, 16) && aligned(mapX, 16) && aligned(mapY, 16);
  // The gpu flag repeats the null and stride checks that follow, because it is computed before
  // they can return.
  hbx::Call op(__func__, hbx::slot::hbxRemapRGBA8888BLu8,
               {.gpu = anyNull(src, dst, mapX, mapY) || !all16 || !multipleOf(w, 8) || !multipleOf(a.ss, 8) ||
                       !multipleOf(a.ds, 8) || !multipleOf(a.ms, 8) || a.stridesShort(4),
                .dsp = a.bothAreasSmall() || !aligned(dst, 4) || !multipleOf(a.ds, 4)});
  if (anyNull(src, dst, mapX, mapY)) return op.reject("null pointer");
  if (a.stridesShort(4)) return op.reject("stride below its minimum");
  op.run<decltype(hbxRemapRGBA8888BLu8C)>(src, w, h, a.ss, dst, dw, dh, a.ds, mapX, mapY, a.ms);
}

HBX_API hbxStatus hbxRemapu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride,
                             uint32_t p12) {
  const RemapArgs a(src, w, h, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, 1);
  hbx::Call op(__func__, hbx::slot::hbxRemapu8);
  // Reports both kinds of bad input through the status, where the void RGBA functions call
  // op.reject with a message.
  if (anyNull(src, dst, mapX, mapY) || a.stridesShort(1)) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxRemapu8C)>(src, w, h, a.ss, dst, dw, dh, a.ds, mapX, mapY, a.ms, p12);
}
