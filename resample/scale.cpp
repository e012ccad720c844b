// Scaling to any size with the method chosen by a mode word.
#include <cstdint>

#include "features/tracked_heap.h"
#include "resample/common.h"
#include "runtime/entry.h"

// The levels of the scalers this one picks from (same signatures as their entry points).
extern "C" {
// Scales a one-channel image by handing it to one of four scalers according to the mode.
// hbxScaleu8 fills in zero strides, checks pointers, sizes and strides, and runs a level through
// hbx::Call; both levels share scaleBy, whose template flag picks the C or V form of the chosen
// scaler. Area scaling is the same call in both.
decltype(hbxScaleDownBLu8) hbxScaleDownBLu8C, hbxScaleDownBLu8V;
decltype(hbxScaleDownNNu8) hbxScaleDownNNu8C, hbxScaleDownNNu8V;
decltype(hbxScaleUpPolyu8) hbxScaleUpPolyu8C, hbxScaleUpPolyu8V;
}

namespace {
template <bool kVector>
hbxStatus scaleBy(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                  uint32_t ds, uint32_t mode) {
  switch (mode) {
    case HBX_SCALE_BILINEAR:
      (kVector ? hbxScaleDownBLu8V : hbxScaleDownBLu8C)(src, w, h, ss, dst, dw, dh, ds);
      return HBX_OK;
    case HBX_SCALE_NEAREST:
      (kVector ? hbxScaleDownNNu8V : hbxScaleDownNNu8C)(src, w, h, ss, dst, dw, dh, ds);
      return HBX_OK;
    case HBX_SCALE_AREA:
      // The one mode here that can fail after the arguments are accepted: a false result is
      // recorded as lack of memory and returned as HBX_BAD_ARGUMENT.
      if (hbx::resample::areaScale(src, w, h, ss, dst, dw, dh, ds, 1)) return HBX_OK;
      hbx::outOfMemory();
      return HBX_BAD_ARGUMENT;
    case HBX_SCALE_CUBIC:
      (kVector ? hbxScaleUpPolyu8V : hbxScaleUpPolyu8C)(src, w, h, ss, dst, dw, dh, ds);
      return HBX_OK;
    // The entry point does not check the mode, so unknown values end here with dst untouched.
    default:
      return HBX_BAD_ARGUMENT;
  }
}
}  // namespace

extern "C" {
hbxStatus hbxScaleu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                      uint32_t dh, uint32_t dstStride, uint32_t mode) {
  return scaleBy<false>(src, w, h, srcStride, dst, dw, dh, dstStride, mode);
}
hbxStatus hbxScaleu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                      uint32_t dh, uint32_t dstStride, uint32_t mode) {
  return scaleBy<true>(src, w, h, srcStride, dst, dw, dh, dstStride, mode);
}
}  // extern "C"

HBX_API hbxStatus hbxScaleu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t dstStride, uint32_t mode) {
  // The scalers get these strides as they stand; in the bilinear one a zero would put every row on
  // the first.
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = dw;
  hbx::Call op(__func__, hbx::slot::hbxScaleu8);
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dw == 0 || dh == 0 || dstStride < dw) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxScaleu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride, mode);
}
