// The 36-element descriptor of a 17x17 patch with its inverse length, the per-dimension mean
// and variance of float descriptors, and the rotated 17x17 copy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/descriptors.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/corners_impl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Cell sums of the descriptor (see rawDescriptor): per column, the sums over the five rows of
// each cell row in 16-bit lanes, then the five columns of each cell.
void DescriptorSums(const uint8_t* p, int32_t out[36]) {
  const hn::CappedTag<int16_t, 16> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  int16_t col[4][16 + 16];
  for (int ci = 0; ci < 3; ++ci) {
    for (size_t x = 1; x < 16; x += N) {
      auto sx = hn::Zero(d), ax = sx, sy = sx, ay = sx;
      for (int y = 1 + 5 * ci; y < 6 + 5 * ci; ++y) {
        const uint8_t* r = p + y * 17 + x;
        // Lanes past column 15 read at most up to byte 288 and are dropped below.
        const auto gx = hn::Sub(hn::PromoteTo(d, hn::LoadU(d8, r + 1)), hn::PromoteTo(d, hn::LoadU(d8, r - 1)));
        const auto gy = hn::Sub(hn::PromoteTo(d, hn::LoadU(d8, r + 17)), hn::PromoteTo(d, hn::LoadU(d8, r - 17)));
        sx = hn::Add(sx, gx), ax = hn::Add(ax, hn::Abs(gx));
        sy = hn::Add(sy, gy), ay = hn::Add(ay, hn::Abs(gy));
      }
      hn::StoreU(sx, d, col[0] + x), hn::StoreU(ax, d, col[1] + x);
      hn::StoreU(sy, d, col[2] + x), hn::StoreU(ay, d, col[3] + x);
    }
    for (int cj = 0; cj < 3; ++cj)
      for (int k = 0; k < 4; ++k) {
        int32_t s = 0;
        for (int x = 1 + 5 * cj; x < 6 + 5 * cj; ++x) s += col[k][x];
        out[4 * (3 * ci + cj) + k] = s;
      }
  }
}

// Sums of the n descriptors `step` floats apart, then of their squared deviations, 36 lanes
// each, in the reference's order. The divisions are scalar: they round exactly on every target
// (32-bit ARM's vector division is an estimate).
void MeanAndVar(const float* base, uint32_t n, size_t step, float* mean, float* variance) {
  const hn::ScalableTag<float> d;
  const hn::CappedTag<float, 4> d4;  // 36 is a multiple of 4
  const float fn = static_cast<float>(n);
  auto part = [&](auto dd, size_t k) {
    auto s = hn::Zero(dd);
    for (uint32_t i = 0; i < n; ++i) s = hn::Add(s, hn::LoadU(dd, base + i * step + k));
    hn::StoreU(s, dd, mean + k);
    for (size_t j = 0; j < hn::Lanes(dd); ++j) mean[k + j] /= fn;
    const auto m = hn::LoadU(dd, mean + k);
    auto q = hn::Zero(dd);
    for (uint32_t i = 0; i < n; ++i) {
      const auto e = hn::Sub(hn::LoadU(dd, base + i * step + k), m);
      q = hn::Add(q, hn::Mul(e, e));
    }
    hn::StoreU(q, dd, variance + k);
    for (size_t j = 0; j < hn::Lanes(dd); ++j) variance[k + j] /= fn;
  };
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= 36; k += N) part(d, k);
  for (; k < 36; k += 4) part(d4, k);
}

// The rotated copy: every output pixel gathers its four source pixels from a 32-bit copy of
// the source patch.
void RotateCopy(const uint8_t* src, uint8_t* patch, int32_t c, int32_t s) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  HWY_ALIGN int32_t wide[625 + 64];
  for (size_t i = 0; i < 625; i += N) {
    const size_t at = i + N <= 625 ? i : 625 - N;
    hn::StoreU(hn::PromoteTo(d, hn::LoadU(d8, src + at)), d, wide + at);
  }
  const auto uLanes = hn::Min(hn::Sub(hn::Iota(d, 0), hn::Set(d, 8)), hn::Set(d, 8));
  HWY_ALIGN uint8_t row[64 + 17];
  for (int32_t v = -8; v <= 8; ++v) {
    for (size_t u0 = 0; u0 < 17; u0 += N) {
      const auto u = hn::Min(hn::Add(uLanes, hn::Set(d, static_cast<int32_t>(u0))), hn::Set(d, 8));
      const auto X = hn::Add(hn::Set(d, 12 * 16384 - s * v), hn::Mul(u, hn::Set(d, c)));
      const auto Y = hn::Add(hn::Set(d, 12 * 16384 + c * v), hn::Mul(u, hn::Set(d, s)));
      const auto fx = hn::And(hn::ShiftRight<7>(X), hn::Set(d, 127));
      const auto fy = hn::And(hn::ShiftRight<7>(Y), hn::Set(d, 127));
      const auto at = hn::Add(hn::Mul(hn::ShiftRight<14>(Y), hn::Set(d, 25)), hn::ShiftRight<14>(X));
      const auto gx = hn::Sub(hn::Set(d, 128), fx), gy = hn::Sub(hn::Set(d, 128), fy);
      const auto top = hn::Add(hn::Mul(hn::GatherIndex(d, wide, at), gx), hn::Mul(hn::GatherIndex(d, wide + 1, at), fx));
      const auto bottom =
          hn::Add(hn::Mul(hn::GatherIndex(d, wide + 25, at), gx), hn::Mul(hn::GatherIndex(d, wide + 26, at), fx));
      const auto sum = hn::Add(hn::Add(hn::Mul(top, gy), hn::Mul(bottom, fy)), hn::Set(d, 8192));
      hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<14>(sum)), d8, row + u0);
    }
    for (int u = 0; u < 17; ++u) patch[(v + 8) * 17 + u] = row[u];
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cmath>
#include <cstdlib>

#include "arith/dotprod.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(DescriptorSums);
HWY_EXPORT(MeanAndVar);
HWY_EXPORT(RotateCopy);
}  // namespace hbx

namespace {

// Cell (i, j) of the 3x3 grid of 5x5 cells over the inner 15x15 pixels gives elements
// 4(3i + j) + 0..3: sum gx, sum |gx|, sum gy, sum |gy|, with central differences.
void rawDescriptor(const uint8_t* p, int32_t out[36]) {
  for (int k = 0; k < 36; ++k) out[k] = 0;
  for (int y = 1; y < 16; ++y)
    for (int x = 1; x < 16; ++x) {
      const int32_t gx = p[y * 17 + x + 1] - p[y * 17 + x - 1];
      const int32_t gy = p[(y + 1) * 17 + x] - p[(y - 1) * 17 + x];
      int32_t* cell = out + 4 * (3 * ((y - 1) / 5) + (x - 1) / 5);
      cell[0] += gx, cell[1] += std::abs(gx), cell[2] += gy, cell[3] += std::abs(gy);
    }
}

// Scales the sums to signed bytes (largest magnitude 127, rounded to nearest) and stores the
// inverse length 1 / sqrt(sum d^2), 0 for an all-zero descriptor.
void finish(const int32_t v[36], int8_t* descriptor, float* invLength) {
  int32_t m = 0;
  for (int k = 0; k < 36; ++k) m = std::max(m, std::abs(v[k]));
  int32_t sq = 0;
  for (int k = 0; k < 36; ++k) {
    const int32_t a = m ? (std::abs(v[k]) * 127 + m / 2) / m : 0;
    const int32_t e = v[k] < 0 ? -a : a;
    descriptor[k] = static_cast<int8_t>(e);
    sq += e * e;
  }
  *invLength = hbx::arith::inverseLength(static_cast<uint64_t>(sq));
}

// How many descriptors the sampled mean and variance take.
uint32_t sampleCount(uint32_t count, uint32_t step, uint32_t maxSamples) {
  const uint64_t s = step ? step : 1;
  const uint64_t n = count ? (count - 1) / s + 1 : 0;
  return static_cast<uint32_t>(maxSamples && n > maxSamples ? maxSamples : n);
}

// cos and sin of whole degrees in units of 2^-14, built once.
struct Rotation {
  int32_t c, s;
};
Rotation rotation(int32_t degrees) {
  static const auto table = [] {
    struct {
      Rotation r[360];
    } t;
    for (int a = 0; a < 360; ++a) {
      const double rad = a * 3.14159265358979323846 / 180.0;
      t.r[a] = {static_cast<int32_t>(std::lround(std::cos(rad) * 16384.0)),
                static_cast<int32_t>(std::lround(std::sin(rad) * 16384.0))};
    }
    return t;
  }();
  int32_t a = degrees % 360;
  if (a < 0) a += 360;
  return table.r[a];
}

}  // namespace

extern "C" {

int32_t hbxDescriptor17x17u8To36s8C(const uint8_t* patch, int8_t* descriptor, float* invLength) {
  int32_t v[36];
  rawDescriptor(patch, v);
  finish(v, descriptor, invLength);
  return 0;
}
int32_t hbxDescriptor17x17u8To36s8V(const uint8_t* patch, int8_t* descriptor, float* invLength) {
  int32_t v[36];
  HWY_DYNAMIC_DISPATCH(hbx::DescriptorSums)(patch, v);
  finish(v, descriptor, invLength);
  return 0;
}

int32_t hbxDescriptorSampledMeanAndVar36f32C(const float* descriptors, uint32_t count, uint32_t step, float* mean,
                                             float* variance, uint32_t* sampled, uint32_t maxSamples) {
  const uint32_t n = sampleCount(count, step, maxSamples);
  const uint64_t s = step ? step : 1;
  for (int k = 0; k < 36; ++k) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) sum += descriptors[static_cast<size_t>(i * s) * 36 + k];
    const float m = n ? sum / static_cast<float>(n) : 0.0f;
    float q = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      const float e = descriptors[static_cast<size_t>(i * s) * 36 + k] - m;
      q += e * e;
    }
    mean[k] = m;
    variance[k] = n ? q / static_cast<float>(n) : 0.0f;
  }
  *sampled = n;
  return 0;
}
int32_t hbxDescriptorSampledMeanAndVar36f32V(const float* descriptors, uint32_t count, uint32_t step, float* mean,
                                             float* variance, uint32_t* sampled, uint32_t maxSamples) {
  const uint32_t n = sampleCount(count, step, maxSamples);
  if (n == 0) return hbxDescriptorSampledMeanAndVar36f32C(descriptors, count, step, mean, variance, sampled, maxSamples);
  HWY_DYNAMIC_DISPATCH(hbx::MeanAndVar)(descriptors, n, size_t{step ? step : 1u} * 36, mean, variance);
  *sampled = n;
  return 0;
}

void hbxCopyRotated17x17u8C(const uint8_t* src, uint8_t* patch, int32_t degrees) {
  const Rotation r = rotation(degrees);
  for (int32_t v = -8; v <= 8; ++v)
    for (int32_t u = -8; u <= 8; ++u) {
      const int32_t X = 12 * 16384 + r.c * u - r.s * v, Y = 12 * 16384 + r.s * u + r.c * v;
      const int32_t fx = (X >> 7) & 127, fy = (Y >> 7) & 127;
      const uint8_t* p = src + (Y >> 14) * 25 + (X >> 14);
      const int32_t top = p[0] * (128 - fx) + p[1] * fx, bottom = p[25] * (128 - fx) + p[26] * fx;
      patch[(v + 8) * 17 + u + 8] = static_cast<uint8_t>((top * (128 - fy) + bottom * fy + 8192) >> 14);
    }
}
void hbxCopyRotated17x17u8V(const uint8_t* src, uint8_t* patch, int32_t degrees) {
  const Rotation r = rotation(degrees);
  HWY_DYNAMIC_DISPATCH(hbx::RotateCopy)(src, patch, r.c, r.s);
}

}  // extern "C"

namespace hbx::corners {
void rotationOf(int32_t degrees, int32_t& c, int32_t& s) {
  const Rotation r = rotation(degrees);
  c = r.c, s = r.s;
}
}  // namespace hbx::corners

// ---- Entry points ---------------------------------------------------------------------------

HBX_API int32_t hbxDescriptor17x17u8To36s8(const uint8_t* patch, int8_t* descriptor, float* invLength) {
  using hbx::aligned;
  hbx::Call op(__func__, hbx::slot::hbxDescriptor17x17u8To36s8,
               {.dsp = !aligned(patch, 4) || !aligned(descriptor, 8) || !aligned(invLength, 4)});
  if (!patch || !descriptor || !invLength) return -1;
  return op.run<decltype(hbxDescriptor17x17u8To36s8C)>(patch, descriptor, invLength);
}

HBX_API int32_t hbxDescriptorSampledMeanAndVar36f32(const float* descriptors, uint32_t count, uint32_t step,
                                                    float* mean, float* variance, uint32_t* sampled,
                                                    uint32_t maxSamples) {
  hbx::Call op(__func__, hbx::slot::hbxDescriptorSampledMeanAndVar36f32);
  if (!descriptors || !mean || !variance || !sampled) return -1;
  return op.run<decltype(hbxDescriptorSampledMeanAndVar36f32C)>(descriptors, count, step, mean, variance, sampled,
                                                                maxSamples);
}

HBX_API void hbxCopyRotated17x17u8(const uint8_t* src, uint8_t* patch, int32_t degrees) {
  hbx::Call op(__func__, hbx::slot::hbxCopyRotated17x17u8, {.dsp = true});
  if (!src || !patch) return op.reject("null pointer");
  op.run<decltype(hbxCopyRotated17x17u8C)>(src, patch, degrees);
}

#endif  // HWY_ONCE
