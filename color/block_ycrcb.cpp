// Block-ordered YCbCr (a stream of MCUs of 8 x 8 sample blocks: luma blocks, then Cb, then Cr)
// in the four layouts H1V1, H2V1, H1V2 and H2V2, to RGB888: entry points, reference, vector
// and GPU implementations.
//
// The stream holds ceil(w / W) x ceil(h / H) complete MCUs of S bytes (W x H pixels: 8 or 16
// each way; S = 192, 256 or 384); nothing past it is read and exactly the w x h destination
// pixels are written, 3w bytes per row.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/block_ycrcb.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/formulas.h"
#include "color/pixels-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using px::D8;
using px::V8;

// The chroma terms of Cb and Cr samples (bytes in 16-bit lanes), exactly: (k c + 16384) >> 15
// is MulFixedPoint15; the green term, two products rounded once, is (2P + 32768) >> 16 from the
// high halves of the doubled products and the carries of their low halves. |term| <= 226.
struct Terms {
  px::VI16 r, g, b;
};
HWY_INLINE Terms jpegTerms(px::V16 cb16, px::V16 cr16) {
  const px::D16 du;
  const px::DI16 di;
  const px::VI16 k255 = hn::Set(di, 255), kR = hn::Set(di, 22970), kB = hn::Set(di, 29032), kGr = hn::Set(di, -23400),
                 kGb = hn::Set(di, -11276);
  const auto toU = [&](px::VI16 v) { return hn::BitCast(du, v); };
  const px::VI16 b = hn::Sub(hn::Add(hn::BitCast(di, cb16), hn::BitCast(di, cb16)), k255);
  const px::VI16 r = hn::Sub(hn::Add(hn::BitCast(di, cr16), hn::BitCast(di, cr16)), k255);
  const px::V16 lo1 = hn::Mul(toU(r), toU(kGr)), lo2 = hn::Mul(toU(b), toU(kGb));
  const px::V16 s1 = hn::Add(lo1, lo2), s2 = hn::Add(s1, hn::Set(du, 32768));
  // Carries of the low halves as -1 per carry.
  const px::VI16 c1 = hn::BitCast(di, hn::VecFromMask(du, hn::Gt(lo1, s1)));
  const px::VI16 c2 = hn::BitCast(di, hn::VecFromMask(du, hn::Gt(s1, s2)));
  return {hn::MulFixedPoint15(r, kR), hn::Sub(hn::Sub(hn::Add(hn::MulHigh(r, kGr), hn::MulHigh(b, kGb)), c1), c2),
          hn::MulFixedPoint15(b, kB)};
}

// One or two luma rows (y1 and d1 null for one) sharing a chroma row: a Cb and a Cr sample per
// pixel, or with kPairs one per pixel pair. The terms are added to the luma bytes with
// saturation.
template <bool kPairs>
void JpegRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1, int32_t n) {
  const D8 d;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    px::Part r, g, b;
    if constexpr (kPairs) {
      const hn::Rebind<uint8_t, px::D16> dh;
      const Terms t = jpegTerms(hn::PromoteTo(px::D16(), hn::LoadU(dh, cb + x / 2)), hn::PromoteTo(px::D16(), hn::LoadU(dh, cr + x / 2)));
      r = px::shared(t.r), g = px::shared(t.g), b = px::shared(t.b);
    } else {
      const V8 b8 = hn::LoadU(d, cb + x), r8 = hn::LoadU(d, cr + x);
      const Terms te = jpegTerms(px::even(b8), px::even(r8)), to = jpegTerms(px::odd(b8), px::odd(r8));
      r = px::perPixel(te.r, to.r), g = px::perPixel(te.g, to.g), b = px::perPixel(te.b, to.b);
    }
    const auto convert = [&](const uint8_t* y, uint8_t* out) {
      const V8 yv = hn::LoadU(d, y);
      hn::StoreInterleaved3(px::apply(yv, r), px::apply(yv, g), px::apply(yv, b), d, out);
    };
    convert(y0 + x, d0 + 3 * size_t(x));
    if (y1) convert(y1 + x, d1 + 3 * size_t(x));
  }
  for (; x < n; ++x) {
    const int32_t k = kPairs ? x / 2 : x;
    const color::JpegTerms t = color::jpegTerms(cb[k], cr[k]);
    color::jpegPixel(y0[x], t, d0 + 3 * size_t(x));
    if (y1) color::jpegPixel(y1[x], t, d1 + 3 * size_t(x));
  }
}

// H1V1: each MCU's three blocks are one planar 8 x 8 image, converted as one 64-pixel row into
// a stack tile; a run of kRun tiles is copied out after its conversion (copying a tile just
// stored would stall on the loads from it).
void H1V1Walk(const uint8_t* src, int32_t iw, int32_t ih, uint8_t* dst) {
  constexpr int32_t B = int32_t(color::Mcu::kBlock);
  constexpr size_t kRun = 16;
  alignas(64) uint8_t tiles[kRun][3 * B];
  const size_t perRow = (size_t(iw) + 7) / 8, row = 3 * size_t(iw);
  for (int32_t top = 0; top < ih; top += 8) {
    const int32_t rows = std::min(8, ih - top);
    const uint8_t* band = src + size_t(top / 8) * perRow * 3 * B;
    for (size_t j0 = 0; j0 < perRow; j0 += kRun) {
      const size_t count = std::min(kRun, perRow - j0);
      for (size_t k = 0; k < count; ++k) {
        const uint8_t* mcu = band + (j0 + k) * 3 * B;
        JpegRows<false>(mcu, nullptr, mcu + B, mcu + 2 * B, tiles[k], nullptr, B);
      }
      // Whole tiles, then the right edge's part of the last one.
      const size_t whole = std::min(count, size_t(iw) / 8 - std::min(size_t(iw) / 8, j0));
      uint8_t* out = dst + size_t(top) * row + 24 * j0;
      for (int32_t yy = 0; yy < rows; ++yy) {
        for (size_t k = 0; k < whole; ++k) std::memcpy(out + yy * row + 24 * k, tiles[k] + 24 * yy, 24);
        if (whole < count) std::memcpy(out + yy * row + 24 * whole, tiles[whole] + 24 * yy, 3 * (size_t(iw) % 8));
      }
    }
  }
}

// The other layouts, by pixel rows: the block rows of up to kChunk MCUs copied side by side on
// the stack, then converted as planar rows; at H = 16 the two rows of a chroma row together, at
// W = 16 with a chroma sample per pixel pair.
void McuWalk(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t W_, int32_t H_) {
  const color::Mcu m{W_, H_};
  const int32_t iw = int32_t(w), ih = int32_t(h);
  if (iw < 1 || ih < 1) return;
  if (m.W == 8 && m.H == 8) return H1V1Walk(src, iw, ih, dst);
  constexpr size_t kChunk = 32;
  alignas(64) uint8_t ys[2][kChunk * 16], cbs[kChunk * 16], crs[kChunk * 16];
  const size_t perRow = (size_t{w} + size_t(m.W) - 1) / size_t(m.W), S = m.bytes(), B = m.kBlock, W = size_t(m.W);
  const size_t CW = m.W == 16 ? 8 : W;  // chroma samples per MCU row
  const int32_t step = m.H == 16 ? 2 : 1;
  const auto rows = m.W == 16 ? &JpegRows<true> : &JpegRows<false>;
  for (int32_t top = 0; top < ih; top += m.H) {
    const uint8_t* band = src + size_t(top / m.H) * perRow * S;
    for (int32_t yy = 0; yy < m.H && top + yy < ih; yy += step) {
      const bool two = step == 2 && top + yy + 1 < ih;
      uint8_t* out = dst + 3 * size_t{w} * size_t(top + yy);
      for (size_t j0 = 0; j0 < perRow; j0 += kChunk) {
        const size_t count = std::min(kChunk, perRow - j0);
        for (size_t k = 0; k < count; ++k) {
          const uint8_t* mcu = band + (j0 + k) * S;
          for (int32_t i = 0; i < (two ? 2 : 1); ++i) {
            std::memcpy(ys[i] + k * W, mcu + m.luma(0, yy + i), 8);
            if (m.W == 16) std::memcpy(ys[i] + k * W + 8, mcu + m.luma(8, yy + i), 8);
          }
          const uint8_t* c = mcu + m.chroma(0, yy);
          std::memcpy(cbs + k * CW, c, 8);
          std::memcpy(crs + k * CW, c + B, 8);
        }
        const size_t n = std::min(count * W, size_t{w} - j0 * W);
        rows(ys[0], two ? ys[1] : nullptr, cbs, crs, out + 3 * j0 * W, two ? out + 3 * size_t{w} + 3 * j0 * W : nullptr, int32_t(n));
      }
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>

#include "color/rules.h"
#include "gpu/gpu.h"
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(McuWalk);

namespace {

using color::Mcu;
constexpr Mcu kH1V1{8, 8}, kH2V1{16, 8}, kH1V2{8, 16}, kH2V2{16, 16};

size_t mcusPerRow(const Mcu& m, uint32_t w) { return (size_t{w} + size_t(m.W) - 1) / size_t(m.W); }
size_t streamBytes(const Mcu& m, uint32_t w, uint32_t h) {
  return mcusPerRow(m, w) * ((size_t{h} + size_t(m.H) - 1) / size_t(m.H)) * m.bytes();
}

// Counts are signed 32-bit, as the stream format defines them; offsets are size_t.
void reference(const Mcu& m, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const int32_t iw = int32_t(w), ih = int32_t(h);
  if (iw < 1 || ih < 1) return;
  const size_t perRow = mcusPerRow(m, w), S = m.bytes(), B = m.kBlock;
  for (int32_t top = 0; top < ih; top += m.H) {
    const uint8_t* band = src + size_t(top / m.H) * perRow * S;
    for (int32_t yy = 0; yy < m.H && top + yy < ih; ++yy) {
      uint8_t* out = dst + 3 * size_t{w} * size_t(top + yy);
      for (size_t j = 0; j < perRow; ++j) {
        const uint8_t* mcu = band + j * S;
        const int32_t n = std::min<int32_t>(m.W, iw - int32_t(j) * m.W);
        for (int32_t x = 0; x < n; ++x) {
          const size_t c = m.chroma(x, yy);
          color::jpegPixel(mcu[m.luma(x, yy)], color::jpegTerms(mcu[c], mcu[c + B]), out + 3 * (j * size_t(m.W) + size_t(x)));
        }
      }
    }
  }
}

constexpr char kSource[] = R"CL(
__kernel void mcu(__global const uchar* src, __global uchar* dst, uint w, uint h, int W, int H) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  const uint perRow = (w + W - 1) / W, luma = (W / 8) * (H / 8), S = 64 * (luma + 2);
  const uint mx = x % W, my = y % H;
  __global const uchar* m = src + ((size_t)(y / H) * perRow + x / W) * S;
  const uint c = 64 * luma + 8 * (H == 16 ? my >> 1 : my) + (W == 16 ? mx >> 1 : mx);
  const int Y = m[64 * ((mx >> 3) + (W / 8) * (my >> 3)) + 8 * (my & 7) + (mx & 7)];
  const int cb = 2 * m[c] - 255, cr = 2 * m[c + 64] - 255;
  __global uchar* o = dst + 3 * ((size_t)y * w + x);
  o[0] = (uchar)clamp(Y + ((22970 * cr + 16384) >> 15), 0, 255);
  o[1] = (uchar)clamp(Y + ((-11700 * cr - 5638 * cb + 16384) >> 15), 0, 255);
  o[2] = (uchar)clamp(Y + ((29032 * cb + 16384) >> 15), 0, 255);
})CL";

bool onDevice(const Mcu& m, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  namespace g = hbx::gpu;
  if (int32_t(w) < 1 || int32_t(h) < 1) return true;
  g::Buffer in, out;
  return in.create(src, streamBytes(m, w, h), CL_MEM_READ_ONLY) && out.create(3 * size_t{w} * h) &&
         g::run(g::kernel(kSource, "mcu"), {w, h}, in, out, w, h, m.W, m.H) && g::download(dst, 3 * size_t{w}, h, 0, out);
}

using McuFn = void(const uint8_t*, uint32_t, uint32_t, uint8_t*);

void entry(const char* name, SlotRef slot, bool h1v1, const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uintptr_t a = h1v1 ? 8 : 4;
  const bool dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(src, a) || !aligned(dst, a) || (h1v1 && h < 8) ||
                   !multipleOf(w, 4);
  Call op(name, slot, {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8), .dsp = dsp});
  if (color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  op.run<McuFn>(src, w, h, dst);
}

}  // namespace
}  // namespace hbx

#define HBX_MCU(name, layout, h1v1)                                                                              \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {                           \
    hbx::reference(hbx::layout, src, w, h, dst);                                                                 \
  }                                                                                                              \
  extern "C" void name##V(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {                           \
    HWY_DYNAMIC_DISPATCH(hbx::McuWalk)(src, w, h, dst, hbx::layout.W, hbx::layout.H);                                                                    \
  }                                                                                                              \
  extern "C" void name##G(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {                           \
    if (!hbx::onDevice(hbx::layout, src, w, h, dst)) hbx::gpu::fallBack(name##G, hbx::slot::name, src, w, h, dst);   \
  }                                                                                                              \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {                                  \
    hbx::entry(__func__, hbx::slot::name, h1v1, src, w, h, dst);                                                 \
  }

HBX_MCU(hbxColorYCrCbH1V1toRGB888u8, kH1V1, true)
HBX_MCU(hbxColorYCrCbH2V1toRGB888u8, kH2V1, false)
HBX_MCU(hbxColorYCrCbH1V2toRGB888u8, kH1V2, false)
HBX_MCU(hbxColorYCrCbH2V2toRGB888u8, kH2V2, false)

#endif  // HWY_ONCE
