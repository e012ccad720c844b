// Gaussian expansion by 2 (the EXPAND step of a Laplacian pyramid): along each axis output 2i
// is (s[i-1] + 6 s[i] + s[i+1]) / 8 and output 2i + 1 is (4 s[i] + 4 s[i+1]) / 8, with s[-1] the
// mirror s[1] and s[n] the edge s[n-1]; the 2-D result is (S + 32) >> 6 of the weights' products.
#undef HWY_TARGET_INCLUDE
// Doubles an 8-bit image along both axes, one output row at a time. The scalar, vector and OpenCL
// forms apply the same taps and round once, at the end, so they give the same bytes. The scalar
// form gathers the window anew for each pixel, while the vector form first sums source columns
// vertically into a small buffer and then filters that buffer horizontally. The entry points fill
// in default strides, reject bad arguments and start the chosen form through hbx::Call.
#define HWY_TARGET_INCLUDE "resample/expand.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "resample/common.h"

#ifndef HBX_RESAMPLE_EXPAND_ONCE
#define HBX_RESAMPLE_EXPAND_ONCE
namespace hbx::resample {
// Source columns handled per pass of ExpandRow. It bounds the stack buffer at 1024 sums plus two
// neighbours, however wide the image is.
inline constexpr uint32_t kExpandChunk = 1024;

// The taps of output o of an axis of n samples: up to three indices with weights summing to 8.
struct Taps {
  // Indices already lie inside the axis, so users read without a bounds check. An unused tap has
  // index 0 and weight 0: the read is valid and adds nothing.
  uint32_t i[3];
  uint32_t w[3];
};
// Index i of an axis of n samples, i from -1 to n: mirrored before the start, the edge past the end.
inline uint32_t expandIndex(int64_t i, uint32_t n) { return i < 0 ? mirror101(i, n) : static_cast<uint32_t>(std::min<int64_t>(i, n - 1)); }
// With n = 4, output 0 takes samples 1, 0, 1 and output 6 takes 2, 3, 3, both weighted 1, 6, 1.
// Output 7 takes sample 3 twice with weights 4, 4, which leaves it unchanged.
inline Taps expandTaps(uint32_t o, uint32_t n) {
  const int64_t j = o / 2;
  if (o % 2 == 0) return {{expandIndex(j - 1, n), static_cast<uint32_t>(j), expandIndex(j + 1, n)}, {1, 6, 1}};
  return {{static_cast<uint32_t>(j), expandIndex(j + 1, n), 0}, {4, 4, 0}};
}
// The vertical sum of source column c for output row y.
inline uint16_t expandColumn(const uint8_t* src, uint32_t ss, const Taps& t, uint32_t c) {
  // The weights sum to 8, so the result is at most 8 * 255 = 2040 and the cast to 16 bits loses
  // nothing.
  uint32_t s = 0;
  for (int k = 0; k < 3; ++k) s += t.w[k] * src[size_t{t.i[k]} * ss + c];
  return static_cast<uint16_t>(s);
}
}  // namespace hbx::resample
#endif

// The code from here to HWY_AFTER_NAMESPACE is compiled once per enabled target, each time in a
// namespace of its own. The scalar helpers above sit behind a guard because they must be defined
// once.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Output row y: column sums of each chunk (source columns x0 - 1 .. x0 + L), then the even and
// odd outputs of each source column, packed as byte pairs.
void ExpandRow(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* out, uint32_t y) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Repartition<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  const resample::Taps t = resample::expandTaps(y, h);
  const uint8_t* r[3] = {src + size_t{t.i[0]} * ss, src + size_t{t.i[1]} * ss, src + size_t{t.i[2]} * ss};
  HWY_ALIGN uint16_t col[resample::kExpandChunk + 2 + 64];
  for (uint32_t x0 = 0; x0 < w; x0 += resample::kExpandChunk) {
    const uint32_t L = std::min(resample::kExpandChunk, w - x0);
    // col[i] holds the sum of source column first + i, so the centre of output pair x is col[x +
    // 1].
    const int64_t first = int64_t{x0} - 1;
    // Columns lo to hi - 1 exist in the image. With w = 2000 the second chunk has first = 1023 and
    // L = 976, so hi is cut from 2001 to 2000 and one column is left for the edge rule.
    const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(first + L + 2, w);
    int64_t c = lo;
    for (; c + static_cast<int64_t>(N) <= hi; c += N) {
      // A zero third weight marks an odd output row, where two rows weigh 4 each; an even row
      // weighs its three rows 1, 6, 1.
      hn::Vec<decltype(d)> s;
      if (t.w[2] == 0)
        s = hn::ShiftLeft<2>(hn::Add(LoadWide(d, r[0] + c), LoadWide(d, r[1] + c)));
      else
        s = hn::Add(hn::Add(LoadWide(d, r[0] + c), LoadWide(d, r[2] + c)), hn::Mul(hn::Set(d, 6), LoadWide(d, r[1] + c)));
      hn::StoreU(s, d, col + (c - first));
    }
    for (; c < hi; ++c) col[c - first] = resample::expandColumn(src, ss, t, static_cast<uint32_t>(c));
    // Runs once in the first chunk, for column -1, and not at all in later chunks, whose left
    // neighbour is a real column.
    for (int64_t i = 0; i < lo - first; ++i) col[i] = resample::expandColumn(src, ss, t, resample::expandIndex(first + i, w));
    for (int64_t i = std::max(hi, lo) - first; i < int64_t{L} + 2; ++i)
      col[i] = resample::expandColumn(src, ss, t, resample::expandIndex(first + i, w));
    uint32_t x = 0;
    const auto six = hn::Set(d, 6), bias = hn::Set(d, 32);
    for (; x + N <= L; x += static_cast<uint32_t>(N)) {
      // The last load ends at col[x + N + 1], which is at most col[L + 1], the last sum filled
      // above.
      const auto a = hn::LoadU(d, col + x), b = hn::LoadU(d, col + x + 1), e = hn::LoadU(d, col + x + 2);
      // Sixteen bits are enough: 8 * 2040 + 32 = 16352, and 16352 >> 6 = 255, so no clamp is
      // needed.
      const auto even = hn::ShiftRight<6>(hn::Add(hn::Add(hn::Add(a, e), hn::Mul(six, b)), bias));
      const auto odd = hn::ShiftRight<6>(hn::Add(hn::ShiftLeft<2>(hn::Add(b, e)), bias));
      // Both results fit in 8 bits, so each 16-bit lane carries the even output in its low byte
      // and the odd one in its high byte, already in memory order.
      hn::StoreU(hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd))), d8, out + 2 * size_t{x0 + x});
    }
    for (; x < L; ++x) {
      const uint32_t a = col[x], b = col[x + 1], e = col[x + 2];
      out[2 * size_t{x0 + x}] = static_cast<uint8_t>((a + 6 * b + e + 32) >> 6);
      out[2 * size_t{x0 + x} + 1] = static_cast<uint8_t>((4 * (b + e) + 32) >> 6);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH below looks up, so it must
// come first.
HWY_EXPORT(ExpandRow);
}  // namespace hbx

namespace {

// Both images are tightly packed here, w bytes per source row and 2 * w per output row. Caller
// strides are dealt with by the upload and download around the kernel.
constexpr char kExpandSource[] = R"CL(
inline uint mirror101(int i, uint n) {
  if (n == 1) return 0;
  while (i < 0 || i >= (int)n) i = i < 0 ? -i : 2 * ((int)n - 1) - i;
  return (uint)i;
}
inline uint expandIndex(int i, uint n) { return i < 0 ? mirror101(i, n) : min((uint)i, n - 1); }
// The taps of output o along an axis of n samples (weights sum to 8).
inline void taps(uint o, uint n, uint idx[3], uint wt[3]) {
  const int j = o / 2;
  if (o % 2 == 0) {
    idx[0] = expandIndex(j - 1, n), idx[1] = j, idx[2] = expandIndex(j + 1, n);
    wt[0] = 1, wt[1] = 6, wt[2] = 1;
  } else {
    idx[0] = j, idx[1] = expandIndex(j + 1, n), idx[2] = 0;
    wt[0] = 4, wt[1] = 4, wt[2] = 0;
  }
}
// One work item per output pixel of the 2w x 2h expansion.
__kernel void expand(__global const uchar* src, __global uchar* dst, uint w, uint h) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= 2 * w || y >= 2 * h) return;
  uint ix[3], wx[3], iy[3], wy[3];
  taps(x, w, ix, wx);
  taps(y, h, iy, wy);
  uint s = 32;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) s += wy[k] * wx[j] * src[iy[k] * w + ix[j]];
  dst[y * 2 * w + x] = (uchar)(s >> 6);
})CL";

}  // namespace

extern "C" {
void hbxScaleUpBy2Gaussian5x5u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  using namespace hbx::resample;
  for (uint32_t y = 0; y < 2 * h; ++y) {
    const Taps ty = expandTaps(y, h);
    uint8_t* out = dst + size_t{y} * dstStride;
    for (uint32_t x = 0; x < 2 * w; ++x) {
      const Taps tx = expandTaps(x, w);
      // Starting at 32, half of the divisor 64, makes the final shift round to nearest.
      uint32_t s = 32;
      for (int j = 0; j < 3; ++j) s += tx.w[j] * expandColumn(src, srcStride, ty, tx.i[j]);
      out[x] = static_cast<uint8_t>(s >> 6);
    }
  }
}
void hbxScaleUpBy2Gaussian5x5u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  for (uint32_t y = 0; y < 2 * h; ++y)
    HWY_DYNAMIC_DISPATCH(hbx::ExpandRow)(src, w, h, srcStride, dst + size_t{y} * dstStride, y);
}
void hbxScaleUpBy2Gaussian5x5u8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                 uint32_t dstStride) {
  namespace g = hbx::gpu;
  // Each step runs only if the one before succeeded, and dst is written by the last one. After a
  // failure the same arguments go to fallBack. The output buffer holds 2w * 2h = 4wh bytes.
  g::Buffer in, out;
  if (g::upload(in, src, w, h, srcStride) && out.create(size_t{4} * w * h) &&
      g::run(g::kernel(kExpandSource, "expand"), {size_t{2} * w, size_t{2} * h}, in, out, w, h) &&
      g::download(dst, size_t{2} * w, size_t{2} * h, dstStride, out))
    return;
  g::fallBack(hbxScaleUpBy2Gaussian5x5u8G, hbx::slot::hbxScaleUpBy2Gaussian5x5u8, src, w, h, srcStride, dst, dstStride);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
bool expandDspUnfit(const uint8_t* src, uint32_t w, uint32_t h, const uint8_t* dst) {
  // The area is multiplied in 64 bits because a 65536 x 65536 image would wrap to 0 in 32.
  return !aligned(src, 4) || !aligned(dst, 8) || !multipleOf(w, 8) || uint64_t{w} * h <= HBX_DSP_MIN_SIZE;
}
}  // namespace

HBX_API void hbxScaleUpBy2Gaussian5x5u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxScaleUpBy2Gaussian5x5u8,
               {.gpu = !multipleOf(w, 2), .dsp = expandDspUnfit(src, w, h, dst)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  op.run<decltype(hbxScaleUpBy2Gaussian5x5u8C)>(src, w, h, w, dst, 2 * w);
}
HBX_API void hbxScaleUpBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* dst, uint32_t dstStride) {
  // Kept in 64 bits, since w = 2^31 needs a row of 2^32 bytes. The default stride is then capped
  // at 2^32 - 1, which the stride check below finds too small and rejects.
  const uint64_t outRow = uint64_t{2} * w;
  if (srcStride == 0) srcStride = w;
  if (dstStride == 0) dstStride = static_cast<uint32_t>(std::min<uint64_t>(outRow, UINT32_MAX));
  hbx::Call op(__func__, hbx::slot::hbxScaleUpBy2Gaussian5x5u8,
               {.gpu = !multipleOf(w, 2),
                .dsp = expandDspUnfit(src, w, h, dst) || !multipleOf(srcStride, 4) || !multipleOf(dstStride, 8)});
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (srcStride < w) return op.reject("source stride below width");
  if (dstStride < outRow) return op.reject("destination stride below twice the width");
  op.run<decltype(hbxScaleUpBy2Gaussian5x5u8C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
