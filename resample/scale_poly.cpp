// Polyphase (4-tap cubic) scaling, one channel or interleaved pairs, either direction. Output
// centres map to X = (x + 1/2) w / dw - 1/2 in 16.16 fixed point (exact quotient, truncated);
// i = floor(X), the phase f is the top 8 bits of the fraction, and taps i - 1 .. i + 2 are
// clamped to the axis. The weights of phase f are the cubic convolution kernel (a = -0.75) at
// f / 256, rounded to 1/256 with the last tap taking the remainder so they sum to 256. Rows are
// filtered across, H = sum of w p, then down, (sum of w H + 2^15) >> 16 clamped to [0, 255].
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_poly.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_POLY_ONCE
#define HBX_RESAMPLE_POLY_ONCE
namespace hbx::resample {
// Four taps of one output element along an axis and their weights.
struct CubicTap {
  uint32_t i[4];
  int32_t w[4];
};
// Up to four output elements served by one 16-byte source load: for tap k the bytes idx[k]
// (one per 32-bit lane, zero-extended) times wt[k].
struct CubicChunk {
  uint8_t idx[4][16];
  int32_t wt[4][4];
  uint32_t base, count;
};
// Output elements per band: the band's taps, chunks and four filtered rows live on the stack.
inline constexpr uint32_t kCubicBand = 256;
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// H of a band's chunks from one source row; stores past a chunk's count are overwritten by the
// chunks that follow (the buffer has 4 lanes of slack).
void CubicAcross(const uint8_t* srow, const resample::CubicChunk* chunks, uint32_t n, int32_t* out) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<int32_t> d32;
  for (uint32_t c = 0; c < n; ++c) {
    const auto& k = chunks[c];
    const auto s = hn::LoadU(d8, srow + k.base);
    auto acc = hn::Zero(d32);
    for (int t = 0; t < 4; ++t)
      acc = hn::Add(acc, hn::Mul(hn::BitCast(d32, hn::TableLookupBytesOr0(s, hn::LoadU(d8, k.idx[t]))),
                                 hn::LoadU(d32, k.wt[t])));
    hn::StoreU(acc, d32, out);
    out += k.count;
  }
}

// One output row of a band from four filtered rows.
void CubicDown(const int32_t* const* rows, const int32_t* w, uint32_t n, uint8_t* out) {
  const hn::ScalableTag<int32_t> d;
  ForRow(d, n, [&](auto dd, size_t x) {
    auto s = hn::Set(dd, 32768);
    for (int k = 0; k < 4; ++k) s = hn::Add(s, hn::Mul(hn::LoadU(dd, rows[k] + x), hn::Set(dd, w[k])));
    StoreNarrow(dd, hn::ShiftRight<16>(s), out + x);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(CubicAcross);
HWY_EXPORT(CubicDown);
}  // namespace hbx

namespace {
using hbx::resample::CubicChunk;
using hbx::resample::CubicTap;
using hbx::resample::kCubicBand;

// The weights of the 256 phases.
struct CubicWeights {
  int32_t w[256][4];
  CubicWeights() {
    const double a = -0.75;
    for (int f = 0; f < 256; ++f) {
      const double t = f / 256.0, u = t + 1, v = 1 - t;
      const double w0 = ((a * u - 5 * a) * u + 8 * a) * u - 4 * a;
      const double w1 = ((a + 2) * t - (a + 3)) * t * t + 1;
      const double w2 = ((a + 2) * v - (a + 3)) * v * v + 1;
      w[f][0] = static_cast<int32_t>(std::lround(w0 * 256));
      w[f][1] = static_cast<int32_t>(std::lround(w1 * 256));
      w[f][2] = static_cast<int32_t>(std::lround(w2 * 256));
      w[f][3] = 256 - w[f][0] - w[f][1] - w[f][2];
    }
  }
};
const CubicWeights& cubicWeights() {
  static const CubicWeights table;
  return table;
}

// The taps of outputs 0, 1, 2, ... of an axis of n pixels scaled to m.
class CubicAxis {
 public:
  CubicAxis(uint32_t n, uint32_t m) : n_(n), steps_(n, m), table_(cubicWeights()) {}
  CubicTap next() {
    const int64_t pos = steps_.next();
    const int64_t i = pos >> 16;  // floor: an arithmetic shift
    const uint32_t f = static_cast<uint32_t>(pos >> 8) & 255;
    CubicTap t;
    for (int k = 0; k < 4; ++k) {
      t.i[k] = static_cast<uint32_t>(std::clamp<int64_t>(i - 1 + k, 0, int64_t{n_} - 1));
      t.w[k] = table_.w[f][k];
    }
    return t;
  }

 private:
  uint32_t n_;
  hbx::resample::CentreSteps steps_;
  const CubicWeights& table_;
};

// Element e = ch x + c of an output row reads bytes ch i[k] + c.
int32_t across(const uint8_t* row, const CubicTap& t, uint32_t ch, uint32_t c) {
  int32_t s = 0;
  for (int k = 0; k < 4; ++k) s += t.w[k] * row[size_t{t.i[k]} * ch + c];
  return s;
}
uint8_t down(const int32_t* h, const int32_t* w) {
  int64_t s = 32768;
  for (int k = 0; k < 4; ++k) s += int64_t{w[k]} * h[k];
  return static_cast<uint8_t>(std::clamp<int64_t>(s >> 16, 0, 255));
}

void cubicScalar(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                 uint32_t ds, uint32_t ch) {
  CubicAxis ys(h, dh);
  for (uint32_t y = 0; y < dh; ++y) {
    const CubicTap ty = ys.next();
    uint8_t* out = dst + size_t{y} * ds;
    CubicAxis xs(w, dw);
    for (uint32_t x = 0; x < dw; ++x) {
      const CubicTap tx = xs.next();
      for (uint32_t c = 0; c < ch; ++c) {
        int32_t hs[4];
        for (int k = 0; k < 4; ++k) hs[k] = across(src + size_t{ty.i[k]} * ss, tx, ch, c);
        out[size_t{x} * ch + c] = down(hs, ty.w);
      }
    }
  }
}

// Chunks for a band of elements (element j of the band: taps[j / ch], channel j % ch) from its
// start; returns how many elements they cover (the rest is filtered one by one).
uint32_t cubicChunks(const CubicTap* taps, uint32_t n, uint32_t ch, uint32_t rowBytes, CubicChunk* chunks,
                     uint32_t& nChunks) {
  nChunks = 0;
  uint32_t e = 0;
  auto byteOf = [&](uint32_t j, int k) { return taps[j / ch].i[k] * ch + j % ch; };
  while (e + 4 <= n) {
    CubicChunk& c = chunks[nChunks];
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t j = e; j < e + 4; ++j)
      for (int k = 0; k < 4; ++k) lo = std::min(lo, byteOf(j, k)), hi = std::max(hi, byteOf(j, k));
    if (hi - lo > 15 || lo + 16 > rowBytes) break;
    c.base = lo;
    for (int k = 0; k < 4; ++k)
      for (uint32_t l = 0; l < 4; ++l) {
        c.idx[k][4 * l] = static_cast<uint8_t>(byteOf(e + l, k) - lo);
        c.idx[k][4 * l + 1] = c.idx[k][4 * l + 2] = c.idx[k][4 * l + 3] = 0x80;
        c.wt[k][l] = taps[(e + l) / ch].w[k];
      }
    c.count = 4;
    ++nChunks;
    e += 4;
  }
  return e;
}

void cubicVector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                 uint32_t ds, uint32_t ch) {
  CubicTap taps[kCubicBand];
  CubicChunk chunks[kCubicBand / 4];
  int32_t rows[4][kCubicBand + 4];
  const uint32_t perBand = kCubicBand / ch * ch;  // whole outputs per band
  const uint64_t total = uint64_t{dw} * ch;
  CubicAxis xs(w, dw);
  for (uint64_t e0 = 0; e0 < total; e0 += perBand) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(total - e0, perBand));
    for (uint32_t j = 0; j < n / ch; ++j) taps[j] = xs.next();
    uint32_t nChunks = 0;
    const uint32_t covered = cubicChunks(taps, n, ch, w * ch, chunks, nChunks);
    auto filter = [&](uint32_t sy, int32_t* out) {
      const uint8_t* row = src + size_t{sy} * ss;
      if (nChunks) HWY_DYNAMIC_DISPATCH(hbx::CubicAcross)(row, chunks, nChunks, out);
      for (uint32_t j = covered; j < n; ++j) out[j] = across(row, taps[j / ch], ch, j % ch);
    };
    // The source rows the four buffers hold.
    uint32_t held[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    CubicAxis ys(h, dh);
    for (uint32_t y = 0; y < dh; ++y) {
      const CubicTap ty = ys.next();
      const int32_t* pick[4];
      bool keep[4] = {false, false, false, false};
      int slotOf[4];
      for (int k = 0; k < 4; ++k) {
        slotOf[k] = -1;
        for (int s = 0; s < 4; ++s)
          if (held[s] == ty.i[k]) slotOf[k] = s, keep[s] = true;
      }
      for (int k = 0; k < 4; ++k) {
        if (slotOf[k] >= 0) continue;
        int s = 0;
        while (keep[s]) ++s;  // four taps, four buffers: one is free
        filter(ty.i[k], rows[s]);
        held[s] = ty.i[k], keep[s] = true;
        for (int j = k; j < 4; ++j)
          if (ty.i[j] == ty.i[k]) slotOf[j] = s;
      }
      for (int k = 0; k < 4; ++k) pick[k] = rows[slotOf[k]];
      HWY_DYNAMIC_DISPATCH(hbx::CubicDown)(pick, ty.w, n, dst + size_t{y} * ds + e0);
    }
  }
}

// Zero strides stand for the packed rows.
void cubic(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t ds,
           uint32_t ch, bool vector) {
  if (ss == 0) ss = w * ch;
  if (ds == 0) ds = dw * ch;
  (vector ? cubicVector : cubicScalar)(src, w, h, ss, dst, dw, dh, ds, ch);
}
}  // namespace

extern "C" {
void hbxScaleUpPolyu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  cubic(src, w, h, srcStride, dst, dw, dh, dstStride, 1, false);
}
void hbxScaleUpPolyu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                       uint32_t dh, uint32_t dstStride) {
  cubic(src, w, h, srcStride, dst, dw, dh, dstStride, 1, true);
}
void hbxScaleUpPolyInterleaveu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dw, uint32_t dh, uint32_t dstStride) {
  cubic(src, w, h, srcStride, dst, dw, dh, dstStride, 2, false);
}
void hbxScaleUpPolyInterleaveu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dw, uint32_t dh, uint32_t dstStride) {
  cubic(src, w, h, srcStride, dst, dw, dh, dstStride, 2, true);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
// The checks of both forms for `ch`-byte pixels; the strides are passed on.
const char* polyProblem(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t dw,
                        uint32_t dh, uint32_t ds, uint32_t ch) {
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (ss != 0 && ss < uint64_t{ch} * w) return "source stride below the row";
  if (dw == 0 || dh == 0) return "zero destination width or height";
  if (ds != 0 && ds < uint64_t{ch} * dw) return "destination stride below the row";
  if (uint64_t{ch} * w > UINT32_MAX || uint64_t{ch} * dw > UINT32_MAX) return "rows too long";
  return nullptr;
}
bool gpuUnfit(const uint8_t* src, uint32_t ss, const uint8_t* dst, uint32_t ds) {
  return !hbx::aligned(src, 16) || !hbx::aligned(dst, 16) || !hbx::multipleOf(ss, 8) || !hbx::multipleOf(ds, 8);
}
bool dspUnfit(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds) {
  return uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !hbx::aligned(src, 8) || !hbx::aligned(dst, 8) ||
         !hbx::multipleOf(ss, 8) || !hbx::multipleOf(ds, 8);
}
}  // namespace

HBX_API void hbxScaleUpPolyu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                              uint32_t dh, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxScaleUpPolyu8,
               {.gpu = gpuUnfit(src, srcStride, dst, dstStride),
                .dsp = dspUnfit(src, w, h, srcStride, dst, dstStride) || !hbx::multipleOf(w, 8) ||
                       !hbx::multipleOf(dw, 8) || dw > uint64_t{254} * w || dw < w || dh < h});
  if (const char* problem = polyProblem(src, w, h, srcStride, dst, dw, dh, dstStride, 1)) return op.reject(problem);
  op.run<decltype(hbxScaleUpPolyu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

HBX_API void hbxScaleUpPolyInterleaveu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dw, uint32_t dh, uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxScaleUpPolyInterleaveu8,
               {.gpu = gpuUnfit(src, srcStride, dst, dstStride), .dsp = dspUnfit(src, w, h, srcStride, dst, dstStride)});
  if (const char* problem = polyProblem(src, w, h, srcStride, dst, dw, dh, dstStride, 2)) return op.reject(problem);
  op.run<decltype(hbxScaleUpPolyInterleaveu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
