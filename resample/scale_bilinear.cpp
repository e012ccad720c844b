// Bilinear scaling to any size, either direction. Output centres map to source positions
// X = (x + 1/2) w / dw - 1/2 in 16.16 fixed point (exact quotient, truncated), clamped to
// [0, w - 1]; the weights are the top 8 bits of the fraction. Each source row is blended
// across first, H = a (256 - f) + b f, then the two rows down, (H0 (256 - g) + H1 g + 2^15) >> 16.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_bilinear.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_BILINEAR_ONCE
#define HBX_RESAMPLE_BILINEAR_ONCE
namespace hbx::resample {
// One output's two taps along an axis and the weight of the second.
struct LinearTap {
  uint32_t i0, i1, f;
};
// The taps of outputs 0, 1, 2, ... of an axis of n source pixels scaled to m.
class LinearAxis {
 public:
  LinearAxis(uint32_t n, uint32_t m) : n_(n), steps_(n, m) {}
  LinearTap next() {
    const int64_t x = std::min(std::max<int64_t>(steps_.next(), 0), (int64_t{n_} - 1) << 16);
    const uint32_t i0 = static_cast<uint32_t>(x >> 16);
    return {i0, std::min(i0 + 1, n_ - 1), static_cast<uint32_t>(x >> 8) & 255};
  }

 private:
  uint32_t n_;
  CentreSteps steps_;
};

// Outputs of one 16-byte source load: H[x0 + i] from bytes idxA/idxB (zero-extended to 16-bit
// lanes), weights wa/wb, for i < count.
struct LinearChunk {
  uint8_t idxA[16], idxB[16];
  uint16_t wa[8], wb[8];
  uint32_t base, count;
};
// Output columns per band: the band's taps, chunks and two blended rows live on the stack.
inline constexpr uint32_t kLinearBand = 512;
// Below this many outputs per load the shuffle loses to the scalar loop.
inline constexpr uint32_t kLinearMinRun = 4;
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// H of a band's chunks from one source row; stores past a chunk's count are overwritten by the
// chunks that follow (the buffer has 8 lanes of slack).
void LinearAcross(const uint8_t* srow, const resample::LinearChunk* chunks, uint32_t n, uint16_t* out) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint16_t> d16;
  for (uint32_t c = 0; c < n; ++c) {
    const auto& k = chunks[c];
    const auto s = hn::LoadU(d8, srow + k.base);
    const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(s, hn::LoadU(d8, k.idxA)));
    const auto b = hn::BitCast(d16, hn::TableLookupBytesOr0(s, hn::LoadU(d8, k.idxB)));
    hn::StoreU(hn::Add(hn::Mul(a, hn::LoadU(d16, k.wa)), hn::Mul(b, hn::LoadU(d16, k.wb))), d16, out);
    out += k.count;
  }
}

// One output row of a band from the two blended rows.
void LinearDown(const uint16_t* h0, const uint16_t* h1, uint32_t g, uint32_t n, uint8_t* out) {
  const hn::ScalableTag<uint32_t> d;
  ForRow(d, n, [&](auto dd, size_t x) {
    const auto v = hn::Add(hn::Mul(LoadWide(dd, h0 + x), hn::Set(dd, 256 - g)), hn::Mul(LoadWide(dd, h1 + x), hn::Set(dd, g)));
    StoreNarrow(dd, hn::ShiftRight<16>(hn::Add(v, hn::Set(dd, 32768u))), out + x);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(LinearAcross);
HWY_EXPORT(LinearDown);
}  // namespace hbx

namespace {
using hbx::resample::kLinearBand;
using hbx::resample::LinearAxis;
using hbx::resample::LinearChunk;
using hbx::resample::LinearTap;

uint32_t across(const uint8_t* row, const LinearTap& t) { return row[t.i0] * (256 - t.f) + row[t.i1] * t.f; }
uint8_t down(uint32_t h0, uint32_t h1, uint32_t g) { return static_cast<uint8_t>((h0 * (256 - g) + h1 * g + 32768) >> 16); }

void bilinearScalar(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                    uint32_t ds) {
  LinearAxis ys(h, dh);
  for (uint32_t y = 0; y < dh; ++y) {
    const LinearTap ty = ys.next();
    const uint8_t *r0 = src + size_t{ty.i0} * ss, *r1 = src + size_t{ty.i1} * ss;
    uint8_t* out = dst + size_t{y} * ds;
    LinearAxis xs(w, dw);
    for (uint32_t x = 0; x < dw; ++x) {
      const LinearTap tx = xs.next();
      out[x] = down(across(r0, tx), across(r1, tx), ty.f);
    }
  }
}

// Chunks for a band's taps from its start; returns how many outputs they cover (the rest is
// blended one by one).
uint32_t linearChunks(const LinearTap* taps, uint32_t n, uint32_t w, LinearChunk* chunks, uint32_t& nChunks) {
  nChunks = 0;
  uint32_t x = 0;
  while (x < n) {
    LinearChunk& c = chunks[nChunks];
    c.base = taps[x].i0;
    if (c.base + 16 > w) break;
    uint32_t k = 0;
    while (k < 8 && x + k < n && taps[x + k].i1 - c.base <= 15) {
      c.idxA[2 * k] = static_cast<uint8_t>(taps[x + k].i0 - c.base);
      c.idxB[2 * k] = static_cast<uint8_t>(taps[x + k].i1 - c.base);
      c.idxA[2 * k + 1] = c.idxB[2 * k + 1] = 0x80;
      c.wa[k] = static_cast<uint16_t>(256 - taps[x + k].f);
      c.wb[k] = static_cast<uint16_t>(taps[x + k].f);
      ++k;
    }
    if (k < hbx::resample::kLinearMinRun) break;
    for (uint32_t i = k; i < 8; ++i) {
      c.idxA[2 * i] = c.idxB[2 * i] = 0x80;
      c.idxA[2 * i + 1] = c.idxB[2 * i + 1] = 0x80;
      c.wa[i] = c.wb[i] = 0;
    }
    c.count = k;
    ++nChunks;
    x += k;
  }
  return x;
}

void bilinearVector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                    uint32_t ds) {
  LinearTap taps[kLinearBand];
  LinearChunk chunks[kLinearBand / hbx::resample::kLinearMinRun];
  uint16_t rows[2][kLinearBand + 8];
  LinearAxis xs(w, dw);
  for (uint32_t x0 = 0; x0 < dw; x0 += kLinearBand) {
    const uint32_t n = std::min(dw - x0, kLinearBand);
    for (uint32_t i = 0; i < n; ++i) taps[i] = xs.next();
    uint32_t nChunks = 0;
    const uint32_t covered = linearChunks(taps, n, w, chunks, nChunks);
    // Blends source row sy into one of the two row buffers.
    auto blend = [&](uint32_t sy, uint16_t* out) {
      const uint8_t* row = src + size_t{sy} * ss;
      if (nChunks) HWY_DYNAMIC_DISPATCH(hbx::LinearAcross)(row, chunks, nChunks, out);
      for (uint32_t i = covered; i < n; ++i) out[i] = static_cast<uint16_t>(across(row, taps[i]));
    };
    // The source rows held by rows[0] and rows[1].
    uint32_t held[2] = {UINT32_MAX, UINT32_MAX};
    LinearAxis ys(h, dh);
    for (uint32_t y = 0; y < dh; ++y) {
      const LinearTap ty = ys.next();
      auto find = [&](uint32_t sy) { return held[0] == sy ? 0 : held[1] == sy ? 1 : -1; };
      int s0 = find(ty.i0), s1 = find(ty.i1);
      if (s0 < 0) {
        // Refill the buffer the other tap does not hold.
        s0 = s1 == 0 ? 1 : 0;
        blend(ty.i0, rows[s0]);
        held[s0] = ty.i0;
        if (ty.i1 == ty.i0) s1 = s0;
      }
      if (s1 < 0) {
        s1 = 1 - s0;
        blend(ty.i1, rows[s1]);
        held[s1] = ty.i1;
      }
      const uint16_t* pair[2] = {rows[s0], rows[s1]};
      HWY_DYNAMIC_DISPATCH(hbx::LinearDown)(pair[0], pair[1], ty.f, n, dst + size_t{y} * ds + x0);
    }
  }
}
}  // namespace

extern "C" {
void hbxScaleDownBLu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  bilinearScalar(src, w, h, srcStride, dst, dw, dh, dstStride);
}
void hbxScaleDownBLu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  bilinearVector(src, w, h, srcStride, dst, dw, dh, dstStride);
}
}  // extern "C"

HBX_API void hbxScaleDownBLu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride) {
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = dw;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBLu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::aligned(dst, 16) || !hbx::multipleOf(srcStride, 8) ||
                       !hbx::multipleOf(dstStride, 8),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || uint64_t{dw} * dh <= HBX_DSP_MIN_SIZE});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dw == 0 || dh == 0) return op.reject("zero destination width or height");
  if (dstStride < dw) return op.reject("destination stride below the destination width");
  op.run<decltype(hbxScaleDownBLu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
