// Linear 2x up-sampling along one or both axes, planar or as interleaved byte pairs. Output
// sample 2i + p of a doubled axis sits a quarter pixel from source sample i, toward i - 1 for
// p = 0 and toward i + 1 for p = 1 (weights 3 and 1, edges clamped); an axis that is not
// doubled has weight 4 on its sample. Result (S + 8) >> 4 of the weights' products.
#include <algorithm>
#include <cstdint>

#include "runtime/entry.h"

namespace {

// The two source samples of output sample o of a doubled axis of n samples, weights 3 and 1.
inline void taps(uint32_t o, uint32_t n, uint32_t& near, uint32_t& far) {
  near = o / 2;
  if (o % 2 == 0)
    far = near == 0 ? 0 : near - 1;
  else
    far = near + 1 < n ? near + 1 : near;
}

// ch interleaved channels; sx, sy: 1 or 2, the factor along x and y.
void upsample(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, uint32_t ch,
              uint32_t sx, uint32_t sy) {
  const uint32_t dw = w * sx, dh = h * sy;
  for (uint32_t y = 0; y < dh; ++y) {
    uint32_t ny = y, fy = y;
    if (sy == 2) taps(y, h, ny, fy);
    const uint8_t* a = src + size_t{ny} * ss;
    const uint8_t* b = src + size_t{fy} * ss;
    const uint32_t wa = sy == 2 ? 3 : 4, wb = sy == 2 ? 1 : 0;
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t nx = x, fx = x;
      if (sx == 2) taps(x, w, nx, fx);
      const uint32_t va = sx == 2 ? 3 : 4, vb = sx == 2 ? 1 : 0;
      for (uint32_t c = 0; c < ch; ++c) {
        const size_t n = size_t{nx} * ch + c, f = size_t{fx} * ch + c;
        const uint32_t s = wa * (va * a[n] + vb * a[f]) + wb * (va * b[n] + vb * b[f]);
        out[size_t{x} * ch + c] = static_cast<uint8_t>((s + 8) >> 4);
      }
    }
  }
}

}  // namespace

#define HBX_UPSAMPLE(name, CH, SX, SY)                                                                            \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,          \
                          uint32_t dstStride) {                                                                  \
    upsample(src, w, h, srcStride, dst, dstStride, CH, SX, SY);                                                  \
  }                                                                                                              \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,               \
                    uint32_t dstStride) {                                                                        \
    const uint64_t inRow = uint64_t{CH} * w, outRow = inRow * (SX);                                              \
    if (srcStride == 0) srcStride = static_cast<uint32_t>(std::min<uint64_t>(inRow, UINT32_MAX));                \
    if (dstStride == 0) dstStride = static_cast<uint32_t>(std::min<uint64_t>(outRow, UINT32_MAX));               \
    const bool unfit = !hbx::aligned(src, 16) || !hbx::aligned(dst, 16) || !hbx::multipleOf(srcStride, 8) ||     \
                       !hbx::multipleOf(dstStride, 8);                                                           \
    hbx::Call op(__func__, hbx::slot::name, {.gpu = unfit, .dspAlways = unfit});                                 \
    if (!src || !dst) return op.reject("null pointer");                                                          \
    if (w == 0 || h == 0) return op.reject("zero width or height");                                              \
    if (srcStride < inRow) return op.reject("source stride below the row");                                      \
    if (dstStride < outRow) return op.reject("destination stride below the row");                                \
    op.run<decltype(name##C)>(src, w, h, srcStride, dst, dstStride);                                             \
  }
HBX_UPSAMPLE(hbxUpsampleVerticalu8, 1, 1, 2)
HBX_UPSAMPLE(hbxUpsampleHorizontalu8, 1, 2, 1)
HBX_UPSAMPLE(hbxUpsample2Du8, 1, 2, 2)
HBX_UPSAMPLE(hbxUpsampleVerticalInterleavedu8, 2, 1, 2)
HBX_UPSAMPLE(hbxUpsampleHorizontalInterleavedu8, 2, 2, 1)
HBX_UPSAMPLE(hbxUpsample2DInterleavedu8, 2, 2, 2)
#undef HBX_UPSAMPLE
