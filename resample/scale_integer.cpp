// Reduction by integer factors fx = w / dw, fy = h / dh: each output pixel is the mean of its
// fx x fy block rounded half up, (S + n / 2) / n with n = fx fy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale_integer.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#ifndef HBX_RESAMPLE_INTEGER_ONCE
#define HBX_RESAMPLE_INTEGER_ONCE
namespace hbx::resample {
// Source columns per pass: their column sums live on the stack.
inline constexpr uint32_t kIntegerChunk = 1024;

// `count` outputs of a row from the column sums of their blocks, fx columns each.
inline void blockMeans(const uint32_t* col, uint32_t fx, uint64_t n, uint32_t count, uint8_t* out) {
  for (uint32_t x = 0; x < count; ++x) {
    uint64_t s = n / 2;
    for (uint32_t k = 0; k < fx; ++k) s += col[size_t{x} * fx + k];
    out[x] = static_cast<uint8_t>(s / n);
  }
}

// (S + n / 2) / n for block sums S <= 255 n in 16-bit lanes: ((S + n / 2) m >> 16) >> shift,
// or S itself for n = 1. Valid (exact for every such S) only for n <= 256 and a multiplier that
// the check below accepts.
struct MeanDivisor {
  uint16_t half = 0, m = 0;
  int shift = 0;
  bool valid = false;
  explicit MeanDivisor(uint64_t n) {
    if (n == 0 || n > 256) return;
    half = static_cast<uint16_t>(n / 2);
    if (n == 1) {
      valid = true;
      return;
    }
    // The largest shift whose multiplier fits 16 bits, then smaller ones until one is exact.
    int s = 0;
    while ((uint64_t{2} << s) < n) ++s;
    for (; s >= 0; --s) {
      const uint64_t mul = ((uint64_t{1} << (16 + s)) + n - 1) / n;
      if (mul > 0xFFFF) continue;
      // The quotient only grows with v and never falls short (m n >= 2^(16 + s)), so it is
      // exact everywhere when it is at the last dividend of every quotient q < 256.
      bool exact = true;
      for (uint64_t q = 0; q < 256 && exact; ++q) exact = (((q * n + n - 1) * mul) >> (16 + s)) == q;
      if (exact) {
        m = static_cast<uint16_t>(mul), shift = s, valid = true;
        return;
      }
    }
  }
};
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Sums of `count` columns over the fy rows from row0.
void ColumnSums(const uint8_t* row0, uint32_t ss, uint32_t fy, uint32_t count, uint32_t* col) {
  const hn::ScalableTag<uint32_t> d;
  auto one = [&](auto dd, size_t x) {
    auto s = hn::Zero(dd);
    for (uint32_t r = 0; r < fy; ++r) s = hn::Add(s, LoadWide(dd, row0 + size_t{r} * ss + x));
    hn::StoreU(s, dd, col + x);
  };
  ForRow(d, count, one);
}

// One output row for fx = F (1 to 4) and a valid divisor: each source row's blocks summed
// across from de-interleaved bytes in 16-bit lanes, the fy rows added, then divided. Whole
// vectors, the last one overlapping (rows of fewer outputs than a vector take the column sums).
template <int F>
HWY_INLINE void MeansAcross(const uint8_t* row0, uint32_t ss, uint32_t fy, uint32_t dw, const resample::MeanDivisor& div,
                            uint8_t* out) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::RebindToSigned<decltype(d16)> di16;
  const size_t N = hn::Lanes(d16);
  auto mean = [&](size_t x) {
    auto s = hn::Zero(d16);
    for (uint32_t r = 0; r < fy; ++r) {
      const uint8_t* p = row0 + size_t{r} * ss + F * x;
      if constexpr (F == 1) {
        s = hn::Add(s, hn::PromoteTo(d16, hn::LoadU(d8, p)));
      } else if constexpr (F == 2) {
        hn::Vec<decltype(d8)> a, b;
        hn::LoadInterleaved2(d8, p, a, b);
        s = hn::Add(s, hn::Add(hn::PromoteTo(d16, a), hn::PromoteTo(d16, b)));
      } else if constexpr (F == 3) {
        hn::Vec<decltype(d8)> a, b, c;
        hn::LoadInterleaved3(d8, p, a, b, c);
        s = hn::Add(s, hn::Add(hn::Add(hn::PromoteTo(d16, a), hn::PromoteTo(d16, b)), hn::PromoteTo(d16, c)));
      } else {
        hn::Vec<decltype(d8)> a, b, c, e;
        hn::LoadInterleaved4(d8, p, a, b, c, e);
        s = hn::Add(s, hn::Add(hn::Add(hn::PromoteTo(d16, a), hn::PromoteTo(d16, b)),
                               hn::Add(hn::PromoteTo(d16, c), hn::PromoteTo(d16, e))));
      }
    }
    if (div.m) s = hn::ShiftRightSame(hn::MulHigh(hn::Add(s, hn::Set(d16, div.half)), hn::Set(d16, div.m)), div.shift);
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, s)), d8, out + x);
  };
  ForVectors(dw, N, mean);
}

// Whether MeansAcross takes this row: a divisor, fx up to 4 and at least a vector of outputs.
bool IntegerRow(const uint8_t* row0, uint32_t ss, uint32_t fx, uint32_t fy, uint32_t dw,
                const resample::MeanDivisor& div, uint8_t* out) {
  if (!div.valid || dw < hn::Lanes(hn::ScalableTag<uint16_t>())) return false;
  switch (fx) {
    case 1: MeansAcross<1>(row0, ss, fy, dw, div, out); return true;
    case 2: MeansAcross<2>(row0, ss, fy, dw, div, out); return true;
    case 3: MeansAcross<3>(row0, ss, fy, dw, div, out); return true;
    case 4: MeansAcross<4>(row0, ss, fy, dw, div, out); return true;
    default: return false;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(ColumnSums);
HWY_EXPORT(IntegerRow);
}  // namespace hbx

namespace {
void integerReduce(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                   uint32_t ds, bool vector) {
  const uint32_t fx = w / dw, fy = h / dh;
  const uint64_t n = uint64_t{fx} * fy;
  // Whole blocks per pass: at least one, however wide.
  const uint32_t perPass = std::max<uint32_t>(1, hbx::resample::kIntegerChunk / fx);
  HWY_ALIGN uint32_t col[hbx::resample::kIntegerChunk];
  const hbx::resample::MeanDivisor div(n);
  for (uint32_t y = 0; y < dh; ++y) {
    const uint8_t* row0 = src + size_t{y} * fy * ss;
    uint8_t* out = dst + size_t{y} * ds;
    if (vector && HWY_DYNAMIC_DISPATCH(hbx::IntegerRow)(row0, ss, fx, fy, dw, div, out)) continue;
    for (uint32_t x0 = 0; x0 < dw; x0 += perPass) {
      const uint32_t count = std::min(perPass, dw - x0);
      // A block wider than the chunk: sum it chunk by chunk.
      if (fx > hbx::resample::kIntegerChunk) {
        uint64_t s = n / 2;
        for (uint32_t c0 = 0; c0 < fx; c0 += hbx::resample::kIntegerChunk) {
          const uint32_t m = std::min(hbx::resample::kIntegerChunk, fx - c0);
          const uint8_t* first = row0 + size_t{x0} * fx + c0;
          for (uint32_t c = 0; c < m; ++c) {
            uint32_t v = 0;
            for (uint32_t r = 0; r < fy; ++r) v += first[size_t{r} * ss + c];
            s += v;
          }
        }
        out[x0] = static_cast<uint8_t>(s / n);
        continue;
      }
      const uint8_t* first = row0 + size_t{x0} * fx;
      const uint32_t cols = count * fx;
      if (vector) {
        HWY_DYNAMIC_DISPATCH(hbx::ColumnSums)(first, ss, fy, cols, col);
      } else {
        for (uint32_t c = 0; c < cols; ++c) {
          uint32_t v = 0;
          for (uint32_t r = 0; r < fy; ++r) v += first[size_t{r} * ss + c];
          col[c] = v;
        }
      }
      hbx::resample::blockMeans(col, fx, n, count, out + x0);
    }
  }
}
}  // namespace

extern "C" {
void hbxScaleDownu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                     uint32_t dh, uint32_t dstStride) {
  integerReduce(src, w, h, srcStride, dst, dw, dh, dstStride, false);
}
void hbxScaleDownu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dw,
                     uint32_t dh, uint32_t dstStride) {
  integerReduce(src, w, h, srcStride, dst, dw, dh, dstStride, true);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
// The value rule both revisions test before anything else.
bool factorsUnfit(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
  return dw != 0 && dh != 0 && (w % dw != 0 || h % dh != 0);
}
const char* integerProblem(const uint8_t* src, uint32_t w, uint32_t h, const uint8_t* dst, uint32_t dw, uint32_t dh) {
  if (!src || !dst) return "null pointer";
  if (w == 0 || h == 0) return "zero width or height";
  if (dw == 0 || dh == 0) return "zero destination width or height";
  if (w < dw || h < dh) return "destination larger than the source";
  return nullptr;
}
}  // namespace

HBX_API void hbxScaleDownu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh) {
  if (factorsUnfit(w, h, dw, dh)) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8)});
  if (const char* problem = integerProblem(src, w, h, dst, dw, dh)) return op.reject(problem);
  op.run<decltype(hbxScaleDownu8C)>(src, w, h, w, dst, dw, dh, dw);
}
HBX_API void hbxScaleDownu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                               uint32_t dw, uint32_t dh, uint32_t dstStride) {
  if (factorsUnfit(w, h, dw, dh)) return hbx::valueLine(__func__);
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = dw;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownu8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < dw,
                .dsp = uint64_t{h} * srcStride <= HBX_DSP_MIN_SIZE || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || !aligned(src, 8) || !aligned(dst, 8)});
  if (const char* problem = integerProblem(src, w, h, dst, dw, dh)) return op.reject(problem);
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < dw) return op.reject("destination stride below the destination width");
  op.run<decltype(hbxScaleDownu8C)>(src, w, h, srcStride, dst, dw, dh, dstStride);
}

#endif  // HWY_ONCE
