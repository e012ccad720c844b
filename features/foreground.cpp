// Foreground search on the integral tables of a YCbCr 4:2:0 frame and of its background: the
// mask's cells are blocks of the frame, foreground where the block's mean colour moved.
#include <algorithm>
#include <cmath>

#include "runtime/entry.h"

namespace {

// An inclusive table of w x h entries (entry (x, y): the sum over [0, x] x [0, y]), rows
// stride bytes apart; sums of boxes wrap in 32 bits like the tables do.
struct Table {
  const uint32_t* t;
  size_t pitch;  // entries
  uint32_t at(uint64_t x, uint64_t y) const { return t[y * pitch + x]; }
  // The sum over [x0, x1) x [y0, y1), non-empty.
  uint32_t box(uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1) const {
    uint32_t s = at(x1 - 1, y1 - 1);
    if (x0) s -= at(x0 - 1, y1 - 1);
    if (y0) s -= at(x1 - 1, y0 - 1);
    if (x0 && y0) s += at(x0 - 1, y0 - 1);
    return s;
  }
};

}  // namespace

extern "C" void hbxFindForegroundIntegrateImageYCbCr420u32C(const uint32_t* curY, const uint32_t* curCb,
                                                            const uint32_t* curCr, const uint32_t* bgY,
                                                            const uint32_t* bgCb, const uint32_t* bgCr, uint32_t w,
                                                            uint32_t h, uint32_t strideY, uint32_t strideCb,
                                                            uint32_t strideCr, uint8_t* mask, uint32_t cols,
                                                            uint32_t rows, uint32_t maskStride, float threshold) {
  const Table cy{curY, strideY / 4}, by{bgY, strideY / 4}, ccb{curCb, strideCb / 4}, bcb{bgCb, strideCb / 4},
      ccr{curCr, strideCr / 4}, bcr{bgCr, strideCr / 4};
  const uint64_t cw = w / 2, ch = h / 2;
  for (uint64_t j = 0; j < rows; ++j) {
    const uint64_t y0 = j * h / rows, y1 = (j + 1) * h / rows;
    for (uint64_t i = 0; i < cols; ++i) {
      const uint64_t x0 = i * w / cols, x1 = (i + 1) * w / cols;
      double d = 0;
      if (x1 > x0 && y1 > y0) {
        const double n = double(x1 - x0) * double(y1 - y0);
        d = std::fabs(double(cy.box(x0, y0, x1, y1)) - double(by.box(x0, y0, x1, y1))) / n;
        // The chroma block: the same block at half resolution, where it holds a sample.
        const uint64_t u0 = x0 / 2, u1 = std::min(x1 / 2, cw), v0 = y0 / 2, v1 = std::min(y1 / 2, ch);
        if (u1 > u0 && v1 > v0) {
          const double m = double(u1 - u0) * double(v1 - v0);
          d += std::fabs(double(ccb.box(u0, v0, u1, v1)) - double(bcb.box(u0, v0, u1, v1))) / m;
          d += std::fabs(double(ccr.box(u0, v0, u1, v1)) - double(bcr.box(u0, v0, u1, v1))) / m;
        }
      }
      mask[j * maskStride + i] = d > threshold ? 255 : 0;
    }
  }
}

HBX_API void hbxFindForegroundIntegrateImageYCbCr420u32(const uint32_t* curY, const uint32_t* curCb,
                                                        const uint32_t* curCr, const uint32_t* bgY,
                                                        const uint32_t* bgCb, const uint32_t* bgCr, uint32_t width,
                                                        uint32_t height, uint32_t strideY, uint32_t strideCb,
                                                        uint32_t strideCr, uint8_t* mask, uint32_t cols, uint32_t rows,
                                                        uint32_t maskStride, float threshold) {
  const uint64_t half = width / 2;
  // Defaults in 64 bits: a width near 2^30 gives a default that does not fit and is rejected.
  const uint64_t sY = strideY ? strideY : 4 * (uint64_t{width} + 8);
  const uint64_t sCb = strideCb ? strideCb : 4 * (half + 8), sCr = strideCr ? strideCr : 4 * (half + 8);
  strideY = static_cast<uint32_t>(sY), strideCb = static_cast<uint32_t>(sCb), strideCr = static_cast<uint32_t>(sCr);
  maskStride = maskStride ? maskStride : cols;
  using hbx::aligned, hbx::multipleOf;
  const bool gpu = !aligned(curY, 16) || !aligned(curCb, 16) || !aligned(curCr, 16) || !aligned(bgY, 16) ||
                   !aligned(bgCb, 16) || !aligned(bgCr, 16) || !aligned(mask, 16) || !multipleOf(width, 16) ||
                   !multipleOf(strideY, 8) || !multipleOf(strideCb, 8) || !multipleOf(strideCr, 8) ||
                   !multipleOf(maskStride, 8);
  const bool dsp = (uint64_t{width} + 1) * (uint64_t{height} + 1) <= HBX_DSP_MIN_SIZE &&
                   uint64_t{cols} * rows <= HBX_DSP_MIN_SIZE;
  hbx::Call op(__func__, hbx::slot::hbxFindForegroundIntegrateImageYCbCr420u32, {.gpu = gpu, .dsp = dsp});
  if (!curY || !curCb || !curCr || !bgY || !bgCb || !bgCr || !mask) return op.reject("null pointer");
  if (!width || !height || !cols || !rows) return op.reject("zero size");
  if (sY > UINT32_MAX || sCb > UINT32_MAX || sY < 4 * uint64_t{width}) return op.reject("luma stride below 4 x width");
  if (sCb < 4 * half || sCr < 4 * half) return op.reject("chroma stride below 4 x (width / 2)");
  if (maskStride < cols) return op.reject("mask stride below its width");
  op.run<decltype(hbxFindForegroundIntegrateImageYCbCr420u32C)>(curY, curCb, curCr, bgY, bgCb, bgCr, width, height,
                                                                 strideY, strideCb, strideCr, mask, cols, rows,
                                                                 maskStride, threshold);
}
