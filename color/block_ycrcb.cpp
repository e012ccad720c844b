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

// n pixels of one luma row with a Cb and a Cr sample per pixel, exactly, in 16-bit lanes (even
// and odd pixels apart): (k c + 16384) >> 15 is MulFixedPoint15; the green term, two products
// rounded once, is (2P + 32768) >> 16 from the high halves of the doubled products and the
// carries of their low halves.
void JpegRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int32_t n) {
  const D8 d;
  const px::D16 du;
  const px::DI16 di;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const px::VI16 k255 = hn::Set(di, 255), kR = hn::Set(di, 22970), kB = hn::Set(di, 29032), kGr = hn::Set(di, -23400),
                 kGb = hn::Set(di, -11276), zero = hn::Zero(di);
  const px::V16 half = hn::Set(du, 32768);
  const auto toU = [&](px::VI16 v) { return hn::BitCast(du, v); };
  const auto rgb = [&](px::V16 y16, px::V16 cb16, px::V16 cr16, px::V16* out) {
    const px::VI16 Y = hn::BitCast(di, y16);
    const px::VI16 b = hn::Sub(hn::Add(hn::BitCast(di, cb16), hn::BitCast(di, cb16)), k255);
    const px::VI16 r = hn::Sub(hn::Add(hn::BitCast(di, cr16), hn::BitCast(di, cr16)), k255);
    const px::V16 lo1 = hn::Mul(toU(r), toU(kGr)), lo2 = hn::Mul(toU(b), toU(kGb));
    const px::V16 s1 = hn::Add(lo1, lo2), s2 = hn::Add(s1, half);
    // Carries of the low halves as -1 per carry.
    const px::VI16 c1 = hn::BitCast(di, hn::VecFromMask(du, hn::Gt(lo1, s1)));
    const px::VI16 c2 = hn::BitCast(di, hn::VecFromMask(du, hn::Gt(s1, s2)));
    const px::VI16 g = hn::Sub(hn::Sub(hn::Add(hn::MulHigh(r, kGr), hn::MulHigh(b, kGb)), c1), c2);
    const px::VI16 top = k255;
    out[0] = toU(hn::Min(hn::Max(hn::Add(Y, hn::MulFixedPoint15(r, kR)), zero), top));
    out[1] = toU(hn::Min(hn::Max(hn::Add(Y, g), zero), top));
    out[2] = toU(hn::Min(hn::Max(hn::Add(Y, hn::MulFixedPoint15(b, kB)), zero), top));
  };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    const V8 y8 = hn::LoadU(d, y + x), b8 = hn::LoadU(d, cb + x), r8 = hn::LoadU(d, cr + x);
    px::V16 e[3], o[3];
    rgb(px::even(y8), px::even(b8), px::even(r8), e);
    rgb(px::odd(y8), px::odd(b8), px::odd(r8), o);
    hn::StoreInterleaved3(px::pairUp(e[0], o[0]), px::pairUp(e[1], o[1]), px::pairUp(e[2], o[2]), d, dst + 3 * size_t(x));
  }
  for (; x < n; ++x) color::jpegPixel(y[x], color::jpegTerms(cb[x], cr[x]), dst + 3 * size_t(x));
}

// The 8 chroma samples at p, each twice.
HWY_INLINE void widen8(const uint8_t* p, uint8_t* out) {
  const hn::Full128<uint8_t> d;
  const hn::Full64<uint8_t> d64;
  const auto v = hn::ZeroExtendVector(d, hn::LoadU(d64, p));
  hn::StoreU(hn::InterleaveLower(d, v, v), d, out);
}

// Each pixel row: the block rows of up to kChunk MCUs copied side by side on the stack (chroma
// widened to a sample per pixel), then converted as one planar row.
void McuWalk(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t W_, int32_t H_) {
  const color::Mcu m{W_, H_};
  const int32_t iw = int32_t(w), ih = int32_t(h);
  if (iw < 1 || ih < 1) return;
  constexpr size_t kChunk = 32;
  alignas(64) uint8_t ys[kChunk * 16], cbs[kChunk * 16], crs[kChunk * 16];
  const size_t perRow = (size_t{w} + size_t(m.W) - 1) / size_t(m.W), S = m.bytes(), B = m.kBlock, W = size_t(m.W);
  for (int32_t top = 0; top < ih; top += m.H) {
    const uint8_t* band = src + size_t(top / m.H) * perRow * S;
    for (int32_t yy = 0; yy < m.H && top + yy < ih; ++yy) {
      uint8_t* out = dst + 3 * size_t{w} * size_t(top + yy);
      for (size_t j0 = 0; j0 < perRow; j0 += kChunk) {
        const size_t count = std::min(kChunk, perRow - j0);
        for (size_t k = 0; k < count; ++k) {
          const uint8_t* mcu = band + (j0 + k) * S;
          std::memcpy(ys + k * W, mcu + m.luma(0, yy), 8);
          if (m.W == 16) std::memcpy(ys + k * W + 8, mcu + m.luma(8, yy), 8);
          const uint8_t* c = mcu + m.chroma(0, yy);
          if (m.W == 16) {
            widen8(c, cbs + k * W);
            widen8(c + B, crs + k * W);
          } else {
            std::memcpy(cbs + k * W, c, 8);
            std::memcpy(crs + k * W, c + B, 8);
          }
        }
        const size_t n = std::min(count * W, size_t{w} - j0 * W);
        JpegRow(ys, cbs, crs, out + 3 * j0 * W, int32_t(n));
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
