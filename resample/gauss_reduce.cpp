// Gaussian reductions by 2 of 8-bit images: the [1 4 6 4 1] (or [1 2 1]) window of each even
// pixel, border mirrored without repeating the edge, (S + 128) >> 8 (or (S + 8) >> 4). Integer
// sums, so every level is exact.
#undef HWY_TARGET_INCLUDE
// Halves an 8-bit image with a 5x5 or 3x3 binomial window, the radius being a template parameter.
// The scalar form sums the whole window for each output, while the vector form sums columns over
// the window's rows into a buffer and then runs the horizontal taps on it. The OpenCL form covers
// the 5x5 window. Wrappers with C linkage adapt these to the strided and unstrided signatures, and
// the entry points check arguments before running one through hbx::Call. The 5x5 entry points
// demand even sizes, whereas the 3x3 one takes odd sizes and rounds the output size up.
#define HWY_TARGET_INCLUDE "resample/gauss_reduce.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_GAUSS_ONCE
#define HBX_RESAMPLE_GAUSS_ONCE
namespace hbx::resample {
// Output columns per pass of the vector reduction: its column sums live on the stack.
inline constexpr uint32_t kReduceChunk = 1024;

// The binomial window of radius R (1: [1 2 1], 2: [1 4 6 4 1]).
template <int R>
inline constexpr uint32_t kBinomial[2 * R + 1] = {};
// The primary template is all zeros, so a new radius would compile without a specialisation of its
// own but sum to nothing.
template <>
inline constexpr uint32_t kBinomial<1>[3] = {1, 2, 1};
template <>
inline constexpr uint32_t kBinomial<2>[5] = {1, 4, 6, 4, 1};

// The vertical sum of source column c over the window's rows.
template <int R>
inline uint16_t columnSum(const uint8_t* const* rows, uint32_t c) {
  // The weights add up to 4^R, so the sum is at most 1020 for radius 1 and 4080 for radius 2, and
  // the cast keeps it whole.
  uint32_t s = 0;
  for (int k = 0; k <= 2 * R; ++k) s += kBinomial<R>[k] * rows[k][c];
  return static_cast<uint16_t>(s);
}
template <int R>
inline void windowRows(const uint8_t* src, uint32_t sh, uint32_t ss, uint32_t y, const uint8_t** rows) {
  // For radius 2 and 8 rows, output row 0 uses rows 2, 1, 0, 1, 2 and output row 3 uses 4, 5, 6,
  // 7, 6. The 64-bit arithmetic lets the index go below zero before it is mirrored instead of
  // wrapping.
  for (int k = 0; k <= 2 * R; ++k) rows[k] = src + size_t{mirror101(int64_t{2} * y + k - R, sh)} * ss;
}
// Output (x, y) of the reduction, (S + half) >> shift over the 2-D window at (2x, 2y).
template <int R>
void binomialReduce(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                    uint32_t ds) {
  // The 2-D weights sum to 16 for radius 1 and 256 for radius 2, which is 2^(4R), so this shift
  // divides by their total.
  constexpr int shift = 4 * R;
  for (uint32_t y = 0; y < dh; ++y) {
    const uint8_t* rows[2 * R + 1];
    windowRows<R>(src, sh, ss, y, rows);
    uint8_t* out = dst + size_t{y} * ds;
    for (uint32_t x = 0; x < dw; ++x) {
      // Half the divisor goes in first, so the shift rounds to nearest. The largest total for
      // radius 2 is 256 * 255 + 128 = 65408, which still shifts down to 255.
      uint32_t s = 1u << (shift - 1);
      for (int j = 0; j <= 2 * R; ++j) s += kBinomial<R>[j] * columnSum<R>(rows, mirror101(int64_t{2} * x + j - R, sw));
      out[x] = static_cast<uint8_t>(s >> shift);
    }
  }
}
}  // namespace hbx::resample
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Output row y of the reduction of radius R: column sums of each chunk (2L + 2R of them, from
// source column 2 x0 - R), then the horizontal taps with the sums split into even and odd
// columns. 16-bit sums throughout: at most 255 * 256 + 128.
template <int R>
void ReduceRow(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* out, uint32_t dw, uint32_t y) {
  const hn::ScalableTag<uint16_t> d;
  using V = hn::Vec<decltype(d)>;
  // As many byte lanes as d has 16-bit lanes, so one vector of results is stored as N bytes.
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::RebindToSigned<decltype(d)> di;
  const size_t N = hn::Lanes(d);
  const uint8_t* rows[2 * R + 1];
  resample::windowRows<R>(src, sh, ss, y, rows);
  // Two sums per output of a full chunk plus the R neighbours on either side, with room to spare.
  HWY_ALIGN uint16_t col[2 * resample::kReduceChunk + 2 * R + 64];
  for (uint32_t x0 = 0; x0 < dw; x0 += resample::kReduceChunk) {
    const uint32_t L = std::min(resample::kReduceChunk, dw - x0);
    // Negative in the first chunk: -2 for radius 2.
    const int64_t first = int64_t{2} * x0 - R;  // source column of col[0]
    // Output x reads col[2x] to col[2x + 2R], so the scalar tail needs one sum fewer than this.
    // The vector loop needs them all, since its last load ends at col[2L + 2R - 1].
    const int64_t n = 2 * int64_t{L} + 2 * R;
    // Columns inside the image, vector by vector; the few mirrored ones one by one.
    const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(first + n, sw);
    // With sw = 8 and radius 2 the buffer covers columns -2 to 9. Columns 0 to 7 are summed
    // directly, -2 and -1 are taken from 2 and 1, and 8 and 9 from 6 and 5.
    int64_t c = lo;
    for (; c + static_cast<int64_t>(N) <= hi; c += N) {
      V s;
      if constexpr (R == 2) {
        // Rows of equal weight are added before scaling, so the five taps need one shift and one
        // multiplication.
        s = hn::Add(LoadWide(d, rows[0] + c), LoadWide(d, rows[4] + c));
        s = hn::Add(s, hn::ShiftLeft<2>(hn::Add(LoadWide(d, rows[1] + c), LoadWide(d, rows[3] + c))));
        s = hn::Add(s, hn::Mul(hn::Set(d, 6), LoadWide(d, rows[2] + c)));
      } else {
        s = hn::Add(hn::Add(LoadWide(d, rows[0] + c), LoadWide(d, rows[2] + c)), hn::ShiftLeft<1>(LoadWide(d, rows[1] + c)));
      }
      hn::StoreU(s, d, col + (c - first));
    }
    for (; c < hi; ++c) col[c - first] = resample::columnSum<R>(rows, static_cast<uint32_t>(c));
    // Fills R sums in the first chunk and none in later ones, which start inside the image.
    for (int64_t i = 0; i < lo - first; ++i) col[i] = resample::columnSum<R>(rows, resample::mirror101(first + i, sw));
    // In the last chunk this fills R sums when sw is even and R + 1 when it is odd, because the
    // rounded-up output width then reaches one column further.
    for (int64_t i = std::max(hi, lo) - first; i < n; ++i)
      col[i] = resample::columnSum<R>(rows, resample::mirror101(first + i, sw));
    uint32_t x = 0;
    for (; x + N <= L; x += static_cast<uint32_t>(N)) {
      const uint16_t* p = col + 2 * size_t{x};
      // Lane k of even gets p[at + 2k] and lane k of odd gets p[at + 2k + 1]. Offsets 0, 2 and 4
      // thus line up the taps of N neighbouring outputs in matching lanes.
      auto split = [&](size_t at, V& even, V& odd) {
        const auto a = hn::LoadU(d, p + at), b = hn::LoadU(d, p + at + N);
        even = hn::ConcatEven(d, b, a);
        odd = hn::ConcatOdd(d, b, a);
      };
      V e0, o0, e1, o1, s;
      split(0, e0, o0);
      split(2, e1, o1);
      if constexpr (R == 2) {
        V e2, o2;
        split(4, e2, o2);
        // For output x + k the taps p[2k] to p[2k + 4] are lane k of e0, o0, e1, o1 and e2,
        // weighted 1, 4, 6, 4, 1.
        s = hn::Add(hn::Add(e0, e2), hn::ShiftLeft<2>(hn::Add(o0, o1)));
        // The total peaks at 65408, just under 65536, so unsigned 16-bit lanes hold it. A larger
        // bias or heavier weights would wrap.
        s = hn::ShiftRight<8>(hn::Add(hn::Add(s, hn::Mul(hn::Set(d, 6), e1)), hn::Set(d, 128)));
      } else {
        // The three taps are lane k of e0, o0 and e1, weighted 1, 2, 1, and 8 is half of 16.
        s = hn::ShiftRight<4>(hn::Add(hn::Add(hn::Add(e0, e1), hn::ShiftLeft<1>(o0)), hn::Set(d, 8)));
      }
      // After the shift each lane is at most 255, so reading it as signed and narrowing it changes
      // no value.
      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, s)), d8, out + x0 + x);
    }
    // Handles the outputs that do not fill a vector: with L = 100 and N = 16 the loop above stops
    // at 96 and this one does four. It reads the same sums, so the split does not show in the
    // result.
    for (; x < L; ++x) {
      uint32_t s = 1u << (4 * R - 1);
      for (int j = 0; j <= 2 * R; ++j) s += resample::kBinomial<R>[j] * col[2 * x + j];
      out[x0 + x] = static_cast<uint8_t>(s >> (4 * R));
    }
  }
}

// A plain function with the radius fixed, since HWY_EXPORT takes a function name and not a
// template instance.
void GaussReduceRow(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* out, uint32_t dw, uint32_t y) {
  ReduceRow<2>(src, sw, sh, ss, out, dw, y);
}
void Gauss3ReduceRow(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* out, uint32_t dw, uint32_t y) {
  ReduceRow<1>(src, sw, sh, ss, out, dw, y);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(GaussReduceRow);
HWY_EXPORT(Gauss3ReduceRow);

// The output size comes from the caller here, while the vector form derives it as w / 2 by h / 2.
void resample::gaussReduceU8(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst, uint32_t dw,
                             uint32_t dh, uint32_t ds) {
  binomialReduce<2>(src, sw, sh, ss, dst, dw, dh, ds);
}
}  // namespace hbx

namespace {
// Outside namespace hbx, where both dispatch forms name the kernel.
void gaussReduceU8Rows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  const uint32_t dw = w / 2, dh = h / 2;
  for (uint32_t y = 0; y < dh; ++y) HWY_DYNAMIC_DISPATCH(hbx::GaussReduceRow)(src, w, h, ss, dst + size_t{y} * ds, dw, y);
}
}  // namespace

void hbx::resample::gaussReduceU8Vector(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst,
                                        uint32_t ds) {
  gaussReduceU8Rows(src, w, h, ss, dst, ds);
}

namespace {
using hbx::resample::gaussReduceU8Vector;

// Both images are packed, so rows are w and dw apart. The kernel sums across each row first and
// then down, the reverse of the CPU code; with exact integer sums the order cannot change the
// result.
constexpr char kGaussSource[] = R"CL(
inline uint mirror101(int i, uint n) {
  if (n == 1) return 0;
  while (i < 0 || i >= (int)n) i = i < 0 ? -i : 2 * ((int)n - 1) - i;
  return (uint)i;
}
__constant uint kTap[5] = {1, 4, 6, 4, 1};
// One work item per output pixel of the reduction by 2.
__kernel void gaussReduce(__global const uchar* src, __global uchar* dst, uint w, uint h, uint dw, uint dh) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= dw || y >= dh) return;
  uint s = 0;
  for (int k = 0; k < 5; ++k) {
    const uint r = mirror101(2 * (int)y + k - 2, h) * w;
    uint c = 0;
    for (int j = 0; j < 5; ++j) c += kTap[j] * src[r + mirror101(2 * (int)x + j - 2, w)];
    s += kTap[k] * c;
  }
  dst[y * dw + x] = (uchar)((s + 128) >> 8);
})CL";

// Returns false as soon as one step fails, and the caller must then produce the image another way.
// dst is handed only to the final download.
bool gaussReduceGpu(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  namespace g = hbx::gpu;
  const uint32_t dw = w / 2, dh = h / 2;
  g::Buffer in, out;
  return g::upload(in, src, w, h, ss) && out.create(size_t{dw} * dh) &&
         g::run(g::kernel(kGaussSource, "gaussReduce"), {dw, dh}, in, out, w, h, dw, dh) &&
         g::download(dst, dw, dh, ds, out);
}
}  // namespace

extern "C" {
void hbxScaleDownBy2Gaussian5x5u8C(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  // Tightly packed rows: the strides are the widths themselves, w and w / 2.
  hbx::resample::gaussReduceU8(src, w, h, w, dst, w / 2, h / 2, w / 2);
}
void hbxScaleDownBy2Gaussian5x5u8V(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  gaussReduceU8Vector(src, w, h, w, dst, w / 2);
}
void hbxScaleDownBy2Gaussian5x5u8G(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  if (gaussReduceGpu(src, w, h, w, dst, w / 2)) return;
  hbx::gpu::fallBack(hbxScaleDownBy2Gaussian5x5u8G, hbx::slot::hbxScaleDownBy2Gaussian5x5u8, src, w, h, dst);
}
void hbxScaleDownBy2Gaussian5x5u8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  hbx::resample::gaussReduceU8(src, w, h, srcStride, dst, w / 2, h / 2, dstStride);
}
void hbxScaleDownBy2Gaussian5x5u8_v2V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  gaussReduceU8Vector(src, w, h, srcStride, dst, dstStride);
}
void hbxScaleDownBy2Gaussian5x5u8_v2G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  if (gaussReduceGpu(src, w, h, srcStride, dst, dstStride)) return;
  hbx::gpu::fallBack(hbxScaleDownBy2Gaussian5x5u8_v2G, hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2, src, w, h, srcStride,
                     dst, dstStride);
}
hbxStatus hbxScaleDownBy2Gaussian3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride) {
  // Odd sizes round up: w = 5 gives 3 outputs centred on columns 0, 2 and 4, the last reading
  // columns 3, 4, 3. Writing it as w / 2 + w % 2 avoids the wrap that w + 1 would have at the
  // largest value.
  hbx::resample::binomialReduce<1>(src, w, h, srcStride, dst, w / 2 + w % 2, h / 2 + h % 2, dstStride);
  return HBX_OK;
}
hbxStatus hbxScaleDownBy2Gaussian3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride) {
  // Must round as the scalar form does, or the two would write images of different size.
  const uint32_t dw = w / 2 + w % 2, dh = h / 2 + h % 2;
  for (uint32_t y = 0; y < dh; ++y)
    HWY_DYNAMIC_DISPATCH(hbx::Gauss3ReduceRow)(src, w, h, srcStride, dst + size_t{y} * dstStride, dw, y);
  return HBX_OK;
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
}  // namespace

HBX_API void hbxScaleDownBy2Gaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  // Odd sizes leave before a Call exists, unlike in the strided entry point below, which rejects
  // them through its Call.
  if (!multipleOf(w, 2) || !multipleOf(h, 2)) return hbx::valueLine(__func__);
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16),
                .dsp = h < 5 || !aligned(src, 4) || !multipleOf(w, 4) || uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5u8C)>(src, w, h, dst);
}
HBX_API void hbxScaleDownBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dstStride) {
  // Defaults go in before the Call is built, because its stride conditions and the checks below
  // must see the final values.
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = w / 2;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(h, 2) || !multipleOf(srcStride, 8) ||
                       !multipleOf(dstStride, 8) || srcStride < w || dstStride < w / 2,
                .dsp = h < 5 || !aligned(src, 4) || !multipleOf(w, 4) || !multipleOf(srcStride, 4) ||
                       uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  // The first failing test decides the message, so a zero width is reported as such before any
  // stride is looked at.
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (!multipleOf(w, 2) || !multipleOf(h, 2)) return op.reject("odd width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < w / 2) return op.reject("destination stride below half the width");
  op.run<decltype(hbxScaleDownBy2Gaussian5x5u8_v2C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxScaleDownBy2Gaussian3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               uint8_t* dst, uint32_t dstStride) {
  const uint32_t dw = w / 2 + w % 2;
  if (srcStride == 0) srcStride = w;
  // The default is the rounded-up width, so w = 5 gives rows of 3 bytes.
  if (dstStride == 0) dstStride = dw;
  hbx::Call op(__func__, hbx::slot::hbxScaleDownBy2Gaussian3x3u8);
  // Everything is refused with one status code. Images under 3 pixels in either direction are
  // refused too, though the mirroring itself copes with them.
  if (srcStride < w || !src || !dst || w < 3 || h < 3 || dstStride < dw) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxScaleDownBy2Gaussian3x3u8C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
