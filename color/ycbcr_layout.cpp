// YCbCr layout and sub-sampling conversions between the six planar and pseudo-planar layouts at
// 4:4:4, 4:2:2 and 4:2:0: the row kernels behind their kernel pointers (reference and vector),
// one table-driven row driver for all thirty conversions, and their entry points.
//
// Down-sampling keeps the even columns and rows, up-sampling repeats. A 4:2:x chroma row holds
// cw = (w + 1) / 2 samples or pairs, the last one from column w - 1 for an odd width, and
// up-sampling to 4:4:4 writes exactly w. The kernels never touch a byte past the samples their
// count names; the drivers pass counts that keep every row inside its plane.
//
// These slots have no vector implementation of their own: the row drivers run at every CPU
// level and the vector speed comes from the kernel pointers that uVHelper sets.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/ycbcr_layout.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "runtime/bytes.h"
#include "runtime/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// Each loop covers whole vectors and leaves the rest of the row, from a point the reference
// kernel can resume at, to the reference kernel itself.
void DownH(const uint8_t* src, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; 2 * (k + N) <= n; k += N)
    hn::StoreU(hn::ConcatEven(d, hn::LoadU(d, src + 2 * k + N), hn::LoadU(d, src + 2 * k)), d, dst + k);
  downsample_horizontalC(src + 2 * k, dst + k, n - uint32_t(2 * k));
}

void DownHI(const uint8_t* src, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;  // destination pairs
  for (; 2 * (k + N) <= n; k += N) {
    V8 b, r, b1, r1;
    hn::LoadInterleaved4(d, src + 4 * k, b, r, b1, r1);
    hn::StoreInterleaved2(b, r, d, dst + 2 * k);
  }
  downsample_horizontal_iC(src + 4 * k, dst + 2 * k, n - uint32_t(2 * k));
}

void DownInterleave(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; 2 * (k + N) <= n; k += N) {
    V8 b, r, skip;
    hn::LoadInterleaved2(d, cb + 2 * k, b, skip);
    hn::LoadInterleaved2(d, cr + 2 * k, r, skip);
    hn::StoreInterleaved2(b, r, d, dst + 2 * k);
  }
  downsample_and_interleave_horizontalC(cb + 2 * k, cr + 2 * k, dst + 2 * k, n - uint32_t(2 * k));
}

void DownDeinterleave(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; 2 * (k + N) <= n; k += N) {
    V8 b, r, b1, r1;
    hn::LoadInterleaved4(d, src + 4 * k, b, r, b1, r1);
    hn::StoreU(b, d, cb + k);
    hn::StoreU(r, d, cr + k);
  }
  downsample_and_deinterleave_horizontalC(src + 4 * k, cb + k, cr + k, n - uint32_t(2 * k));
}

void UpInterleave(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= n; k += N) {
    const V8 b = hn::LoadU(d, cb + k), r = hn::LoadU(d, cr + k);
    hn::StoreInterleaved4(b, r, b, r, d, dst + 4 * k);
  }
  upsample_and_interleave_horizontalC(cb + k, cr + k, dst + 4 * k, n - uint32_t(k));
}

void UpDeinterleave(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= n; k += N) {
    V8 b, r;
    hn::LoadInterleaved2(d, src + 2 * k, b, r);
    hn::StoreInterleaved2(b, b, d, cb + 2 * k);
    hn::StoreInterleaved2(r, r, d, cr + 2 * k);
  }
  upsample_and_deinterleave_horizontalC(src + 2 * k, cb + 2 * k, cr + 2 * k, n - uint32_t(k));
}

void Interleave(uint8_t* dst, uint32_t n, const uint8_t* cb, const uint8_t* cr) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + 2 * N <= n; k += 2 * N) {
    hn::StoreInterleaved2(hn::LoadU(d, cb + k), hn::LoadU(d, cr + k), d, dst + 2 * k);
    hn::StoreInterleaved2(hn::LoadU(d, cb + k + N), hn::LoadU(d, cr + k + N), d, dst + 2 * (k + N));
  }
  for (; k + N <= n; k += N) hn::StoreInterleaved2(hn::LoadU(d, cb + k), hn::LoadU(d, cr + k), d, dst + 2 * k);
  ihbx_yuv_interleave_chromaC(dst + 2 * k, n - uint32_t(k), cb + k, cr + k);
}

void Deinterleave(const uint8_t* src, uint32_t n, uint8_t* cb, uint8_t* cr) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= n; k += N) {
    V8 b, r;
    hn::LoadInterleaved2(d, src + 2 * k, b, r);
    hn::StoreU(b, d, cb + k);
    hn::StoreU(r, d, cr + k);
  }
  ihbx_yuv_deinterleave_cbcrC(src + 2 * k, n - uint32_t(k), cb + k, cr + k, 0);
}

void UpPlanar(const uint8_t* src, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= n; k += N) {
    const V8 s = hn::LoadU(d, src + k);
    hn::StoreInterleaved2(s, s, d, dst + 2 * k);
  }
  chroma_up_hori_planarC(src + k, dst + 2 * k, n - uint32_t(k));
}

// n destination pairs from (n + 1) / 2 source pairs.
void UpPairs(const uint8_t* src, uint8_t* dst, uint32_t n) {
  const D8 d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;  // source pairs
  for (; 2 * (k + N) <= n; k += N) {
    V8 b, r;
    hn::LoadInterleaved2(d, src + 2 * k, b, r);
    hn::StoreInterleaved4(b, r, b, r, d, dst + 4 * k);
  }
  chroma_up_horiC(src + 2 * k, dst + 4 * k, n - uint32_t(2 * k));
}

void Interleave16(const int16_t* a, const int16_t* b, uint32_t n, int16_t* dst) {
  const hn::ScalableTag<int16_t> d;
  const size_t N = hn::Lanes(d);
  size_t k = 0;
  for (; k + N <= n; k += N) hn::StoreInterleaved2(hn::LoadU(d, a + k), hn::LoadU(d, b + k), d, dst + 2 * k);
  interleaves16C(a + k, b + k, n - uint32_t(k), dst + 2 * k);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "color/rules.h"
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(DownH);
HWY_EXPORT(DownHI);
HWY_EXPORT(DownInterleave);
HWY_EXPORT(DownDeinterleave);
HWY_EXPORT(UpInterleave);
HWY_EXPORT(UpDeinterleave);
HWY_EXPORT(Interleave);
HWY_EXPORT(Deinterleave);
HWY_EXPORT(UpPlanar);
HWY_EXPORT(UpPairs);
HWY_EXPORT(Interleave16);
}  // namespace hbx

// ---- Row kernels ------------------------------------------------------------------------------
namespace {
// 2x in both directions: a horizontal kernel into the first row, copied to the second.
template <void (*Hori)(const uint8_t*, uint8_t*, uint32_t)>
void upBoth(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) {
  Hori(src, dst0, n);
  std::memcpy(dst1, dst0, 2 * size_t{n});
}
}  // namespace

extern "C" {

// dst[i / 2] = src[i] for the even i < n: (n + 1) / 2 samples.
void downsample_horizontalC(const uint8_t* src, uint8_t* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 2) dst[i / 2] = src[i];
}
// Destination pair k is source pair 2k, for the even i = 2k < n: (n + 1) / 2 pairs.
void downsample_horizontal_iC(const uint8_t* src, uint8_t* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 2) dst[i] = src[2 * i], dst[i + 1] = src[2 * i + 1];
}
// Pair k is (cb[2k], cr[2k]) for the even 2k < n.
void downsample_and_interleave_horizontalC(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 2) dst[i] = cb[i], dst[i + 1] = cr[i];
}
// Sample k is taken from source pair 2k, for the even 2k < n.
void downsample_and_deinterleave_horizontalC(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 2) cb[i / 2] = src[2 * i], cr[i / 2] = src[2 * i + 1];
}
// Pairs 2k and 2k + 1 both carry (cb[k], cr[k]), k < n.
void upsample_and_interleave_horizontalC(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) dst[4 * k] = dst[4 * k + 2] = cb[k], dst[4 * k + 1] = dst[4 * k + 3] = cr[k];
}
// cb[2k] = cb[2k + 1] = Cb of pair k, the same for Cr, k < n.
void upsample_and_deinterleave_horizontalC(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) cb[2 * k] = cb[2 * k + 1] = src[2 * k], cr[2 * k] = cr[2 * k + 1] = src[2 * k + 1];
}
void ihbx_yuv_interleave_chromaC(uint8_t* dst, uint32_t n, const uint8_t* cb, const uint8_t* cr) {
  for (uint32_t k = 0; k < n; ++k) dst[2 * k] = cb[k], dst[2 * k + 1] = cr[k];
}
// Every caller passes 0 as the last argument; it is not read.
void ihbx_yuv_deinterleave_cbcrC(const uint8_t* src, uint32_t n, uint8_t* cb, uint8_t* cr, uint32_t) {
  for (uint32_t k = 0; k < n; ++k) cb[k] = src[2 * k], cr[k] = src[2 * k + 1];
}
// Horizontal 2x by repetition: n samples give 2n.
void chroma_up_hori_planarC(const uint8_t* src, uint8_t* dst, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) dst[2 * k] = dst[2 * k + 1] = src[k];
}
// Horizontal 2x of an interleaved row by repetition: destination pair j is source pair j / 2,
// for j < n, so a source row of n bytes gives 2n; an odd n reads (n + 1) / 2 source pairs.
void chroma_up_horiC(const uint8_t* src, uint8_t* dst, uint32_t n) {
  for (uint32_t j = 0; j < n; ++j) dst[2 * j] = src[2 * (j / 2)], dst[2 * j + 1] = src[2 * (j / 2) + 1];
}
// Vertical 2x by repetition: one row of n bytes gives two equal rows.
void chroma_up_vertC(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) {
  std::memcpy(dst0, src, n);
  std::memcpy(dst1, src, n);
}
// 2x in both directions: chroma_up_hori_planar (n source samples) into both rows.
void chroma_up_2d_planarC(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) {
  upBoth<chroma_up_hori_planarC>(src, dst0, dst1, n);
}
// 2x in both directions: chroma_up_hori (n destination pairs) into both rows.
void chroma_up_2dC(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) { upBoth<chroma_up_horiC>(src, dst0, dst1, n); }
void interleaves16C(const int16_t* a, const int16_t* b, uint32_t n, int16_t* dst) {
  for (uint32_t k = 0; k < n; ++k) dst[2 * k] = a[k], dst[2 * k + 1] = b[k];
}

void downsample_horizontalV(const uint8_t* src, uint8_t* dst, uint32_t n) { HWY_DYNAMIC_DISPATCH(hbx::DownH)(src, dst, n); }
void downsample_horizontal_iV(const uint8_t* src, uint8_t* dst, uint32_t n) { HWY_DYNAMIC_DISPATCH(hbx::DownHI)(src, dst, n); }
void chroma_up_hori_planarV(const uint8_t* src, uint8_t* dst, uint32_t n) { HWY_DYNAMIC_DISPATCH(hbx::UpPlanar)(src, dst, n); }
void chroma_up_horiV(const uint8_t* src, uint8_t* dst, uint32_t n) { HWY_DYNAMIC_DISPATCH(hbx::UpPairs)(src, dst, n); }
void downsample_and_interleave_horizontalV(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::DownInterleave)(cb, cr, dst, n);
}
void downsample_and_deinterleave_horizontalV(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::DownDeinterleave)(src, cb, cr, n);
}
void upsample_and_interleave_horizontalV(const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::UpInterleave)(cb, cr, dst, n);
}
void upsample_and_deinterleave_horizontalV(const uint8_t* src, uint8_t* cb, uint8_t* cr, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::UpDeinterleave)(src, cb, cr, n);
}
void ihbx_yuv_interleave_chromaV(uint8_t* dst, uint32_t n, const uint8_t* cb, const uint8_t* cr) {
  HWY_DYNAMIC_DISPATCH(hbx::Interleave)(dst, n, cb, cr);
}
void ihbx_yuv_deinterleave_cbcrV(const uint8_t* src, uint32_t n, uint8_t* cb, uint8_t* cr, uint32_t) {
  HWY_DYNAMIC_DISPATCH(hbx::Deinterleave)(src, n, cb, cr);
}
// Two memcpy calls already run at memory speed.
void chroma_up_vertV(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) { chroma_up_vertC(src, dst0, dst1, n); }
void chroma_up_2d_planarV(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) {
  upBoth<chroma_up_hori_planarV>(src, dst0, dst1, n);
}
void chroma_up_2dV(const uint8_t* src, uint8_t* dst0, uint8_t* dst1, uint32_t n) { upBoth<chroma_up_horiV>(src, dst0, dst1, n); }
void interleaves16V(const int16_t* a, const int16_t* b, uint32_t n, int16_t* dst) {
  HWY_DYNAMIC_DISPATCH(hbx::Interleave16)(a, b, n, dst);
}

// Row helpers no operation calls. n pixels of 4 bytes (Y, Cb, Cr, unread).
// One luma row and one interleaved 4:2:2 chroma row from the even pixels; an odd last pixel
// gives its luma only, so nothing past n pixels is touched.
void yuva_to_yyuvC(const uint8_t* src, uint8_t* dstY, uint8_t* dstC, uint32_t n) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) {
    dstY[i] = src[4 * i], dstY[i + 1] = src[4 * i + 4];
    dstC[i] = src[4 * i + 1], dstC[i + 1] = src[4 * i + 2];
  }
  if (i < n) dstY[i] = src[4 * i];
}
void yuva_to_yC(const uint8_t* src, uint8_t* dstY, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) dstY[k] = src[4 * k];
}

}  // extern "C"

// ---- Row driver -------------------------------------------------------------------------------
namespace hbx {
namespace {
using color::Sampling;

// One side of a conversion: planar (Y, Cb, Cr) or pseudo-planar (Y, CbCr) at a sampling.
struct Side {
  bool planar;
  Sampling s;
  size_t planes() const { return planar ? 3 : 2; }
  // Bytes of one chroma row of a w-wide image, which is also its packed stride and the
  // smallest stride accepted.
  uint64_t chromaBytes(uint32_t w) const {
    const uint64_t samples = color::halfWidth(s) ? (uint64_t{w} + 1) >> 1 : w;
    return planar ? samples : 2 * samples;
  }
  uint64_t bytes(size_t plane, uint32_t w) const { return plane == 0 ? w : chromaBytes(w); }
};

// The planes of one image as the entry point got them, and as the driver steps them.
template <class P>
struct Image {
  P plane[3];
  uint32_t stride[3];
};
using Src = Image<const uint8_t*>;
using Dst = Image<uint8_t*>;

// The chroma rows one step handles, and the width.
struct Rows {
  const uint8_t* c0;  // Cb or CbCr
  const uint8_t* c1;  // Cr
  uint8_t* d0;
  uint8_t* d1;
  uint32_t w;
  uint32_t cw() const { return (w + 1) >> 1; }
};

// With an odd width the up-samplers cover w - 1 columns; the last comes from source sample w / 2.
void lastColumnPlanar(const uint8_t* src, uint8_t* dst, uint32_t w) {
  if (w & 1) dst[w - 1] = src[w >> 1];
}

// Chroma steps: every kernel through its pointer, read again for each call.
enum class Step { DownPlanes, DownInterleave, DownI, DownDeinterleave, UpPlanes, UpInterleave, UpHori,
                  UpDeinterleave, Interleave444, Interleave, Deinterleave444, Deinterleave, CopyPlanes, CopyPlane };

void chromaStep(Step step, const Rows& r) {
  const uint32_t w = r.w, half = w >> 1;
  switch (step) {
    case Step::DownPlanes:
      downsample_horizontal_(r.c0, r.d0, w);
      downsample_horizontal_(r.c1, r.d1, w);
      return;
    case Step::DownInterleave: return downsample_and_interleave_horizontal_(r.c0, r.c1, r.d0, w);
    case Step::DownI: return downsample_horizontal_i_(r.c0, r.d0, w);
    case Step::DownDeinterleave: return downsample_and_deinterleave_horizontal_(r.c0, r.d0, r.d1, w);
    case Step::UpPlanes:
      chroma_up_hori_planar_(r.c0, r.d0, half);
      chroma_up_hori_planar_(r.c1, r.d1, half);
      lastColumnPlanar(r.c0, r.d0, w);
      lastColumnPlanar(r.c1, r.d1, w);
      return;
    case Step::UpInterleave:
      upsample_and_interleave_horizontal_(r.c0, r.c1, r.d0, half);
      if (w & 1) r.d0[2 * (w - 1)] = r.c0[half], r.d0[2 * w - 1] = r.c1[half];
      return;
    case Step::UpHori: return chroma_up_hori_(r.c0, r.d0, w);
    case Step::UpDeinterleave:
      upsample_and_deinterleave_horizontal_(r.c0, r.d0, r.d1, half);
      if (w & 1) r.d0[w - 1] = r.c0[2 * half], r.d1[w - 1] = r.c0[2 * half + 1];
      return;
    case Step::Interleave444: return ihbx_yuv_interleave_chroma_(r.d0, w, r.c0, r.c1);
    case Step::Interleave: return ihbx_yuv_interleave_chroma_(r.d0, r.cw(), r.c0, r.c1);
    case Step::Deinterleave444: return ihbx_yuv_deinterleave_cbcr_(r.c0, w, r.d0, r.d1, 0);
    case Step::Deinterleave: return ihbx_yuv_deinterleave_cbcr_(r.c0, r.cw(), r.d0, r.d1, 0);
    case Step::CopyPlanes:
      std::memcpy(r.d0, r.c0, r.cw());
      std::memcpy(r.d1, r.c1, r.cw());
      return;
    case Step::CopyPlane: std::memcpy(r.d0, r.c0, 2 * size_t{r.cw()}); return;
  }
}

struct Conversion {
  Side from, to;
  Step step;
};

// Zero strides become packed ones, luma is copied unless srcY is dstY, and rows go in pairs when
// either side is 4:2:0: a 4:2:0 source row k serves destination rows 2k and 2k + 1 (the second a
// copy of the finished first), a 4:2:0 destination row k takes source row 2k. An odd last row
// is handled alone.
void convert(const Conversion& c, const Src& src, uint32_t w, uint32_t h, const Dst& dst) {
  size_t ss[3], ds[3];
  for (size_t p = 0; p < 3; ++p) {
    ss[p] = p < c.from.planes() ? color::strideOr(src.stride[p], c.from.bytes(p, w)) : 0;
    ds[p] = p < c.to.planes() ? color::strideOr(dst.stride[p], c.to.bytes(p, w)) : 0;
  }
  const bool fromHalf = c.from.s == Sampling::S420, toHalf = c.to.s == Sampling::S420;
  const uint32_t step = fromHalf || toHalf ? 2 : 1;
  const bool copyLuma = src.plane[0] != dst.plane[0];
  const size_t dstChromaBytes = static_cast<size_t>(c.to.chromaBytes(w));
  // Packed luma planes are one run of bytes, copied in cache-friendly blocks.
  const bool lumaAtOnce = copyLuma && ss[0] == w && ds[0] == w;
  if (lumaAtOnce) moveInBlocks(dst.plane[0], src.plane[0], size_t{w} * h);
  for (uint32_t i = 0; i < h; i += step) {
    const bool second = step == 2 && i + 1 < h;
    if (copyLuma && !lumaAtOnce) {
      std::memcpy(dst.plane[0] + i * ds[0], src.plane[0] + i * ss[0], w);
      if (second) std::memcpy(dst.plane[0] + (i + 1) * ds[0], src.plane[0] + (i + 1) * ss[0], w);
    }
    const size_t si = fromHalf ? i / 2 : i, di = toHalf ? i / 2 : i;
    const Rows rows{src.plane[1] + si * ss[1], c.from.planar ? src.plane[2] + si * ss[2] : nullptr,
                    dst.plane[1] + di * ds[1], c.to.planar ? dst.plane[2] + di * ds[2] : nullptr, w};
    chromaStep(c.step, rows);
    if (fromHalf && !toHalf && second)
      for (size_t p = 1; p < c.to.planes(); ++p) std::memcpy(dst.plane[p] + (i + 1) * ds[p], dst.plane[p] + i * ds[p], dstChromaBytes);
  }
}

// The checks every conversion makes after its level is chosen; true when the call is rejected
// (the error line written).
bool rejects(const Call& op, const Conversion& c, const Src& src, uint32_t w, uint32_t h, const Dst& dst) {
  for (size_t p = 0; p < c.from.planes(); ++p)
    if (!src.plane[p]) return op.reject("null image pointer"), true;
  for (size_t p = 0; p < c.to.planes(); ++p)
    if (!dst.plane[p]) return op.reject("null image pointer"), true;
  if (!w || !h) return op.reject("zero width or height"), true;
  for (size_t p = 0; p < c.from.planes(); ++p)
    if (color::below(src.stride[p], c.from.bytes(p, w))) return op.reject("source stride below the row size"), true;
  for (size_t p = 0; p < c.to.planes(); ++p)
    if (color::below(dst.stride[p], c.to.bytes(p, w))) return op.reject("destination stride below the row size"), true;
  return false;
}

}  // namespace
}  // namespace hbx

// ---- Reference implementations and entry points ----------------------------------------------
// The four argument forms: planar (P) or pseudo-planar (PP) source, then destination.
#define HBX_FROM_P const uint8_t *srcY, const uint8_t *srcCb, const uint8_t *srcCr, uint32_t w, uint32_t h, \
    uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride
#define HBX_FROM_PP const uint8_t *srcY, const uint8_t *srcC, uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCStride
#define HBX_TO_P uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride
#define HBX_TO_PP uint8_t *dstY, uint8_t *dstC, uint32_t dstYStride, uint32_t dstCStride
#define HBX_ARGS_FROM_P srcY, srcCb, srcCr, w, h, srcYStride, srcCbStride, srcCrStride
#define HBX_ARGS_FROM_PP srcY, srcC, w, h, srcYStride, srcCStride
#define HBX_ARGS_TO_P dstY, dstCb, dstCr, dstYStride, dstCbStride, dstCrStride
#define HBX_ARGS_TO_PP dstY, dstC, dstYStride, dstCStride
#define HBX_SRC_P hbx::Src{{srcY, srcCb, srcCr}, {srcYStride, srcCbStride, srcCrStride}}
#define HBX_SRC_PP hbx::Src{{srcY, srcC, nullptr}, {srcYStride, srcCStride, 0}}
#define HBX_DST_P hbx::Dst{{dstY, dstCb, dstCr}, {dstYStride, dstCbStride, dstCrStride}}
#define HBX_DST_PP hbx::Dst{{dstY, dstC, nullptr}, {dstYStride, dstCStride, 0}}
#define HBX_PLANES_P srcY, srcCb, srcCr
#define HBX_PLANES_PP srcY, srcC
#define HBX_DPLANES_P dstY, dstCb, dstCr
#define HBX_DPLANES_PP dstY, dstC
#define HBX_STRIDES_P srcYStride, srcCbStride, srcCrStride
#define HBX_STRIDES_PP srcYStride, srcCStride
#define HBX_DSTRIDES_P dstYStride, dstCbStride, dstCrStride
#define HBX_DSTRIDES_PP dstYStride, dstCStride
#define HBX_PLANAR_P true
#define HBX_PLANAR_PP false

// name, source kind and sampling, destination kind and sampling, chroma step.
#define HBX_LAYOUT(name, FK, FS, TK, TS, STEP)                                                                      \
  namespace hbx {                                                                                                   \
  constexpr Conversion k_##name{{HBX_PLANAR_##FK, Sampling::FS}, {HBX_PLANAR_##TK, Sampling::TS}, Step::STEP};       \
  }                                                                                                                 \
  extern "C" void name##C(HBX_FROM_##FK, HBX_TO_##TK) { hbx::convert(hbx::k_##name, HBX_SRC_##FK, w, h, HBX_DST_##TK); } \
  HBX_API void name(HBX_FROM_##FK, HBX_TO_##TK) {                                                                   \
    hbx::Call op(__func__, hbx::slot::name,                                                                         \
                 hbx::color::alignmentRule({HBX_PLANES_##FK, HBX_DPLANES_##TK}, w, {HBX_STRIDES_##FK, HBX_DSTRIDES_##TK})); \
    if (hbx::rejects(op, hbx::k_##name, HBX_SRC_##FK, w, h, HBX_DST_##TK)) return;                                  \
    op.run<decltype(name##C)>(HBX_ARGS_FROM_##FK, HBX_ARGS_TO_##TK);                                                \
  }

// clang-format off
HBX_LAYOUT(hbxColorYCbCr444PlanarToYCbCr422Planaru8,             P,  S444, P,  S422, DownPlanes)
HBX_LAYOUT(hbxColorYCbCr444PlanarToYCbCr420Planaru8,             P,  S444, P,  S420, DownPlanes)
HBX_LAYOUT(hbxColorYCbCr444PlanarToYCbCr444PseudoPlanaru8,       P,  S444, PP, S444, Interleave444)
HBX_LAYOUT(hbxColorYCbCr444PlanarToYCbCr422PseudoPlanaru8,       P,  S444, PP, S422, DownInterleave)
HBX_LAYOUT(hbxColorYCbCr444PlanarToYCbCr420PseudoPlanaru8,       P,  S444, PP, S420, DownInterleave)
HBX_LAYOUT(hbxColorYCbCr422PlanarToYCbCr444Planaru8,             P,  S422, P,  S444, UpPlanes)
HBX_LAYOUT(hbxColorYCbCr422PlanarToYCbCr420Planaru8,             P,  S422, P,  S420, CopyPlanes)
HBX_LAYOUT(hbxColorYCbCr422PlanarToYCbCr444PseudoPlanaru8,       P,  S422, PP, S444, UpInterleave)
HBX_LAYOUT(hbxColorYCbCr422PlanarToYCbCr422PseudoPlanaru8,       P,  S422, PP, S422, Interleave)
HBX_LAYOUT(hbxColorYCbCr422PlanarToYCbCr420PseudoPlanaru8,       P,  S422, PP, S420, Interleave)
HBX_LAYOUT(hbxColorYCbCr420PlanarToYCbCr444Planaru8,             P,  S420, P,  S444, UpPlanes)
HBX_LAYOUT(hbxColorYCbCr420PlanarToYCbCr422Planaru8,             P,  S420, P,  S422, CopyPlanes)
HBX_LAYOUT(hbxColorYCbCr420PlanarToYCbCr444PseudoPlanaru8,       P,  S420, PP, S444, UpInterleave)
HBX_LAYOUT(hbxColorYCbCr420PlanarToYCbCr422PseudoPlanaru8,       P,  S420, PP, S422, Interleave)
HBX_LAYOUT(hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8,       P,  S420, PP, S420, Interleave)
HBX_LAYOUT(hbxColorYCbCr444PseudoPlanarToYCbCr422PseudoPlanaru8, PP, S444, PP, S422, DownI)
HBX_LAYOUT(hbxColorYCbCr444PseudoPlanarToYCbCr420PseudoPlanaru8, PP, S444, PP, S420, DownI)
HBX_LAYOUT(hbxColorYCbCr444PseudoPlanarToYCbCr444Planaru8,       PP, S444, P,  S444, Deinterleave444)
HBX_LAYOUT(hbxColorYCbCr444PseudoPlanarToYCbCr422Planaru8,       PP, S444, P,  S422, DownDeinterleave)
HBX_LAYOUT(hbxColorYCbCr444PseudoPlanarToYCbCr420Planaru8,       PP, S444, P,  S420, DownDeinterleave)
HBX_LAYOUT(hbxColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8, PP, S422, PP, S444, UpHori)
HBX_LAYOUT(hbxColorYCbCr422PseudoPlanarToYCbCr420PseudoPlanaru8, PP, S422, PP, S420, CopyPlane)
HBX_LAYOUT(hbxColorYCbCr422PseudoPlanarToYCbCr444Planaru8,       PP, S422, P,  S444, UpDeinterleave)
HBX_LAYOUT(hbxColorYCbCr422PseudoPlanarToYCbCr422Planaru8,       PP, S422, P,  S422, Deinterleave)
HBX_LAYOUT(hbxColorYCbCr422PseudoPlanarToYCbCr420Planaru8,       PP, S422, P,  S420, Deinterleave)
HBX_LAYOUT(hbxColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8, PP, S420, PP, S444, UpHori)
HBX_LAYOUT(hbxColorYCbCr420PseudoPlanarToYCbCr422PseudoPlanaru8, PP, S420, PP, S422, CopyPlane)
HBX_LAYOUT(hbxColorYCbCr420PseudoPlanarToYCbCr444Planaru8,       PP, S420, P,  S444, UpDeinterleave)
HBX_LAYOUT(hbxColorYCbCr420PseudoPlanarToYCbCr422Planaru8,       PP, S420, P,  S422, Deinterleave)
HBX_LAYOUT(hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8,       PP, S420, P,  S420, Deinterleave)
// clang-format on

#endif  // HWY_ONCE
