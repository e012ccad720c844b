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
#include "color/wide-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace wide;

// n pixels of one luma row with a Cb and a Cr sample per pixel.
void JpegRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int32_t n) {
  const D8 d;
  const DI32 di;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const auto S = [&](int32_t v) { return hn::Set(di, v); };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    const Quarters qy = split(hn::LoadU(d, y + x)), qb = split(hn::LoadU(d, cb + x)), qr = split(hn::LoadU(d, cr + x));
    Quarters R, G, B;
    for (int k = 0; k < 4; ++k) {
      const VI32 b = hn::Sub(hn::Add(qb.q[k], qb.q[k]), S(255)), r = hn::Sub(hn::Add(qr.q[k], qr.q[k]), S(255));
      const VI32 half = S(16384);
      // join saturates the sums to 0 .. 255.
      R.q[k] = hn::Add(qy.q[k], hn::ShiftRight<15>(hn::Add(hn::Mul(r, S(22970)), half)));
      G.q[k] = hn::Add(qy.q[k], hn::ShiftRight<15>(hn::Add(hn::Sub(hn::Mul(r, S(-11700)), hn::Mul(b, S(5638))), half)));
      B.q[k] = hn::Add(qy.q[k], hn::ShiftRight<15>(hn::Add(hn::Mul(b, S(29032)), half)));
    }
    hn::StoreInterleaved3(join(R), join(G), join(B), d, dst + 3 * size_t(x));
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
