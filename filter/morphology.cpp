// Erosion and dilation: the minimum and the maximum over a 3x3 or N x N square. For a
// minimum or maximum, leaving out-of-image taps out gives the same value as replicating the
// edge (a clamped tap repeats a pixel already in the window), so both share one road; the
// constant border then takes borderValue into every window that pokes out of the image.
//
// N x N windows cover N/2 pixels before and N - 1 - N/2 after the pixel in each direction;
// both parts are clamped to the image, and the running extreme costs the same for any N.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/morphology.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstdlib>
#include <cstring>

#include "filter/common.h"

// Columns per strip of the vertical N x N pass.
#ifndef HBX_MORPH_STRIP
#define HBX_MORPH_STRIP 256
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

template <bool kMax, class V>
HWY_INLINE V Pick(V a, V b) {
  if constexpr (kMax) {
    return hn::Max(a, b);
  } else {
    return hn::Min(a, b);
  }
}

// 3x3 with the replicated border: the vertical extreme of three rows into a chunk buffer
// that repeats the edge column at each end, then the extreme of three neighbours.
template <bool kMax>
void Morph3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  HWY_ALIGN uint8_t col[kChunk + 2];
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* r0 = src + static_cast<size_t>(filter::clampIndex(int64_t{y} - 1, h)) * ss;
    const uint8_t* r1 = src + static_cast<size_t>(y) * ss;
    const uint8_t* r2 = src + static_cast<size_t>(filter::clampIndex(int64_t{y} + 1, h)) * ss;
    uint8_t* out = dst + static_cast<size_t>(y) * ds;
    for (uint32_t x0 = 0; x0 < w; x0 += kChunk) {
      const size_t L = std::min<size_t>(kChunk, w - x0);
      // col[i] holds column x0 - 1 + i.
      const size_t cLo = x0 ? x0 - 1 : 0, cHi = std::min<size_t>(w, x0 + L + 1);
      const size_t off = cLo + 1 - x0;
      ForLanesOf<uint8_t>(cHi - cLo, [&](auto dd, size_t i) {
        const auto v = Pick<kMax>(Pick<kMax>(hn::LoadU(dd, r0 + cLo + i), hn::LoadU(dd, r1 + cLo + i)),
                                  hn::LoadU(dd, r2 + cLo + i));
        hn::StoreU(v, dd, col + off + i);
      });
      if (off) col[0] = col[1];
      if (off + cHi - cLo < L + 2) col[L + 1] = col[L];
      ForLanesOf<uint8_t>(L, [&](auto dd, size_t i) {
        const auto v = Pick<kMax>(Pick<kMax>(hn::LoadU(dd, col + i), hn::LoadU(dd, col + i + 1)), hn::LoadU(dd, col + i + 2));
        hn::StoreU(v, dd, out + x0 + i);
      });
    }
  }
}

// Extreme over [i - a, i + b] of a row of n pixels, a and b below n: the row with a and b
// repeated edge pixels in ext (n + a + b bytes), doubled in place until the window is
// covered by two overlapping powers of two. src may equal dst.
template <bool kMax>
void ExtremeRow(const uint8_t* src, uint8_t* dst, size_t n, size_t a, size_t b, uint8_t* ext) {
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d), L = a + b + 1, E = n + L - 1;
  std::memset(ext, src[0], a);
  std::memmove(ext + a, src, n);
  std::memset(ext + a + n, src[n - 1], b);
  size_t P = 1;
  for (; 2 * P <= L; P *= 2) {
    // Forward in place: each vector reads lanes no earlier vector has written.
    const size_t cnt = E - 2 * P + 1;
    size_t j = 0;
    for (; j + N <= cnt; j += N) hn::StoreU(Pick<kMax>(hn::LoadU(d, ext + j), hn::LoadU(d, ext + j + P)), d, ext + j);
    for (; j < cnt; ++j) ext[j] = kMax ? std::max(ext[j], ext[j + P]) : std::min(ext[j], ext[j + P]);
  }
  const size_t far = L - P;
  ForLanesOf<uint8_t>(n, [&](auto dd, size_t i) { hn::StoreU(Pick<kMax>(hn::LoadU(dd, ext + i), hn::LoadU(dd, ext + i + far)), dd, dst + i); });
}

void InflateRow(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t N, uint8_t* work) {
  if (n == 0) return;
  const uint32_t a = N / 2, b = N ? N - 1 - a : 0;
  ExtremeRow<true>(src, dst, n, std::min(a, n - 1), std::min(b, n - 1), work);
}


// N x N: ExtremeRow along every row into dst, then down the columns of dst in place, strip
// by strip, by running extremes over blocks of L = a + b + 1 rows: the extreme of rows
// [s, s + L - 1] is that of the suffix of s's block and the prefix of the next block.
// work: 3w bytes for the rows, then HBX_MORPH_STRIP * h for the suffixes.
template <bool kMax>
void MorphNxN(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint8_t* dst, uint32_t ds,
              uint8_t* work) {
  {
    const uint32_t a = N / 2, b = N - 1 - a;
    for (uint32_t y = 0; y < h; ++y)
      ExtremeRow<kMax>(src + static_cast<size_t>(y) * ss, dst + static_cast<size_t>(y) * ds, w, std::min(a, w - 1),
                       std::min(b, w - 1), work);
  }
  const size_t a = std::min(N / 2, h - 1), b = std::min(N - 1 - N / 2, h - 1), L = a + b + 1;
  uint8_t* suffix = work + 3 * size_t{w};
  HWY_ALIGN uint8_t prefix[HBX_MORPH_STRIP];
  auto row = [&](size_t y) { return dst + y * ds; };
  for (size_t x0 = 0; x0 < w; x0 += HBX_MORPH_STRIP) {
    const size_t sw = std::min<size_t>(HBX_MORPH_STRIP, w - x0);
    auto at = [&](size_t y) { return suffix + y * HBX_MORPH_STRIP; };
    for (size_t top = 0; top < h; top += L) {
      const size_t last = std::min<size_t>(top + L, h) - 1;
      std::memcpy(at(last), row(last) + x0, sw);
      for (size_t y = last; y-- > top;)
        ForLanesOf<uint8_t>(sw, [&](auto dd, size_t i) {
          hn::StoreU(Pick<kMax>(hn::LoadU(dd, row(y) + x0 + i), hn::LoadU(dd, at(y + 1) + i)), dd, at(y) + i);
        });
    }
    // The prefix runs ahead of the output row, so every row it reads is still unwritten.
    int64_t done = -1;
    for (size_t y = 0; y < h; ++y) {
      const size_t e = std::min<size_t>(y + b, h - 1);
      for (; done < static_cast<int64_t>(e); ++done) {
        const size_t r = static_cast<size_t>(done + 1);
        if (r % L == 0) {
          std::memcpy(prefix, row(r) + x0, sw);
        } else {
          ForLanesOf<uint8_t>(sw, [&](auto dd, size_t i) {
            hn::StoreU(Pick<kMax>(hn::LoadU(dd, prefix + i), hn::LoadU(dd, row(r) + x0 + i)), dd, prefix + i);
          });
        }
      }
      uint8_t* out = row(y) + x0;
      if (y < a) {
        std::memcpy(out, prefix, sw);
      } else if ((y - a) / L == e / L) {
        std::memcpy(out, at(y - a), sw);
      } else {
        ForLanesOf<uint8_t>(sw, [&](auto dd, size_t i) {
          hn::StoreU(Pick<kMax>(hn::LoadU(dd, at(y - a) + i), hn::LoadU(dd, prefix + i)), dd, out + i);
        });
      }
    }
  }
}

void Dilate3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  Morph3x3<true>(src, w, h, ss, dst, ds);
}
void Erode3x3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
  Morph3x3<false>(src, w, h, ss, dst, ds);
}
void DilateNxN(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint8_t* dst, uint32_t ds,
               uint8_t* work) {
  MorphNxN<true>(src, w, h, ss, N, dst, ds, work);
}
void ErodeNxN(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint8_t* dst, uint32_t ds,
              uint8_t* work) {
  MorphNxN<false>(src, w, h, ss, N, dst, ds, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(InflateRow);
HWY_EXPORT(Dilate3x3);
HWY_EXPORT(Erode3x3);
HWY_EXPORT(DilateNxN);
HWY_EXPORT(ErodeNxN);
}  // namespace hbx

namespace {

// The extreme of the 3x3 taps that count under the border type.
void morph3x3Image(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, bool isMax,
                   uint32_t borderType, uint8_t borderValue) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t best = isMax ? 0 : 255, t;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (hbx::filter::tapU8(src, w, h, ss, int64_t{x} + dx, int64_t{y} + dy, borderType, borderValue, t))
            best = isMax ? std::max(best, t) : std::min(best, t);
      dst[static_cast<size_t>(y) * ds + x] = static_cast<uint8_t>(best);
    }
}

// Every 3x3 window of the outer frame pokes out of the image: it also takes the constant.
void constantFrame(uint32_t w, uint32_t h, uint8_t* dst, uint32_t ds, bool isMax, uint8_t v) {
  hbx::filter::forEachBorderPixel(w, h, 1, [&](uint32_t x, uint32_t y) {
    uint8_t& p = dst[static_cast<size_t>(y) * ds + x];
    p = isMax ? std::max(p, v) : std::min(p, v);
  });
}

// A byte count that does not fit size_t (32-bit targets) fails like an allocation.
void* allocate(uint64_t bytes) { return bytes > SIZE_MAX ? nullptr : std::malloc(static_cast<size_t>(bytes)); }

// Reference N x N: the row kernel along every row, then along every column gathered into a
// row buffer. Erosion runs it on the complement (min x = 255 - max(255 - x)).
hbxStatus morphNxNRef(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint8_t* dst, uint32_t ds,
                      bool isMax) {
  if (N == 0) return HBX_BAD_ARGUMENT;
  const size_t m = std::max(w, h);
  uint8_t* buf = static_cast<uint8_t*>(allocate(uint64_t{5} * m));
  if (!buf) {
    hbx::plainLine("morphology: no memory for the row buffers");
    return HBX_BAD_ARGUMENT;
  }
  uint8_t *in = buf, *out = buf + m, *work = buf + 2 * m;
  const uint8_t flip = isMax ? 0 : 255;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) in[x] = src[static_cast<size_t>(y) * ss + x] ^ flip;
    inflateKernel_(in, out, w, N, work);
    for (uint32_t x = 0; x < w; ++x) dst[static_cast<size_t>(y) * ds + x] = out[x] ^ flip;
  }
  for (uint32_t x = 0; x < w; ++x) {
    for (uint32_t y = 0; y < h; ++y) in[y] = dst[static_cast<size_t>(y) * ds + x] ^ flip;
    inflateKernel_(in, out, h, N, work);
    for (uint32_t y = 0; y < h; ++y) dst[static_cast<size_t>(y) * ds + x] = out[y] ^ flip;
  }
  std::free(buf);
  return HBX_OK;
}

using NxNFn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint8_t*);
hbxStatus morphNxNVec(NxNFn f, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t N, uint8_t* dst,
                      uint32_t ds) {
  if (N == 0) return HBX_BAD_ARGUMENT;
  uint8_t* work = static_cast<uint8_t*>(allocate(uint64_t{3} * w + uint64_t{HBX_MORPH_STRIP} * h));
  if (!work) {
    hbx::plainLine("morphology: no memory for the column strips");
    return HBX_BAD_ARGUMENT;
  }
  f(src, w, h, ss, N, dst, ds, work);
  std::free(work);
  return HBX_OK;
}

}  // namespace

// Van Herk's running maximum: blocks of L = a + b + 1 pixels, the suffix maxima of each block
// stored, the prefix maxima kept as they run; a window spans the suffix of one block and the
// prefix of the next.
extern "C" void inflateKernelC(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t N, uint8_t* work) {
  if (n == 0) return;
  const size_t a = std::min<uint32_t>(N / 2, n - 1), b = std::min<uint32_t>(N ? N - 1 - N / 2 : 0, n - 1), L = a + b + 1;
  uint8_t* suffix = work;
  for (size_t top = 0; top < n; top += L) {
    const size_t last = std::min<size_t>(top + L, n) - 1;
    suffix[last] = src[last];
    for (size_t i = last; i-- > top;) suffix[i] = std::max(src[i], suffix[i + 1]);
  }
  uint8_t prefix = 0;
  int64_t done = -1;
  for (size_t i = 0; i < n; ++i) {
    const size_t e = std::min<size_t>(i + b, n - 1);
    for (; done < static_cast<int64_t>(e); ++done) {
      const size_t r = static_cast<size_t>(done + 1);
      prefix = r % L == 0 ? src[r] : std::max(prefix, src[r]);
    }
    if (i < a)
      dst[i] = prefix;
    else if ((i - a) / L == e / L)
      dst[i] = suffix[i - a];
    else
      dst[i] = std::max(suffix[i - a], prefix);
  }
}
extern "C" void inflateKernelV(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t N, uint8_t* work) {
  HWY_DYNAMIC_DISPATCH(hbx::InflateRow)(src, dst, n, N, work);
}

extern "C" void hbxFilterDilate3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  morph3x3Image(src, w, h, srcStride, dst, dstStride, true, HBX_BORDER_IN_IMAGE, 0);
}
extern "C" void hbxFilterErode3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  morph3x3Image(src, w, h, srcStride, dst, dstStride, false, HBX_BORDER_IN_IMAGE, 0);
}
extern "C" hbxStatus hbxFilterDilate3x3u8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  if (borderType > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  morph3x3Image(src, w, h, srcStride, dst, dstStride, true, borderType, borderValue);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterErode3x3u8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  if (borderType > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  morph3x3Image(src, w, h, srcStride, dst, dstStride, false, borderType, borderValue);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterDilateNxNu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                           uint8_t* dst, uint32_t dstStride) {
  return morphNxNRef(src, w, h, srcStride, N, dst, dstStride, true);
}
extern "C" hbxStatus hbxFilterErodeNxNu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                          uint8_t* dst, uint32_t dstStride) {
  return morphNxNRef(src, w, h, srcStride, N, dst, dstStride, false);
}

extern "C" void hbxFilterDilate3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                      uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Dilate3x3)(src, w, h, srcStride, dst, dstStride);
}
extern "C" void hbxFilterErode3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::Erode3x3)(src, w, h, srcStride, dst, dstStride);
}
extern "C" hbxStatus hbxFilterDilate3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint8_t* dst, uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  if (borderType > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  hbxFilterDilate3x3u8V(src, w, h, srcStride, dst, dstStride);
  if (borderType == HBX_BORDER_CONSTANT) constantFrame(w, h, dst, dstStride, true, borderValue);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterErode3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint8_t* dst, uint32_t dstStride, uint32_t borderType, uint8_t borderValue) {
  if (borderType > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  hbxFilterErode3x3u8V(src, w, h, srcStride, dst, dstStride);
  if (borderType == HBX_BORDER_CONSTANT) constantFrame(w, h, dst, dstStride, false, borderValue);
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterDilateNxNu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                           uint8_t* dst, uint32_t dstStride) {
  return morphNxNVec(HWY_DYNAMIC_DISPATCH(hbx::DilateNxN), src, w, h, srcStride, N, dst, dstStride);
}
extern "C" hbxStatus hbxFilterErodeNxNu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                          uint8_t* dst, uint32_t dstStride) {
  return morphNxNVec(HWY_DYNAMIC_DISPATCH(hbx::ErodeNxN), src, w, h, srcStride, N, dst, dstStride);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;

// The DSP rules the second and third revisions share.
bool dspRule2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst, uint32_t ds) {
  return uint64_t{h} * ss <= HBX_DSP_MIN_SIZE || h < 3 || !multipleOf(w, 8) || !multipleOf(ss, 8) ||
         !multipleOf(ds, 8) || !aligned(src, 8) || !aligned(dst, 8);
}
bool dspRule1(const uint8_t* src, uint32_t w, uint32_t h, const uint8_t* dst) {
  return h < 3 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !aligned(src, 8) || !aligned(dst, 8);
}

void morph3x3Entry(const hbx::Call& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst,
                   uint32_t ds) {
  if (!src || !dst) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (ss < w) return op.reject("source stride below width");
  if (ds < w) return op.reject("destination stride below width");
  op.run<decltype(hbxFilterErode3x3u8C)>(src, w, h, ss, dst, ds);
}

hbxStatus morphV3Entry(hbx::SlotRef slot, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                       uint8_t* dst, uint32_t ds, hbxBorderType borderType, uint8_t borderValue) {
  ss = orPacked(ss, w);
  ds = orPacked(ds, w);
  hbx::Call op(name, slot, {.dsp = dspRule2(src, w, h, ss, dst, ds)});
  if (!src || !dst || w == 0 || h == 0 || ss < w || ds < w || borderType > HBX_BORDER_REPLICATE) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterErode3x3u8_v3C)>(src, w, h, ss, dst, ds, borderType, borderValue);
}

hbxStatus morphNxNEntry(hbx::SlotRef slot, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                        uint32_t N, uint8_t* dst, uint32_t ds) {
  ss = orPacked(ss, w);
  ds = orPacked(ds, w);
  hbx::Call op(name, slot);
  if (!src || !dst || w == 0 || h == 0 || ss < w || ds < w) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterErodeNxNu8C)>(src, w, h, ss, N, dst, ds);
}

}  // namespace

HBX_API void hbxFilterDilate3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxFilterDilate3x3u8, {.gpu = w % 2 != 0 || h % 2 != 0, .dsp = dspRule1(src, w, h, dst)});
  morph3x3Entry(op, src, w, h, w, dst, w);
}
HBX_API void hbxFilterDilate3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterDilate3x3u8,
               {.gpu = w % 2 != 0 || h % 2 != 0, .dsp = dspRule2(src, w, h, srcStride, dst, dstStride)});
  morph3x3Entry(op, src, w, h, srcStride, dst, dstStride);
}
HBX_API void hbxFilterErode3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::Call op(__func__, hbx::slot::hbxFilterErode3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8), .dsp = dspRule1(src, w, h, dst)});
  morph3x3Entry(op, src, w, h, w, dst, w);
}
HBX_API void hbxFilterErode3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxFilterErode3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8) ||
                       srcStride < w || dstStride < w,
                .dsp = dspRule2(src, w, h, srcStride, dst, dstStride)});
  morph3x3Entry(op, src, w, h, srcStride, dst, dstStride);
}
HBX_API hbxStatus hbxFilterErode3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                         uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  return morphV3Entry(hbx::slot::hbxFilterErode3x3u8_v3, __func__, src, w, h, srcStride, dst, dstStride, borderType,
                      borderValue);
}
HBX_API hbxStatus hbxFilterDilate3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, hbxBorderType borderType, uint8_t borderValue) {
  return morphV3Entry(hbx::slot::hbxFilterDilate3x3u8_v3, __func__, src, w, h, srcStride, dst, dstStride, borderType,
                      borderValue);
}
HBX_API hbxStatus hbxFilterErodeNxNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                      uint8_t* dst, uint32_t dstStride) {
  return morphNxNEntry(hbx::slot::hbxFilterErodeNxNu8, __func__, src, w, h, srcStride, N, dst, dstStride);
}
HBX_API hbxStatus hbxFilterDilateNxNu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t N,
                                       uint8_t* dst, uint32_t dstStride) {
  return morphNxNEntry(hbx::slot::hbxFilterDilateNxNu8, __func__, src, w, h, srcStride, N, dst, dstStride);
}

#endif  // HWY_ONCE
