// Video-range YCrCb 4:2:0 (Cr, Cb pairs) to RGBA8888, video-range YUV 4:2:0 (Cb, Cr pairs) to
// RGB565, and RGB888 to full-range Y, Cr, Cb: entry points of both revisions, reference,
// vector and GPU implementations.
//
// Odd widths: a chroma row holds (w + 1) / 2 pairs, the last one for pixel w - 1 alone, so the
// packed chroma stride is 2 ((w + 1) / 2), which is w for an even width. RGB565 rows are 2w
// bytes apart; every pixel is written and nothing beyond its row.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/video_range.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/formulas.h"
#include "color/pixels-inl.h"
#include "color/wide-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace wide;

namespace {
// Lanes(DI32) pixels from x (even) of a 4:2:0 row: luma, and the first and second byte of each
// pixel's chroma pair.
struct YPair {
  VI32 y, first, second;
};
HWY_INLINE YPair loadYPair(const uint8_t* y, const uint8_t* c, int32_t x) {
  const VI32 pairs = loadBytes(c + x);
  return {loadBytes(y + x), hn::DupEven(pairs), hn::DupOdd(pairs)};
}
}  // namespace

// Exact in 16-bit lanes, a chroma pair per lane serving its even and its odd pixel. With
// Yc = max(Y - 16, 0), e = Cr - 128, d = Cb - 128, the parity splits e = 2 (e >> 1) + (e & 1)
// and 1192 = 1024 + 2 * 84, each byte floor(V / 1024) becomes Yc + i + ((84 Yc + c) >> 9),
// where the per-pair terms i and c (c offset by a multiple of 512 into 384 .. 59740) are
//   R: i = e + (e >> 1) - 13,     c = 49 e + 256 (e & 1) + 6656
//   G: i = -e - (d >> 1) - 40,    c = 96 e + 56 d - 256 (d & 1) - ((e + 1) >> 1) + 20480
//   B: i = 2 d - 3,               c = 9 d + 1536
// and the clip to 0 .. 0x3FFFF before the shift is the clamp of the byte to 0 .. 255.
// One or two rows (y1 and d1 null for one) sharing the chroma row c.
void RgbaRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* d0, uint8_t* d1, int32_t n) {
  const D8 d8;
  const px::DI16 di;
  const px::D16 du;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d8));
  const auto S = [&](int16_t v) { return hn::Set(di, v); };
  const px::VI16 one = S(1), top = S(255), zero = hn::Zero(di), k84 = px::weight(di, int16_t{84});
  const px::VI16 k49 = px::weight(di, int16_t{49}), k96 = px::weight(di, int16_t{96}), k56 = px::weight(di, int16_t{56});
  const px::VI16 k9 = px::weight(di, int16_t{9});
  const auto I = [&](px::V16 v) { return hn::BitCast(di, v); };
  const auto U = [&](px::VI16 v) { return hn::BitCast(du, v); };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    const V8 pairs = hn::LoadU(d8, c + x);
    const px::VI16 e = hn::Sub(I(px::even(pairs)), S(128)), dd = hn::Sub(I(px::odd(pairs)), S(128));
    const px::VI16 eLow = hn::And(e, one), dLow = hn::And(dd, one), eh = hn::ShiftRight<1>(e), dh = hn::ShiftRight<1>(dd);
    const px::V16 cR = U(hn::Add(hn::Add(hn::Mul(e, k49), hn::ShiftLeft<8>(eLow)), S(6656)));
    const px::V16 cG = U(hn::Sub(hn::Add(hn::Add(hn::Mul(e, k96), hn::Mul(dd, k56)), S(20480)),
                                 hn::Add(hn::ShiftLeft<8>(dLow), hn::ShiftRight<1>(hn::Add(e, one)))));
    const px::V16 cB = U(hn::Add(hn::Mul(dd, k9), S(1536)));
    const px::VI16 iR = hn::Sub(hn::Add(e, eh), S(13)), iG = hn::Sub(hn::Sub(S(-40), e), dh), iB = hn::Sub(hn::Add(dd, dd), S(3));
    const auto channel = [&](px::V16 Y, px::V16 p, px::V16 cc, px::VI16 i) {
      const px::VI16 v = hn::Add(hn::Add(I(Y), i), I(hn::ShiftRight<9>(hn::Add(p, cc))));
      return U(hn::Min(hn::Max(v, zero), top));
    };
    const auto convert = [&](const uint8_t* y, uint8_t* dst) {
      const V8 yc = hn::SaturatedSub(hn::LoadU(d8, y), hn::Set(d8, 16));
      const px::V16 ye = px::even(yc), yo = px::odd(yc);
      const px::V16 pe = hn::Mul(ye, U(k84)), po = hn::Mul(yo, U(k84));
      const V8 r = px::pairUp(channel(ye, pe, cR, iR), channel(yo, po, cR, iR));
      const V8 g = px::pairUp(channel(ye, pe, cG, iG), channel(yo, po, cG, iG));
      const V8 b = px::pairUp(channel(ye, pe, cB, iB), channel(yo, po, cB, iB));
      px::store<color::Fmt::Rgba8888>(d8, px::Pixels{r, g, b, hn::Set(d8, 0xFF)}, dst);
    };
    convert(y0 + x, d0 + 4 * size_t(x));
    if (y1) convert(y1 + x, d1 + 4 * size_t(x));
  }
  color::rgbaRow(y0 + x, c + x, d0 + 4 * size_t(x), n - x);
  if (y1) color::rgbaRow(y1 + x, c + x, d1 + 4 * size_t(x), n - x);
}

void Rgb565Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, int32_t n) {
  const DI32 di;
  const int32_t N = static_cast<int32_t>(hn::Lanes(di));
  const auto S = [&](int32_t v) { return hn::Set(di, v); };
  const hn::Rebind<uint16_t, DI32> d16;
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    const YPair p = loadYPair(y, c, x);
    const VI32 d = hn::Sub(p.first, S(128)), e = hn::Sub(p.second, S(128));
    const VI32 t = hn::Mul(hn::Sub(p.y, S(16)), S(298));
    const VI32 r = clamp255(hn::ShiftRight<8>(hn::Add(t, hn::Mul(e, S(409)))));
    const VI32 g = clamp255(hn::ShiftRight<8>(hn::Sub(hn::Sub(t, hn::Mul(d, S(100))), hn::Mul(e, S(208)))));
    const VI32 b = clamp255(hn::ShiftRight<8>(hn::Add(t, hn::Mul(d, S(517)))));
    const VI32 word = hn::Or(hn::Or(hn::ShiftLeft<11>(hn::ShiftRight<3>(b)), hn::ShiftLeft<5>(hn::ShiftRight<2>(g))),
                             hn::ShiftRight<3>(r));
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    hn::StoreU(hn::BitCast(d8, hn::DemoteTo(d16, word)), d8, dst + 2 * size_t(x));
  }
  color::yuvToRgb565Row(y + x, c + x, dst + 2 * size_t(x), n - x);
}

// Exact in 16-bit lanes (even and odd pixels apart). With A = 76 R + 150 G + 29 B and
// B' = 70 R + 35 G + 24 B (9798 = 76 * 128 + 70 and so on), Y = (A + (B' >> 7) + 128) >> 8.
// Adding 128 * 32768 makes each chroma numerator non-negative; split as 128 hi + lo with
// 0 <= lo <= 32640 and hi below 2^16, the byte is sat((hi + (lo >> 7)) >> 8), the saturating
// add covering the one sum (256) that reaches 2^16:
//   Cr: hi = 128 R - 107 G - 20 B + 32641, lo = 32640 - 24 G - 104 B
//   Cb: hi = 128 B - 43 R - 84 G + 32641,  lo = 32640 - 25 R - 103 G
void YcrcbRow(const uint8_t* src, uint8_t* dst, int32_t n) {
  const D8 d;
  const px::D16 d16;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const auto wt = [&](uint16_t v) { return px::weight(d16, v); };
  const px::V16 y0 = wt(76), y1 = wt(150), y2 = wt(29), l0 = wt(70), l1 = wt(35), l2 = wt(24);
  const px::V16 k107 = wt(107), k20 = wt(20), k24 = wt(24), k104 = wt(104), k43 = wt(43), k84 = wt(84), k25 = wt(25),
                k103 = wt(103);
  const px::V16 base = hn::Set(d16, 32641), lowBase = hn::Set(d16, 32640), half = hn::Set(d16, 128);
  const auto mul = [](px::V16 a, px::V16 w) { return hn::Mul(a, w); };
  const auto byteOf = [&](px::V16 hi, px::V16 lo) { return hn::ShiftRight<8>(hn::SaturatedAdd(hi, hn::ShiftRight<7>(lo))); };
  struct Ycc {
    px::V16 y, cr, cb;
  };
  const auto convert = [&](px::V16 r, px::V16 g, px::V16 b) {
    const px::V16 A = hn::Add(hn::Add(mul(r, y0), mul(g, y1)), mul(b, y2));
    const px::V16 L = hn::Add(hn::Add(mul(r, l0), mul(g, l1)), mul(b, l2));
    const px::V16 crHi = hn::Sub(hn::Sub(hn::Add(hn::ShiftLeft<7>(r), base), mul(g, k107)), mul(b, k20));
    const px::V16 crLo = hn::Sub(hn::Sub(lowBase, mul(g, k24)), mul(b, k104));
    const px::V16 cbHi = hn::Sub(hn::Sub(hn::Add(hn::ShiftLeft<7>(b), base), mul(r, k43)), mul(g, k84));
    const px::V16 cbLo = hn::Sub(hn::Sub(lowBase, mul(r, k25)), mul(g, k103));
    return Ycc{hn::ShiftRight<8>(hn::Add(hn::Add(A, hn::ShiftRight<7>(L)), half)), byteOf(crHi, crLo), byteOf(cbHi, cbLo)};
  };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    V8 r, g, b;
    hn::LoadInterleaved3(d, src + 3 * size_t(x), r, g, b);
    const Ycc e = convert(px::even(r), px::even(g), px::even(b)), o = convert(px::odd(r), px::odd(g), px::odd(b));
    hn::StoreInterleaved3(px::pairUp(e.y, o.y), px::pairUp(e.cr, o.cr), px::pairUp(e.cb, o.cb), d, dst + 3 * size_t(x));
  }
  for (; x < n; ++x) color::ycrcbOf(src + 3 * size_t(x), dst + 3 * size_t(x));
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "color/rules.h"
#include "gpu/gpu.h"
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(RgbaRows);
HWY_EXPORT(Rgb565Row);
HWY_EXPORT(YcrcbRow);

namespace color {
void yuvToRgb565RowVector(const uint8_t* y, const uint8_t* c, uint8_t* dst, int32_t n) {
  HWY_DYNAMIC_DISPATCH(Rgb565Row)(y, c, dst, n);
}
}  // namespace color

namespace {

// Bytes of a 4:2:0 chroma row of w pixels: (w + 1) / 2 pairs.
inline uint64_t chromaRowBytes(uint32_t w) { return 2 * ((uint64_t{w} + 1) / 2); }

using RgbaFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using Rgb565Fn = void(const uint8_t*, uint32_t, uint32_t, uint8_t*);
using YcrcbFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using RowFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);

using PairRowsFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int32_t);
void rgbaRowsC(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* d0, uint8_t* d1, int32_t n) {
  color::rgbaRow(y0, c, d0, n);
  if (y1) color::rgbaRow(y1, c, d1, n);
}
void rgbaRowsV(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* d0, uint8_t* d1, int32_t n) {
  HWY_DYNAMIC_DISPATCH(RgbaRows)(y0, y1, c, d0, d1, n);
}

// Rows 2k and 2k + 1 share chroma row k; destination rows are dstStride with its two low bits
// cleared apart.
void toRgba(PairRowsFn rows, const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride, uint32_t srcCStride,
            uint8_t* dst, uint32_t dstStride) {
  const uint8_t* c = srcY + size_t{h} * srcYStride;
  const size_t pitch = dstStride & ~3u;
  for (uint32_t r = 0; r < h; r += 2) {
    const bool two = r + 1 < h;
    rows(srcY + size_t{r} * srcYStride, two ? srcY + size_t{r + 1} * srcYStride : nullptr, c + size_t{r >> 1} * srcCStride,
         dst + r * pitch, two ? dst + (r + 1) * pitch : nullptr, int32_t(w));
  }
}

void toRgb565(RowFn row, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint8_t* c = src + size_t{w} * h;
  const size_t cs = static_cast<size_t>(chromaRowBytes(w));
  for (uint32_t r = 0; r < h; ++r) row(src + size_t{r} * w, c + (r >> 1) * cs, dst + size_t{r} * 2 * w, int32_t(w));
}

constexpr char kSource[] = R"CL(
__kernel void rgba(__global const uchar* y, __global const uchar* c, __global uint* dst, uint w, uint h, uint cs) {
  const uint x = get_global_id(0), r = get_global_id(1);
  if (x >= w || r >= h) return;
  __global const uchar* p = c + (r >> 1) * cs + (x & ~1u);
  const int e = p[0] - 128, d = p[1] - 128, yy = 1192 * max((int)y[r * w + x] - 16, 0);
  const uint R = clamp(yy + 1634 * e, 0, 0x3FFFF) >> 10, G = clamp(yy - 833 * e - 400 * d, 0, 0x3FFFF) >> 10,
             B = clamp(yy + 2066 * d, 0, 0x3FFFF) >> 10;
  dst[r * w + x] = R | G << 8 | B << 16 | 0xFF000000u;
}
__kernel void rgb565(__global const uchar* y, __global const uchar* c, __global ushort* dst, uint w, uint h, uint cs) {
  const uint x = get_global_id(0), r = get_global_id(1);
  if (x >= w || r >= h) return;
  __global const uchar* p = c + (r >> 1) * cs + (x & ~1u);
  const int d = p[0] - 128, e = p[1] - 128, t = 298 * ((int)y[r * w + x] - 16);
  const int R = clamp((t + 409 * e) >> 8, 0, 255), G = clamp((t - 100 * d - 208 * e) >> 8, 0, 255),
            B = clamp((t + 517 * d) >> 8, 0, 255);
  dst[r * w + x] = (ushort)((B >> 3) << 11 | (G >> 2) << 5 | R >> 3);
}
__kernel void ycrcb(__global const uchar* src, __global uchar* dst, uint w, uint h) {
  const uint x = get_global_id(0), r = get_global_id(1);
  if (x >= w || r >= h) return;
  __global const uchar* p = src + 3 * (r * w + x);
  __global uchar* o = dst + 3 * (r * w + x);
  const int R = p[0], G = p[1], B = p[2];
  o[0] = (uchar)clamp((9798 * R + 19235 * G + 3736 * B + 16384) >> 15, 0, 255);
  o[1] = (uchar)clamp(128 + ((16384 * R - 13720 * G - 2664 * B + 16384) >> 15), 0, 255);
  o[2] = (uchar)clamp(128 + ((16384 * B - 5529 * R - 10855 * G + 16384) >> 15), 0, 255);
})CL";

namespace g = hbx::gpu;

// Runs kernel `name` on a 4:2:0 image: luma rows of w bytes, (h + 1) / 2 chroma rows of whole
// pairs, out: h rows of w * outBytes.
bool run420(const char* name, const uint8_t* y, uint32_t ys, const uint8_t* c, uint32_t cs, uint32_t w, uint32_t h,
            uint8_t* dst, size_t dstPitch, size_t outBytes) {
  const uint32_t cb = static_cast<uint32_t>(chromaRowBytes(w));
  g::Buffer yb, cbuf, out;
  return g::upload(yb, y, w, h, ys) && g::upload(cbuf, c, cb, (size_t{h} + 1) / 2, cs) && out.create(size_t{w} * h * outBytes) &&
         g::run(g::kernel(kSource, name), {w, h}, yb, cbuf, out, w, h, cb) &&
         g::download(dst, size_t{w} * outBytes, h, dstPitch, out);
}

}  // namespace
}  // namespace hbx

extern "C" {

void hbxColorYCrCb420PseudoPlanarToRGB8888u8C(const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride,
                                              uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  hbx::toRgba(hbx::rgbaRowsC, srcY, w, h, srcYStride, srcCStride, dst, dstStride);
}
void hbxColorYCrCb420PseudoPlanarToRGB8888u8V(const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride,
                                              uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  hbx::toRgba(hbx::rgbaRowsV, srcY, w, h, srcYStride, srcCStride, dst, dstStride);
}
void hbxColorYCrCb420PseudoPlanarToRGB8888u8G(const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride,
                                              uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  if (hbx::run420("rgba", srcY, srcYStride, srcY + size_t{h} * srcYStride, srcCStride, w, h, dst, dstStride & ~3u, 4)) return;
  hbx::gpu::fallBack(hbxColorYCrCb420PseudoPlanarToRGB8888u8G, hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8, srcY, w, h,
                     srcYStride, srcCStride, dst, dstStride);
}

void hbxColorYUV420toRGB565u8C(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::toRgb565(hbx::color::yuvToRgb565Row, src, w, h, dst);
}
void hbxColorYUV420toRGB565u8V(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  hbx::toRgb565(hbx::color::yuvToRgb565RowVector, src, w, h, dst);
}
void hbxColorYUV420toRGB565u8G(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  if (hbx::run420("rgb565", src, w, src + size_t{w} * h, static_cast<uint32_t>(hbx::chromaRowBytes(w)), w, h, dst, 2 * size_t{w}, 2))
    return;
  hbx::gpu::fallBack(hbxColorYUV420toRGB565u8G, hbx::slot::hbxColorYUV420toRGB565u8, src, w, h, dst);
}

void hbxColorRGB888toYCrCbu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x) hbx::color::ycrcbOf(src + size_t{r} * srcStride + 3 * size_t{x}, dst + size_t{r} * dstStride + 3 * size_t{x});
}
void hbxColorRGB888toYCrCbu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  for (uint32_t r = 0; r < h; ++r)
    HWY_DYNAMIC_DISPATCH(hbx::YcrcbRow)(src + size_t{r} * srcStride, dst + size_t{r} * dstStride, int32_t(w));
}
void hbxColorRGB888toYCrCbu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  namespace g = hbx::gpu;
  g::Buffer in, out;
  if (g::upload(in, src, 3 * size_t{w}, h, srcStride) && out.create(3 * size_t{w} * h) &&
      g::run(g::kernel(hbx::kSource, "ycrcb"), {w, h}, in, out, w, h) && g::download(dst, 3 * size_t{w}, h, dstStride, out))
    return;
  g::fallBack(hbxColorRGB888toYCrCbu8G, hbx::slot::hbxColorRGB888toYCrCbu8, src, w, h, srcStride, dst, dstStride);
}

}  // extern "C"

// ---- Entry points -----------------------------------------------------------------------------

namespace {
using hbx::aligned, hbx::multipleOf;
bool aligned16(const void* a, const void* b) { return aligned(a, 16) && aligned(b, 16); }
}  // namespace

HBX_API void hbxColorYUV420toRGB8888u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const bool shape = !aligned16(src, dst) || !multipleOf(w, 8);
  hbx::Call op(__func__, hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8,
               {.gpu = shape, .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE, .dspAlways = shape});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<hbx::RgbaFn>(src, w, h, w, static_cast<uint32_t>(hbx::chromaRowBytes(w)), dst, 4 * w);
}

// Strides below the packed ones are the caller's to keep consistent: they are not rejected.
HBX_API void hbxColorYCrCb420PseudoPlanarToRGB8888u8(const uint8_t* srcY, uint32_t w, uint32_t h, uint32_t srcYStride,
                                                     uint32_t srcCStride, uint8_t* dst, uint32_t dstStride) {
  const uint64_t cPacked = hbx::chromaRowBytes(w), dPacked = 4 * uint64_t{w};
  if (!srcYStride) srcYStride = w;
  if (!srcCStride) srcCStride = static_cast<uint32_t>(cPacked);
  if (!dstStride) dstStride = static_cast<uint32_t>(dPacked);
  const bool gpu = srcYStride != w || srcCStride != cPacked || dstStride != dPacked;
  const bool dsp = !aligned16(srcY, dst) || !multipleOf(srcYStride, 8) || !multipleOf(srcCStride, 8) ||
                   !multipleOf(dstStride, 32) || srcYStride < w || srcCStride < cPacked || dstStride < dPacked;
  hbx::Call op(__func__, hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8, {.gpu = gpu, .dspAlways = dsp});
  if (hbx::color::anyNull({srcY, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<hbx::RgbaFn>(srcY, w, h, srcYStride, srcCStride, dst, dstStride);
}

HBX_API void hbxColorYUV420toRGB565u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const bool dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 4) || !aligned(src, 4) || !aligned(dst, 4);
  hbx::Call op(__func__, hbx::slot::hbxColorYUV420toRGB565u8, {.gpu = !aligned16(src, dst) || !multipleOf(w, 4), .dsp = dsp});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<hbx::Rgb565Fn>(src, w, h, dst);
}

HBX_API void hbxColorRGB888toYCrCbu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride) {
  const uint64_t row = 3 * uint64_t{w};
  if (!srcStride) srcStride = static_cast<uint32_t>(row);
  if (!dstStride) dstStride = static_cast<uint32_t>(row);
  const bool gpu = !aligned16(src, dst) || !multipleOf(w, 8) || srcStride < row || dstStride < row;
  const bool dsp = uint64_t{srcStride} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8) || !multipleOf(w, 8) ||
                   !multipleOf(srcStride, 8) || !multipleOf(dstStride, 8);
  hbx::Call op(__func__, hbx::slot::hbxColorRGB888toYCrCbu8, {.gpu = gpu, .dsp = dsp});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (srcStride < row) return op.reject("source stride below 3 w");
  if (dstStride < row) return op.reject("destination stride below 3 w");
  op.run<hbx::YcrcbFn>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxColorRGB888toYCrCbu8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const bool dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 8) || !aligned(dst, 8) || !multipleOf(w, 8);
  hbx::Call op(__func__, hbx::slot::hbxColorRGB888toYCrCbu8, {.gpu = !aligned16(src, dst) || !multipleOf(w, 8), .dsp = dsp});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<hbx::YcrcbFn>(src, w, h, 3 * w, dst, 3 * w);
}

#endif  // HWY_ONCE
