// Nearest-neighbour scaling to any size, either direction: output (x, y) takes source
// (x w / dw, y h / dh), quotients truncated, so every index stays inside the source.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_nn.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifndef HBX_RESAMPLE_NN_ONCE
#define HBX_RESAMPLE_NN_ONCE
namespace hbx::resample {
// Exact x * n / d stepped along an axis without a division per pixel.
struct AxisStep {
  uint32_t q, r, d;
  uint32_t at = 0, rem = 0;
  AxisStep(uint32_t n, uint32_t den) : q(n / den), r(n % den), d(den) {}
  uint32_t next() {
    const uint32_t v = at;
    at += q;
    rem += r;
    if (rem >= d) rem -= d, ++at;
    return v;
  }
};

// A run of outputs served by one 16-byte source load: dst[x0 + i] = src[base + idx[i]] for
// i < count; the other index bytes repeat the last one.
struct NNChunk {
  uint8_t idx[16];
  uint32_t base;
  uint32_t count;
};
// Output columns per band: the chunk table of a band lives on the stack.
inline constexpr uint32_t kNNBand = 512;
// Below this many outputs per load the byte shuffle loses to the scalar loop.
inline constexpr uint32_t kNNMinRun = 4;
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One row of a band: a 16-byte load, a byte shuffle and a 16-byte store per chunk. Stores
// past a chunk's count are overwritten by the chunks that follow.
void NNChunkRow(const uint8_t* srow, const resample::NNChunk* chunks, uint32_t n, uint8_t* out) {
  const hn::Full128<uint8_t> d;
  for (uint32_t c = 0; c < n; ++c) {
    const auto v = hn::TableLookupBytes(hn::LoadU(d, srow + chunks[c].base), hn::LoadU(d, chunks[c].idx));
    hn::StoreU(v, d, out);
    out += chunks[c].count;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(NNChunkRow);
}  // namespace hbx

namespace {
using hbx::resample::AxisStep;
using hbx::resample::kNNBand;
using hbx::resample::NNChunk;

// Rows whose source row repeats the previous one are copies of the row written before.
template <class Row>
void forRows(const uint8_t* src, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t ds,
             Row row) {
  AxisStep ys(h, dh);
  uint32_t prev = UINT32_MAX;
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t sy = ys.next();
    uint8_t* out = dst + size_t{y} * ds;
    if (sy == prev)
      std::memcpy(out, out - ds, dw);
    else
      row(src + size_t{sy} * ss, out);
    prev = sy;
  }
}

void nnScalar(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
              uint32_t ds) {
  forRows(src, h, ss, dst, dw, dh, ds, [&](const uint8_t* srow, uint8_t* out) {
    AxisStep xs(w, dw);
    for (uint32_t x = 0; x < dw; ++x) out[x] = srow[xs.next()];
  });
}

// Chunks for the band's outputs (source indices sx[0..n)) from its start; returns how many
// outputs they cover. The rest (a tail a 16-byte load or store would overrun, or runs too
// short to pay) is left to the scalar loop.
uint32_t buildChunks(const uint32_t* sx, uint32_t n, uint32_t w, uint32_t roomOut, NNChunk* chunks,
                     uint32_t& nChunks) {
  nChunks = 0;
  uint32_t x = 0;
  while (x < n && x + 16 <= roomOut) {
    NNChunk& c = chunks[nChunks];
    c.base = sx[x];
    if (c.base + 16 > w) break;
    uint32_t k = 0;
    while (k < 16 && x + k < n && sx[x + k] - c.base <= 15) {
      c.idx[k] = static_cast<uint8_t>(sx[x + k] - c.base);
      ++k;
    }
    if (k < hbx::resample::kNNMinRun) break;
    for (uint32_t i = k; i < 16; ++i) c.idx[i] = c.idx[k - 1];
    c.count = k;
    ++nChunks;
    x += k;
  }
  return x;
}

void nnVector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
              uint32_t ds) {
  // Too sparse a reduction: no 16-byte load serves enough outputs.
  if (uint64_t{w} * (hbx::resample::kNNMinRun - 1) >= uint64_t{dw} * 15 || w < 16 || dw < 16)
    return nnScalar(src, w, h, ss, dst, dw, dh, ds);
  NNChunk chunks[kNNBand];
  uint32_t sx[kNNBand];
  AxisStep xs(w, dw);
  for (uint32_t x0 = 0; x0 < dw; x0 += kNNBand) {
    const uint32_t n = std::min(dw - x0, kNNBand);
    for (uint32_t i = 0; i < n; ++i) sx[i] = xs.next();
    uint32_t nChunks = 0;
    const uint32_t covered = buildChunks(sx, n, w, dw - x0, chunks, nChunks);
    forRows(src, h, ss, dst + x0, n, dh, ds, [&](const uint8_t* srow, uint8_t* out) {
      if (nChunks) HWY_DYNAMIC_DISPATCH(hbx::NNChunkRow)(srow, chunks, nChunks, out);
      for (uint32_t i = covered; i < n; ++i) out[i] = srow[sx[i]];
    });
  }
}

// Zero strides stand for the packed ones.
void packed(uint32_t& ss, uint32_t w, uint32_t& ds, uint32_t dw) {
  if (ss == 0) ss = w;
  if (ds == 0) ds = dw;
}
}  // namespace

extern "C" {
int32_t hbxScaleDownNNu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                          uint32_t dh, uint32_t dstStride) {
  packed(srcStride, w, dstStride, dw);
  nnScalar(src, w, h, srcStride, dst, dw, dh, dstStride);
  return 0;
}
int32_t hbxScaleDownNNu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                          uint32_t dh, uint32_t dstStride) {
  packed(srcStride, w, dstStride, dw);
  nnVector(src, w, h, srcStride, dst, dw, dh, dstStride);
  return 0;
}
}  // extern "C"

HBX_API int32_t hbxScaleDownNNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dw, uint32_t dh, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxScaleDownNNu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::aligned(dst, 16), .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE});
  if (!src || !dst || w == 0 || h == 0 || (srcStride != 0 && srcStride < w) || dw == 0 || dh == 0 ||
      (dstStride != 0 && dstStride < dw))
    return -1;
  return op.run<decltype(hbxScaleDownNNu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
