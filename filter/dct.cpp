// The 8x8 block cosine transform and its inverse. The reference transforms block by block;
// the vector code runs the column pass of a strip of full blocks with lanes across the row and
// the row pass with lanes across a block's columns, in the reference's summation order.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/dct.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/transforms.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One strip of 8 rows and w8 columns (a multiple of 8): src rows `ss` elements apart, dst rows
// `ds` apart. Forward: u8 in (level shifted by 128), s16 out; inverse: s16 in, u8 out.
template <bool kInverse, class TS, class TD>
void Strip(const TS* src, size_t ss, size_t w8, TD* dst, size_t ds, float* t) {
  const auto& m = hbx::filter::dctTables();
  const auto& M = kInverse ? m.inv[8] : m.fwd[8];
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const size_t N = hn::Lanes(df);
  // t[p][x] = sum over i of M[p][i] a[i][x], x across the lanes.
  const auto load = [&](size_t i, size_t x) HWY_ATTR {
    if constexpr (kInverse) {
      return hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(hn::Rebind<int16_t, decltype(di)>(), src + i * ss + x)));
    } else {
      const auto v = hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(hn::RebindToUnsigned<decltype(di)>(),
                                                                     hn::LoadU(hn::Rebind<uint8_t, decltype(di)>(), src + i * ss + x))));
      return hn::Sub(v, hn::Set(df, 128.0f));
    }
  };
  size_t x = 0;
  const auto columns = [&](auto d, size_t x0) HWY_ATTR {
    for (size_t p = 0; p < 8; ++p) {
      auto acc = hn::Mul(hn::Set(d, M[p][0]), load(0, x0));
      for (size_t i = 1; i < 8; ++i) acc = hn::Add(acc, hn::Mul(hn::Set(d, M[p][i]), load(i, x0)));
      hn::StoreU(acc, d, t + p * w8 + x0);
    }
  };
  for (; x + N <= w8; x += N) columns(df, x);
  for (; x < w8; ++x) {
    for (size_t p = 0; p < 8; ++p) {
      float acc = M[p][0] * static_cast<float>(kInverse ? src[x] : src[x] - 128);
      for (size_t i = 1; i < 8; ++i) acc = acc + M[p][i] * static_cast<float>(kInverse ? src[i * ss + x] : src[i * ss + x] - 128);
      t[p * w8 + x] = acc;
    }
  }
  // r[p][q] = sum over j of M[q][j] t[p][8b + j], q across the lanes.
  const hn::CappedTag<float, 8> d8;
  const hn::RebindToSigned<decltype(d8)> di8;
  const size_t n8 = hn::Lanes(d8);
  HWY_ALIGN float mt[8][8];  // mt[j][q] = M[q][j]
  for (size_t j = 0; j < 8; ++j)
    for (size_t q = 0; q < 8; ++q) mt[j][q] = M[q][j];
  for (size_t b = 0; b < w8; b += 8)
    for (size_t p = 0; p < 8; ++p) {
      const float* tp = t + p * w8 + b;
      for (size_t q = 0; q < 8; q += n8) {
        auto acc = hn::Mul(hn::LoadU(d8, mt[0] + q), hn::Set(d8, tp[0]));
        for (size_t j = 1; j < 8; ++j) acc = hn::Add(acc, hn::Mul(hn::LoadU(d8, mt[j] + q), hn::Set(d8, tp[j])));
        const auto r = hn::ConvertTo(di8, hn::Round(acc));
        if constexpr (kInverse) {
          const auto v = hn::Add(r, hn::Set(di8, 128));
          const auto v16 = hn::DemoteTo(hn::Rebind<int16_t, decltype(di8)>(), v);
          hn::StoreU(hn::DemoteTo(hn::Rebind<uint8_t, decltype(di8)>(), hn::PromoteTo(di8, v16)),
                     hn::Rebind<uint8_t, decltype(di8)>(), dst + p * ds + b + q);
        } else {
          hn::StoreU(hn::DemoteTo(hn::Rebind<int16_t, decltype(di8)>(), r), hn::Rebind<int16_t, decltype(di8)>(),
                     dst + p * ds + b + q);
        }
      }
    }
}
void ForwardStrip(const uint8_t* src, size_t ss, size_t w8, int16_t* dst, size_t ds, float* t) {
  Strip<false>(src, ss, w8, dst, ds, t);
}
void InverseStrip(const int16_t* src, size_t ss, size_t w8, uint8_t* dst, size_t ds, float* t) {
  Strip<true>(src, ss, w8, dst, ds, t);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cmath>

#include "features/tracked_heap.h"
#include "filter/common.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(ForwardStrip);
HWY_EXPORT(InverseStrip);
}  // namespace hbx

namespace hbx::filter {

const DctTables& dctTables() {
  static const DctTables t = [] {
    DctTables d{};
    const double pi = 3.14159265358979323846;
    for (uint32_t n = 1; n <= 8; ++n)
      for (uint32_t u = 0; u < n; ++u)
        for (uint32_t i = 0; i < n; ++i) {
          const double a = u == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n);
          d.fwd[n][u][i] = d.inv[n][i][u] = static_cast<float>(a * std::cos((2 * i + 1) * u * pi / (2 * n)));
        }
    return d;
  }();
  return t;
}

void dctBlock(const float* a, uint32_t bw, uint32_t bh, bool inverse, float* r) {
  const auto& L = inverse ? dctTables().inv[bh] : dctTables().fwd[bh];
  const auto& R = inverse ? dctTables().inv[bw] : dctTables().fwd[bw];
  float t[8][8];
  for (uint32_t p = 0; p < bh; ++p)
    for (uint32_t x = 0; x < bw; ++x) {
      float acc = L[p][0] * a[x];
      for (uint32_t i = 1; i < bh; ++i) acc = acc + L[p][i] * a[i * 8 + x];
      t[p][x] = acc;
    }
  for (uint32_t p = 0; p < bh; ++p)
    for (uint32_t q = 0; q < bw; ++q) {
      float acc = R[q][0] * t[p][0];
      for (uint32_t j = 1; j < bw; ++j) acc = acc + R[q][j] * t[p][j];
      r[p * 8 + q] = acc;
    }
}

}  // namespace hbx::filter

namespace {
using hbx::filter::dctBlock;
using hbx::filter::strideOr;

int32_t roundToInt(float v) { return static_cast<int32_t>(std::nearbyint(v)); }
int16_t toS16(float v) { return static_cast<int16_t>(std::clamp(roundToInt(v), -32768, 32767)); }
uint8_t toU8(float v) { return static_cast<uint8_t>(std::clamp(roundToInt(v) + 128, 0, 255)); }

// The blocks of columns [x0, w) and rows [y0, h), each transformed alone (edge blocks narrower
// or shorter than 8 with the matching smaller transform).
template <bool kInverse, class TS, class TD>
void blocks(const TS* src, uint32_t w, uint32_t h, size_t ss, TD* dst, size_t ds, uint32_t x0, uint32_t y0) {
  float a[64], r[64];
  for (uint32_t by = y0; by < h; by += 8)
    for (uint32_t bx = x0; bx < w; bx += 8) {
      const uint32_t bw = std::min(8u, w - bx), bh = std::min(8u, h - by);
      for (uint32_t i = 0; i < bh; ++i)
        for (uint32_t j = 0; j < bw; ++j) {
          const TS v = src[(size_t{by} + i) * ss + bx + j];
          a[i * 8 + j] = kInverse ? static_cast<float>(v) : static_cast<float>(v) - 128.0f;
        }
      dctBlock(a, bw, bh, kInverse, r);
      for (uint32_t i = 0; i < bh; ++i)
        for (uint32_t j = 0; j < bw; ++j) {
          TD& o = dst[(size_t{by} + i) * ds + bx + j];
          if constexpr (kInverse) o = toU8(r[i * 8 + j]);
          else o = toS16(r[i * 8 + j]);
        }
    }
}

// Full 8-row strips over the whole blocks by the vector code, every edge block by the
// reference. The strip's column sums need 8 w floats of heap.
template <bool kInverse, class TS, class TD, class S>
void vectorBlocks(const TS* src, uint32_t w, uint32_t h, size_t ss, TD* dst, size_t ds, S strip) {
  const uint32_t w8 = w / 8 * 8, h8 = h / 8 * 8;
  float* t = nullptr;
  if (w8 && h8) {
    t = static_cast<float*>(hbx::trackedMalloc(size_t{w8} * 8 * sizeof(float)));
    if (!t) return hbx::outOfMemory();
    for (uint32_t y = 0; y < h8; y += 8) strip(src + size_t{y} * ss, ss, w8, dst + size_t{y} * ds, ds, t);
    hbx::trackedFree(t);
  }
  if (w8 < w) blocks<kInverse>(src, w, h8, ss, dst, ds, w8, 0);
  if (h8 < h) blocks<kInverse>(src, w, h, ss, dst, ds, 0, h8);
}
}  // namespace

extern "C" void hbxDCTu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                          uint32_t dstStride) {
  blocks<false>(src, w, h, strideOr(srcStride, w), dst, strideOr(dstStride, uint64_t{w} * 2) / 2, 0, 0);
}
extern "C" void hbxDCTu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                          uint32_t dstStride) {
  vectorBlocks<false>(src, w, h, strideOr(srcStride, w), dst, strideOr(dstStride, uint64_t{w} * 2) / 2,
                      HWY_DYNAMIC_DISPATCH(hbx::ForwardStrip));
}
extern "C" void hbxIDCTs16C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride) {
  blocks<true>(src, w, h, strideOr(srcStride, uint64_t{w} * 2) / 2, dst, strideOr(dstStride, w), 0, 0);
}
extern "C" void hbxIDCTs16V(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride) {
  vectorBlocks<true>(src, w, h, strideOr(srcStride, uint64_t{w} * 2) / 2, dst, strideOr(dstStride, w),
                     HWY_DYNAMIC_DISPATCH(hbx::InverseStrip));
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::filter::gpuUnfit;
bool rowTooShort(uint32_t stride, uint64_t minimum) { return stride != 0 && stride < minimum; }
}  // namespace

HBX_API void hbxDCTu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dst,
                      uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxDCTu8,
               {.gpu = gpuUnfit(src, dst, srcStride, dstStride),
                .dsp = uint64_t{w} * h < HBX_DSP_MIN_SIZE || !aligned(src, 8) || srcStride % 8 || w % 8 || h % 8});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("empty image");
  if (rowTooShort(srcStride, w)) return op.reject("source stride below width");
  if (rowTooShort(dstStride, uint64_t{w} * 2)) return op.reject("destination stride below the row");
  op.run<decltype(hbxDCTu8C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxIDCTs16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                        uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxIDCTs16,
               {.gpu = gpuUnfit(src, dst, srcStride, dstStride),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 4) || srcStride % 4});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("empty image");
  if (rowTooShort(srcStride, uint64_t{w} * 2)) return op.reject("source stride below the row");
  if (rowTooShort(dstStride, w)) return op.reject("destination stride below width");
  op.run<decltype(hbxIDCTs16C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
